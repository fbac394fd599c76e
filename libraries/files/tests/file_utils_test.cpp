#include "libraries/files/file_utils.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "libraries/files/file.h"
#include "libraries/files/tests/fs_fixture.h"

namespace {

TEST(HeaderScan, FindsTheLastLineOfTheName) {
  struct Case {
    const char *text;
    const char *name;
    // In the first row "ETag: a" and its CR LF take 9 bytes, so the second line starts at offset
    // 9.
    int at; // offset of the answer, -1 for none
  };
  const Case cases[] = {
      {"ETag: a\r\nEtag: b\r\n", "ETag:", 9},       // the second of two, case ignored
      {"X-ETag: a\r\n", "ETag:", -1},                // not at a line start
      {"Date: x\nAge: 5\n", "age:", 8},
      {"Age:", "Age:", -1},                          // the colon is the final character
      {"Age: ", "Age:", 0},
      {"", "Age:", -1},
      {"Cache-Control: no-cache\rPragma: x", "cache-control:", 0},
  };
  for (const Case &c : cases) {
    const char *found = Fs_httpHeaderScan(c.text, strlen(c.text), c.name, strlen(c.name));
    // A miss becomes -1 because 0 is a real answer: the name may stand at the very start of the
    // text.
    EXPECT_EQ(found == nullptr ? -1 : (int)(found - c.text), c.at) << c.text;
  }
}

TEST(FsBuffers, GrowKeepsTheBytesAskedFor) {
  void *buffer = nullptr;
  size_t length = 0;
  ASSERT_EQ(FsBuffer_claim(4, &buffer, &length), 0);
  EXPECT_EQ(length, 4u);
  memcpy(buffer, "abcd", 4);
  // Only 3 of the 4 bytes are asked to survive the move to 8, so the check stops before the 'd'.
  ASSERT_EQ(FsBuffer_grow(&buffer, 3, 8), 0);
  EXPECT_EQ(memcmp(buffer, "abc", 3), 0);
  EXPECT_EQ(FsBuffer_release(buffer), 0);
}

class FormattedWriting : public FsTest {
protected:
  std::string dir;
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it must be writable and is copied to dir
    // afterwards.
    char tmpl[] = "/tmp/kelda-fprintf-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    install(dir.c_str());
  }
  void TearDown() override {
    // rmdir removes only an empty folder, so the file has to go first.
    unlink((dir + "/out.txt").c_str());
    rmdir(dir.c_str());
    FsTest::TearDown();
  }
};

TEST_F(FormattedWriting, TextLongerThanOneLoanArrivesWhole) {
  File *file = nullptr;
  ASSERT_EQ(openUrl("file://localhost/out.txt", File_Mode_Write, &file), 0);
  std::string big(2500, 'x');
  std::string expected;
  int total = 0;
  // %S is given 16-bit units ending in zero, not the platform's wchar_t.
  const uint16_t wide[] = {'w', 'i', 'd', 'e', 0};
  for (int i = 0; i < 3; i++) {
    int n = File_fprintf(file, "%d:%s;%S\n", i, big.c_str(), wide);
    // The 8 is the digit, colon, semicolon, "wide" and newline; it holds only while i has one
    // digit. Each call therefore returns 2508.
    EXPECT_EQ(n, (int)(big.size() + 8));
    total += n;
    expected += std::to_string(i) + ":" + big + ";wide\n";
  }
  EXPECT_EQ(File_fprintf(file, "%s", ""), 0);
  ASSERT_EQ(File_close(file), 0);
  FILE *f = fopen((dir + "/out.txt").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Three lines make 7524 bytes; the spare room lets surplus output show up as a wrong size.
  std::string got(10000, 0);
  got.resize(fread(got.data(), 1, got.size(), f));
  fclose(f);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(total, (int)expected.size());
  EXPECT_EQ(File_fprintf(nullptr, "x"), -1);
}

class ReadAll : public FsTest {};

TEST_F(ReadAll, EveryCorpusFileComesBackByteForByte) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  install(CorpusDir().c_str());
  std::ifstream manifest(CorpusDir() + "/MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line); // the heading
  int checked = 0;
  while (std::getline(manifest, line)) {
    std::string path = line.substr(0, line.find('\t'));
    std::ifstream in(CorpusDir() + "/" + path, std::ios::binary);
    // Rows whose file cannot be opened are passed over; the final count keeps the test from
    // succeeding on skips alone.
    if (!in) continue;
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    File *file = nullptr;
    ASSERT_EQ(openUrl("file://localhost/" + EncodePath(path), File_Mode_Read, &file), 0) << path;
    unsigned char *buffer = nullptr;
    uint64_t length = 0;
    ASSERT_EQ(File_readAll(file, &buffer, &length), 0) << path;
    ASSERT_EQ(length, expected.size()) << path;
    // For an empty file the length test comes first, so memcmp never sees the buffer pointer.
    EXPECT_TRUE(length == 0 || memcmp(buffer, expected.data(), length) == 0) << path;
    EXPECT_EQ(File_close(file), 0);
    checked++;
  }
  EXPECT_GT(checked, 100);
}

TEST_F(ReadAll, OnlyFilesOpenedToReadQualify) {
  char tmpl[] = "/tmp/kelda-readall-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  install(dir.c_str());
  struct Case {
    size_t size;
    uint32_t mode;
    int err;
  } cases[] = {
      {4096, File_Mode_Read, 0}, // exactly one loan: the end shows on the second
      {4097, File_Mode_Read | File_Mode_RandomAccess, 0},
      {0, File_Mode_Read, 0},
      {10, File_Mode_Read | File_Mode_Append, File_Err_WrongMode},
  };
  for (const Case &c : cases) {
    std::string data(c.size, 0);
    // The pattern repeats only every 256 bytes, so a lost or shifted byte shows up in the
    // comparison.
    for (size_t i = 0; i < c.size; i++) data[i] = (char)(i * 7);
    FILE *f = fopen((dir + "/a.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    File *file = nullptr;
    ASSERT_EQ(openUrl("file://localhost/a.bin", c.mode, &file), 0);
    unsigned char *buffer = nullptr;
    // Starting at 99 proves that the empty file's length of 0 was really stored.
    uint64_t length = 99;
    // The append row opens without error; the refusal comes from this call.
    EXPECT_EQ(File_readAll(file, &buffer, &length), c.err) << c.size;
    if (c.err == 0) {
      ASSERT_EQ(length, c.size);
      EXPECT_TRUE(c.size == 0 || memcmp(buffer, data.data(), c.size) == 0);
    }
    EXPECT_EQ(File_close(file), 0);
  }
  unlink((dir + "/a.bin").c_str());
  rmdir(dir.c_str());
}

} // namespace
