/*
 * Exercises the typed list items that are written to and read from an archive file: bytes, 32-bit
 * numbers, UTF-8 and 16-bit strings, and binary blocks. The fixture opens one record at a time on
 * a file in a fresh folder; the tests pass that record's File to the write and read functions, and
 * reopening closes the old record first. Strings and blocks are stored as a four-byte count
 * followed by the body, and the tests compare both the bytes on disk and the values read back.
 * Others cover the 4096-byte limit on an item, files that end inside an item, and null arguments.
 */
#include "libraries/files/file_list.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_files.h"
#include "libraries/files/file.h"
#include "libraries/files/tests/fs_fixture.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Replaces the whole file, with no list functions involved, so that a test can plant bytes the
// writers would not produce.
void spit(const std::string &path, const std::string &data) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
}

// Owns the folder, the file path and the current record. The File that open returns belongs to
// that record and must not be used after the next open.
class ListFiles : public FsTest {
protected:
  std::string dir, path;
  FileUtils_ArchiveData *record = nullptr;

  void SetUp() override {
    char tmpl[] = "/tmp/kelda-list-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    path = dir + "/list.dat";
    install(dir.c_str());
  }
  // The record is closed before the folder goes, and the file is unlinked first because rmdir
  // removes only an empty folder. The base class is torn down last, since closing still needs its
  // file system.
  void TearDown() override {
    if (record != nullptr) FileUtils_archiveDataCloseLocation(record);
    FileUtils_destroyArchiveData(&record);
    unlink(path.c_str());
    rmdir(dir.c_str());
    FsTest::TearDown();
  }
  File *open(int forReading) {
    // Closing again a record that a test has already closed is expected to succeed, so tests may
    // close early to look at the bytes on disk.
    if (record != nullptr) {
      EXPECT_EQ(FileUtils_archiveDataCloseLocation(record), 0);
      FileUtils_destroyArchiveData(&record);
    }
    EXPECT_EQ(FileUtils_createArchiveDataChar(&record, "list.dat", forReading, ctx), 0);
    if (record == nullptr) return nullptr;
    EXPECT_EQ(FileUtils_archiveDateOpenLocation(record), 0);
    return record->file;
  }
};

TEST_F(ListFiles, ItemsRoundTripInTheirLittleEndianForm) {
  File *file = open(0);
  ASSERT_NE(file, nullptr);
  uint32_t count = 0;
  const uint16_t wide[] = {0x41, 0x20AC, 0};
  const unsigned char block[] = {1, 2, 3};
  ASSERT_EQ(FileUtils_writeUtf8String(file, "abc", &count), 0);
  // Four bytes of count and three of text; the terminator is not stored.
  EXPECT_EQ(count, 7u);
  ASSERT_EQ(FileUtils_writeUint8(file, 0xFE, &count), 0);
  ASSERT_EQ(FileUtils_writeUint32(file, 0x01020304, &count), 0);
  ASSERT_EQ(FileUtils_writeUnicodeString(file, wide, &count), 0);
  ASSERT_EQ(FileUtils_writeBinaryData(file, 3, block, &count), 0);
  ASSERT_EQ(FileUtils_writeBinaryData(file, 0, block, &count), 0);
  // Passes no counter, so the four bytes of this item are missing from the sum below: count ends
  // at 31 while the file holds 35 bytes.
  ASSERT_EQ(FileUtils_writeUtf8String(file, "", nullptr), 0);
  EXPECT_EQ(count, 7u + 1 + 4 + 8 + 7 + 4);
  // The bytes are compared on disk next, so the file has to be closed first to have them all
  // written out.
  ASSERT_EQ(FileUtils_archiveDataCloseLocation(record), 0);

  const unsigned char expected[] = {3, 0, 0, 0, 'a', 'b', 'c', 0xFE, 4, 3, 2, 1, 2, 0, 0, 0, 0x41, 0, 0xAC,
                                    0x20, 3, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(KeldaTest_readFile(path), std::string((const char *)expected, sizeof expected));

  file = open(1);
  ASSERT_NE(file, nullptr);
  int atEnd = -1;
  char *s = nullptr;
  ASSERT_EQ(FileUtils_readUtf8String(file, &s, &atEnd), 0);
  EXPECT_STREQ(s, "abc");
  // Strings and blocks come back in memory that the caller frees.
  Pal_Mem_free(s);
  uint8_t b = 0;
  ASSERT_EQ(FileUtils_readUint8(file, &b, &atEnd), 0);
  EXPECT_EQ(b, 0xFE);
  uint32_t n = 0;
  ASSERT_EQ(FileUtils_readUint32(file, &n, &atEnd), 0);
  EXPECT_EQ(n, 0x01020304u);
  uint16_t *w = nullptr;
  ASSERT_EQ(FileUtils_readUnicodeString(file, &w, &atEnd), 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w[0], 0x41);
  EXPECT_EQ(w[1], 0x20AC);
  // The file stores just the two units, so the reader has added this terminator.
  EXPECT_EQ(w[2], 0);
  Pal_Mem_free(w);
  // Preset to a wrong value, so a reader that left it alone would be noticed.
  uint32_t length = 99;
  unsigned char *data = nullptr;
  ASSERT_EQ(FileUtils_readBinaryData(file, &length, &data, &atEnd), 0);
  ASSERT_EQ(length, 3u);
  EXPECT_EQ(data[2], 3);
  Pal_Mem_free(data);
  ASSERT_EQ(FileUtils_readBinaryData(file, &length, &data, &atEnd), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(data, nullptr);
  s = (char *)1;
  ASSERT_EQ(FileUtils_readUtf8String(file, &s, &atEnd), 0);
  EXPECT_EQ(s, nullptr); // an empty string reads back as none
  // Reading the last item up to its final byte does not yet count as the end. The next read finds
  // nothing, and it reports that through atEnd while still returning 0.
  EXPECT_EQ(atEnd, 0);
  ASSERT_EQ(FileUtils_readUint8(file, &b, &atEnd), 0);
  EXPECT_EQ(atEnd, 1);
}

TEST_F(ListFiles, ItemsAboveOneLoanAreRefused) {
  File *file = open(0);
  ASSERT_NE(file, nullptr);
  // 2048 units and a terminator: 4096 bytes of text and 4 of count make 4100, which is over the
  // limit.
  std::vector<uint16_t> units(2049, 'x');
  units[2048] = 0;
  uint32_t count = 0;
  EXPECT_EQ(FileUtils_writeUnicodeString(file, units.data(), &count), File_Err_TooLarge);
  // Shortens the string to 2046 units, and 2046 * 2 + 4 is exactly 4096. The count below shows
  // that the refused write added nothing.
  units[2046] = 0;
  EXPECT_EQ(FileUtils_writeUnicodeString(file, units.data(), &count), 0);
  EXPECT_EQ(count, 4096u);
  std::vector<unsigned char> block(5000, 7);
  EXPECT_EQ(FileUtils_writeBinaryData(file, 4093, block.data(), &count), File_Err_TooLarge);
  // Here the body alone exceeds 4096, and the answer is 8, the same as for a null argument. One
  // line up the body fits and only the added count takes it to 4097.
  EXPECT_EQ(FileUtils_writeBinaryData(file, 4097, block.data(), &count), 8);
  EXPECT_EQ(FileUtils_writeBinaryData(file, 4092, block.data(), &count), 0);
  EXPECT_EQ(count, 8192u);
  EXPECT_EQ(FileUtils_writeUtf8String(file, nullptr, &count), 8);
  EXPECT_EQ(FileUtils_writeUint8(nullptr, 1, &count), 8);
  ASSERT_EQ(FileUtils_archiveDataCloseLocation(record), 0);
  EXPECT_EQ(KeldaTest_readFile(path).size(), 8192u);
}

TEST_F(ListFiles, TruncatedItemsEndTheListQuietly) {
  // One damaged or odd file, the reader to try on it and the two results expected. A file that
  // ends early gives err 0 with atEnd 1; an impossible count gives an error with atEnd 0.
  struct Case {
    std::string bytes;
    int item; // 0 byte, 1 number, 2 UTF-8, 3 16-bit, 4 block
    int err;
    int atEnd;
  };
  // Lengths are given because the bytes contain NULs, and the text stands in a literal of its own
  // because a hex escape would otherwise swallow the letters a and b as digits. The largest counts
  // would wrap in 32 bits once the count's size is added: 0xFFFFFFFF + 4 is 3.
  const Case cases[] = {
      {std::string("\x01\x02", 2), 1, 0, 1},                   // two bytes of a number
      {"", 0, 0, 1},                                           // nothing for a byte
      {std::string("\x05\x00\x00\x00" "ab", 6), 2, 0, 1},      // short body
      {std::string("\x05\x00", 2), 2, 0, 1},                   // short count
      {std::string("\x02\x00\x00\x00" "a", 5), 3, 0, 1},       // half a 16-bit string
      {std::string("\x09\x00\x00\x00" "abc", 7), 4, 0, 1},     // short block
      {std::string("\xFF\xFF\xFF\xFF", 4), 2, File_Err_TooLarge, 0}, // hostile count
      {std::string("\xFF\xFF\xFF\x7F", 4), 3, File_Err_TooLarge, 0},
      {std::string("\x03\x00\x00\x00" "a\0c", 7), 2, 0, 0},   // stops at the NUL
  };
  for (const Case &c : cases) {
    spit(path, c.bytes);
    File *file = open(1);
    ASSERT_NE(file, nullptr);
    int atEnd = -1, err = -1;
    void *out = nullptr;
    uint8_t b;
    uint32_t n;
    switch (c.item) {
    case 0: err = FileUtils_readUint8(file, &b, &atEnd); break;
    case 1: err = FileUtils_readUint32(file, &n, &atEnd); break;
    case 2: err = FileUtils_readUtf8String(file, (char **)&out, &atEnd); break;
    case 3: err = FileUtils_readUnicodeString(file, (uint16_t **)&out, &atEnd); break;
    default: err = FileUtils_readBinaryData(file, &n, (unsigned char **)&out, &atEnd); break;
    }
    EXPECT_EQ(err, c.err) << c.item << " " << c.bytes.size();
    EXPECT_EQ(atEnd, c.atEnd) << c.item << " " << c.bytes.size();
    // Only the last case yields a string: three bytes are read, and the text ends at the NUL after
    // the a. In the others out must still be null, so no partial item is handed over.
    if (c.item == 2 && c.err == 0 && c.atEnd == 0) {
      EXPECT_STREQ((const char *)out, "a");
    } else {
      EXPECT_EQ(out, nullptr);
    }
    Pal_Mem_free(out);
  }
}

TEST_F(ListFiles, RecordArguments) {
  FileUtils_ArchiveData *r = (FileUtils_ArchiveData *)1;
  // Creating a record answers 1 to a bad argument, while opening, closing and reading answer 8.
  // The output pointer is cleared even on failure.
  EXPECT_EQ(FileUtils_createArchiveDataChar(&r, nullptr, 1, ctx), 1);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(FileUtils_createArchiveDataChar(&r, "x", 1, nullptr), 1);
  EXPECT_EQ(FileUtils_createArchiveDataChar(nullptr, "x", 1, ctx), 1);
  EXPECT_EQ(FileUtils_archiveDateOpenLocation(nullptr), 8);
  EXPECT_EQ(FileUtils_archiveDataCloseLocation(nullptr), 8);
  FileUtils_destroyArchiveData(nullptr);
  // r is null here, so both a null argument and a pointer to a null record are accepted.
  FileUtils_destroyArchiveData(&r);
  int atEnd;
  uint8_t b;
  EXPECT_EQ(FileUtils_readUint8(nullptr, &b, &atEnd), 8);
}

} // namespace
