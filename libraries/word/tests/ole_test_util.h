// Test helpers of the compound-file tests: a file service in the "pack:"
// slot serving files held in memory (with or without random access, with
// or without a known length, counting the bytes read), a test fixture that
// serves it, and a reader of olefile's view of a file.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file.h"
#include "libraries/streams/ole/ole.h"
#include "libraries/streams/ole/ole_internal.h"

struct MemFile {
  std::vector<uint8_t> data;
  bool randomAccess = true;
  bool knownLength = true;
  uint64_t bytesRead = 0;
  int failCommits = 0; // fail a commit of written bytes when nonzero
};

// Files by name; "pack://t/<name>" reaches them.
std::map<std::string, MemFile> &MemFs_files();
// The registrar for Fs_initialise.
int MemFs_registrar(struct Kelda_Context *context, int flag);
// A Url (caller destroys) for a name.
Url *MemFs_url(const std::string &name);
// Opens a name as a File for reading (mode 0x31); null on failure.
File *MemFs_open(const std::string &name, struct Kelda_Context *context);

// A test whose file services serve MemFs_files(), emptied after each test.
class MemFsTest : public ::testing::Test {
protected:
  Kelda_Context *ctx = KeldaTest_context();
  void SetUp() override { ASSERT_EQ(Fs_initialise(ctx, MemFs_registrar), 0); }
  void TearDown() override {
    Fs_finalise(ctx, MemFs_registrar);
    MemFs_files().clear();
  }
};

std::vector<uint8_t> ReadFileBytes(const std::string &path);
void WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes);

// One line per storage and stream reachable from the root, sorted:
// "S <path>  <clsid>" or "F <path> <size> <clsid> <crc32>", paths as hex of
// UTF-16LE names joined with "/". The first line is "ERROR <text>" when the
// file cannot be read.
std::vector<std::string> OlefileListing(const std::string &path);
// The output lines of a script of the test data folder run on a path with
// the system's Python.
std::vector<std::string> PythonLines(const std::string &script, const std::string &path);
// The same listing made with our reader; on an error, the last line is
// "ERROR <code>".
std::vector<std::string> OurListing(Ole_docFile *doc, int *error);

// 16-bit text of ASCII.
std::u16string U(const char *ascii);
inline const uint16_t *W(const std::u16string &s) { return reinterpret_cast<const uint16_t *>(s.c_str()); }
