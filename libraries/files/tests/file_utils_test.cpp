#include "libraries/files/file_utils.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "libraries/files/file.h"
#include "libraries/files/tests/fs_fixture.h"

namespace {

TEST(HeaderScan, FindsTheLastLineOfTheName) {
  struct Case {
    const char *text;
    const char *name;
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
    EXPECT_EQ(found == nullptr ? -1 : (int)(found - c.text), c.at) << c.text;
  }
}

TEST(FsBuffers, GrowKeepsTheBytesAskedFor) {
  void *buffer = nullptr;
  size_t length = 0;
  ASSERT_EQ(FsBuffer_claim(4, &buffer, &length), 0);
  EXPECT_EQ(length, 4u);
  memcpy(buffer, "abcd", 4);
  ASSERT_EQ(FsBuffer_grow(&buffer, 3, 8), 0);
  EXPECT_EQ(memcmp(buffer, "abc", 3), 0);
  EXPECT_EQ(FsBuffer_release(buffer), 0);
}

class FormattedWriting : public FsTest {
protected:
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/kelda-fprintf-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    install(dir.c_str());
  }
  void TearDown() override {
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
  const uint16_t wide[] = {'w', 'i', 'd', 'e', 0};
  for (int i = 0; i < 3; i++) {
    int n = File_fprintf(file, "%d:%s;%S\n", i, big.c_str(), wide);
    EXPECT_EQ(n, (int)(big.size() + 8));
    total += n;
    expected += std::to_string(i) + ":" + big + ";wide\n";
  }
  EXPECT_EQ(File_fprintf(file, "%s", ""), 0);
  ASSERT_EQ(File_close(file), 0);
  FILE *f = fopen((dir + "/out.txt").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string got(10000, 0);
  got.resize(fread(got.data(), 1, got.size(), f));
  fclose(f);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(total, (int)expected.size());
  EXPECT_EQ(File_fprintf(nullptr, "x"), -1);
}

} // namespace
