// Theme-package archives opened as folders: a parser soft thread per
// archive fills the component store while reader soft threads open, read
// and list members. Archives are made by a small writer in this file.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "libraries/start/file_registrars.h"
#include "libraries/files/file_service.h"
#include "libraries/files/mcf_archive.h"
#include "libraries/strings/containers/redblack.h"
#include "libraries/files/tests/url_test_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/platform/tests/soft_thread_harness.h"

namespace {

// ---- The archive writer.

struct McfWriter {
  std::string out;
  // Writes the value low byte first, so 0x01020304 goes out as 04 03 02 01.
  void u32(uint32_t v) {
    for (int i = 0; i < 4; i++) out += (char)(v >> (8 * i));
  }
  // Widens ASCII to two-byte little-endian units with no terminator, since the length word before
  // the text marks its end. "bee" becomes 6 bytes.
  static std::string text(const std::string &s) {
    std::string t;
    for (char c : s) {
      t += c;
      t += '\0';
    }
    return t;
  }
  // The header takes 16 bytes plus 4 for each start id: 8 of signature, a two-byte major and a
  // two-byte minor version, and the id count. Its size is a multiple of 4, which the padding in
  // chunk() relies on.
  void header(std::vector<uint32_t> starts = {}, uint16_t minor = 0) {
    out += std::string("\x2B\x7C\x21\x2B", 4) + "MCF.";
    out += '\1';
    out += '\0';
    out += (char)minor;
    out += (char)(minor >> 8);
    u32((uint32_t)starts.size());
    for (uint32_t id : starts) u32(id);
  }
  // The block that opens a component's stream. Both length words count bytes, not characters: for
  // "images/b.txt" and "text/plain" the block is 4 + 24 + 4 + 20 + 4 + 4 = 60 bytes.
  static std::string componentHeader(const std::string &name, const std::string &mime, uint32_t dataLength) {
    McfWriter w;
    std::string n = text(name), m = text(mime);
    w.u32((uint32_t)n.size());
    w.out += n;
    w.u32((uint32_t)m.size());
    w.out += m;
    w.u32(0);
    w.u32(dataLength);
    return w.out;
  }
  // The position is an offset in the component's own stream, where the component header comes
  // first and the member's bytes follow. The length word leaves out the padding, which brings the
  // whole output, not just this chunk, to a multiple of 4.
  void chunk(uint32_t id, uint32_t position, const std::string &data) {
    u32(id);
    u32((uint32_t)data.size());
    u32(position);
    u32(0);
    out += data;
    while (out.size() % 4 != 0) out += '\xEE';
  }
  // A whole component in one chunk.
  void component(uint32_t id, const std::string &name, const std::string &mime, const std::string &data) {
    // The data length in the component header counts the member's bytes alone, while the chunk
    // length written by chunk() also includes that header.
    chunk(id, 0, componentHeader(name, mime, (uint32_t)data.size()) + data);
  }
};

// A pattern that repeats after 251 bytes, which does not divide the 4096-byte reads used below, so
// a block delivered at the wrong offset changes the comparison. With seed 1 it starts 1, 8, 15.
std::string bytesOf(size_t n, int seed) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; i++) s[i] = (char)((i * 7 + seed) % 251);
  return s;
}

// The context for the thread bodies, which receive one untyped pointer and cannot see the
// fixture's ctx. SetUp sets it again for each test.
Kelda_Context *engine;

// One reader's request and its results. The thread writes into it through a bare pointer, so it
// must outlive the scheduler run.
struct Open {
  std::string url;
  uint32_t mode = File_Mode_Read;
  // Stays -1 if the thread never got as far as File_open, so a reader that did not run cannot pass
  // for a success.
  int err = -1;
  std::string bytes;
  std::vector<std::string> names;
  bool list = false;
  // Leaves the file in `file` for the test to close. That keeps the archive in use after the
  // thread has ended.
  bool keepOpen = false;
  File *file = nullptr;
};

// Body of a reader thread: opens one address, then lists it or reads it to the end. A mode without
// the read bit, such as append, opens and closes without touching the content.
void openThread(void *p) {
  Open *o = (Open *)p;
  Url *url = UrlOf(o->url.c_str());
  File *f = nullptr;
  o->err = File_open(url, o->mode, &f, nullptr, engine);
  Url_destroy(url);
  // A failed open ends the thread with the code in err, and with bytes, names and file as they
  // were.
  if (o->err != 0) return;
  if (o->list) {
    const uint16_t *name = nullptr;
    // The end of a listing is a null name with a result of 0, so both have to be tested.
    while (File_enumerateDirectory(f, &name) == 0 && name != nullptr) {
      std::string s;
      // Keeps the low byte of each unit, which is enough because the names written by these tests
      // are ASCII.
      for (const uint16_t *q = name; *q != 0; q++) s += (char)*q;
      o->names.push_back(s);
    }
  } else if ((o->mode & File_Mode_Read) != 0) {
    for (;;) {
      const unsigned char *data;
      size_t n;
      o->err = File_read(f, 4096, &data, &n);
      if (o->err != 0) break;
      // The bytes are on loan until File_readDone, so they are copied first. The empty loan that
      // marks the end is handed back as well before the loop stops.
      o->bytes.append((const char *)data, n);
      File_readDone(f, n);
      if (n == 0) break;
    }
  }
  if (o->keepOpen) o->file = f;
  else File_close(f);
}

// Gives each test its own directory and a running set of file services, and runs reader threads
// against archives written there.
class McfArchive : public SoftThreads {
protected:
  std::string dir;
  // Set only once Fs_initialise has succeeded. GoogleTest calls TearDown even after a fatal
  // failure in SetUp, and this keeps it from finalising services that were not started.
  bool installed = false;

  void SetUp() override {
    SoftThreads::SetUp();
    engine = ctx;
    char tmpl[] = "/tmp/kelda_mcf_XXXXXX";
    // mkdtemp replaces the X characters in place, so tmpl has to be a writable array. The fresh
    // name keeps parallel test runs apart.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
    installed = true;
  }
  void TearDown() override {
    // Finalising comes before the extra scheduler run below, because that run is what frees the
    // parsers joined here.
    if (installed) Fs_finalise(ctx, Fs_Systems_registerLegacy);
    // Parsers joined from the host side are freed by the next scheduler run.
    Pal_Thread_detach(spawn(1, [](void *) {}, nullptr, "reap"));
    EXPECT_FALSE(enter());
    std::string cmd = "rm -rf " + dir;
    EXPECT_EQ(system(cmd.c_str()), 0);
    SoftThreads::TearDown();
  }
  // Binary mode keeps the zero bytes and line feeds of an archive as they are. A failed ASSERT
  // leaves this helper only, and the calling test goes on.
  void write(const std::string &name, const std::string &bytes) {
    FILE *f = fopen((dir + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  // Spawns the whole group before entering the scheduler, so the readers overlap within one run.
  // The Open objects belong to the caller and are complete when this returns.
  void run(std::vector<Open *> opens) {
    for (Open *o : opens) Pal_Thread_detach(spawn(1, openThread, o, "reader"));
    ASSERT_FALSE(enter());
  }
};

// A theme with interleaved chunks: a.png arrives in two chunks with b.txt's
// between them, and c.bin's second chunk comes before its first.
std::string theme() {
  McfWriter w;
  w.header({1});
  // The 6000 bytes of a.png need two reads of 4096, and the chunk boundary at 2500 falls inside
  // the first of them.
  std::string a = bytesOf(6000, 1), b = "bee", c = bytesOf(10, 3);
  std::string aHead = McfWriter::componentHeader("images/a.png", "image/png", (uint32_t)a.size());
  w.chunk(1, 0, aHead + a.substr(0, 2500));
  w.component(2, "images/b.txt", "text/plain", b);
  // Positions include the component header: 58 bytes for a.png, so this chunk continues the stream
  // at 58 + 2500 = 2558.
  w.chunk(1, (uint32_t)(aHead.size() + 2500), a.substr(2500));
  std::string cHead = McfWriter::componentHeader("c.bin", "", (uint32_t)c.size());
  // The header of c.bin is 10 + 16 = 26 bytes, so this chunk claims position 30. The parser meets
  // these six bytes before it has seen the component's name or length.
  w.chunk(3, (uint32_t)(cHead.size() + 4), c.substr(4));
  w.chunk(3, 0, cHead + c.substr(0, 4));
  // One level deeper than the other images, so that a listing of images/ has something to leave
  // out.
  w.component(4, "images/sub/d.png", "image/png", "dd");
  // A component may have an empty name. It must not disturb the parsing of the named ones.
  w.component(5, "", "text/plain", "nameless");
  return w.out;
}

TEST_F(McfArchive, MembersAreReadWhileTheParserAssemblesInterleavedChunks) {
  write("theme.mcf", theme());
  write("THEME2.MCF", theme());
  Open a, b, c, missing, upper;
  a.url = "file://localhost/theme.mcf/images/a.png";
  b.url = "file://localhost/theme.mcf/images/b.txt";
  c.url = "file://localhost/theme.mcf/c.bin";
  missing.url = "file://localhost/theme.mcf/nothing.png";
  upper.url = "file://localhost/THEME2.MCF/images/b.txt"; // the suffix in any case
  run({&a, &b, &c, &missing, &upper});
  EXPECT_EQ(a.err, 0);
  EXPECT_EQ(a.bytes, bytesOf(6000, 1));
  EXPECT_EQ(b.bytes, "bee");
  EXPECT_EQ(c.bytes, bytesOf(10, 3));
  // The archive exists but the member does not, which has its own code. A missing plain file gives
  // File_Err_Open instead, as the directory test shows.
  EXPECT_EQ(missing.err, Mcf_Err_NoMember);
  EXPECT_EQ(upper.err, 0);
  EXPECT_EQ(upper.bytes, "bee");
}

TEST_F(McfArchive, DirectoryHandlesListOneLevel) {
  write("theme.mcf", theme());
  Open root, images, writeRoot, notArchive;
  root.url = "file://localhost/theme.mcf/";
  images.url = "file://localhost/theme.mcf/images/";
  images.mode = File_Mode_List;
  images.list = true;
  writeRoot.url = "file://localhost/theme.mcf/";
  writeRoot.mode = File_Mode_Append;
  // The name merely begins with the archive suffix: ".mcfx" must not be taken for ".mcf".
  notArchive.url = "file://localhost/a.mcfx/b";
  run({&root, &images, &writeRoot, &notArchive});
  EXPECT_EQ(root.err, File_Err_NotSupported); // a directory has no bytes to read
  EXPECT_EQ(images.err, 0);
  // Names come back as full paths from the archive's root, and images/sub/d.png is absent because
  // it lies a level further down.
  EXPECT_EQ(images.names, (std::vector<std::string>{"images/a.png", "images/b.txt"}));
  EXPECT_EQ(writeRoot.err, File_Err_NotSupported);
  EXPECT_EQ(notArchive.err, File_Err_Open); // lies in no archive: the plain file is missing
}

TEST_F(McfArchive, PiecesBeyondTheMemoryBudgetAreReadBackFromTheArchiveFile) {
  McfWriter w;
  w.header();
  // The member is 307200 bytes in a single chunk. This test leaves the manager's limits alone,
  // whereas levelsMain and storeThread set the offset mode to 0 and so rule out the archive file
  // as a place to read from.
  std::string big = bytesOf(300 * 1024, 9);
  w.component(1, "big.bin", "application/octet-stream", big);
  write("big.mcf", w.out);
  Open o;
  o.url = "file://localhost/big.mcf/big.bin";
  run({&o});
  EXPECT_EQ(o.err, 0);
  // The sizes are compared separately so that a short read reports numbers. The content check goes
  // through EXPECT_TRUE, which does not print 300 KiB on a mismatch.
  EXPECT_EQ(o.bytes.size(), big.size());
  EXPECT_TRUE(o.bytes == big);
}

// Shared by levelsMain, levelsReader and the test body. The events give the order of steps: 1 when
// the reader starts, 2 after the main thread's yields, then the memory figure, and 3 once the read
// is over.
struct Levels {
  McfFss_Archive *archive = nullptr;
  std::vector<int> events;
  std::string bytes;
  int err = -1;
};
Levels levels;

// Event 3 is logged after both the open and the read, so while it is missing the reader is still
// held up in one of them.
void levelsReader(void *) {
  Url *url = UrlOf("file://localhost/lv.mcf/x.bin");
  File *f = nullptr;
  levels.events.push_back(1);
  levels.err = File_open(url, File_Mode_Read, &f, nullptr, engine);
  Url_destroy(url);
  if (levels.err != 0) return;
  const unsigned char *data;
  size_t n;
  levels.err = File_read(f, 4096, &data, &n);
  if (levels.err == 0) {
    levels.bytes.assign((const char *)data, n);
    File_readDone(f, n);
  }
  levels.events.push_back(3);
  File_close(f);
}

void levelsMain(void *) {
  Url *url = UrlOf("file://localhost/lv.mcf/x.bin");
  // Opening the archive directly gives access to its memory manager, so the limits are in place
  // before the reader thread is even created.
  McfFss_Archive *a = McfFss_vfsOpen(engine, url, File_Mode_Read);
  Url_destroy(url);
  if (a == nullptr) return;
  levels.archive = a;
  // No room anywhere and nothing may stay in the archive file.
  Mcf_MemManager *mm = Mcf_Store_memManager(McfFss_Archive_store(a));
  Mcf_MemManager_setMaxRam(mm, 0);
  Mcf_MemManager_setMaxTempDisk(mm, 0);
  Mcf_MemManager_setOffsetMode(mm, 0);
  Pal_Thread *reader = nullptr;
  Pal_Thread_create(engine, &reader, 1, levelsReader, nullptr, "reader", 0);
  Pal_Thread_detach(reader);
  // Twenty turns for the other threads. If the reader could finish without room, its 3 would be
  // logged ahead of the 2 below.
  for (int i = 0; i < 20; i++) Pal_Thread_yield(engine);
  levels.events.push_back(2); // the reader still waits
  // Both start at 1 so that the expected 0 has to come from Mcf_Archive_getStatus.
  uint32_t memory = 1, store = 1;
  Mcf_Archive_getStatus(a, &memory, &store);
  levels.events.push_back((int)memory);
  McfFss_vfsOpenDone(a);
}

TEST_F(McfArchive, WithNoRoomTheParserWaitsUntilTheLevelsAreRaised) {
  McfWriter w;
  w.header();
  w.component(1, "x.bin", "application/octet-stream", "payload");
  write("lv.mcf", w.out);
  // The record is global, so anything left from an earlier run is cleared before the threads
  // append to it.
  levels = Levels{};
  // The levels can be set only once: the raise goes through the manager.
  Pal_Thread_detach(spawn(1, levelsMain, nullptr, "main"));
  ASSERT_FALSE(enter());
  ASSERT_NE(levels.archive, nullptr);
  // The trailing 0 is the memory figure: nothing was held in memory. The missing 3 shows that the
  // first scheduler run ended with the reader unfinished.
  EXPECT_EQ(levels.events, (std::vector<int>{1, 2, 0}));
  EXPECT_TRUE(levels.bytes.empty());
  // Raising the levels lets the parser and then the reader go on; the
  // levels are set once only.
  EXPECT_EQ(Mcf_Archive_setResourceLevels(levels.archive, 1 << 20, 0, 0), 0);
  // A second call is refused with an argument error. The limits that levelsMain set on the manager
  // did not count as the first call, since the one above still succeeds.
  EXPECT_EQ(Mcf_Archive_setResourceLevels(levels.archive, 1, 1, 0), Mcf_Err_Argument);
  // The second run resumes the threads left over from the first one. The 7 bytes of "payload" now
  // fit in the 1 MiB allowed.
  ASSERT_FALSE(enter());
  EXPECT_EQ(levels.err, 0);
  EXPECT_EQ(levels.bytes, "payload");
  EXPECT_EQ(levels.events.back(), 3);
}

TEST_F(McfArchive, ReleasingTheFileLockAndClosingUnusedArchives) {
  write("theme.mcf", theme());
  Open held;
  held.url = "file://localhost/theme.mcf/images/b.txt";
  // The open file keeps theme.mcf in use while unused archives are closed below.
  held.keepOpen = true;
  run({&held});
  ASSERT_EQ(held.err, 0);
  ASSERT_NE(held.file, nullptr);
  // Another archive, opened and closed again: unused afterwards.
  McfWriter w;
  w.header();
  w.component(1, "x", "text/plain", "x");
  write("other.mcf", w.out);
  Open other;
  other.url = "file://localhost/other.mcf/x";
  run({&other});
  EXPECT_EQ(other.bytes, "x");
  McfFss_vfsCloseUnusedArchives(ctx);
  // The held archive is still listed: a new member open needs no reparse.
  Open again;
  again.url = "file://localhost/theme.mcf/images/a.png";
  run({&again});
  EXPECT_EQ(again.err, 0);
  // After the file lock is released members can no longer be opened.
  Url *u = UrlOf("file://localhost/theme.mcf/c.bin");
  // Taken on the host side, outside a scheduler run, to get at the archive itself.
  // McfFss_vfsOpenDone below gives this open back.
  McfFss_Archive *a = McfFss_vfsOpen(ctx, u, File_Mode_Read);
  Url_destroy(u);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(McfFss_Archive_releaseFileLock(a), 0);
  McfFss_vfsOpenDone(a);
  Open after;
  after.url = "file://localhost/theme.mcf/c.bin";
  run({&after});
  // The member is in the archive, yet the answer is an open error and not Mcf_Err_NoMember:
  // without the file lock the archive takes no new opens.
  EXPECT_EQ(after.err, File_Err_Open);
  // Closed here because TearDown finalises the file services.
  File_close(held.file);
}

TEST_F(McfArchive, ArchivesOfAnotherVersionAreNotOpened) {
  McfWriter w;
  // Minor version 1 makes this version 1.1, and the open must answer with a null archive.
  w.header({}, 1);
  write("v11.mcf", w.out);
  McfWriter empty;
  // Sixteen bytes of header and no chunks form a valid archive, so the open below fails for lack
  // of the member and not because of the format.
  empty.header();
  write("empty.mcf", empty.out);
  Url *u11 = UrlOf("file://localhost/v11.mcf/a");
  EXPECT_EQ(McfFss_vfsOpen(ctx, u11, File_Mode_Read), nullptr);
  Url_destroy(u11);
  Open none;
  none.url = "file://localhost/empty.mcf/a";
  run({&none});
  EXPECT_EQ(none.err, Mcf_Err_NoMember);
}

} // namespace

namespace {

// What storeThread saw while it still held the archive. The -1 means that no count was taken.
struct StoreRun {
  std::string bytes;
  int tmpFilesWhileOpen = -1;
  std::vector<std::string> tmpNamesWhileOpen;
  uint32_t store = 0;
};
StoreRun storeRun;
std::string storeDir;

// The list goes to n.txt, which the pattern does not match. With no match grep prints 0 but exits
// with 1, so the exit status is ignored and only a failure of system() itself counts as an error.
int countTmp(const std::string &dir) {
  std::string cmd = "ls " + dir + " | grep -c '\\.tmp$' > " + dir + "/n.txt";
  if (system(cmd.c_str()) == -1) return -1;
  FILE *f = fopen((dir + "/n.txt").c_str(), "r");
  int n = -1;
  if (f != nullptr) {
    if (fscanf(f, "%d", &n) != 1) n = -1;
    fclose(f);
  }
  return n;
}

// Directory order is unspecified, so callers may rely on the number of names, or on the name
// itself when there is just one.
std::vector<std::string> tmpNames(const std::string &dir) {
  std::vector<std::string> names;
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) names.push_back(name);
  }
  closedir(d);
  return names;
}

// Holds the archive across the whole read of the member, so the limits set here apply to it and
// the temporary file can be inspected before the archive goes.
void storeThread(void *) {
  Url *url = UrlOf("file://localhost/st.mcf/s.bin");
  McfFss_Archive *a = McfFss_vfsOpen(engine, url, File_Mode_Read);
  if (a == nullptr) {
    Url_destroy(url);
    return;
  }
  // Memory budget 0, a temporary store of 1 MiB, nothing left in the file.
  Mcf_MemManager *mm = Mcf_Store_memManager(McfFss_Archive_store(a));
  Mcf_MemManager_setMaxRam(mm, 0);
  Mcf_MemManager_setMaxTempDisk(mm, 1 << 20);
  Mcf_MemManager_setOffsetMode(mm, 0);
  File *f = nullptr;
  if (File_open(url, File_Mode_Read, &f, nullptr, engine) == 0) {
    for (;;) {
      const unsigned char *data;
      size_t n;
      if (File_read(f, 4096, &data, &n) != 0) break;
      storeRun.bytes.append((const char *)data, n);
      File_readDone(f, n);
      if (n == 0) break;
    }
    File_close(f);
  }
  Url_destroy(url);
  uint32_t memory = 0;
  // The status and the directory are read after the file is closed but before the archive is given
  // back. Once McfFss_vfsCloseUnusedArchives has run, the temporary file is gone.
  Mcf_Archive_getStatus(a, &memory, &storeRun.store);
  storeRun.tmpFilesWhileOpen = countTmp(storeDir);
  storeRun.tmpNamesWhileOpen = tmpNames(storeDir);
  McfFss_vfsOpenDone(a);
  McfFss_vfsCloseUnusedArchives(engine);
}

TEST_F(McfArchive, TheTemporaryStoreHoldsPiecesAndIsDeletedAtClose) {
  McfWriter w;
  w.header();
  std::string body = bytesOf(20000, 5);
  w.component(1, "s.bin", "application/octet-stream", body);
  write("st.mcf", w.out);
  storeRun = StoreRun{};
  storeDir = dir;
  Pal_Thread_detach(spawn(1, storeThread, nullptr, "store"));
  ASSERT_FALSE(enter());
  EXPECT_TRUE(storeRun.bytes == body);
  // The figure counts the member's bytes alone: the 74 bytes of component header in the same chunk
  // are not part of it.
  EXPECT_EQ(storeRun.store, 20000u);
  EXPECT_EQ(storeRun.tmpFilesWhileOpen, 1);
  EXPECT_EQ(countTmp(dir), 0); // closed as unused: the store is gone
}

// The store's file is named by random bits and created exclusively: a file
// that already has the name drawn is left alone and another name is drawn.
TEST_F(McfArchive, TheTemporaryStoreNeverTakesAnExistingFile) {
  McfWriter w;
  w.header();
  std::string body = bytesOf(20000, 6);
  w.component(1, "s.bin", "application/octet-stream", body);
  write("st.mcf", w.out);
  storeDir = dir;
  // The name the generator gives first from a known seed...
  Pal_srand(4321);
  storeRun = StoreRun{};
  Pal_Thread_detach(spawn(1, storeThread, nullptr, "store"));
  ASSERT_FALSE(enter());
  ASSERT_EQ(storeRun.tmpNamesWhileOpen.size(), 1u);
  const std::string first = storeRun.tmpNamesWhileOpen[0];
  // ... is taken by another file before the same draw is made again, and
  // so is the name a store numbered by a per-process count (another
  // process's, say) would take next.
  unsigned number = 0;
  // Recovers the drawn number from the name, which is "mcf", eight hex digits and ".tmp".
  ASSERT_EQ(sscanf(first.c_str(), "mcf%08x.tmp", &number), 1);
  char next[24];
  // The unsigned sum wraps around, so the result still prints as eight hex digits.
  snprintf(next, sizeof next, "mcf%08x.tmp", number + 2654435761u);
  const std::vector<std::string> taken = {first, next};
  for (const std::string &name : taken) write(name, "not the store's");
  // The same seed makes the second run draw the name that is now taken.
  Pal_srand(4321);
  storeRun = StoreRun{};
  Pal_Thread_detach(spawn(1, storeThread, nullptr, "store"));
  ASSERT_FALSE(enter());
  EXPECT_TRUE(storeRun.bytes == body);
  // The two planted files and the store's own file under a fresh name. A store that had reused a
  // planted name would leave two.
  EXPECT_EQ(storeRun.tmpNamesWhileOpen.size(), 3u);
  for (const std::string &name : taken) {
    FILE *f = fopen((dir + "/" + name).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // One byte less than the buffer is read, and the string is built from the count, so longer
    // content left by the store would show up as a difference.
    char kept[32] = {};
    size_t n = fread(kept, 1, sizeof kept - 1, f);
    fclose(f);
    EXPECT_EQ(std::string(kept, n), "not the store's") << name;
  }
  EXPECT_EQ(countTmp(dir), 2); // the other files alone are left
}

} // namespace

// ---- Resources.

namespace {

// One address and what opening it must give. `slot` tells which file system answered, and stays 0
// when the open fails.
struct ResCase {
  const char *url;
  int err;
  const char *bytes;
  uint32_t slot;
};
std::vector<ResCase> resCases;
// Results are matched to resCases by index, and resThread appends to them, so both vectors are
// cleared before each run.
std::vector<std::pair<int, std::string>> resResults;
std::vector<uint32_t> resSlots;

void resThread(void *) {
  for (const ResCase &c : resCases) {
    Url *url = UrlOf(c.url);
    File *f = nullptr;
    int err = File_open(url, File_Mode_Read, &f, nullptr, engine);
    Url_destroy(url);
    std::string bytes;
    uint32_t slot = 0;
    if (err == 0) {
      // Read before File_close, after which the file must not be touched.
      slot = f->slot;
      for (;;) {
        const unsigned char *data;
        size_t n;
        if (File_read(f, 4096, &data, &n) != 0) break;
        bytes.append((const char *)data, n);
        File_readDone(f, n);
        if (n == 0) break;
      }
      File_close(f);
    }
    resResults.push_back({err, bytes});
    resSlots.push_back(slot);
  }
}

TEST_F(McfArchive, ResourcesAreLocalisedInsideArchives) {
  // With this locale a.png is found under en-gb/, so the folder matches although its case differs.
  // b.png has no such copy and falls back to the plain path. The query "fr-FR" picks fr-fr/, while
  // "fr" alone does not and ends at the British copy.
  ASSERT_GE(Pal_setLocale("en-GB"), 0);
  setenv("KELDA_DIRECTORY_RO", dir.c_str(), 1);
  McfWriter w;
  w.header();
  w.component(1, "en-gb/img/a.png", "image/png", "british");
  w.component(2, "img/a.png", "image/png", "plain");
  w.component(3, "img/b.png", "image/png", "bee");
  w.component(4, "fr-fr/img/a.png", "image/png", "french");
  write("ui.mcf", w.out);
  write("plain.txt", "local");
  resCases = {
      {"res://resource/ui.mcf/img/a.png", 0, "british", Fs_Slot_Mcf},
      {"res://resource/ui.mcf/img/b.png", 0, "bee", Fs_Slot_Mcf},
      {"res://resource/ui.mcf/img/a.png?locale=fr-FR", 0, "french", Fs_Slot_Mcf},
      {"res://resource/ui.mcf/img/a.png?locale=fr", 0, "british", Fs_Slot_Mcf},
      {"res://resource/ui.mcf/img/none.png", Mcf_Err_NoMember, "", 0},
      {"res://resource/plain.txt", 0, "local", Fs_Slot_File},
      {"res://root" , File_Err_Refused, "", 0},
  };
  // The row stores a bare pointer, so this string has to live until the thread has run. The path
  // names a file that exists, so the refusal cannot be mistaken for a miss.
  std::string rootCase = "res://root" + dir + "/plain.txt";
  resCases.back().url = rootCase.c_str(); // a document's res address never reaches "root"
  resResults.clear();
  resSlots.clear();
  Pal_Thread_detach(spawn(1, resThread, nullptr, "res"));
  ASSERT_FALSE(enter());
  ASSERT_EQ(resResults.size(), resCases.size());
  for (size_t i = 0; i < resCases.size(); i++) {
    EXPECT_EQ(resResults[i].first, resCases[i].err) << resCases[i].url;
    EXPECT_EQ(resResults[i].second, resCases[i].bytes) << resCases[i].url;
    EXPECT_EQ(resSlots[i], resCases[i].slot) << resCases[i].url;
  }
  // An archive that does not exist answers at once.
  resCases = {{"res://resource/none.mcf/img/a.png", 0, "", 0}};
  resResults.clear();
  resSlots.clear();
  Pal_Thread_detach(spawn(1, resThread, nullptr, "res"));
  ASSERT_FALSE(enter());
  // The 0 in the row above is not compared. Any error will do except "no such member", which would
  // mean that the archive had been opened.
  EXPECT_NE(resResults[0].first, 0);
  EXPECT_NE(resResults[0].first, Mcf_Err_NoMember);
}

} // namespace

namespace {

struct Enumerated {
  std::vector<std::string> names, strings, starts;
  int urlType = -1, dataType = -1;
} enumerated;

// A null pointer gives an empty string.
std::string narrow(const uint16_t *s) {
  std::string out;
  for (; s != nullptr && *s != 0; s++) out += (char)*s;
  return out;
}

// Runs the three enumerations on one open archive, each until it hands out null, then asks for the
// type of a link component and of a data component.
void enumThread(void *) {
  Url *url = UrlOf("file://localhost/en.mcf/x");
  McfFss_Archive *a = McfFss_vfsOpen(engine, url, File_Mode_Read);
  Url_destroy(url);
  if (a == nullptr) return;
  const uint16_t *name = nullptr;
  while (McfFss_enumerateArchive(a, &name) == 0 && name != nullptr) enumerated.names.push_back(narrow(name));
  const uint16_t *text = nullptr;
  while (McfFss_enumerateArchiveUrlStrings(a, &text) == 0 && text != nullptr) {
    enumerated.strings.push_back(narrow(text));
  }
  const Url *start = nullptr;
  static const uint16_t kPng[] = {'i', 'm', 'a', 'g', 'e', '/', 'p', 'n', 'g', 0};
  while (McfFss_enumerateArchiveStart(a, kPng, &start) == 0 && start != nullptr) {
    char *s = Url_toUtf8String(start, Url_All);
    // The start address is only borrowed, but its text is a new allocation that has to be freed
    // here.
    enumerated.starts.push_back(s != nullptr ? s : "");
    Pal_Mem_free(s);
  }
  Mcf_Component_getComponentType(McfFss_Archive_store(a), 3, &enumerated.urlType);
  Mcf_Component_getComponentType(McfFss_Archive_store(a), 1, &enumerated.dataType);
  McfFss_vfsOpenDone(a);
}

TEST_F(McfArchive, EnumerationsOfNamesAddressStringsAndStartMembers) {
  McfWriter w;
  // Start members are listed in reverse of their order in the file, so the expected result shows
  // which of the two orders is followed.
  w.header({2, 1});
  w.component(1, "one.png", "image/png", "1");
  w.component(2, "two.png", "image/png", "2");
  // A link component: its header announces 0 data bytes, and the address follows as 40 bytes of
  // two-byte text. It appears among the names and is the one entry among the address strings.
  w.chunk(3, 0, McfWriter::componentHeader("link", "application/vnd.quarel.mcf.url", 0) +
                    McfWriter::text("http://example.test/"));
  w.component(4, "three.txt", "text/plain", "3");
  write("en.mcf", w.out);
  enumerated = Enumerated{};
  Pal_Thread_detach(spawn(1, enumThread, nullptr, "enum"));
  ASSERT_FALSE(enter());
  EXPECT_EQ(enumerated.names, (std::vector<std::string>{"one.png", "two.png", "link", "three.txt"}));
  EXPECT_EQ(enumerated.strings, (std::vector<std::string>{"http://example.test/"}));
  EXPECT_EQ(enumerated.starts, (std::vector<std::string>{"file://localhost/en.mcf/two.png",
                                                         "file://localhost/en.mcf/one.png"}));
  EXPECT_EQ(enumerated.urlType, 1);
  EXPECT_EQ(enumerated.dataType, 0);
}

} // namespace

namespace {

// Orders keys by the pointer value itself and never dereferences them.
int byAddress(const void *a, const void *b) { return a < b ? -1 : a > b ? 1 : 0; }

TEST(McfPieces, ChunkLookupRefusesANullTreeAndReportsAMiss) {
  // Starts out non-null, so the null check below proves that the failing call cleared it.
  Mcf_StoredChunk *chunk = (Mcf_StoredChunk *)&chunk;
  EXPECT_EQ(Mcf_Component_getNibbleTree(nullptr, 0, &chunk), Mcf_Err_Argument);
  EXPECT_EQ(chunk, nullptr);
  RedBlack *tree = nullptr;
  ASSERT_EQ(RedBlack_createTree(byAddress, nullptr, Pal_Mem_free, 0, nullptr, &tree), 0);
  // The tree is valid but empty: a miss has a different code from a bad argument.
  EXPECT_EQ(Mcf_Component_getNibbleTree(tree, 10, &chunk), Mcf_Err_NotFound);
  EXPECT_EQ(Mcf_Component_getNibbleTree(tree, 10, nullptr), Mcf_Err_Argument);
  RedBlack_destroyTree(tree);
}

} // namespace
