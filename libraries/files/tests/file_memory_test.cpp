// Memory files (handed over or registered and named by private ram: Urls)
// and the ROM file system under "/kelda_dir/".
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libraries/files/file_memory.h"
#include "libraries/files/file_rom.h"
#include "libraries/files/file_veneer.h"
#include "libraries/files/tests/fs_fixture.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"

namespace {

// Exercises files whose bytes live in memory: blocks passed straight to File_openMemFss,
// registered blocks reached through private ram: Urls, and named blocks served under /kelda_dir/.
// The fixture gives a test a fresh temporary directory, installs it before the test body runs and
// removes it after the base teardown. Reading through the File calls is a loan: File_read lends a
// pointer to the bytes and File_readDone ends the loan and moves the position by the count
// consumed. RomFiles extends the fixture with registered names, which the tests then reach through
// the File, FileVeneer and Romfss calls.
class MemoryFiles : public FsTest {
protected:
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/kelda-mem-XXXXXX";
    // mkdtemp writes the final name over the X's, so the template has to be a writable array and
    // is copied into dir only afterwards.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    install(dir.c_str());
  }
  void TearDown() override {
    FsTest::TearDown();
    // rmdir removes only an empty directory, so a test that creates a host file in it must unlink
    // that file before it ends.
    rmdir(dir.c_str());
  }
};

TEST_F(MemoryFiles, LendsTheWholeRestAndSeeksWithinTheBlock) {
  static unsigned char bytes[] = "0123456789";
  File *file = nullptr;
  uint32_t granted = 0;
  // The third argument says who owns the block. With 0 it stays with the caller, which a static
  // array needs because it must not be freed; the length 10 leaves out the terminating zero.
  ASSERT_EQ(File_openMemFss(bytes, 10, 0, File_Mode_Read, &file, &granted, ctx), 0);
  // The granted mode carries two bits beyond the requested one, so it can't be compared for
  // equality with what was asked.
  EXPECT_EQ(granted, File_Mode_Read | 0x40000010u);
  const unsigned char *data;
  size_t length;
  ASSERT_EQ(File_read(file, 4, &data, &length), 0);
  EXPECT_EQ(length, 10u); // the whole rest, whatever was asked
  EXPECT_EQ(File_read(file, 4, &data, &length), File_Err_LoanOut);
  // The count given back moves the position, not the count lent: 10 bytes were lent and 4 used, so
  // the next loan starts at offset 4 and holds 6.
  ASSERT_EQ(File_readDone(file, 4), 0);
  EXPECT_EQ(File_readDone(file, 1), File_Err_NoLoan);
  ASSERT_EQ(File_read(file, 4, &data, &length), 0);
  EXPECT_EQ(std::string((const char *)data, length), "456789");
  ASSERT_EQ(File_readDone(file, 100), 0); // never past the end
  uint64_t at;
  ASSERT_EQ(File_getPos(file, &at), 0);
  EXPECT_EQ(at, 10u);
  // The position may equal the length, which is the end of the file, but not exceed it. The value
  // 1 << 32 would become a valid 0 if it were cut to 32 bits, so its refusal shows that the upper
  // half counts.
  EXPECT_EQ(File_setPos(file, 10), 0);
  EXPECT_EQ(File_setPos(file, 11), File_Err_Seek);
  EXPECT_EQ(File_setPos(file, 1ull << 32), File_Err_Seek);
  void *value;
  ASSERT_EQ(File_getInfo(file, File_Info_Length, &value), 0);
  EXPECT_EQ(*(uint64_t *)value, 10u);
  EXPECT_EQ(File_getInfo(file, 0x40000, &value), File_Err_UnknownItem);
  EXPECT_EQ(File_close(file), 0);
}

TEST_F(MemoryFiles, ModesOtherThanReadingAreRefused) {
  // The mode has to be plain reading: a read bit combined with another bit is refused as well.
  const uint32_t modes[] = {File_Mode_Write, File_Mode_Append, File_Mode_List, File_Mode_Read | File_Mode_Write,
                            File_Mode_Read | 0x8000};
  for (uint32_t mode : modes) {
    unsigned char *owned = (unsigned char *)Pal_Mem_malloc(4);
    // Starts as a non-null marker, so the null check below proves that a failed open clears the
    // result.
    File *file = (File *)1;
    // Handed over with ownership: freed on failure too (the sanitizer
    // would report a leak otherwise).
    EXPECT_EQ(File_openMemFss(owned, 4, 1, mode, &file, nullptr, ctx), File_Err_NotSupported) << mode;
    EXPECT_EQ(file, nullptr);
  }
}

TEST_F(MemoryFiles, AHandedOverBlockIsReadAndFreedWithoutTheRegisteredService) {
  // A reader hands a picture it unpacked to a memory file whatever
  // registrar set is in force: with none holding the memory service the
  // file still reads, and closing it frees the block.
  Fs_finalise(ctx, registrar);
  ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
  // The baseline is taken after the services are set up again and before the block is allocated,
  // so equality after the close covers both the block and whatever the open allocated.
  size_t before = Pal_Mem_Test_allocatedBytes();
  unsigned char *owned = (unsigned char *)Pal_Mem_malloc(5);
  memcpy(owned, "bytes", 5);
  File *file = nullptr;
  ASSERT_EQ(File_openMemFss(owned, 5, 1, File_Mode_Read, &file, nullptr, ctx), 0);
  int err;
  EXPECT_EQ(readRest(file, 100, &err), "bytes");
  EXPECT_EQ(err, 0);
  EXPECT_EQ(File_close(file), 0);
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  // Puts the fixture's own registrar back, so teardown finds the context as SetUp left it.
  Fs_finalise(ctx, Fs_Systems_registerFileFss);
  ASSERT_EQ(Fs_initialise(ctx, registrar), 0);
}

TEST_F(MemoryFiles, DuplicatesShareTheBlockAndFreeItOnce) {
  unsigned char *owned = (unsigned char *)Pal_Mem_malloc(6);
  memcpy(owned, "abcdef", 6);
  File *first = nullptr;
  ASSERT_EQ(File_openMemFss(owned, 6, 1, File_Mode_Read, &first, nullptr, ctx), 0);
  // Moves the first handle to 4 before duplicating, to show that the copy has a position of its
  // own.
  ASSERT_EQ(File_setPos(first, 4), 0);
  File *second = nullptr;
  ASSERT_EQ(File_duplicateHandle(first, &second), 0);
  int err;
  // The number passed to readRest is the amount asked for per read, not a limit on the result:
  // with 2 all six bytes still arrive.
  EXPECT_EQ(readRest(second, 2, &err), "abcdef"); // from offset 0
  EXPECT_EQ(err, 0);
  EXPECT_EQ(File_close(first), 0);
  EXPECT_EQ(readRest(second, 100, &err), ""); // still readable: at its end
  ASSERT_EQ(File_setPos(second, 1), 0);
  EXPECT_EQ(readRest(second, 100, &err), "bcdef");
  EXPECT_EQ(File_close(second), 0); // frees the block (once; the sanitizer checks)
}

TEST_F(MemoryFiles, RamUrlsNameRegisteredBlocksOnly) {
  static unsigned char doc[] = "a word document";
  Url *url = nullptr;
  ASSERT_EQ(FileFss_registerMemoryFile(ctx, doc, sizeof doc - 1, "doc", &url), 0);
  ASSERT_NE(url, nullptr);
  std::string text = UrlText(url);
  EXPECT_EQ(text.substr(0, 4), "ram:");
  // The extension must be the very end of the text. If it were missing, npos + 4 would wrap to 3
  // and the comparison would fail too.
  EXPECT_EQ(text.find(".doc") + 4, text.size());
  File *file = nullptr;
  ASSERT_EQ(File_open(url, File_Mode_Read, &file, nullptr, ctx), 0);
  int err;
  EXPECT_EQ(readRest(file, 4096, &err), "a word document");
  void *mime;
  ASSERT_EQ(File_getInfo(file, File_Info_MimeType, &mime), 0);
  EXPECT_EQ(Utf8Of((const uint16_t *)mime), "application/msword");
  EXPECT_EQ(File_close(file), 0);

  // The same text from a document is not private.
  Url *copy = Url_create(U16(text.c_str()));
  // The private mark belongs to the Url object and not to its text, so Url_create with identical
  // characters is refused. The cases below use Url_createPrivate to get past this check.
  EXPECT_EQ(File_open(copy, File_Mode_Read, &file, nullptr, ctx), File_Err_RamNotPrivate);
  Url_destroy(copy);
  // The fields are hexadecimal: block number, length and an optional capacity. A capacity of 4 is
  // below the length 10 and is refused even for reading; writing without a capacity has its own
  // error, and writing with a sufficient one, 20, is still not supported.
  const struct {
    std::string text;
    uint32_t mode;
    int err;
  } cases[] = {
      {"RAM:7fffffff/10/.txt", File_Mode_Read, File_Err_Open}, // no such block, never an address
      {text, File_Mode_List, File_Err_RamNoAccess},
      {"RAM:1/10/4/.txt", File_Mode_Read, File_Err_RamCapacity},
      {"RAM:1/10/.txt", File_Mode_Write, File_Err_RamNoCapacity},
      {"RAM:1/10/20/.txt", File_Mode_Write, File_Err_NotSupported},
  };
  for (const auto &c : cases) {
    Url *u = Url_createPrivate(U16(c.text.c_str()));
    EXPECT_EQ(File_open(u, c.mode, &file, nullptr, ctx), c.err) << c.text;
    Url_destroy(u);
  }
  // A shorter length in the text reads less; a longer one reads the block.
  Url *shorter = Url_createPrivate(U16("RAM:1/6/.txt"));
  ASSERT_EQ(File_open(shorter, File_Mode_Read, &file, nullptr, ctx), 0);
  EXPECT_EQ(readRest(file, 4096, &err), "a word");
  EXPECT_EQ(File_close(file), 0);
  Url_destroy(shorter);
  Url *longer = Url_createPrivate(U16("RAM:1/ffff/.txt"));
  ASSERT_EQ(File_open(longer, File_Mode_Read, &file, nullptr, ctx), 0);
  // The length ffff asks for 65535 bytes, but the result stops at the 15 that were registered.
  EXPECT_EQ(readRest(file, 4096, &err).size(), sizeof doc - 1);
  EXPECT_EQ(File_close(file), 0);
  Url_destroy(longer);
  Url_destroy(url);
}

TEST_F(MemoryFiles, MemoryFileNamesAreAllowedForRegisteredBlocksOnly) {
  static unsigned char doc[] = "twelve bytes";
  Url *registered = nullptr;
  ASSERT_EQ(FileFss_registerMemoryFile(ctx, doc, sizeof doc - 1, "txt", &registered), 0);
  std::string text = UrlText(registered);
  // The registration doesn't depend on this Url: the block is still opened by name after the Url
  // is destroyed.
  Url_destroy(registered);
  std::string name = "RAM:" + text.substr(4); // the form a host hands in
  // The fixed form is "RAM:", eight digits, a slash, eight digits, a slash and the extension: 4 +
  // 8 + 1 + 8 + 1 + 4 = 26. The length 12 appears as 0000000c.
  ASSERT_EQ(name.size(), 26u) << name;

  Url *url = (Url *)1;
  ASSERT_EQ(Fs_allowRamFile(ctx, U16(name.c_str()), &url), 0);
  ASSERT_NE(url, nullptr);
  // The Url has to come back private, or File_open would refuse it.
  EXPECT_TRUE(Url_isPrivate(url));
  File *file = nullptr;
  ASSERT_EQ(File_open(url, File_Mode_Read, &file, nullptr, ctx), 0);
  int err;
  EXPECT_EQ(readRest(file, 4096, &err), "twelve bytes");
  EXPECT_EQ(File_close(file), 0);
  Url_destroy(url);

  const char *refused[] = {
      "RAM:7fffffff/0000000c/.txt", // no such block: never taken as an address
      "RAM:00000000/0000000c/.txt",
      "ram:00000001/0000000c/.txt", // the prefix is case-sensitive
      "RAM:0000000g/0000000c/.txt",
      "RAM:00000001-0000000c/.txt",
      "RAM:00000001/0000000c.txt",
      "RAM:1/c/.txt",               // shorter than the fixed form
      "file:///etc/passwd",
      "",
  };
  for (const char *r : refused) {
    url = (Url *)1;
    EXPECT_EQ(Fs_allowRamFile(ctx, U16(r), &url), File_Err_RamBadName) << r;
    EXPECT_EQ(url, nullptr) << r;
  }
}

// The sizes registered for these arrays, 8, 10 and 10, leave out the terminating zero. Static
// storage keeps the bytes valid for every test.
const unsigned char kMap[] = "font map";
const unsigned char kBase[] = "base fonts";
const unsigned char kIdentity[] = "identity-h";

class RomFiles : public MemoryFiles {
protected:
  void SetUp() override {
    MemoryFiles::SetUp();
    RomFiles_registerFile(ctx, "/kelda_dir/Fonts/map", kMap, 8);
    RomFiles_registerFile(ctx, "/kelda_dir/Fonts/psbase14.bfm", kBase, 10);
    // No call registers a directory: bincmaps exists only as part of this name, yet it is found as
    // a directory later.
    RomFiles_registerFile(ctx, "/kelda_dir/Fonts/bincmaps/identity-h.dat", kIdentity, 10);
    RomFiles_registerFile(ctx, "/kelda_dir/Fonts/map", kMap, 8); // the same again: ignored
  }
};

TEST_F(RomFiles, OpenReadSeekAndDescriptors) {
  FileVeneer_Handle *h = nullptr;
  // The veneer gets the path with the temporary directory in front, while the file was registered
  // without it. Nothing of that name is on disk, so the bytes come from the registered block.
  ASSERT_EQ(FileVeneer_open(ctx, &h, U16((dir + "/kelda_dir/Fonts/map").c_str()), File_Mode_Read), 0);
  unsigned char buffer[32];
  // n carries the buffer size in and the count read out, so it must be set again before the next
  // read.
  size_t n = sizeof buffer;
  ASSERT_EQ(FileVeneer_read(h, buffer, &n), 0);
  EXPECT_EQ(std::string((char *)buffer, n), "font map");
  // Seeking past the end succeeds here and stops at the size, unlike File_setPos on a memory file,
  // which reports an error.
  ASSERT_EQ(FileVeneer_seek(h, 100), 0);
  uint64_t at;
  FileVeneer_tell(h, &at);
  EXPECT_EQ(at, 8u); // clamped to the size
  n = sizeof buffer;
  ASSERT_EQ(FileVeneer_read(h, buffer, &n), 0);
  EXPECT_EQ(n, 0u);
  FileVeneer_close(h);

  // Through the file API: the first registered file, then the others.
  File *file = nullptr;
  ASSERT_EQ(openUrl("file://localhost/kelda_dir/Fonts/psbase14.bfm", File_Mode_Read, &file), 0);
  int err;
  EXPECT_EQ(readRest(file, 3, &err), "base fonts");
  EXPECT_EQ(File_close(file), 0);
  EXPECT_EQ(openUrl("file://localhost/kelda_dir/Fonts/missing", File_Mode_Read, &file), File_Err_Open);
  EXPECT_EQ(openUrl("file://localhost/kelda_dir/Fonts/map", File_Mode_Write, &file), File_Err_Open);
  int exists = 0;
  Url *u = UrlOf("file://localhost/kelda_dir/Fonts/map");
  ASSERT_EQ(File_exists(ctx, u, &exists), 0);
  EXPECT_EQ(exists, 1);
  Url_destroy(u);

  uint32_t index = 0;
  ASSERT_NE(Romfss_find(ctx, "/kelda_dir/Fonts/map", 0, nullptr, &index), nullptr);
  EXPECT_EQ(-(int)index, -2); // the first real file
  ASSERT_NE(Romfss_find(ctx, "/kelda_dir/Fonts/psbase14.bfm", 0, nullptr, &index), nullptr);
  EXPECT_EQ(-(int)index, -3);
}

TEST_F(RomFiles, SameNameOtherSizeAddsASecondNodeThatOpensFind) {
  static const unsigned char longer[] = "a longer font map";
  // A registration is ignored as a repeat only if the size matches too: 17 against 8 makes this a
  // new node. Lookup still yields the earlier one, so the open reads 8 bytes.
  RomFiles_registerFile(ctx, "/kelda_dir/Fonts/map", longer, 17);
  File *file = nullptr;
  ASSERT_EQ(openUrl("file://localhost/kelda_dir/Fonts/map", File_Mode_Read, &file), 0);
  int err;
  EXPECT_EQ(readRest(file, 100, &err), "font map");
  File_close(file);
}

TEST_F(RomFiles, ListingsAreOneLevelDeep) {
  File *file = nullptr;
  ASSERT_EQ(openUrl("file://localhost/kelda_dir/Fonts", File_Mode_List, &file), 0);
  std::string names;
  const uint16_t *name;
  while (File_enumerateDirectory(file, &name) == 0 && name != nullptr) names += Utf8Of(name) + ";";
  // identity-h.dat lies one level further down and is left out, and so is its directory bincmaps:
  // the listing holds only the files directly inside.
  EXPECT_EQ(names, "map;psbase14.bfm;");
  File_close(file);
  int isDirectory = 0, found = 0;
  ASSERT_EQ(Romfss_isDirectoryFromName(ctx, U16("/kelda_dir/Fonts/bincmaps/"), &isDirectory, &found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(isDirectory, 1);
  ASSERT_EQ(Romfss_isDirectoryFromName(ctx, U16("/kelda_dir/Fonts/map"), &isDirectory, &found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(isDirectory, 0);
  // "Fon" begins the registered names but ends inside a path component, so it matches neither a
  // file nor a directory.
  ASSERT_EQ(Romfss_isDirectoryFromName(ctx, U16("/kelda_dir/Fon"), &isDirectory, &found), 0);
  EXPECT_EQ(found, 0);
}

TEST_F(RomFiles, HandleOperationsAnswerForRomFilesOnly) {
  FileVeneer_Handle *h = nullptr;
  // A zero return alone doesn't mean that the ROM code did the work: handled tells whether it took
  // the call. The -1 start shows that the open sets it.
  int handled = -1;
  ASSERT_EQ(Romfss_open(ctx, &h, "/kelda_dir/Fonts/psbase14.bfm", File_Mode_Read, &handled), 0);
  ASSERT_EQ(handled, 1);
  EXPECT_EQ(RomFss_fileIsRomfile(h), 1);
  unsigned char buffer[4];
  size_t n = sizeof buffer;
  ASSERT_EQ(Romfss_read(h, buffer, &n, &handled), 0);
  EXPECT_EQ(std::string((char *)buffer, n), "base");
  uint64_t value = 0;
  ASSERT_EQ(Romfss_tell(h, &value, &handled), 0);
  EXPECT_EQ(value, 4u);
  ASSERT_EQ(Romfss_size(h, &value, &handled), 0);
  EXPECT_EQ(value, 10u);
  ASSERT_EQ(Romfss_seek(h, 99, &handled), 0);
  ASSERT_EQ(Romfss_tell(h, &value, &handled), 0);
  EXPECT_EQ(value, 10u);
  EXPECT_EQ(Romfss_read(h, buffer, nullptr, &handled), Error_MissingArgument);
  EXPECT_EQ(Romfss_close(h, nullptr), Error_MissingArgument);
  // Romfss_close leaves the handle itself in place, and FileVeneer_close is still needed to finish
  // with it.
  ASSERT_EQ(Romfss_close(h, &handled), 0);
  EXPECT_EQ(handled, 1);
  FileVeneer_close(h);

  // A name the list does not hold is left to the host.
  h = nullptr;
  ASSERT_EQ(Romfss_open(ctx, &h, "/kelda_dir/Fonts/missing", File_Mode_Read, &handled), 0);
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(h, nullptr);

  // A listing names the direct children, then ends.
  ASSERT_EQ(Romfss_open(ctx, &h, "/kelda_dir/Fonts", File_Mode_List, &handled), 0);
  ASSERT_EQ(handled, 1);
  // This loop ends on the return value or the handled flag, whereas the File_enumerateDirectory
  // loop above ends on a null name.
  std::string names;
  const uint16_t *name = nullptr;
  while (Romfss_enumerateDirectory(h, &name, &handled) == 0 && handled) names += Utf8Of(name) + ";";
  EXPECT_EQ(names, "map;psbase14.bfm;");
  EXPECT_EQ(name, nullptr);
  FileVeneer_close(h);

  // A host file's handle is not a ROM file: every operation passes.
  std::string path = dir + "/host.txt";
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("host", f);
  fclose(f);
  ASSERT_EQ(FileVeneer_open(ctx, &h, U16(path.c_str()), File_Mode_Read), 0);
  EXPECT_EQ(RomFss_fileIsRomfile(h), 0);
  n = sizeof buffer;
  // Passing on a foreign handle is not an error: the result is 0 with handled 0, so a caller must
  // check handled before it relies on n or value.
  EXPECT_EQ(Romfss_read(h, buffer, &n, &handled), 0);
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(Romfss_size(h, &value, &handled), 0);
  EXPECT_EQ(handled, 0);
  FileVeneer_close(h);
  unlink(path.c_str());
}

} // namespace
