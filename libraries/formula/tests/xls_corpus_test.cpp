// Every formula token run of the corpus workbooks (FORMULA, SHRFMLA and
// ARRAY records, read with the compound-file reader and a small record walk)
// widens to bytecode and narrows back to the same bytes; where gnumeric's
// ssconvert is installed, the printed text of each cell formula it writes
// equals its own.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>

#include "libraries/platform/kelda_context.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/formula/ssheet_translate.h"
#include "libraries/formula/tests/formula_test_support.h"
#include "libraries/word/ole/ole.h"

using namespace formula_test;

namespace {

struct FormulaRun {
  std::string sheet;
  int row = -1, column = -1; // FORMULA records only
  uint16_t type = 0;
  Bytes tokens; // the token run, then the record's array data
  uint16_t tokenLength = 0;
};

std::vector<std::string> workbooks() {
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
Bytes workbookStream(Kelda_Context *ctx, const std::string &path) {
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
std::vector<FormulaRun> formulaRuns(const Bytes &s) {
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

} // namespace

class XlsCorpus : public ::testing::Test {
protected:
  Kelda_Context *ctx = context();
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

namespace {

// gnumeric's formulas of a workbook: "sheet\trow\tcolumn" to the text
// after "=".
std::map<std::string, std::string> gnumericFormulas(const std::string &path) {
  std::map<std::string, std::string> out;
  char tmp[] = "/tmp/formula-gnumeric-XXXXXX";
  int fd = mkstemp(tmp);
  if (fd < 0) return out;
  close(fd);
  std::string cmd = "ssconvert -T Gnumeric_XmlIO:sax:0 '" + path + "' " + tmp + " >/dev/null 2>&1 && "
                    "/usr/bin/python3 -c \"import sys,xml.etree.ElementTree as E\n"
                    "ns='{http://www.gnumeric.org/v10.dtd}'\n"
                    "for s in E.parse(sys.argv[1]).getroot().iter(ns+'Sheet'):\n"
                    " n=s.find(ns+'Name').text\n"
                    " for c in s.iter(ns+'Cell'):\n"
                    "  t=c.text or ''\n"
                    "  if t.startswith('='): sys.stdout.write('%s\\t%s\\t%s\\t%s\\n'%(n,c.get('Row'),c.get('Col'),"
                    "t[1:].replace('\\n','\\\\n')))\" " + tmp;
  FILE *p = popen(cmd.c_str(), "r");
  if (p != nullptr) {
    char line[8192];
    while (fgets(line, sizeof line, p) != nullptr) {
      std::string l = line;
      if (!l.empty() && l.back() == '\n') l.pop_back();
      size_t t3 = l.find('\t', l.find('\t', l.find('\t') + 1) + 1);
      if (t3 != std::string::npos) out[l.substr(0, t3)] = l.substr(t3 + 1);
    }
    pclose(p);
  }
  unlink(tmp);
  return out;
}

} // namespace

TEST_F(XlsCorpus, TokenRunsWidenAndNarrowBackToTheSameBytes) {
  std::vector<std::string> files = workbooks();
  if (files.empty()) GTEST_SKIP() << "corpus absent";
  int runs = 0, files_read = 0;
  for (const std::string &path : files) {
    SCOPED_TRACE(path);
    std::vector<FormulaRun> found = formulaRuns(workbookStream(ctx, path));
    files_read += !found.empty();
    for (const FormulaRun &r : found) {
      Bytes copy = r.tokens;
      SSheet_FormulaRecord record = {copy.data(), r.tokenLength, (uint16_t)copy.size()};
      ASSERT_EQ(SSheet_translateBytecode(&record, copy.data(), nullptr, nullptr), 0)
          << "record " << r.type << " at " << r.row << "," << r.column;
      SSheet_FormulaRecord wide = record;
      Bytes back(r.tokens.size() + 1);
      uint32_t removed = 0;
      EXPECT_EQ(SSheet_translateBytecode(&wide, back.data(), back.data() + back.size(), &removed), 0);
      back.resize(wide.totalLength - removed);
      EXPECT_EQ(back, r.tokens) << "record " << r.type << " at " << r.row << "," << r.column;
      // Every widened run walks token by token to its end.
      const uint8_t *cursor = record.tokens, *end = record.tokens + record.tokenLength;
      while (cursor < end) ASSERT_EQ(SSheet_nextToken(&cursor, end), 0);
      Pal_Mem_free(record.tokens);
      runs++;
    }
  }
  EXPECT_GE(files_read, 2); // the workbooks of the corpus that hold formulas
  EXPECT_GE(runs, 31);
  RecordProperty("runs", runs);
}

TEST_F(XlsCorpus, PrintedFormulasMatchGnumeric) {
  std::vector<std::string> files = workbooks();
  if (files.empty()) GTEST_SKIP() << "corpus absent";
  if (system("command -v ssconvert >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ssconvert (gnumeric) is not installed; scripts/setup installs it";
  int compared = 0, printed = 0;
  for (const std::string &path : files) {
    SCOPED_TRACE(path);
    std::vector<FormulaRun> found = formulaRuns(workbookStream(ctx, path));
    if (found.empty()) continue;
    std::map<std::string, std::string> theirs = gnumericFormulas(path);
    for (const FormulaRun &r : found) {
      if (r.type != 0x0006) continue;
      Bytes copy = r.tokens;
      SSheet_FormulaRecord record = {copy.data(), r.tokenLength, (uint16_t)copy.size()};
      ASSERT_EQ(SSheet_translateBytecode(&record, copy.data(), nullptr, nullptr), 0);
      Bytes wide(record.tokens, record.tokens + record.totalLength);
      Pal_Mem_free(record.tokens);
      std::string text;
      if (print(Bytes(wide.begin(), wide.begin() + record.tokenLength),
                Bytes(wide.begin() + record.tokenLength, wide.end()), &text, 255, 0xFFFF) != 0) {
        if (getenv("FORMULA_DEBUG")) {
          for (uint8_t b : r.tokens) fprintf(stderr, "%02x ", b);
          fprintf(stderr, " <- not printed\n");
        }
        continue; // tokens the printer has no text for
      }
      printed++;
      auto it = theirs.find(r.sheet + "\t" + std::to_string(r.row) + "\t" + std::to_string(r.column));
      if (it == theirs.end()) continue; // a shared formula's cell, written by reference
      std::string want = it->second;
      for (size_t i; (i = want.find("\\n")) != std::string::npos;) want.replace(i, 2, "\n");
      EXPECT_EQ(text, want) << r.sheet << " " << r.row << "," << r.column;
      compared++;
    }
  }
  RecordProperty("compared", compared);
  EXPECT_GT(compared, 0);
  printf("printed %d formulas, %d compared with gnumeric\n", printed, compared);
}
