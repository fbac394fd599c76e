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
#include "libraries/streams/ole/ole.h"

using namespace formula_test;

#include "libraries/formula/tests/xls_corpus_support.h"

using namespace xlscorpus;

namespace {

// gnumeric's formulas of a workbook: "sheet\trow\tcolumn" to the text
// after "=".
std::map<std::string, std::string> gnumericFormulas(const std::string &path) {
  // Failures are not reported: without a temporary file, or when the conversion fails, the map
  // simply stays empty.
  std::map<std::string, std::string> out;
  // mkstemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char tmp[] = "/tmp/formula-gnumeric-XXXXXX";
  int fd = mkstemp(tmp);
  if (fd < 0) return out;
  close(fd);
  // The workbook is exported as uncompressed XML, which Python then flattens to one tab-separated
  // line per formula. The && keeps Python from parsing the empty temporary file after a failed
  // conversion.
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
      // The third tab ends the key, so "Sheet1\t4\t2\tA1+1" is stored as "A1+1" under
      // "Sheet1\t4\t2". Tabs inside the formula text stay in the text.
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
    // Adds 1 for a workbook with at least one formula record; one that yields none is not counted
    // as read.
    files_read += !found.empty();
    for (const FormulaRun &r : found) {
      // The translation works on a copy, because r.tokens is the yardstick for the comparison
      // further down.
      Bytes copy = r.tokens;
      SSheet_FormulaRecord record = {copy.data(), r.tokenLength, (uint16_t)copy.size()};
      // With no output end the call widens, and leaves the record pointing at a new block that is
      // freed at the end of the loop. Given an output end and a counter, the second call narrows.
      ASSERT_EQ(SSheet_translateBytecode(&record, copy.data(), nullptr, nullptr), 0)
          << "record " << r.type << " at " << r.row << "," << r.column;
      // Narrowing updates the record it is given, so it gets a copy; the original still holds the
      // widened tokens for the walk and the free.
      SSheet_FormulaRecord wide = record;
      // The spare byte leaves room for a result one byte too long, which the comparison would then
      // show as a difference in size.
      Bytes back(r.tokens.size() + 1);
      uint32_t removed = 0;
      EXPECT_EQ(SSheet_translateBytecode(&wide, back.data(), back.data() + back.size(), &removed), 0);
      // The size after narrowing is the widened total less the bytes the call reports as removed.
      back.resize(wide.totalLength - removed);
      EXPECT_EQ(back, r.tokens) << "record " << r.type << " at " << r.row << "," << r.column;
      // Every widened run walks token by token to its end.
      const uint8_t *cursor = record.tokens, *end = record.tokens + record.tokenLength;
      while (cursor < end) ASSERT_EQ(SSheet_nextToken(&cursor, end), 0);
      Pal_Mem_free(record.tokens);
      runs++;
    }
  }
  // Lower bounds keep the test from passing when the reader quietly finds nothing.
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
      // Only cell formulas have an entry of their own to compare; shared and array records are
      // passed over.
      if (r.type != 0x0006) continue;
      Bytes copy = r.tokens;
      SSheet_FormulaRecord record = {copy.data(), r.tokenLength, (uint16_t)copy.size()};
      ASSERT_EQ(SSheet_translateBytecode(&record, copy.data(), nullptr, nullptr), 0);
      // Copied out so that the widened block can be freed at once, before any of the paths that
      // continue the loop.
      Bytes wide(record.tokens, record.tokens + record.totalLength);
      Pal_Mem_free(record.tokens);
      std::string text;
      // The first tokenLength bytes are the tokens; what follows them is the data of array
      // constants, which the printer takes separately.
      if (print(Bytes(wide.begin(), wide.begin() + record.tokenLength),
                Bytes(wide.begin() + record.tokenLength, wide.end()), &text, 255, 0xFFFF) != 0) {
        if (getenv("FORMULA_DEBUG")) {
          for (uint8_t b : r.tokens) fprintf(stderr, "%02x ", b);
          fprintf(stderr, " <- not printed\n");
        }
        continue; // tokens the printer has no text for
      }
      printed++;
      // The key has the form gnumericFormulas builds, with rows and columns counted from 0 on both
      // sides.
      auto it = theirs.find(r.sheet + "\t" + std::to_string(r.row) + "\t" + std::to_string(r.column));
      if (it == theirs.end()) continue; // a shared formula's cell, written by reference
      std::string want = it->second;
      for (size_t i; (i = want.find("\\n")) != std::string::npos;) want.replace(i, 2, "\n");
      EXPECT_EQ(text, want) << r.sheet << " " << r.row << "," << r.column;
      compared++;
    }
  }
  RecordProperty("compared", compared);
  // Cells gnumeric has no text for are skipped silently, so this catches a run in which no key
  // matched.
  EXPECT_GT(compared, 0);
  printf("printed %d formulas, %d compared with gnumeric\n", printed, compared);
}
