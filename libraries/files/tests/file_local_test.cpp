// The local file service and its veneer, on a fresh folder that stands in
// for the engine's directory.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "libraries/files/files_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file_service.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/file_veneer.h"
#include "libraries/files/tests/url_test_util.h"

namespace {

// Reads through the C library, past the file service, so it sees just what reached the host. A
// missing file gives a text of its own and cannot be mistaken for an empty one.
std::string slurp(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return "(missing)";
  std::string s;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

void spit(const std::string &path, const std::string &data) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
}

// Gives -1 for a missing file, so that differs from an empty one. Bytes still held in a service
// buffer do not show here.
long sizeOnDisk(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

// Treats a path as a folder if opendir accepts it and as a file otherwise. Contents go first,
// since rmdir needs an empty folder.
void removeTree(const std::string &path) {
  DIR *d = opendir(path.c_str());
  if (d != nullptr) {
    while (struct dirent *e = readdir(d)) {
      // Without this the recursion would enter the folder itself again and then climb into its
      // parent.
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
      removeTree(path + "/" + e->d_name);
    }
    closedir(d);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// Each test gets a new top folder with two neighbours: engine, which the service is given as its
// directory, and outside, which holds a file that ordinary Urls must not reach.
class LocalFiles : public ::testing::Test {
protected:
  Kelda_Context *ctx = KeldaTest_context();
  std::string dir;     // the engine's directory
  std::string outside; // a folder beside it that must stay out of reach

  void SetUp() override {
    char tmpl[] = "/tmp/kelda-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string top = tmpl;
    dir = top + "/engine";
    outside = top + "/outside";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    spit(outside + "/secret", "secret");
    // Set before the service starts. The other two variables are cleared, so values from the
    // caller's environment cannot change where names lead.
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    unsetenv("KELDA_DIRECTORY_RO");
    unsetenv("KELDA_FSROOT");
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
  }

  void TearDown() override {
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    EXPECT_EQ(Files_slot(ctx)->fileSystem, nullptr);
    // dir ends in /engine; cutting that off gives the top folder, so the neighbour is removed too.
    removeTree(dir.substr(0, dir.size() - strlen("/engine")));
  }

  // Opens through an ordinary Url. The Url is destroyed at once, so the tests also depend on an
  // open file not needing the caller's Url.
  int open(const char *url, uint32_t mode, File **file) {
    Url *u = UrlOf(url);
    int err = File_open(u, mode, file, nullptr, ctx);
    Url_destroy(u);
    return err;
  }

  // The same with a private Url, the kind that may name the root and home hosts and registered
  // memory blocks.
  int openPrivate(const std::string &url, uint32_t mode, File **file) {
    Url *u = Url_createPrivate(U16(url.c_str()));
    int err = File_open(u, mode, file, nullptr, ctx);
    Url_destroy(u);
    return err;
  }

  // Writes data through loans of at most `piece` bytes.
  void writeAll(File *file, const std::string &data, size_t piece) {
    for (size_t at = 0; at < data.size();) {
      size_t n = std::min(piece, data.size() - at);
      unsigned char *buffer;
      size_t available;
      ASSERT_EQ(File_write(file, n, &buffer, &available), 0);
      // A loan may be larger than asked. Just the n bytes copied are completed, and the last round
      // may be shorter than piece.
      ASSERT_GE(available, n);
      memcpy(buffer, data.data() + at, n);
      ASSERT_EQ(File_writeDone(file, n), 0);
      at += n;
    }
  }

  // Reads the rest of a file through loans of `piece` bytes.
  std::string readAll(File *file, size_t piece) {
    std::string s;
    for (;;) {
      const unsigned char *data;
      size_t length;
      EXPECT_EQ(File_read(file, piece, &data, &length), 0);
      // Zero bytes on loan mean the end of the file. Even that loan is completed, so that the
      // caller can seek or close afterwards.
      if (length == 0) {
        File_readDone(file, 0);
        return s;
      }
      // The loan may be longer than piece. Completing only what was used leaves the rest to be
      // lent again, which is how small pieces exercise the buffer.
      size_t used = std::min(piece, length);
      s.append((const char *)data, used);
      EXPECT_EQ(File_readDone(file, used), 0);
    }
  }
};

// The i / 13 term shifts the letters as they go: without it the text would repeat every 26 bytes,
// with it every 169. 4096 is no multiple of 169, so a buffer put one block off shows up.
std::string pattern(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) s.push_back((char)('a' + (i * 7 + i / 13) % 26));
  return s;
}

TEST_F(LocalFiles, WriteThenReadThroughLoans) {
  const std::string data = pattern(10000);
  File *file;
  ASSERT_EQ(open("file://localhost/doc.bin", File_Mode_Write, &file), 0);
  // 10000 bytes go out as 4096, 4096 and 1808.
  writeAll(file, data, 4096);
  ASSERT_EQ(File_close(file), 0);
  EXPECT_EQ(slurp(dir + "/doc.bin"), data);

  // From a full loan down to single bytes; 1000 and 7 do not divide 4096, so pieces meet the
  // buffer's end at uneven places.
  for (size_t piece : {4096, 1000, 7, 1}) {
    SCOPED_TRACE(piece);
    ASSERT_EQ(open("file:///doc.bin", File_Mode_Read, &file), 0);
    EXPECT_EQ(readAll(file, piece), data);
    EXPECT_EQ(File_close(file), 0);
  }
  // Large-block reading gives the same bytes.
  ASSERT_EQ(open("file:///doc.bin", File_Mode_Read | File_Mode_LargeBlocks, &file), 0);
  EXPECT_EQ(readAll(file, 10), data);
  File_close(file);
}

// With the large-block hint the service reads ahead in big blocks: loans,
// seeks inside and outside what it holds, and the hint turned on in the
// middle of a read (the bytes already buffered kept) give the file's bytes.
TEST_F(LocalFiles, LargeBlockReadAheadKeepsTheBytes) {
  const std::string data = pattern(300000);
  spit(dir + "/big.bin", data);
  File *file;
  ASSERT_EQ(open("file:///big.bin", File_Mode_Read, &file), 0);
  const unsigned char *loan;
  size_t length;
  ASSERT_EQ(File_read(file, 100, &loan, &length), 0);
  ASSERT_GE(length, 100u);
  // Uses 30 of at least 100 lent bytes. The position is then 30 while the rest is still buffered,
  // and that is the state in which the hint arrives.
  ASSERT_EQ(File_readDone(file, 30), 0);
  ASSERT_EQ(File_setInfo(file, File_Set_LargeBlocks, (void *)0), 0);
  EXPECT_EQ(readAll(file, 4093), data.substr(30));
  // Each step seeks, then reads bytes in pieces. 69990 goes back a little, 3 goes back to the
  // start, and at 299990 only 10 of the 100 bytes exist.
  struct Step {
    uint64_t at;
    size_t piece, bytes;
  } steps[] = {{70000, 4096, 9000},  {69990, 30, 60},     {200001, 4096, 70000},
               {131072, 4096, 4096}, {299990, 4096, 100}, {3, 1, 5}};
  for (const Step &st : steps) {
    SCOPED_TRACE(st.at);
    ASSERT_EQ(File_setPos(file, st.at), 0);
    std::string got;
    while (got.size() < st.bytes) {
      ASSERT_EQ(File_read(file, st.piece, &loan, &length), 0);
      size_t used = std::min({st.piece, length, st.bytes - got.size()});
      // End of the file. The empty loan is still out here and is returned after the loop; when the
      // loop ends by its condition there is none out, so that call's result is not checked.
      if (used == 0) break;
      got.append((const char *)loan, used);
      ASSERT_EQ(File_readDone(file, used), 0);
    }
    File_readDone(file, 0);
    EXPECT_EQ(got, data.substr(st.at, st.bytes));
    uint64_t pos;
    ASSERT_EQ(File_getPos(file, &pos), 0);
    // Uses what was got and not what was asked: the step at 299990 ends at 300000.
    EXPECT_EQ(pos, st.at + got.size());
  }
  File_close(file);
}

TEST_F(LocalFiles, MissingFileIs780) {
  File *file = (File *)1;
  EXPECT_EQ(open("file://localhost/kelda_dir/choices.txt", File_Mode_Read, &file), File_Err_Open);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(open("file://localhost/no/such.txt", File_Mode_Read, &file), File_Err_Open);
  // Mode 33 is 0x21, a read with one more bit; the missing file gives the same error.
  EXPECT_EQ(open("file://localhost/no/such.txt", 33, &file), File_Err_Open);
  // Writing into a folder that is not there fails too; creating it helps.
  EXPECT_EQ(open("file://localhost/new/sub/f.txt", File_Mode_Write, &file), File_Err_Open);
  Url *u = UrlOf("file://localhost/new/sub/f.txt");
  // Makes the folders but not the file. The open that follows creates it, hence the size 0 below
  // instead of -1.
  ASSERT_EQ(File_createPath(u, ctx), 0);
  Url_destroy(u);
  ASSERT_EQ(open("file://localhost/new/sub/f.txt", File_Mode_Write, &file), 0);
  File_close(file);
  EXPECT_EQ(sizeOnDisk(dir + "/new/sub/f.txt"), 0);
}

TEST_F(LocalFiles, SeekBackIsServedFromTheBuffer) {
  spit(dir + "/s.txt", "0123456789abcdefghij");
  File *file;
  ASSERT_EQ(open("file:///s.txt", File_Mode_Read, &file), 0);
  const unsigned char *first, *again;
  size_t length;
  ASSERT_EQ(File_read(file, 10, &first, &length), 0);
  ASSERT_EQ(length, 10u);
  ASSERT_EQ(File_readDone(file, 10), 0);
  uint64_t pos;
  ASSERT_EQ(File_getPos(file, &pos), 0);
  EXPECT_EQ(pos, 10u);
  ASSERT_EQ(File_setPos(file, 5), 0);
  ASSERT_EQ(File_read(file, 5, &again, &length), 0);
  // Comparing addresses shows where the bytes came from; equal content alone would not.
  EXPECT_EQ(again, first + 5); // the same buffered bytes: no new host read
  EXPECT_EQ(std::string((const char *)again, 5), "56789");
  ASSERT_EQ(File_readDone(file, 5), 0);
  // A jump outside the buffer reads from the host.
  ASSERT_EQ(File_setPos(file, 15), 0);
  EXPECT_EQ(readAll(file, 100), "fghij");
  ASSERT_EQ(File_getPos(file, &pos), 0);
  EXPECT_EQ(pos, 20u);
  // Loan rules.
  ASSERT_EQ(File_setPos(file, 0), 0);
  ASSERT_EQ(File_read(file, 3, &first, &length), 0);
  EXPECT_EQ(File_read(file, 3, &first, &length), File_Err_LoanOut);
  EXPECT_EQ(File_setPos(file, 0), File_Err_LoanOut);
  // The error reports the loan still out, yet the file is gone: it must not be used or closed
  // again.
  EXPECT_EQ(File_close(file), File_Err_LoanOut); // the block is freed all the same

  ASSERT_EQ(open("file:///s.txt", File_Mode_Read, &file), 0);
  EXPECT_EQ(File_readDone(file, 0), File_Err_NoLoan);
  File_close(file);
}

// Completions that claim more than was lent are held to the loan.
TEST_F(LocalFiles, CompletionsBeyondTheLoan) {
  spit(dir + "/abc.txt", "abc");
  File *file;
  ASSERT_EQ(open("file:///abc.txt", File_Mode_Read, &file), 0);
  const unsigned char *data;
  size_t length;
  ASSERT_EQ(File_read(file, 3, &data, &length), 0);
  ASSERT_EQ(File_readDone(file, 100), 0);
  uint64_t pos;
  ASSERT_EQ(File_getPos(file, &pos), 0);
  // The claim was 100 but 3 bytes were lent, so the position moves by 3.
  EXPECT_EQ(pos, 3u);
  ASSERT_EQ(File_read(file, 3, &data, &length), 0);
  EXPECT_EQ(length, 0u);
  File_readDone(file, 0);
  File_close(file);

  // Opening for writing empties the file: the three old bytes are gone and the two new ones are
  // the whole content.
  ASSERT_EQ(open("file:///abc.txt", File_Mode_Write, &file), 0);
  writeAll(file, "xy", 2);
  unsigned char *buffer;
  size_t available;
  ASSERT_EQ(File_write(file, 1, &buffer, &available), 0);
  // Two bytes are pending and the next loan starts at offset 4, so 4096 - 4 remain.
  EXPECT_EQ(available, 4092u);
  // A write claimed beyond the loan is refused outright, where the read above was cut down. None
  // of it is kept, and the loan counts as ended, since the close succeeds.
  EXPECT_EQ(File_writeDone(file, 4096), File_Err_TooLarge);
  ASSERT_EQ(File_close(file), 0);
  EXPECT_EQ(slurp(dir + "/abc.txt"), "xy");
}

TEST_F(LocalFiles, SmallWritesAreCollectedAndKeptContiguous) {
  File *file;
  ASSERT_EQ(open("file:///w.txt", File_Mode_Write, &file), 0);
  unsigned char *first, *second;
  size_t available;
  ASSERT_EQ(File_write(file, 3, &first, &available), 0);
  EXPECT_EQ(available, 4096u);
  memcpy(first, "abc", 3);
  ASSERT_EQ(File_writeDone(file, 3), 0);
  ASSERT_EQ(File_write(file, 5, &second, &available), 0);
  // Three bytes are pending, so the loan begins at 4 and leaves a gap of one. The gap must not
  // reach the file: the text on disk at the end is abcdefgh with nothing between c and d.
  EXPECT_EQ(second, first + 4); // the loan starts 4-byte aligned
  EXPECT_EQ(available, 4092u);
  memcpy(second, "defgh", 5);
  ASSERT_EQ(File_writeDone(file, 5), 0);
  EXPECT_EQ(sizeOnDisk(dir + "/w.txt"), 0); // nothing reached the host yet
  ASSERT_EQ(File_close(file), 0);
  EXPECT_EQ(slurp(dir + "/w.txt"), "abcdefgh");
  EXPECT_EQ(File_writeDone(nullptr, 0), File_Err_NotSupported);
}

TEST_F(LocalFiles, ReadingWhileWritesArePendingIs769) {
  File *file;
  ASSERT_EQ(open("file:///rw.txt", File_Mode_Read | File_Mode_Write, &file), 0);
  writeAll(file, "xyz", 3);
  const unsigned char *data;
  size_t length;
  // The file is open for both, so the mode is not the cause; the three collected bytes are.
  EXPECT_EQ(File_read(file, 1, &data, &length), File_Err_NotSupported);
  // After a seek the collected bytes are written and reading works.
  ASSERT_EQ(File_setPos(file, 0), 0);
  EXPECT_EQ(readAll(file, 10), "xyz");
  File_close(file);
}

TEST_F(LocalFiles, SeekWriteTruncateAndAppend) {
  File *file;
  ASSERT_EQ(open("file:///t.txt", File_Mode_Write, &file), 0);
  writeAll(file, "hello world", 4);
  uint64_t pos;
  ASSERT_EQ(File_getPos(file, &pos), 0);
  // The position includes bytes that are collected but not yet written.
  EXPECT_EQ(pos, 11u);
  ASSERT_EQ(File_setPos(file, 6), 0);
  writeAll(file, "WORLD", 5);
  void *value;
  ASSERT_EQ(File_getInfo(file, File_Info_Length, &value), 0);
  EXPECT_EQ(*(uint64_t *)value, 11u);
  // Cuts the file below the current position of 11, which is then pulled back to 5, so a later
  // write would not leave a gap.
  ASSERT_EQ(File_truncate(file, 5), 0);
  ASSERT_EQ(File_getPos(file, &pos), 0);
  EXPECT_EQ(pos, 5u);
  ASSERT_EQ(File_flush(file), 0);
  ASSERT_EQ(File_close(file), 0);
  EXPECT_EQ(slurp(dir + "/t.txt"), "hello");

  ASSERT_EQ(open("file:///t.txt", File_Mode_Append, &file), 0);
  ASSERT_EQ(File_getPos(file, &pos), 0);
  EXPECT_EQ(pos, 5u); // appending starts at the end
  writeAll(file, ", again", 100);
  ASSERT_EQ(File_close(file), 0);
  EXPECT_EQ(slurp(dir + "/t.txt"), "hello, again");

  // Read-only files refuse truncation and flushing by mode.
  ASSERT_EQ(open("file:///t.txt", File_Mode_Read, &file), 0);
  EXPECT_EQ(File_truncate(file, 0), File_Err_WrongMode);
  EXPECT_EQ(File_flush(file), File_Err_WrongMode);
  unsigned char *buffer;
  size_t available;
  EXPECT_EQ(File_write(file, 1, &buffer, &available), File_Err_WrongMode);
  File_close(file);
}

TEST_F(LocalFiles, Information) {
  spit(dir + "/info.doc", "12345");
  File *file;
  ASSERT_EQ(open("file:///info.doc", File_Mode_Read, &file), 0);
  void *value;
  ASSERT_EQ(File_getInfo(file, File_Info_HttpStatus, &value), 0);
  // For this item value points to the answer. For File_Info_IsDirectory further down the pointer
  // itself is the answer and must not be followed or freed.
  EXPECT_EQ(*(uint32_t *)value, 200u);
  ASSERT_EQ(File_getInfo(file, File_Info_Length, &value), 0);
  EXPECT_EQ(*(uint64_t *)value, 5u);
  ASSERT_EQ(File_getInfo(file, File_Info_KnownLength, &value), 0); // asked as 0x10000
  EXPECT_EQ(*(uint64_t *)value, 5u);
  ASSERT_EQ(File_getInfo(file, File_Info_SuggestedName, &value), 0);
  EXPECT_EQ(Utf8Take((uint16_t *)value), "/info.doc");
  ASSERT_EQ(File_getInfo(file, File_Info_Charset, &value), 0);
  EXPECT_EQ(value, nullptr);
  // The MIME type is the one of the name's extension, asked first.
  ASSERT_EQ(File_getInfo(file, File_Info_MimeType, &value), 0);
  EXPECT_EQ(Utf8Of((const uint16_t *)value), "application/msword");
  ASSERT_EQ(File_getInfo(file, File_Info_IsDirectory, &value), 0);
  EXPECT_EQ((uintptr_t)value, 0u);
  ASSERT_EQ(File_getInfo(file, File_Info_Record, &value), 0);
  EXPECT_EQ(((File_Info *)value)->sizeLow, 5u);
  ASSERT_EQ(File_getInfo(file, File_Info_ModificationTime, &value), 0);
  EXPECT_GT(*(uint32_t *)value, 0u);
  EXPECT_EQ(File_getInfo(file, 0x4, &value), File_Err_UnknownItem);
  EXPECT_EQ(File_setInfo(file, File_Set_LargeBlocks, (void *)0), 0);
  // The service knows the item but not this value, and gives the same error as for an item it does
  // not know.
  EXPECT_EQ(File_setInfo(file, File_Set_LargeBlocks, (void *)2), File_Err_UnknownSetItem);
  EXPECT_EQ(File_setInfo(file, File_Set_MimeType, nullptr), File_Err_UnknownSetItem);
  uint32_t bytes;
  ASSERT_EQ(File_NonBlock_available(file, &bytes), 0);
  EXPECT_EQ(bytes, 5u);
  File_close(file);

  struct {
    const char *url;
    int exists;
  } cases[] = {{"file:///info.doc", 1}, {"file:///nope.doc", 0}, {"file://localhost/", 1}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.url);
    Url *u = UrlOf(c.url);
    int exists = -1;
    // A missing file is an answer and not an error: the call returns 0 and stores 0 in exists. The
    // preset -1 proves that it was written.
    ASSERT_EQ(File_exists(ctx, u, &exists), 0);
    EXPECT_EQ(exists, c.exists);
    Url_destroy(u);
  }
  Url *u = UrlOf("file:///info.doc");
  ASSERT_EQ(File_getInfoByUrl(ctx, u, File_Info_Length, &value), 0);
  EXPECT_EQ(*(uint64_t *)value, 5u);
  // Asked by Url there is no open file to keep the answer, so the caller frees it.
  Pal_Mem_free(value);
  ASSERT_EQ(File_getInfoByUrl(ctx, u, File_Info_IsDirectory, &value), 0);
  EXPECT_EQ((uintptr_t)value, 0u);
  Url_destroy(u);
  Url *archive = UrlOf("file:///a.ZIP/x");
  // The file part lies below a name ending in .ZIP, and asking for attributes there is refused as
  // unsupported, whatever the case of the extension.
  EXPECT_EQ(File_getInfoByUrl(ctx, archive, File_Info_Attributes, &value), File_Err_NotSupported);
  Url_destroy(archive);
}

TEST_F(LocalFiles, ListingsRenamesCopiesAndDeletes) {
  mkdir((dir + "/list").c_str(), 0700);
  mkdir((dir + "/list/sub").c_str(), 0700);
  spit(dir + "/list/b.txt", "bb");
  spit(dir + "/list/a.txt", "a");
  File *file;
  ASSERT_EQ(open("file:///list", File_Mode_List, &file), 0);
  std::vector<std::string> names;
  std::vector<uint32_t> sizes;
  const uint16_t *name;
  for (;;) {
    ASSERT_EQ(File_enumerateDirectory(file, &name), 0);
    // The end of a listing is a null name with result 0, not an error.
    if (name == nullptr) break;
    names.push_back(Utf8Of(name));
    File_Info info;
    // Describes the name just returned, so it has to be asked before the next step of the listing.
    ASSERT_EQ(File_getLastEnumInfo(file, 0x1F0000, &info), 0);
    // A folder's size depends on the host, so folders are recorded by a marker value.
    sizes.push_back(info.attributes & File_Attr_Directory ? 0xFFFFFFFFu : info.sizeLow);
  }
  // b.txt was created first, so this also requires the names to come sorted.
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "sub"}));
  EXPECT_EQ(sizes, (std::vector<uint32_t>{1, 2, 0xFFFFFFFFu}));
  File_Info info;
  EXPECT_EQ(File_getLastEnumInfo(file, 0x1F0000, &info), File_Err_NotSupported); // listing over
  const unsigned char *data;
  size_t length;
  EXPECT_EQ(File_read(file, 1, &data, &length), File_Err_WrongMode);
  File_close(file);

  ASSERT_EQ(open("file:///list/sub", File_Mode_List, &file), 0);
  ASSERT_EQ(File_enumerateDirectory(file, &name), 0);
  EXPECT_EQ(name, nullptr); // an empty folder
  File_close(file);
  EXPECT_EQ(open("file:///list/a.txt", File_Mode_List, &file), File_Err_NotADirectory);

  Url *a = UrlOf("file:///list/a.txt");
  Url *c = UrlOf("file:///list/c.txt");
  Url *d = UrlOf("file:///list/d.txt");
  ASSERT_EQ(File_copy(ctx, a, c), 0);
  EXPECT_EQ(slurp(dir + "/list/c.txt"), "a");
  ASSERT_EQ(File_rename(ctx, c, d), 0);
  EXPECT_EQ(slurp(dir + "/list/d.txt"), "a");
  EXPECT_EQ(sizeOnDisk(dir + "/list/c.txt"), -1);
  ASSERT_EQ(File_delete(ctx, d), 0);
  EXPECT_EQ(File_delete(ctx, d), File_Err_Delete);
  // Neither name exists by now, so the rename fails for want of its source.
  EXPECT_EQ(File_rename(ctx, c, d), File_Err_Rename);
  for (Url *u : {a, c, d}) Url_destroy(u);
}

TEST_F(LocalFiles, NamesWithSpecialCharactersRoundTrip) {
  const char *name = "dir x/a%b?c#d \xc3\xa9.txt";
  Url *u;
  ASSERT_EQ(Url_fromFilename(name, &u, 0), 0);
  // The characters that have a meaning in a Url are escaped, so the whole name stays in the path;
  // the space and the accented letter stand as they are.
  EXPECT_EQ(UrlText(u), "file://localhost/dir x/a%25b%3Fc%23d \xc3\xa9.txt");
  ASSERT_EQ(File_createPath(u, ctx), 0);
  File *file;
  ASSERT_EQ(File_open(u, File_Mode_Write, &file, nullptr, ctx), 0);
  writeAll(file, "ok", 2);
  File_close(file);
  EXPECT_EQ(slurp(dir + "/" + name), "ok");
  Url_destroy(u);

  // A backslash is an ordinary byte of a name, written or escaped.
  spit(dir + "/a\\b.txt", "back");
  for (const char *address : {"file://localhost/a\\b.txt", "file://localhost/a%5Cb.txt"}) {
    SCOPED_TRACE(address);
    ASSERT_EQ(open(address, File_Mode_Read, &file), 0);
    EXPECT_EQ(readAll(file, 10), "back");
    File_close(file);
  }

  // Names that look like addresses are parsed as such only on request.
  ASSERT_EQ(Url_fromFilename("HTTPS://h/x", &u, 1), 0);
  EXPECT_EQ(Url_getScheme(u), Url_SchemeHttps);
  Url_destroy(u);
  ASSERT_EQ(Url_fromFilename("/https://h/x", &u, 0), 0);
  EXPECT_EQ(UrlText(u), "file://localhost/https://h/x");
  Url_destroy(u);
}

// The traversal and privilege mends: none of these reaches the host.
TEST_F(LocalFiles, TraversalAndPrivilegeAreRefused) {
  struct {
    const char *url;
    bool isPrivate;
    int result;
  } cases[] = {
      {"file://localhost/../outside/secret", false, File_Err_Refused},
      {"file://localhost/a/../../outside/secret", false, File_Err_Refused},
      {"file:///%2e%2e/outside/secret", false, File_Err_Refused},
      {"file:///%2E%2E%2Foutside%2Fsecret", false, File_Err_Refused},
      // A backslash is a byte of a name, not a separator: these name files
      // inside the tree, which are not there.
      {"file:///..%5coutside%5csecret", false, File_Err_Open},
      {"file:///a\\..\\..\\outside\\secret", false, File_Err_Open},
      {"file:///x%00/../../outside/secret", false, File_Err_Refused},
      {"file:///secret%00.txt", false, File_Err_Refused},
      {"file://root/etc/passwd", false, File_Err_Refused},
      {"file://ROOT/etc/passwd", false, File_Err_Refused},
      {"file://home/x", false, File_Err_Refused},
      {"C:\\Windows\\win.ini", false, File_Err_Refused},
      {"fs:/etc/passwd", false, File_Err_Refused},
      {"file://elsewhere/x", false, File_Err_Refused},
      {"file://home/x", true, File_Err_Open}, // KELDA_FSROOT is not set
      {"file://resource/x", false, File_Err_Open}, // neither is KELDA_DIRECTORY_RO: falls back, no file
      {"file://localhost/RAM:1/10/.doc", false, File_Err_Open},
      {"file://localhost/RAM:0/0/40/.doc/../../outside/secret", false, File_Err_Open}, // stays inside
      {"file://localhost/RAM:0/../../outside/secret", false, File_Err_Refused},
      {"file://localhost/RAM:00001000/10/20/00002000/.doc", true, File_Err_Open}, // no such block
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.url);
    // A mark that is not a file: an open that fails must replace it with null.
    File *file = (File *)1;
    int err = c.isPrivate ? openPrivate(c.url, File_Mode_Read, &file) : open(c.url, File_Mode_Read, &file);
    EXPECT_EQ(err, c.result);
    EXPECT_EQ(file, nullptr);
    if (file != nullptr && file != (File *)1) File_close(file);
    // The same holds for every operation that names a file by Url.
    Url *u = c.isPrivate ? Url_createPrivate(U16(c.url)) : UrlOf(c.url);
    int exists = -1;
    int e = File_exists(ctx, u, &exists);
    // A refusal may come back as an error or as an answer of not there; what must not happen is a
    // report that the file exists.
    EXPECT_TRUE(e != 0 || exists == 0);
    EXPECT_NE(File_delete(ctx, u), 0);
    Url_destroy(u);
  }
  // Checked after all the deletes, so it also shows that none of them got to the neighbour folder.
  EXPECT_EQ(slurp(outside + "/secret"), "secret");

  // Dot segments inside the tree are fine.
  mkdir((dir + "/a").c_str(), 0700);
  spit(dir + "/a/c.txt", "c");
  File *file;
  ASSERT_EQ(open("file:///a/./b/../c.txt", File_Mode_Read, &file), 0);
  EXPECT_EQ(readAll(file, 10), "c");
  File_close(file);
  ASSERT_EQ(open("file:///a/%2E/c.txt", File_Mode_Read, &file), 0);
  File_close(file);

  // The engine's own private Urls reach the whole file system.
  ASSERT_EQ(openPrivate("file://root" + outside + "/secret", File_Mode_Read, &file), 0);
  EXPECT_EQ(readAll(file, 10), "secret");
  File_close(file);
  // The service is already running, so the variable is looked up when a file is opened and not
  // when the service starts.
  setenv("KELDA_FSROOT", outside.c_str(), 1);
  ASSERT_EQ(openPrivate("file://home/secret", File_Mode_Read, &file), 0);
  File_close(file);
  // The target exists, so the refusal comes from the dot segments: privacy opens the home host but
  // does not let a name climb above its folder.
  EXPECT_EQ(openPrivate("file://home/../engine/a/c.txt", File_Mode_Read, &file), File_Err_Refused);
  unsetenv("KELDA_FSROOT");
}

TEST_F(LocalFiles, ResolvedReferencesDoNotInheritPrivacy) {
  // outside begins with a slash and so does dir, so each joins the host name root to form a full
  // path.
  Url *base = Url_createPrivate(U16(("file://root" + dir + "/doc.html").c_str()));
  struct {
    const char *ref;
    int result;
  } cases[] = {
      {"../outside/secret", File_Err_Refused},   // not private: root is refused
      {"file:///outside/secret", File_Err_Refused}, // takes base's authority, not its privacy
      {"", File_Err_Refused},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.ref);
    Url *ref = UrlOf(c.ref);
    Url *r = Url_resolve(base, ref);
    ASSERT_NE(r, nullptr);
    // The result still names the host root, but without privacy that host is refused. The first
    // reference leads to a file that exists, so its error cannot come from a missing one.
    EXPECT_FALSE(Url_isPrivate(r));
    File *file;
    EXPECT_EQ(File_open(r, File_Mode_Read, &file, nullptr, ctx), c.result);
    Url_destroy(r);
    Url_destroy(ref);
  }
  Url_destroy(base);
}

TEST_F(LocalFiles, MemoryBlocks) {
  // A new block may grow to its limit of 0x400 bytes.
  File *file;
  // The fields are hexadecimal: 400 is 1024 bytes, written below in two loans of 0x200.
  ASSERT_EQ(open("file://localhost/RAM:0/0/400/.tmp", File_Mode_Write, &file), 0);
  writeAll(file, std::string(0x400, 'm'), 0x200);
  ASSERT_EQ(File_flush(file), 0);
  void *value;
  ASSERT_EQ(File_getInfo(file, File_Info_Length, &value), 0);
  EXPECT_EQ(*(uint64_t *)value, 0x400u);
  // One byte over the limit. The write itself succeeds because it is only collected; the error
  // comes with the flush.
  writeAll(file, "x", 1);
  EXPECT_EQ(File_flush(file), File_Err_Write);
  // Succeeds although the flush failed, so the refused byte is not tried again. 0x3FF is the last
  // offset inside the limit.
  ASSERT_EQ(File_setPos(file, 0x3FF), 0);
  writeAll(file, "z", 1);
  EXPECT_EQ(File_close(file), 0);

  // A write past the end leaves zeros behind, never stale memory.
  ASSERT_EQ(open("file://localhost/RAM:0/4/0/.tmp", File_Mode_Read | File_Mode_Write, &file), 0);
  writeAll(file, "a", 1);
  ASSERT_EQ(File_setPos(file, 6000), 0);
  writeAll(file, "b", 1);
  ASSERT_EQ(File_setPos(file, 0), 0);
  // The a lies at 0 and the b at 6000, which leaves 5999 zeros between them.
  EXPECT_EQ(readAll(file, 4096), "a" + std::string(5999, '\0') + "b");
  File_close(file);

  // A registered block is reached by id, and only through private Urls.
  unsigned char block[16] = "registered";
  uint32_t lengthWord = 0;
  uint32_t id;
  // Ten bytes are in use out of sixteen. The service works on this array itself, so block and
  // lengthWord have to live until the block is withdrawn.
  ASSERT_EQ(FileVeneer_registerBlock(ctx, block, 10, sizeof block, &lengthWord, &id), 0);
  char text[64];
  snprintf(text, sizeof text, "file://localhost/RAM:%x/.txt", id);
  EXPECT_EQ(open(text, File_Mode_Read, &file), File_Err_Open);
  ASSERT_EQ(openPrivate(text, File_Mode_Read, &file), 0);
  EXPECT_EQ(readAll(file, 4), "registered");
  EXPECT_EQ(FileVeneer_withdrawBlock(ctx, id), File_Err_NotSupported); // still open
  File_close(file);
  ASSERT_EQ(openPrivate(text, File_Mode_Write, &file), 0);
  writeAll(file, "REG", 3);
  File_close(file);
  EXPECT_EQ(memcmp(block, "REGistered", 10), 0);
  // Writing sets the length to what was written, 3, although the old bytes after REG are still in
  // the array.
  EXPECT_EQ(lengthWord, 3u);
  EXPECT_EQ(FileVeneer_withdrawBlock(ctx, id), 0);
  EXPECT_EQ(openPrivate(text, File_Mode_Read, &file), File_Err_Open);
  // The id is no longer known, which gives a different answer from a block that is still open.
  EXPECT_EQ(FileVeneer_withdrawBlock(ctx, id), 19);

  // Fields that do not parse, or a fourth field, are refused.
  for (const char *bad : {"file://localhost/RAM:zz/.t", "file://localhost/RAM:0/123456789/.t",
                          "file://localhost/RAM:0/10/4/.t", "file://localhost/RAM:0/0/0/5/.t"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(openPrivate(bad, File_Mode_Write, &file), File_Err_Open);
  }
}

// Seeks, reads and writes in any order through a host file land where a
// plain array of the bytes says: reads after a seek name their position,
// writes first move the descriptor there.
TEST_F(LocalFiles, VeneerReadsAndWritesWhereItsPositionSays) {
  // The veneer takes a host path rather than a Url, so the engine's directory is spelled out.
  std::string path = dir + "/mixed.bin";
  FileVeneer_Handle *h = nullptr;
  ASSERT_EQ(FileVeneer_open(ctx, &h, U16(path.c_str()), File_Mode_Read | File_Mode_Write), 0);
  std::string model = pattern(9000);
  ASSERT_EQ(FileVeneer_write(h, model.data(), model.size()), 0);
  uint64_t at = model.size();
  uint32_t seed = 7;
  // A fixed seed makes each run take the same steps, so a failing step number can be found again.
  // The low bits of such a generator repeat quickly, hence the shift before the remainder.
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int step = 0; step < 400; step++) {
    SCOPED_TRACE(step);
    uint32_t op = next(3);
    if (op == 0) {
      // May land up to 99 bytes past the end, so reads there and writes that leave a gap are
      // covered.
      at = next((uint32_t)model.size() + 100);
      ASSERT_EQ(FileVeneer_seek(h, at), 0);
    } else if (op == 1) {
      char buf[700];
      size_t n = next(sizeof buf);
      ASSERT_EQ(FileVeneer_read(h, buf, &n), 0);
      std::string want = at < model.size() ? model.substr((size_t)at, n) : "";
      ASSERT_EQ(std::string(buf, n), want);
      at += n;
    } else {
      std::string bytes = pattern(next(300) + 1).substr(next(5));
      ASSERT_EQ(FileVeneer_write(h, bytes.data(), bytes.size()), 0);
      // A write beyond the end fills the gap with zeros in the file, so the model is stretched the
      // same way first.
      if (at > model.size()) model.resize((size_t)at, '\0');
      // Overwrites what exists and appends the rest: with 100 bytes, a write of 5 at 98 replaces 2
      // and leaves 103.
      model.replace((size_t)at, std::min(bytes.size(), model.size() - (size_t)at), bytes);
      at += bytes.size();
    }
    uint64_t told = 0;
    ASSERT_EQ(FileVeneer_tell(h, &told), 0);
    ASSERT_EQ(told, at);
  }
  ASSERT_EQ(FileVeneer_truncate(h, 100), 0);
  // Lands at 100, so truncating must have moved the position there from wherever the last step
  // left it.
  ASSERT_EQ(FileVeneer_write(h, "end", 3), 0);
  ASSERT_EQ(FileVeneer_close(h), 0);
  EXPECT_EQ(slurp(path), model.substr(0, 100) + "end");
}

// A read that ends past 2 GiB, beyond an absolute seek's reach, and a write
// after it: the write lands where the read ended.
TEST_F(LocalFiles, VeneerWritesPastTwoGibWhereAReadEnded) {
  std::string path = dir + "/sparse.bin";
  // 16 bytes below 2 GiB. The read of 32 therefore ends 16 bytes above it, at 0x80000010.
  const uint64_t start = 0x7FFFFFF0u;
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // Extends the file without writing data, so on most file systems it takes hardly any room. The
  // 64 bytes past start hold the read, the write and some zeros after it.
  ASSERT_EQ(ftruncate(fileno(f), (off_t)start + 64), 0);
  fclose(f);
  FileVeneer_Handle *h = nullptr;
  ASSERT_EQ(FileVeneer_open(ctx, &h, U16(path.c_str()), File_Mode_Read | File_Mode_Append), 0);
  ASSERT_EQ(FileVeneer_seek(h, start), 0);
  char buf[32];
  size_t n = sizeof buf;
  ASSERT_EQ(FileVeneer_read(h, buf, &n), 0);
  ASSERT_EQ(n, sizeof buf);
  ASSERT_EQ(FileVeneer_write(h, "past", 4), 0);
  ASSERT_EQ(FileVeneer_close(h), 0);
  FILE *back = fopen(path.c_str(), "rb");
  ASSERT_NE(back, nullptr);
  char got[6] = {};
  // Starts one byte before the expected place and ends one after, so a write that was off by one
  // would show in the zeros on either side.
  EXPECT_EQ(pread(fileno(back), got, 6, (off_t)start + 31), 6);
  fclose(back);
  // The length is given because the text starts with a NUL.
  EXPECT_EQ(std::string(got, 6), std::string("\0past\0", 6));
}

// Only "/" separates folders: a backslash is a byte of a folder's name.
TEST_F(LocalFiles, VeneerCreatesEveryFolderButTheLast) {
  // The doubled slash counts as one separator and makes no folder with an empty name.
  std::string path = dir + "/a\\b//c/d.txt";
  ASSERT_EQ(FileVeneer_createPath(ctx, U16(path.c_str())), 0);
  struct stat st;
  EXPECT_EQ(stat((dir + "/a\\b/c").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Would exist if the backslash had been taken as a separator.
  EXPECT_NE(stat((dir + "/a").c_str(), &st), 0);
  EXPECT_NE(stat((dir + "/a\\b/c/d.txt").c_str(), &st), 0);
  // A path with a parent segment is refused as a whole rather than worked out.
  EXPECT_EQ(FileVeneer_createPath(ctx, U16((dir + "/x/../y/z").c_str())), File_Err_Open);
}

} // namespace
