// Every cell formula of the corpus workbooks, recalculated over the sheet
// the .xls reader builds, gives back the result the file caches (the value
// python3-xlrd reads at the cell). The members of shared formulas take
// their master's tokens placed at their cell. Formulas calling functions
// without a handler keep their cached result in mode 1 and become #NAME?
// in mode 0; they are listed.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <set>

#include "libraries/excel/cell_format.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/formula_list.h"
#include "libraries/excel/xls_reader.h"
#include "libraries/formula/ssheet_evaluator.h"
#include "libraries/formula/ssheet_format.h"
#include "libraries/formula/ssheet_recalc.h"
#include "libraries/formula/ssheet_translate.h"
#include "libraries/formula/ssheet_utils.h"
#include "libraries/formula/tests/xls_corpus_support.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/arraylist.h"

using namespace xlscorpus;

namespace {

// Recalculates real workbooks and holds each result against the value stored in the file. For one
// workbook the reader builds the tables, its formula lists are set aside, and new lists are built
// from the raw records. The stored values are captured while the lists are being built, because
// recalculation writes over them. Mode 1 runs first and mode 0 last, since mode 0 replaces some
// results with an error. Values from the engine and from xlrd are both brought to one small struct
// and looked up by "sheet\trow\tcolumn". The helper here turns the engine's UTF-16 into the UTF-8
// xlrd's output uses.
std::string utf8(const uint16_t *s) {
  std::string out;
  for (; s != nullptr && *s != 0; s++) {
    uint32_t c = *s;
    // A surrogate pair is joined and its second half consumed: D83D DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600. At the end of the text s[1] is the terminator, which fails the range
    // test, so nothing past it is read. An unpaired surrogate falls through to the three-byte
    // form.
    if (c >= 0xD800 && c < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000) c = 0x10000 + ((c - 0xD800) << 10) + (*++s - 0xDC00);
    if (c < 0x80) {
      out += (char)c;
    } else if (c < 0x800) {
      // U+00E9 becomes C3 A9: its top bits, 3, go into the lead byte and the low six, 0x29, into
      // the next.
      out += (char)(0xC0 | c >> 6);
      out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += (char)(0xE0 | c >> 12);
      out += (char)(0x80 | ((c >> 6) & 0x3F));
      out += (char)(0x80 | (c & 0x3F));
    } else {
      out += (char)(0xF0 | c >> 18);
      out += (char)(0x80 | ((c >> 12) & 0x3F));
      out += (char)(0x80 | ((c >> 6) & 0x3F));
      out += (char)(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A cell value as xlrd gives it: its cell type (1 text, 2 number, 4
// boolean, 5 error) and value.
struct Cached {
  // 0 stands for no comparable value: no record, a failed conversion or another kind.
  int type = 0;
  double number = 0;
  std::string text;
};

// xlrd's cells of a workbook: "sheet\trow\tcolumn" to the value.
std::map<std::string, Cached> xlrdCells(const std::string &path) {
  // Backslashes are doubled before newlines are replaced; in the other order the backslash of each
  // new \n would be doubled as well. Empty and blank cells are left out, so they have no entry in
  // the map.
  static const char Script[] = R"(import sys, xlrd
b = xlrd.open_workbook(sys.argv[1])
for s in b.sheets():
    for r in range(s.nrows):
        for c in range(s.ncols):
            x = s.cell(r, c)
            if x.ctype in (1, 2, 3, 4, 5):
                v = x.value.replace('\\', '\\\\').replace('\n', '\\n') if x.ctype == 1 else repr(x.value)
                sys.stdout.buffer.write(('%s\t%d\t%d\t%d\t%s\n' % (s.name, r, c, x.ctype, v)).encode('utf-8'))
)";
  std::map<std::string, Cached> out;
  char script[] = "/tmp/formula-xlrd-XXXXXX";
  int fd = mkstemp(script);
  if (fd < 0) return out;
  // The script goes through a file, which spares it any shell quoting. The literal's terminator is
  // not written, and a short write counts as failure.
  bool written = write(fd, Script, sizeof Script - 1) == (ssize_t)(sizeof Script - 1);
  close(fd);
  FILE *p = written ? popen(("/usr/bin/python3 " + std::string(script) + " '" + path + "' 2>/dev/null").c_str(), "r")
                    : nullptr;
  if (p == nullptr) {
    unlink(script);
    return out;
  }
  char line[65536];
  while (fgets(line, sizeof line, p) != nullptr) {
    std::string l = line;
    if (!l.empty() && l.back() == '\n') l.pop_back();
    // The third tab ends the key and the fourth starts the value, so tabs within a cell's text
    // survive.
    size_t t1 = l.find('\t'), t2 = l.find('\t', t1 + 1), t3 = l.find('\t', t2 + 1), t4 = l.find('\t', t3 + 1);
    if (t4 == std::string::npos) continue;
    Cached c;
    c.type = atoi(l.substr(t3 + 1, t4 - t3 - 1).c_str());
    std::string v = l.substr(t4 + 1);
    if (c.type == 1) {
      // Undone pair by pair from the left. A cell holding a backslash followed by the letter n
      // arrives as two backslashes and n; the scan takes the two as one backslash and leaves the n
      // alone, where a plain search for \n would find a newline.
      for (size_t k = 0; k < v.size(); k++) {
        if (v[k] != '\\' || k + 1 == v.size()) {
          c.text += v[k];
        } else {
          c.text += v[k + 1] == 'n' ? '\n' : v[k + 1];
          k++;
        }
      }
    } else {
      // Numbers arrive in Python's repr form, which reads back to the same double. Error values
      // are their numeric codes.
      c.number = v == "True" ? 1 : v == "False" ? 0 : atof(v.c_str());
    }
    if (c.type == 3) c.type = 2; // dates are numbers
    out[l.substr(0, t3)] = c;
  }
  pclose(p);
  unlink(script);
  return out;
}

// A value record as xlrd's kind of value.
Cached fromRecord(CompactTable *t, const CompactTable_CellFormat *f) {
  Cached c;
  if (f == nullptr) return c;
  SSheet_Value v;
  if (SSheet_valueFromCellFormat(t, f, &v) != 0) return c;
  switch (v.kind) {
  // Integers and floating-point numbers share type 2, because xlrd knows just one kind of number.
  case SSheet_Kind_Integer: c.type = 2, c.number = v.u.integer; break;
  case SSheet_Kind_Number: c.type = 2, c.number = v.u.number; break;
  case SSheet_Kind_Boolean: c.type = 4, c.number = v.u.boolean; break;
  case SSheet_Kind_Error: c.type = 5, c.number = v.u.error; break;
  case SSheet_Kind_String: c.type = 1, c.text = utf8(v.u.string.text); break;
  default: break;
  }
  // Finalised last, since the string case copies its text out of the value first.
  SSheet_Value_finalise(&v);
  return c;
}

bool same(const Cached &a, const Cached &b) {
  if (a.type != b.type) return false;
  if (a.type == 1) return a.text == b.text;
  // The tolerance is relative, so an expected 0 matches nothing but 0. The equality test in front
  // also accepts equal infinities, whose difference is not a number.
  return a.number == b.number || fabs(a.number - b.number) <= 1e-9 * fmax(fabs(a.number), fabs(b.number));
}

std::string show(const Cached &c) {
  char b[64];
  if (c.type == 1) return "'" + c.text + "'";
  // Seventeen significant digits tell any two different doubles apart, so a mismatch never prints
  // as two equal numbers.
  snprintf(b, sizeof b, "%d:%.17g", c.type, c.number);
  return b;
}

// The names of the functions a formula calls that have no handler.
std::string unhandledNames(const uint8_t *tokens, uint32_t length) {
  std::string out;
  for (uint32_t p = 0; p < length;) {
    uint32_t size = SSheet_tokenSize(tokens + p, length - p);
    // A size of 0 means the token cannot be measured. Going on would loop forever at the same
    // place, so the names found so far are returned.
    if (size == 0) break;
    uint8_t code = SSheet_getTokenCode(tokens[p]);
    if (code == SSheet_tFunc || code == SSheet_tFuncVar) {
      // In tFunc the function number follows the code directly; in tFuncVar a byte with the
      // argument count comes between. The mask drops the top bit, which is not part of the number.
      int f = (int)SSheet_read16(tokens + p + (code == SSheet_tFunc ? 1 : 2)) & 0x7FFF;
      // The range test comes before the table is indexed. Functions 1, 345 and 346 are not
      // reported even when their handler is null.
      if (f < SSheet_FunctionCount && SSheet_FunctionMap[f].handler == nullptr && f != 1 && f != 345 && f != 346) {
        int index = SSheet_funcIdToNameIndex(f);
        // A function called twice is named twice. One without a name is shown as "#" and its
        // number.
        out += (out.empty() ? "" : ",") +
               (index >= 0 ? std::string(SSheet_functionNamesDefaults[index]) : "#" + std::to_string(f));
      }
    }
    p += size;
  }
  return out;
}

// A shared formula's widened tokens made the formula of the cell (row,
// column): its relative references (tRefN, tAreaN) become references to
// the cells they point to from there.
bool placeShared(Bytes &tokens, uint32_t length, int row, int column) {
  for (uint32_t p = 0; p < length;) {
    uint32_t size = SSheet_tokenSize(tokens.data() + p, length - p);
    // The tokens before this one may already have been changed, so on false the caller must
    // discard the buffer.
    if (size == 0) return false;
    uint8_t *t = tokens.data() + p;
    uint8_t code = SSheet_getTokenCode(*t);
    // Subtracting 8 from the code below leaves its class bits alone: 0x4C, a tRefN, becomes 0x44,
    // a tRef. Other tokens pass through untouched.
    if (code == SSheet_tRefN || code == SSheet_tAreaN) {
      int rows = code == SSheet_tRefN ? 1 : 2;
      // In the widened form the rows come first, three bytes each, then the columns, two bytes
      // each. An area thus has its rows at offsets 1 and 4 and its columns at 7 and 9.
      uint8_t *columns = t + 1 + 3 * rows;
      for (int k = 0; k < rows; k++) {
        uint8_t *cw = columns + 2 * k;
        // Bit 0x80 of the column's high byte marks a relative row, whose field holds a signed
        // offset. A cell in row 2 with 0xFFFF, that is -1, refers to row 1; from row 0 the mask
        // wraps the same offset to 65535. An absolute row is left as it is.
        if (cw[1] & 0x80) SSheet_write24(t + 1 + 3 * k, (uint32_t)((row + (int16_t)SSheet_read16(t + 1 + 3 * k)) & 0xFFFF));
        // Bit 0x40 marks a relative column. The cast to a byte wraps at 256 columns, and the flags
        // in the high byte are kept.
        if (cw[1] & 0x40) cw[0] = (uint8_t)(column + (int8_t)cw[0]);
      }
      *t = (uint8_t)(*t - 8); // tRef, tArea of the same class
    }
    p += size;
  }
  return true;
}

// One formula under test with the value its cell held before any recalculation. The table is
// borrowed and is destroyed at the end of the workbook's turn, so these entries must not outlive
// it. An empty unhandled text means that no called function was reported as lacking a handler.
struct Attached {
  CompactTable *table;
  std::string sheet;
  int row, column;
  Cached cached;
  std::string unhandled;
};

} // namespace

// Takes over the file services set up by the base fixture and gives these tests a suite name of
// their own.
class XlsRecalcCorpus : public XlsCorpus {};

TEST_F(XlsRecalcCorpus, RecalculationReproducesTheCachedResults) {
  std::vector<std::string> files = workbooks();
  if (files.empty()) GTEST_SKIP() << "corpus absent";
  bool haveXlrd = system("/usr/bin/python3 -c 'import xlrd' >/dev/null 2>&1") == 0;
  if (!haveXlrd) GTEST_SKIP() << "python3-xlrd is not installed; scripts/setup installs it";
  int compared = 0, kept = 0, sharedSkipped = 0, sharedPlaced = 0, readerMatched = 0;
  std::set<std::string> unbuilt;
  for (const std::string &path : files) {
    SCOPED_TRACE(path);
    std::vector<FormulaRun> runs = formulaRuns(workbookStream(ctx, path));
    if (runs.empty()) continue;
    std::string name = path.substr(path.rfind('/') + 1), escaped;
    // A percent sign in a file name would otherwise be taken as the start of an escape in the URL,
    // so "a%20b.xls" is passed as "a%2520b.xls".
    for (char ch : name) escaped += ch == '%' ? std::string("%25") : std::string(1, ch);
    Url *url = Url_createFromUtf8(("file:///" + escaped).c_str());
    Ole_docFile *doc = nullptr;
    ASSERT_EQ(Ole_docFile_open(url, &doc, ctx), 0);
    Url_destroy(url);
    Excel_Reader *reader = nullptr;
    int err = Excel_readWorkbook(ctx, doc, &reader);
    // Closed before the error is looked at, so a workbook the reader refuses releases its document
    // too. Such a workbook is passed over and does not fail the test.
    Ole_docFile_close(&doc);
    if (err != 0) {
      Excel_Reader_destroy(reader);
      continue;
    }
    CompactTable_Workbook *wb = reader->workbook;
    // The order matters: the formats and the table fonts have to exist before the XFs are linked
    // to them, and that is done before the sheets are inserted.
    ASSERT_EQ(SSheet_Format_setDefaultFormats(wb, ctx), 0);
    ASSERT_EQ(Excel_tableFonts(reader, wb), 0);
    ASSERT_EQ(Excel_associateFontsAndFormatsWithXF(wb->xfs, wb->xfCount, reader->tableFonts, reader->fontCount,
                                                   wb->formats, wb->formatCount),
              0);
    int ordinal = 0;
    for (Excel_Sheet *s = reader->sheets; s != nullptr; s = s->next)
      if (s->read) {
        ASSERT_EQ(Excel_tableInsert(reader, s, ++ordinal, s->visibility), 0);
      }
    std::map<std::string, CompactTable *> tables;
    for (CompactTable_Worksheet *s = wb->sheets; s != nullptr; s = s->next) {
      if (s->kind != CompactTable_SheetKind_Worksheet || s->content == nullptr) continue;
      std::string n;
      // Names are cut to the low byte of each unit, as formulaRuns does for the sheet names in the
      // stream, so the two agree as keys.
      for (const uint16_t *c = s->name; c != nullptr && *c != 0; c++) n += (char)*c;
      tables[n] = (CompactTable *)s->content;
    }
    // The reader's own formula lists are set aside, to be checked against
    // the ones built here from the records.
    std::map<CompactTable *, ArrayListPtr *> fromReader;
    for (auto &entry : tables) {
      fromReader[entry.second] = entry.second->formulas;
      // With the list detached, the code below can start a new one on the same table. The reader's
      // list stays reachable through fromReader, which is what frees it at the end.
      entry.second->formulas = nullptr;
    }
    std::map<std::string, Cached> theirs = xlrdCells(path);
    std::vector<Attached> attached;
    for (const FormulaRun &r : runs) {
      if (r.type != 0x0006 || !tables.count(r.sheet)) continue;
      CompactTable *t = tables[r.sheet];
      Bytes copy = r.tokens;
      SSheet_FormulaRecord record = {copy.data(), r.tokenLength, (uint16_t)copy.size()};
      ASSERT_EQ(SSheet_translateBytecode(&record, copy.data(), nullptr, nullptr), 0);
      // A run starting with tExp holds no formula, just a pointer to a shared or array formula
      // kept in another record. Its tokens are dropped, and the null pointer then marks that no
      // replacement has been found yet.
      if (record.tokenLength > 0 && SSheet_getTokenCode(record.tokens[0]) == SSheet_tExp) {
        Pal_Mem_free(record.tokens);
        record.tokens = nullptr;
        // A member of a shared formula takes the master's tokens.
        for (const FormulaRun &m : runs) {
          // The master is the shared formula on the same sheet whose range contains the cell,
          // edges included.
          if (m.type != 0x04BC || m.sheet != r.sheet || r.row < m.row || r.row > m.lastRow || r.column < m.column ||
              r.column > m.lastColumn)
            continue;
          Bytes shared = m.tokens;
          record = {shared.data(), m.tokenLength, (uint16_t)shared.size()};
          if (SSheet_translateBytecode(&record, shared.data(), nullptr, nullptr) != 0) break;
          // Placement changes a copy, which is written back when it has succeeded. It rewrites
          // tokens in place, so the size stays the same and the block need not grow.
          Bytes placed(record.tokens, record.tokens + record.totalLength);
          if (!placeShared(placed, record.tokenLength, r.row, r.column)) {
            Pal_Mem_free(record.tokens);
            record.tokens = nullptr;
            break;
          }
          memcpy(record.tokens, placed.data(), placed.size());
          sharedPlaced++;
          break;
        }
        // No shared record covers the cell, as with a member of an array formula. It is counted
        // and left without a formula.
        if (record.tokens == nullptr) {
          sharedSkipped++;
          continue;
        }
      }
      // The bytecode sits directly behind the struct in the same block, so the list's single
      // Pal_Mem_free per element releases both.
      auto *f = (CompactTable_Formula *)Pal_Mem_calloc(1, sizeof(CompactTable_Formula) + record.totalLength);
      ASSERT_NE(f, nullptr);
      f->row = r.row;
      f->column = r.column;
      f->bytecode = f + 1;
      memcpy(f->bytecode, record.tokens, record.totalLength);
      f->tokenLength = record.tokenLength;
      f->totalLength = record.totalLength;
      Pal_Mem_free(record.tokens);
      // The list is made at a table's first formula. A table without any keeps null, which the
      // recalculation loops test for.
      if (t->formulas == nullptr) {
        ASSERT_EQ(ArrayListPtr_create(8, 8, Pal_Mem_free, &t->formulas), 0);
      }
      ASSERT_EQ(ArrayListPtr_addSorted(t->formulas, SSheet_compareFormulas, f), 0);
      CompactTable_CellAddress a = {r.row, r.column};
      {
        // An otherwise empty table carries the reader's list, so the ordinary lookup searches that
        // one while t->formulas holds the list being built.
        CompactTable probe = {};
        probe.formulas = fromReader[t];
        const CompactTable_Formula *g = CompactTable_findCellFormula(&probe, &a);
        EXPECT_TRUE(g != nullptr && g->tokenLength == f->tokenLength && g->totalLength == f->totalLength &&
                    memcmp(g->bytecode, f->bytecode, f->totalLength) == 0)
            << "the reader's formula at " << r.sheet << " " << r.row << "," << r.column;
        readerMatched++;
      }
      CompactTable_CellFormat held;
      // Read now, while the cell still has the file's value; after SSheet_recalc it would be the
      // engine's own result.
      Attached at = {t, r.sheet, r.row, r.column, fromRecord(t, CompactTable_getCellValue(t, &a, &held)),
                     unhandledNames((const uint8_t *)f->bytecode, f->tokenLength)};
      // The reader's cached value is the one xlrd reads.
      auto it = theirs.find(r.sheet + "\t" + std::to_string(r.row) + "\t" + std::to_string(r.column));
      // A cell for which xlrd gave no value is not compared here.
      if (it != theirs.end()) {
        EXPECT_TRUE(same(at.cached, it->second)) << r.sheet << " " << r.row << "," << r.column << " "
                                                 << show(at.cached) << " xlrd " << show(it->second);
      }
      attached.push_back(at);
    }
    for (auto &entry : tables) {
      if (entry.second->formulas != nullptr) {
        // Runs once the lists of all tables are complete, so a formula that depends on another
        // formula finds it in place.
        int result = SSheet_recalc(ctx, entry.second, nullptr, 0, 1);
        EXPECT_TRUE(result == 0 || result == 0x6700) << entry.first << " " << result;
      }
    }
    for (const Attached &at : attached) {
      CompactTable_CellAddress a = {at.row, at.column};
      CompactTable_CellFormat held;
      Cached now = fromRecord(at.table, CompactTable_getCellValue(at.table, &a, &held));
      // Listed but not compared here; the mode 0 pass below checks what these cells become.
      if (!at.unhandled.empty()) {
        unbuilt.insert(at.unhandled);
        kept++;
        continue;
      }
      EXPECT_TRUE(same(now, at.cached)) << at.sheet << " " << at.row << "," << at.column << " got " << show(now)
                                        << " cached " << show(at.cached);
      compared++;
    }
    // Mode 0: the formulas calling functions without a handler become
    // #NAME?; every other keeps its result.
    for (auto &entry : tables) {
      if (entry.second->formulas != nullptr) SSheet_recalc(ctx, entry.second, nullptr, 0, 0);
    }
    for (const Attached &at : attached) {
      CompactTable_CellAddress a = {at.row, at.column};
      CompactTable_CellFormat held;
      Cached now = fromRecord(at.table, CompactTable_getCellValue(at.table, &a, &held));
      // The result expected from a formula with an unhandled function: an error value whose code
      // is #NAME?.
      Cached name;
      name.type = 5;
      name.number = SSheet_ErrVal_Name;
      EXPECT_TRUE(same(now, at.unhandled.empty() ? at.cached : name))
          << "mode 0: " << at.sheet << " " << at.row << "," << at.column << " got " << show(now);
    }
    // The reader's lists were detached from their tables, so they are released separately. The
    // tables go next, with the lists built here, and the reader last.
    for (auto &entry : fromReader) CompactTable_cleanupCellFormula(&entry.second);
    for (auto &entry : tables) CompactTable_destroy(entry.second);
    Excel_Reader_destroy(reader);
  }
  std::string names;
  for (const std::string &n : unbuilt) names += " " + n;
  printf("recalculated %d formulas equal to their cached results; %d call functions without a handler (kept in mode 1, #NAME? in mode 0):%s; "
         "%d shared formula members placed, %d array members not attached; %d formulas as the reader keeps them\n",
         compared, kept, names.c_str(), sharedPlaced, sharedSkipped, readerMatched);
  // Every workbook may be skipped or refused above without failing, so at least one real
  // comparison is demanded.
  EXPECT_GT(compared, 0);
}
