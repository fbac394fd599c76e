// The ZIP writer: archives written here pass unzip -t and read back.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/streams/tests/zip_test_util.h"
#include "libraries/streams/zip_internal.h"
#include "libraries/strings/text/pack.h"

namespace {

// Checks the ZIP writer by building archives from generated data, then testing them with the
// library's reader, with unzip where it is installed, and by looking at raw header bytes. The
// fixture holds one open writer at a time: create opens it, add writes whole entries, finish
// closes it and returns the archive's error. Other tests cover misuse of modes, encrypted entries,
// a file that cannot be written, failing allocations and the limit on the entry count.
ZipBytes pattern(size_t n) {
  ZipBytes b;
  // The i / 300 term keeps the 256-byte cycle from repeating exactly: byte 44 is 308 & 255 = 52,
  // while byte 300, one cycle later, is 2101 & 255 = 53.
  for (size_t i = 0; i < n; i++) b.push_back((unsigned char)((i * 7 + i / 300) & 0xFF));
  return b;
}

// Rows of markup with numbers that do not repeat: text that deflates to a
// few hundred KiB, held back in the deflate state until its blocks fill.
ZipBytes markup(size_t n) {
  ZipBytes b;
  uint32_t x = 12345;
  while (b.size() < n) {
    // Unsigned arithmetic wraps at 32 bits, and the start value is fixed, so each run produces the
    // same text.
    x = x * 1103515245u + 12345u;
    char cell[64];
    // For the 1500000 bytes asked for here a cell has at most 33 characters: 20 of markup, 5
    // digits of row and 8 of value. It fits the 64-byte buffer.
    int k = snprintf(cell, sizeof cell, "<c r=\"B%u\"><v>%u</v></c>", (unsigned)b.size() / 40, x >> 8);
    b.insert(b.end(), cell, cell + k);
  }
  // The last cell usually overshoots, so it is cut to give exactly n bytes.
  b.resize(n);
  return b;
}

// 0 when unzip -t accepts the archive, -1 when unzip is missing.
int unzipTest(const std::string &path) {
  if (system("command -v unzip >/dev/null 2>&1") != 0) return -1;
  int status = system(("unzip -tqq '" + path + "' >/dev/null 2>&1").c_str());
  // 99 stands for an unzip that did not exit normally. Being above zero, it fails the callers'
  // check instead of passing for a missing tool.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

class ZipWriter : public ZipFiles {
protected:
  File *file = nullptr;
  Zip_File *zip = nullptr;

  void create(const std::string &name) {
    ASSERT_EQ(ZipTest_openFile(dir + "/" + name, File_Mode_Write, &file), 0);
    ASSERT_EQ(Zip_File_create(ctx, file, &zip), 0);
  }

  int finish() {
    // The archive must be closed first, since closing it still writes the directory and end record
    // to the file.
    int error = Zip_File_close(zip);
    EXPECT_EQ(File_close(file), 0);
    zip = nullptr;
    file = nullptr;
    return error;
  }

  void add(const std::u16string &name, const ZipBytes &data, size_t piece) {
    Zip_Zipped_File *zf;
    ASSERT_EQ(Zip_Zipped_File_create(zip, ZipTest_w(name), &zf), 0);
    // The last piece may be short: 200000 bytes in pieces of 512 make 390 full writes and one of
    // 320. Empty data makes no write call, so the entry is created and closed at once.
    for (size_t at = 0; at < data.size(); at += piece)
      ASSERT_EQ(Zip_Zipped_File_write(zf, data.data() + at, std::min(piece, data.size() - at)), 0);
    ASSERT_EQ(Zip_Zipped_File_close(zf), 0);
  }
};

TEST_F(ZipWriter, WrittenArchivesPassUnzipAndReadBack) {
  // Taken before and after writing, the two times bracket the stamps of the entries.
  uint32_t before = Pal_time(nullptr);
  create("out.zip");
  ZipBytes big = pattern(200000), small = pattern(1000), sheet = markup(1500000);
  add(u"big.bin", big, 512);
  add(u"sheet.xml", sheet, 4096);
  add(u"one-byte-writes", small, 1);
  add(u"empty", {}, 1);
  add(u"d\u00E9j\u00E0 vu/\u65E5\u672C.txt", small, 4096);
  ASSERT_EQ(finish(), 0);
  uint32_t after = Pal_time(nullptr);

  std::string path = dir + "/out.zip";
  int unzip = unzipTest(path);
  if (unzip >= 0) {
    EXPECT_EQ(unzip, 0);
  }
  ZipBytes bytes = readHostFile(path);
  // The end record: two counts of 4, the directory right before it.
  ASSERT_GE(bytes.size(), 22u);
  // The end record is 22 bytes when it carries no archive comment, so it can be found by counting
  // back from the end.
  const unsigned char *end = bytes.data() + bytes.size() - 22;
  uint32_t signature, size, offset;
  uint16_t disk, cdDisk, onDisk, total, comment;
  // Each l takes 4 bytes and each s takes 2: three of the first and five of the second make the 22
  // bytes of the record.
  unpack(end, "lsssslls", &signature, &disk, &cdDisk, &onDisk, &total, &size, &offset, &comment);
  EXPECT_EQ(signature, 0x06054b50u);
  EXPECT_EQ(total, 5);
  EXPECT_EQ(onDisk, 5);
  EXPECT_EQ(offset + size, bytes.size() - 22);

  File *in;
  Zip_File *reader;
  ASSERT_EQ(ZipTest_openFile(path, File_Mode_Read, &in), 0);
  ASSERT_EQ(Zip_File_open(ctx, in, &reader), 0);
  Zip_Entry *e;
  std::vector<std::string> names;
  while (Zip_File_readDir(reader, &e) == 0 && e != nullptr) {
    names.push_back(ZipTest_utf8(e->name));
    // The stamp holds seconds divided by 2.
    EXPECT_GE(e->modTime + 2, before);
    EXPECT_LE(e->modTime, after);
  }
  // The directory lists entries in the order they were added.
  EXPECT_EQ(names, (std::vector<std::string>{"big.bin", "sheet.xml", "one-byte-writes", "empty",
                                             "d\xC3\xA9j\xC3\xA0 vu/\xE6\x97\xA5\xE6\x9C\xAC.txt"}));
  int error;
  // Read sizes differ from write sizes on purpose: this entry went in by 512 bytes and comes out
  // by 4096, so the result must not depend on chunk borders.
  EXPECT_EQ(ZipTest_readEntry(reader, u"big.bin", 4096, &error), big);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ZipTest_readEntry(reader, u"sheet.xml", 4096, &error), sheet);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ZipTest_readEntry(reader, u"one-byte-writes", 77, &error), small);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ZipTest_readEntry(reader, u"empty", 77, &error), ZipBytes());
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ZipTest_readEntry(reader, u"d\u00E9j\u00E0 vu/\u65E5\u672C.txt", 5, &error), small);
  EXPECT_EQ(error, 0);

  // Copying entries raw into a second archive keeps them readable.
  create("copy.zip");
  // The reader stays open next to the new writer, because the raw copy takes its bytes from there.
  EXPECT_EQ(Zip_Zipped_File_copyRaw(reader, zip, ZipTest_w(u"big.bin")), 0);
  EXPECT_EQ(Zip_Zipped_File_copyRaw(reader, zip, ZipTest_w(u"empty")), 0);
  // A name that is not found must leave the target usable: it is still finished below and big.bin
  // is read back from it.
  EXPECT_EQ(Zip_Zipped_File_copyRaw(reader, zip, ZipTest_w(u"missing")), Zip_Error_NotFound);
  // Source and target are swapped here, so the writer is asked to read and the reader to write.
  EXPECT_EQ(Zip_Zipped_File_copyRaw(zip, reader, ZipTest_w(u"big.bin")), Zip_Error_WrongMode);
  ASSERT_EQ(finish(), 0);
  Zip_File_close(reader);
  File_close(in);
  if (unzip >= 0) {
    EXPECT_EQ(unzipTest(dir + "/copy.zip"), 0);
  }
  ASSERT_EQ(ZipTest_openFile(dir + "/copy.zip", File_Mode_Read, &in), 0);
  ASSERT_EQ(Zip_File_open(ctx, in, &reader), 0);
  EXPECT_EQ(ZipTest_readEntry(reader, u"big.bin", 1000, &error), big);
  EXPECT_EQ(error, 0);
  Zip_File_close(reader);
  File_close(in);
}

TEST_F(ZipWriter, LocalAndCentralHeadersAgree) {
  create("h.zip");
  add(u"plain", pattern(10), 10);
  add(u"\u00FC", pattern(10), 10);
  ASSERT_EQ(finish(), 0);
  ZipBytes b = readHostFile(dir + "/h.zip");
  // The first local header: flags 0 for an ASCII name, a real date.
  uint16_t flags, method, time, date;
  // Offset 6 skips the 4-byte signature and the 2-byte version of the local header.
  unpack(b.data() + 6, "ssss", &flags, &method, &time, &date);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(method, 8);
  EXPECT_NE(date, 0);
  // The central header of the second entry: UTF-8 flag, made by UNIX 2.3.
  uint32_t cdOffset;
  // The directory offset is at byte 16 of the 22-byte end record, which is 6 bytes before the end
  // of the file.
  unpack(b.data() + b.size() - 6, "l", &cdOffset);
  // A central header has 46 fixed bytes followed by the name, here the 5 letters of "plain". The
  // sum reaches the second header only while the first has no extra field or comment.
  const unsigned char *second = b.data() + cdOffset + 46 + 5;
  uint16_t madeBy, needed, cflags;
  uint32_t external;
  unpack(second + 4, "sss", &madeBy, &needed, &cflags);
  unpack(second + 38, "l", &external);
  EXPECT_EQ(madeBy, 0x0317);
  EXPECT_EQ(cflags, 0x0800);
  // The upper half, 0x81A4, is the UNIX mode 0100644: a regular file, readable by all and writable
  // by its owner.
  EXPECT_EQ(external, 0x81A40000u);
}

TEST_F(ZipWriter, ModeErrorsAndEmptyArchives) {
  create("m.zip");
  Zip_Zipped_File *first, *second;
  ASSERT_EQ(Zip_Zipped_File_create(zip, ZipTest_w(u"a"), &first), 0);
  // Only one entry can be open at a time. The refused call also has to clear its output pointer,
  // which was uninitialised until now.
  EXPECT_EQ(Zip_Zipped_File_create(zip, ZipTest_w(u"b"), &second), Zip_Error_WrongMode);
  EXPECT_EQ(second, nullptr);
  ASSERT_EQ(Zip_Zipped_File_close(first), 0);
  // Writing to the archive directly is refused even with no entry open, and the refusal does not
  // prevent the next entry from being created.
  EXPECT_EQ(Zip_Archive_write(Zip_File_getArchive(zip), "x", 1), Zip_Error_WrongMode);
  ASSERT_EQ(Zip_Zipped_File_create(zip, ZipTest_w(u"b"), &second), 0);
  ASSERT_EQ(Zip_Zipped_File_close(second), 0);
  ASSERT_EQ(finish(), 0);

  // A writer with no entries writes a bare end record, which reads back.
  create("empty.zip");
  ASSERT_EQ(finish(), 0);
  ZipBytes b = readHostFile(dir + "/empty.zip");
  ZipBytes bare = {0x50, 0x4B, 0x05, 0x06};
  // The 4 signature bytes are followed by 18 zeros: no entries, and a directory of size 0 at
  // offset 0.
  bare.resize(22, 0);
  EXPECT_EQ(b, bare);
  File *in;
  Zip_File *reader;
  ASSERT_EQ(ZipTest_openFile(dir + "/empty.zip", File_Mode_Read, &in), 0);
  ASSERT_EQ(Zip_File_open(ctx, in, &reader), 0);
  EXPECT_EQ(Zip_Archive_getEntryCount(Zip_File_getArchive(reader)), 0);
  // Reading archives refuse writing.
  Zip_Zipped_File *zf;
  EXPECT_EQ(Zip_Zipped_File_create(reader, ZipTest_w(u"x"), &zf), Zip_Error_WrongMode);
  Zip_File_close(reader);
  File_close(in);
}

TEST_F(ZipWriter, CloseReportsAFailedDirectory) {
  // The file is opened for reading only, yet creating the writer succeeds. The failure can
  // therefore show only when closing tries to write.
  writeHostFile(dir + "/ro.zip", ZipBytes(10, 0));
  ASSERT_EQ(ZipTest_openFile(dir + "/ro.zip", File_Mode_Read, &file), 0);
  ASSERT_EQ(Zip_File_create(ctx, file, &zip), 0);
  EXPECT_NE(Zip_File_close(zip), 0);
  File_close(file);
}

TEST_F(ZipWriter, EncryptedEntriesAreNotCopied) {
  // An archive with one entry whose flag bit 0 is set.
  create("enc.zip");
  add(u"secret", pattern(50), 50);
  ASSERT_EQ(finish(), 0);
  std::string path = dir + "/enc.zip";
  ZipBytes b = readHostFile(path);
  b[6] |= 1; // local flags
  uint32_t cdOffset;
  unpack(b.data() + b.size() - 6, "l", &cdOffset);
  // Offset 8 skips the signature and two 2-byte version fields. Both headers are changed so that
  // they still agree.
  b[cdOffset + 8] |= 1; // central flags
  writeHostFile(path, b);

  File *in;
  Zip_File *reader;
  ASSERT_EQ(ZipTest_openFile(path, File_Mode_Read, &in), 0);
  ASSERT_EQ(Zip_File_open(ctx, in, &reader), 0);
  create("target.zip");
  EXPECT_EQ(Zip_Zipped_File_copyRaw(reader, zip, ZipTest_w(u"secret")), Zip_Error_Encrypted);
  // The refused copy leaves a target that closes without error.
  ASSERT_EQ(finish(), 0);
  Zip_File_close(reader);
  File_close(in);
}

// Writes an archive of two entries, then reads it back; every step's error
// is returned.
int writeAndRead(void *data) {
  // Errors are returned, not asserted, because this function is run again with allocations made to
  // fail, where an error is an expected outcome.
  const std::string &path = *(const std::string *)data;
  Kelda_Context *ctx = KeldaTest_context();
  File *file;
  int error = ZipTest_openFile(path, File_Mode_Write, &file);
  if (error != 0) return error;
  Zip_File *zip;
  error = Zip_File_create(ctx, file, &zip);
  if (error == 0) {
    static const char text[] = "some text to deflate, some text to deflate";
    const std::u16string names[] = {u"a.txt", u"\u00E9.txt"};
    for (const std::u16string &name : names) {
      Zip_Zipped_File *zf;
      if (error == 0) error = Zip_Zipped_File_create(zip, ZipTest_w(name), &zf);
      if (error == 0) {
        // sizeof includes the closing zero, so 43 bytes are written for 42 characters.
        error = Zip_Zipped_File_write(zf, text, sizeof text);
        // The entry is closed even after a failed write, so that its memory is released. The first
        // error is the one kept.
        int closeError = Zip_Zipped_File_close(zf);
        if (error == 0) error = closeError;
      }
    }
    int closeError = Zip_File_close(zip);
    if (error == 0) error = closeError;
  }
  File_close(file);
  if (error != 0) return error;

  error = ZipTest_openFile(path, File_Mode_Read, &file);
  if (error != 0) return error;
  error = Zip_File_open(ctx, file, &zip);
  if (error == 0) {
    Zip_Entry *e;
    // A null entry with error 0 marks the end of the directory, so a complete pass leaves error at
    // 0.
    while (error == 0 && (error = Zip_File_readDir(zip, &e)) == 0 && e != nullptr) {
      Zip_Zipped_File *zf;
      error = Zip_Zipped_File_open(zip, e->name, &zf);
      unsigned char buffer[16];
      // Starting at 1 lets the loop make its first read; a read of 0 bytes then ends it.
      size_t got = 1;
      while (error == 0 && got > 0) error = Zip_Zipped_File_read(zf, buffer, sizeof buffer, &got);
      Zip_Zipped_File_close(zf);
    }
    Zip_File_close(zip);
  }
  File_close(file);
  return error;
}

TEST_F(ZipWriter, SurvivesEveryAllocationFailure) {
  std::string path = dir + "/oom.zip";
  // A run without failures comes first, to show that the steps themselves work.
  ASSERT_EQ(writeAndRead(&path), 0);
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(writeAndRead, &path, Pal_Mem_Test_AllowRecovery, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault << " leaked " << r.leakedBytes;
  // Guards against an empty success in which hardly any allocation was tried.
  EXPECT_GT(r.runs, 10u);
}

TEST(ZipCenDirs, RefusesMoreEntriesThanTheFormatCounts) {
  Zip_CenDirs list;
  Zip_CenDirs_initialise(&list);
  Zip_CenHdr *r;
  const uint16_t name[] = {'n', 0};
  // The end record counts entries in 16 bits, so 65535 is the most it can state. The list accepts
  // the same name each time.
  for (int i = 0; i < 0xFFFF; i++) ASSERT_EQ(Zip_CenDirs_addCenHdr(&list, name, &r), 0);
  EXPECT_EQ(Zip_CenDirs_addCenHdr(&list, name, &r), Zip_Error_TooLarge);
  // The refused entry must not have been counted.
  EXPECT_EQ(list.count, 0xFFFFu);
  Zip_CenDirs_finalise(&list);
}

} // namespace
