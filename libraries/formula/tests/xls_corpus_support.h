// The corpus workbooks for the formula tests: their paths, their workbook
// streams, and the formula records of a stream found by a small record walk.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/formula/tests/formula_test_support.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/streams/ole/ole.h"

using formula_test::Bytes;

namespace xlscorpus {

struct FormulaRun {
  std::string sheet;
  int row = -1, column = -1; // FORMULA records; a SHRFMLA's first cell
  int lastRow = -1, lastColumn = -1; // a SHRFMLA's last cell
  uint16_t type = 0;
  Bytes tokens; // the token run, then the record's array data
  uint16_t tokenLength = 0;
};

inline std::vector<std::string> workbooks() {
  std::vector<std::string> out;
  std::string dir = std::string(KELDA_CORPUS_DIR) + "/xls";
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return out;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".xls") out.push_back(dir + "/" + name);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// The workbook stream of a compound file; empty when there is none.
inline Bytes workbookStream(Kelda_Context *ctx, const std::string &path) {
  Bytes out;
  // The file services reach the engine's directory, the corpus folder here.
  Url *url = Url_createFromUtf8(("file:///" + path.substr(path.rfind('/') + 1)).c_str());
  Ole_docFile *doc = nullptr;
  int err = url != nullptr ? Ole_docFile_open(url, &doc, ctx) : 1;
  Url_destroy(url);
  if (err != 0) return out;
  for (const char16_t *name : {u"Workbook", u"Book"}) {
    Ole_stream *s = nullptr;
    if (Ole_stream_openByName(doc, &s, 0, (const uint16_t *)name) != 0) continue;
    uint8_t block[4096];
    uint32_t got = 0;
    while (Ole_stream_readBlock(s, sizeof block, &got, block) == 0 && got > 0) out.insert(out.end(), block, block + got);
    Ole_stream_close(&s);
    break;
  }
  Ole_docFile_close(&doc);
  return out;
}

// The formula records of a BIFF8 workbook stream; empty for other versions
// and encrypted workbooks.
inline std::vector<FormulaRun> formulaRuns(const Bytes &s) {
  std::vector<FormulaRun> runs;
  std::map<uint32_t, std::string> sheetAt; // BOF offset to sheet name
  std::string sheet;
  for (size_t at = 0; at + 4 <= s.size();) {
    uint16_t type = (uint16_t)(s[at] | s[at + 1] << 8), length = (uint16_t)(s[at + 2] | s[at + 3] << 8);
    if (at + 4 + length > s.size()) break;
    const uint8_t *d = s.data() + at + 4;
    if (type == 0x0809) { // BOF
      if (length < 2 || (d[0] | d[1] << 8) != 0x0600) return {};
      auto named = sheetAt.find((uint32_t)at);
      sheet = named != sheetAt.end() ? named->second : "";
    } else if (type == 0x002F) { // FILEPASS
      return {};
    } else if (type == 0x0085 && length >= 8) { // BOUNDSHEET
      uint32_t pos = d[0] | d[1] << 8 | d[2] << 16 | (uint32_t)d[3] << 24;
      int count = d[6], wide = d[7] & 1;
      std::string name;
      for (int i = 0; i < count && 8 + (i + 1) * (wide + 1) <= length; i++) name += (char)d[8 + i * (wide + 1)];
      sheetAt[pos] = name;
    } else {
      int offset = type == 0x0006 ? 20 : type == 0x04BC ? 8 : type == 0x0221 ? 12 : -1;
      if (offset >= 0 && length >= offset + 2) {
        FormulaRun r;
        r.sheet = sheet;
        r.type = type;
        r.tokenLength = (uint16_t)(d[offset] | d[offset + 1] << 8);
        if (type == 0x0006) {
          r.row = d[0] | d[1] << 8;
          r.column = d[2] | d[3] << 8;
        } else if (type == 0x04BC) {
          r.row = d[0] | d[1] << 8;
          r.lastRow = d[2] | d[3] << 8;
          r.column = d[4];
          r.lastColumn = d[5];
        }
        if (offset + 2 + r.tokenLength <= length) {
          r.tokens.assign(d + offset + 2, d + length);
          runs.push_back(r);
        }
      }
    }
    at += 4 + length;
  }
  return runs;
}

} // namespace xlscorpus

class XlsCorpus : public ::testing::Test {
protected:
  Kelda_Context *ctx = formula_test::context();
  void SetUp() override {
    ASSERT_EQ(Url_initialise(), 0);
    setenv("KELDA_DIRECTORY", (std::string(KELDA_CORPUS_DIR) + "/xls").c_str(), 1);
    unsetenv("KELDA_DIRECTORY_RO");
    unsetenv("KELDA_FSROOT");
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
  }
  void TearDown() override {
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    Url_finalise();
  }
};
