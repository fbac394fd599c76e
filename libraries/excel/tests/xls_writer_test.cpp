// The binary workbook writer: every savable corpus workbook saved and read
// back by independent tools (python3-xlrd, python3-olefile, ssconvert), a
// second save over the first output, and saves that fail part-way leaving
// the source, the kept positions and the folder as they were.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fnmatch.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/tool_runner.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/excel/border_lists.h"
#include "libraries/excel/xls_reader.h"
#include "libraries/excel/cell_edit.h"
#include "libraries/excel/tests/cell_edit_fixture.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/formula_list.h"
#include "libraries/excel/workbook.h"
#include "libraries/excel/xls_agent.h"
#include "libraries/excel/xls_drawing.h"
#include "libraries/excel/xls_writer.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/formula/cell_entry.h"
#include "libraries/formula/ssheet_format.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/drawing/escher/escher_properties.h"
#include "libraries/streams/ole/ole.h"

namespace {

std::string shell(const std::string &cmd) { return KeldaTest_runTool(cmd); }

// What xlrd reads of a workbook, as a set of lines; format lines by XF.
std::set<std::string> decode(const std::string &path) {
  std::string text =
      shell("/usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/excel/tests/tools/xls_decode.py' '" + path + "'");
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.insert(l);
  return lines;
}

std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> corpus() {
  std::vector<std::string> files;
  std::string d = std::string(KELDA_CORPUS_DIR) + "/xls";
  DIR *dir = opendir(d.c_str());
  if (dir == nullptr) return files;
  while (dirent *e = readdir(dir)) {
    std::string n = e->d_name;
    if (n.size() > 4 && n.substr(n.size() - 4) == ".xls") files.push_back(n);
  }
  closedir(dir);
  std::sort(files.begin(), files.end());
  return files;
}

class XlsWriter : public EdrTest {
protected:
  std::string dir;
  bool ownProperties = false;
  void SetUp() override {
    EdrTest::SetUp();
    char tmp[] = "/tmp/xls-writer-XXXXXX";
    ASSERT_NE(mkdtemp(tmp), nullptr);
    dir = tmp;
    run([&] {
      ASSERT_EQ(Url_initialise(), 0);
      Fs_finalise(ctx, Fs_Systems_registerFileFss);
      setenv("KELDA_DIRECTORY", dir.c_str(), 1);
      unsetenv("KELDA_DIRECTORY_RO");
      unsetenv("KELDA_FSROOT");
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
      // The locale's date formats, as the engine's start sets them.
      if (ctx->properties == nullptr) {
        ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"xlswriter");
        ownProperties = true;
      }
      ASSERT_EQ(SSheet_setupExcelLocaleDateStrings(ctx), 0);
    });
  }
  void TearDown() override {
    run([&] {
      if (ownProperties) Pal_Properties_finalise(ctx, ctx->properties), ctx->properties = nullptr;
      Fs_finalise(ctx, Fs_Systems_registerFileFss);
      Url_finalise();
    });
    shell("rm -rf '" + dir + "'");
    EdrTest::TearDown();
  }
  static Url *url(const std::string &name) {
    std::string escaped;
    for (char ch : name) escaped += ch == '%' ? std::string("%25") : std::string(1, ch);
    return Url_createFromUtf8(("file:///" + escaped).c_str());
  }
  // Loads name of the working folder into doc; 0 or the error.
  int load(Edr *doc, Edr_Obj root, const std::string &name) {
    Url *u = url(name);
    int err = Edr_setSourceUrl(doc, u);
    Ole_docFile *file = nullptr;
    if (err == 0) err = Ole_docFile_open(u, &file, ctx);
    Url_destroy(u);
    if (err == 0) err = Excel_translateFile(ctx, nullptr, nullptr, file, doc, root);
    Ole_docFile_close(&file);
    return err;
  }
  int save(Edr *doc, const std::string &name) {
    Url *u = url(name);
    int err = Edr_saveAs(ctx, doc, u);
    Url_destroy(u);
    return err;
  }
  std::vector<std::string> folder() {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Everything xlrd compares that a save must keep: sheets, cells with types
// and values, merges, row heights and column widths other than the sheet's
// defaults (a hidden column's width is not kept), hyperlinks, notes and the
// format string and fill (pattern and both colour indexes, system colours
// among them) of every XF.
std::set<std::string> kept(const std::set<std::string> &lines) {
  std::map<std::string, std::pair<std::string, std::string>> defaults; // sheet: width, height
  for (const std::string &l : lines)
    if (l[0] == 'R') {
      std::istringstream in(l.substr(2));
      std::string sheet, width, height;
      in >> sheet >> width >> height;
      defaults[sheet] = {width, height};
    }
  std::set<std::string> out;
  for (const std::string &l : lines) {
    std::istringstream in(l);
    std::string k, sheet, at, value, hidden;
    in >> k >> sheet >> at >> value >> hidden;
    if (k == "W" && (hidden == "1" || value == defaults[sheet].first)) continue;
    if (k == "H" && value == defaults[sheet].second) continue;
    if (k == "S" || k == "C" || k == "M" || k == "H" || k == "W" || k == "L" || k == "N" || k == "F" || k == "D" ||
        k == "X")
      out.insert(l);
  }
  return out;
}

// The records a worksheet's save may hold fewer of than its source, one
// "file pattern, record type | reason" each. The list only shrinks: an entry
// that allows nothing fails the test.
const struct {
  const char *files;
  int type;
  const char *reason;
} kXlsAllowedLosses[] = {
    {"*", 0x0203, "cells are written from the sheet: a number as RK where it fits"},
    {"*", 0x027E, "cells are written from the sheet: an RK that its row rewrites as another"},
    {"*", 0x00BD, "cells are written from the sheet, one a record: no MULRK"},
    {"*", 0x00BE, "cells are written from the sheet, one a record: no MULBLANK"},
    {"*", 0x007D, "column widths are written from the sheet: equal neighbours share a COLINFO"},
};

// Per worksheet of the source, the record types (of its substream and the
// substreams within it) that the save holds fewer of: "file sheet type
// (hex) before after" lines.
std::string recordLosses(const std::string &name, const std::string &source, const std::string &saved) {
  return shell("/usr/bin/python3 -c \"import olefile,struct,sys,collections\n"
               "def sheets(p):\n"
               "  o=olefile.OleFileIO(p); d=o.openstream('Workbook').read()\n"
               "  out=[]; cur=None; i=0; depth=0\n"
               "  while i+4<=len(d):\n"
               "    t,l=struct.unpack_from('<HH',d,i)\n"
               "    if t==0x809:\n"
               "      depth+=1\n"
               "      if depth==1: cur=collections.Counter(); out.append((struct.unpack_from('<H',d,i+6)[0],cur))\n"
               "    elif t==0x0A: depth-=1\n"
               "    if cur is not None and depth>=1: cur[t]+=1\n"
               "    i+=4+l\n"
               "  return out\n"
               "for k,((ta,ca),(tb,cb)) in enumerate(zip(sheets(sys.argv[1]),sheets(sys.argv[2]))):\n"
               "  if ta!=0x10: continue\n"
               "  for t in sorted(ca):\n"
               "    if cb[t]<ca[t]: print(sys.argv[3],k,'%04x'%t,ca[t],cb[t])\n"
               "\" '" + source + "' '" + saved + "' '" + name + "' 2>&1");
}

TEST_F(XlsWriter, CorpusWorkbooksSaveAndReadBackEqual) {
  std::vector<std::string> files = corpus();
  if (files.empty()) GTEST_SKIP() << "corpus absent";
  int saved = 0;
  std::vector<int> allowedUses(sizeof kXlsAllowedLosses / sizeof *kXlsAllowedLosses, 0);
  for (const std::string &name : files) {
    SCOPED_TRACE(name);
    std::string src = dir + "/in.xls", out = dir + "/out.xls";
    shell("cp '" + std::string(KELDA_CORPUS_DIR) + "/xls/" + name + "' '" + src + "'");
    bool savable = false;
    withDoc([&](Edr *&doc, Edr_Obj root) {
      int err = load(doc, root, "in.xls");
      if (err != 0 || !Edr_isSavable(doc)) {
        return;
      }
      savable = true;
      ASSERT_EQ(save(doc, "out.xls"), 0);
    });
    if (!savable) continue;
    saved++;
    std::set<std::string> theirs = kept(decode(src)), ours = kept(decode(out));
    std::vector<std::string> lost, gained;
    std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(), std::back_inserter(lost));
    std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::back_inserter(gained));
    for (size_t i = 0; i < lost.size() && i < 8; i++) ADD_FAILURE() << "lost: " << lost[i];
    for (size_t i = 0; i < gained.size() && i < 8; i++) ADD_FAILURE() << "gained: " << gained[i];
    // Every record of a worksheet stays, but for the losses the list allows.
    std::istringstream losses(recordLosses(name, src, out));
    for (std::string line; std::getline(losses, line);) {
      std::istringstream fields(line);
      std::string file;
      int sheet = 0, type = -1, before = 0, after = 0;
      fields >> file >> sheet >> std::hex >> type >> std::dec >> before >> after;
      bool allowed = false;
      for (size_t k = 0; k < allowedUses.size() && !allowed; k++)
        if (kXlsAllowedLosses[k].type == type && fnmatch(kXlsAllowedLosses[k].files, name.c_str(), 0) == 0)
          allowed = true, allowedUses[k]++;
      if (!allowed) ADD_FAILURE() << "record lost: " << line;
    }
    // Every other stream and storage is copied byte for byte.
    std::string streams = shell("/usr/bin/python3 -c \"import olefile,sys\n"
                                "a=olefile.OleFileIO(sys.argv[1]); b=olefile.OleFileIO(sys.argv[2])\n"
                                "for e in a.listdir(streams=True, storages=True):\n"
                                "  n='/'.join(e)\n"
                                "  if n in ('Workbook','Book'): continue\n"
                                "  if not b.exists(n): print('missing', n); continue\n"
                                "  if a.get_type(n)==2 and a.openstream(n).read()!=b.openstream(n).read(): print('differs', n)\n"
                                "\" '" + src + "' '" + out + "' 2>&1");
    EXPECT_EQ(streams, "");
    EXPECT_EQ(shell("ssconvert '" + out + "' '" + dir + "/out.csv' >/dev/null 2>&1; echo $?"), "0\n");
    // A second save, over the first output, keeps it.
    if (getenv("XLS_WRITER_KEEP") != nullptr) shell("cp '" + out + "' '" + getenv("XLS_WRITER_KEEP") + "/" + name + "'");
    withDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(load(doc, root, "out.xls"), 0);
      ASSERT_EQ(save(doc, "out.xls"), 0);
      // The kept positions now name the new file: a third save works.
      ASSERT_EQ(save(doc, "out.xls"), 0);
    });
    EXPECT_EQ(kept(decode(out)), ours);
    EXPECT_EQ(folder(), (std::vector<std::string>{"in.xls", "out.csv", "out.xls"}));
    shell("rm -f '" + dir + "'/*");
  }
  EXPECT_GE(saved, 17);
  for (size_t k = 0; k < allowedUses.size(); k++)
    EXPECT_GT(allowedUses[k], 0) << "the allowed loss of " << kXlsAllowedLosses[k].files << " "
                                 << kXlsAllowedLosses[k].type << " allows nothing: " << kXlsAllowedLosses[k].reason;
}

// A save that fails at a write, at the rename or at any allocation leaves
// the source's bytes, the kept positions and the folder as they were.
TEST_F(XlsWriter, FailedSavesLeaveEverythingAsItWas) {
  std::string src = std::string(KELDA_CORPUS_DIR) + "/xls/HyperlinksOnManySheets.xls";
  if (access(src.c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  shell("cp '" + src + "' '" + dir + "/in.xls'");
  std::string before = slurp(dir + "/in.xls");
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(doc, root, "in.xls"), 0);
    CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdr(doc);
    ASSERT_NE(wb, nullptr);
    auto offsets = [&] {
      std::vector<uint32_t> v;
      for (CompactTable_Record *r = wb->keptFirst; r != nullptr; r = r->next) v.push_back(r->offset);
      for (CompactTable_Worksheet *s = wb->sheets; s != nullptr; s = s->next) {
        for (CompactTable_Record *r = s->keptFirst; r != nullptr; r = r->next) v.push_back(r->offset);
        CompactTable_AttachedKind *k = CompactTable_getAttachedObjectList((CompactTable *)s->content,
                                                                          Excel_Hlink_destructor);
        for (CompactTable_AttachedObject *o = k != nullptr ? k->first : nullptr; o != nullptr; o = o->next)
          v.push_back(*(uint32_t *)CompactTable_attachedObjectData(o));
      }
      return v;
    };
    std::vector<uint32_t> kept = offsets();
    for (int where : {1, 2}) {
      SCOPED_TRACE(where);
      ASSERT_EQ(Excel_Save_Test_injectFailure(ctx, where), 0);
      EXPECT_NE(save(doc, "in.xls"), 0);
      EXPECT_EQ(slurp(dir + "/in.xls"), before);
      EXPECT_EQ(offsets(), kept);
      EXPECT_EQ(folder(), std::vector<std::string>{"in.xls"});
    }
    // Every allocation of a save onto an existing file failing in turn: the
    // file keeps its bytes until a save succeeds.
    shell("printf previous > '" + dir + "/out.xls'");
    unsigned long failures = 0;
    for (unsigned long n = 1;; n++) {
      Pal_Mem_Test_failAllocation(n, 1);
      int err = save(doc, "out.xls");
      bool hit = Pal_Mem_Test_failuresInjected() > 0;
      Pal_Mem_Test_disarm();
      if (!hit) {
        EXPECT_EQ(err, 0);
        break;
      }
      if (err == 0) {
        shell("printf previous > '" + dir + "/out.xls'"); // this allocation was not needed
        continue;
      }
      failures++;
      EXPECT_EQ(slurp(dir + "/in.xls"), before) << n;
      EXPECT_EQ(slurp(dir + "/out.xls"), "previous") << n;
      EXPECT_EQ(offsets(), kept) << n;
      EXPECT_EQ(folder(), (std::vector<std::string>{"in.xls", "out.xls"})) << n;
    }
    EXPECT_GT(failures, 20u);
  });
}

} // namespace

namespace {

// A sheet added to a loaded workbook has no source records: it is written
// from the model alone, visible, after the sheets read.
TEST_F(XlsWriter, AddedSheetIsWrittenFromTheModel) {
  std::string src = std::string(KELDA_CORPUS_DIR) + "/xls/chinese-provinces.xls";
  if (access(src.c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  shell("cp '" + src + "' '" + dir + "/in.xls'");
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(doc, root, "in.xls"), 0);
    CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdr(doc);
    ASSERT_NE(wb, nullptr);
    CompactTable_TableSizes *sizes = CompactTable_createTableSizes(30, 10, 5000);
    CompactTable *table = nullptr;
    ASSERT_EQ(CompactTable_create(&sizes, &table), 0);
    CompactTable_Worksheet *record = nullptr;
    ASSERT_EQ(CompactTable_Workbook_addTable(wb, table, (const uint16_t *)u"Added", &record), 0);
    record->visibility = 0; // a new sheet's
    EXPECT_EQ(save(doc, "out.xls"), 0);
    CompactTable_destroy(table);
  });
  std::set<std::string> lines = decode(dir + "/out.xls");
  std::string sheets;
  for (const std::string &l : lines)
    if (l[0] == 'S') sheets += l + ";";
  EXPECT_NE(sheets.find("S 1 00410064006400650064 0;"), std::string::npos) << sheets;
  EXPECT_EQ(shell("ssconvert '" + dir + "/out.xls' '" + dir + "/out.csv' >/dev/null 2>&1; echo $?"), "0\n");
}

// What the drawing model of a workbook's first sheet holds, shape by shape:
// id, type, flags, anchor bytes, property count and client records.
std::vector<std::string> shapesOf(Edr *doc) {
  std::vector<std::string> out;
  CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdr(doc);
  CompactTable_Worksheet *ws = wb != nullptr ? CompactTable_Workbook_getTableWorksheetByIndex(wb, 0) : nullptr;
  auto *d = ws != nullptr ? (Escher_Drawing *)ws->drawing : nullptr;
  for (uint32_t i = 0; d != nullptr && i < d->shapeCount; i++) {
    const Escher_Shape &sh = d->shapes[i];
    std::ostringstream l;
    l << sh.spid << " " << sh.shapeType << " " << sh.flags << " " << sh.groupDepth << " "
      << (sh.properties != nullptr ? sh.properties->count : 0) << " " << (sh.clientData.data != nullptr) << " "
      << (sh.clientTextbox.data != nullptr) << " ";
    for (uint32_t k = 0; k < sh.clientAnchor.length; k++) l << (int)sh.clientAnchor.data[k] << ".";
    out.push_back(l.str());
  }
  return out;
}

// Shapes are written from the sheet's drawing model: the saved file's
// drawing reads back as the same shapes, with their notes, pictures, text
// boxes and charts, and saves again.
TEST_F(XlsWriter, ShapesAreWrittenFromTheDrawingModel) {
  const char *files[] = {"comments.xls", "SimpleWithImages.xls", "SimpleChart.xls",
                         "ar.org.apsme.www_Form%20Inscripcion%20Curso%20NO%20Socios.xls"};
  for (const char *name : files) {
    SCOPED_TRACE(name);
    std::string src = std::string(KELDA_CORPUS_DIR) + "/xls/" + name;
    if (access(src.c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
    shell("cp '" + src + "' '" + dir + "/in.xls'");
    std::vector<std::string> before, after, again;
    withDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(load(doc, root, "in.xls"), 0);
      before = shapesOf(doc);
      // Without the drawing records kept from the source, only the model
      // can give the shapes.
      CompactTable_Worksheet *ws = CompactTable_Workbook_getTableWorksheetByIndex(CompactTable_Workbook_retrieveFromEdr(doc), 0);
      CompactTable_Record *first = ws->drawingFirst, *last = ws->drawingLast;
      ws->drawingFirst = ws->drawingLast = nullptr;
      EXPECT_EQ(save(doc, "out.xls"), 0);
      ws->drawingFirst = first, ws->drawingLast = last;
    });
    withDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(load(doc, root, "out.xls"), 0);
      after = shapesOf(doc);
      ASSERT_EQ(save(doc, "again.xls"), 0);
    });
    withDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(load(doc, root, "again.xls"), 0);
      again = shapesOf(doc);
    });
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(after, before);
    EXPECT_EQ(again, before);
    std::set<std::string> in = kept(decode(dir + "/in.xls")), out = kept(decode(dir + "/out.xls"));
    EXPECT_EQ(out, in);
  }
}

// A workbook made in code has no source: its globals and its sheet come
// from the model alone, and the file is one the other tools read.
TEST_F(XlsWriter, WorkbookWithoutASourceIsWrittenFromTheModel) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    CompactTable_Workbook *wb = nullptr;
    CompactTable *t = nullptr;
    ASSERT_EQ(celledit::makeSheet(&wb, &t, 5, 3), 0);
    ASSERT_EQ(CompactTable_Workbook_addToEdr(wb, doc), 0);
    CompactTable_Workbook_getWorksheetByIndex(wb, 0)->visibility = 0;
    CompactTable_CellAddress a = {1, 2};
    ASSERT_EQ(CompactTable_setCellContent(ctx, t, &a, 0, 0, (const uint16_t *)u"hello", 0), 0);
    a = {2, 0};
    ASSERT_EQ(CompactTable_setCellContent(ctx, t, &a, 0, 0, (const uint16_t *)u"2.5", 0), 0);
    Url *u = url("made.xls");
    EXPECT_EQ(Excel_saveFile(doc, ctx, u), 0);
    Url_destroy(u);
    CompactTable_destroy(t);
  });
  std::set<std::string> lines = decode(dir + "/made.xls");
  auto has = [&](const std::string &l) { return lines.count(l) != 0; };
  EXPECT_FALSE(has("ERR")) << *lines.begin();
  EXPECT_TRUE(has("C 0 1 2 1 00680065006c006c006f"));
  EXPECT_TRUE(has("C 0 2 0 2 2.5"));
  EXPECT_EQ(shell("ssconvert '" + dir + "/made.xls' '" + dir + "/made.csv' >/dev/null 2>&1; echo $?"), "0\n");
  EXPECT_EQ(folder(), (std::vector<std::string>{"made.csv", "made.xls"}));
  // This reader takes it back too.
  withDoc([&](Edr *&doc, Edr_Obj root) { EXPECT_EQ(load(doc, root, "made.xls"), 0); });
}

// Values held by their cells (as a sheet read from .xlsx holds them) are
// written as records would be: a number, a truth value, an error, a shared
// string.
TEST_F(XlsWriter, HeldValuesAreWritten) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    CompactTable_Workbook *wb = nullptr;
    CompactTable *t = nullptr;
    ASSERT_EQ(celledit::makeSheet(&wb, &t, 5, 3), 0);
    ASSERT_EQ(CompactTable_Workbook_addToEdr(wb, doc), 0);
    CompactTable_Workbook_getWorksheetByIndex(wb, 0)->visibility = 0;
    const char16_t *typed[] = {u"hello", u"2.5"};
    for (int i = 0; i < 2; i++) {
      CompactTable_CellAddress a = {i, 1};
      ASSERT_EQ(CompactTable_setCellContent(ctx, t, &a, 0, 0, (const uint16_t *)typed[i], 0), 0);
    }
    CompactTable_CellFormat *truth = CompactTable_createCellFormat(CompactTable_Value_Bool, 2, 1, nullptr);
    truth->value.integer = 1;
    ASSERT_EQ(CompactTable_setCellFormat(ctx, t, truth, 0, nullptr, 0), 0);
    CompactTable_CellFormat *error = CompactTable_createCellFormat(CompactTable_Value_Error, 3, 1, nullptr);
    error->value.error = (char *)"#N/A";
    ASSERT_EQ(CompactTable_setCellFormat(ctx, t, error, 0, nullptr, 0), 0);
    Url *u = url("records.xls");
    EXPECT_EQ(Excel_saveFile(doc, ctx, u), 0);
    Url_destroy(u);
    for (int i = 0; i < 4; i++) {
      CompactTable_CellAddress a = {i, 1};
      CompactTable_CellFormat *f = CompactTable_findCellFormat(t->cellFormats, &a);
      CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &a, 0);
      ASSERT_TRUE(CompactTable_canHoldValue(cell, f)) << i;
      CompactTable_holdCellValue(cell, f);
      removeExistingFormat(t->cellFormats, &a);
    }
    EXPECT_EQ(ArrayListPtr_size(t->cellFormats), 0);
    u = url("held.xls");
    EXPECT_EQ(Excel_saveFile(doc, ctx, u), 0);
    Url_destroy(u);
    CompactTable_destroy(t);
  });
  auto cells = [&](const std::string &name) {
    std::string out;
    for (const std::string &l : decode(dir + "/" + name))
      if (l[0] == 'C' || l == "ERR") out += l + ";";
    return out;
  };
  EXPECT_EQ(cells("held.xls"), "C 0 0 1 1 00680065006c006c006f;C 0 1 1 2 2.5;C 0 2 1 4 1;C 0 3 1 5 42;");
  EXPECT_EQ(cells("held.xls"), cells("records.xls"));
}

// A sheet whose cells are held in runs (numbers and shared strings by
// turns, as a sheet read from .xlsx holds them) is written cell by cell
// from the runs: its store stays in chunks and takes no more room.
TEST_F(XlsWriter, CellsHeldInRunsAreWrittenWithoutUnpackingThem) {
  const int32_t Rows = 400;
  int64_t bytes = 0, after = -1;
  int32_t chunks = 0, packedAfter = -1;
  withDoc([&](Edr *&doc, Edr_Obj) {
    CompactTable_Workbook *wb = nullptr;
    CompactTable *t = nullptr;
    ASSERT_EQ(celledit::makeSheet(&wb, &t, Rows, 4), 0);
    ASSERT_EQ(CompactTable_Workbook_addToEdr(wb, doc), 0);
    CompactTable_Workbook_getWorksheetByIndex(wb, 0)->visibility = 0;
    int32_t strings[2];
    for (int i = 0; i < 2; i++) {
      CompactTable_SharedString entry = {};
      entry.text = ustrdupchar(i == 0 ? "odd" : "even");
      ASSERT_EQ(CompactTable_SharedStrings_addString(wb, &entry, &strings[i]), 0);
    }
    CompactTable_CellStore *st = t->store;
    CompactTable_CellStore_clear(st, nullptr, nullptr);
    st->strings = &wb->sharedStrings;
    for (int32_t r = 0; r < Rows; r++)
      for (int32_t c = 0; c < 4; c++) {
        if (st->chunkCount > 0 && st->chunks[st->chunkCount - 1].cells != nullptr &&
            st->chunks[st->chunkCount - 1].count >= CompactTable_CellStore_ChunkCells)
          ASSERT_EQ(CompactTable_CellStore_packLast(st, 4, nullptr, nullptr), 0);
        CompactTable_CellData cell = {};
        cell.row = r;
        cell.column = c;
        cell.xfIndex = 15;
        if (c % 2 == 0) {
          int32_t index = strings[r % 2];
          CompactTable_SharedString_addRef(wb, index);
          cell.type = CompactTable_CellType_SharedString;
          cell.sharedString = index;
          cell.text = wb->sharedStrings[index].text;
          cell.valueType = CompactTable_Value_String;
        } else {
          cell.type = CompactTable_CellType_Number;
          cell.sharedString = -1;
          cell.valueType = CompactTable_Value_Double;
          cell.held.number = r + c / 4.0;
        }
        ASSERT_NE(CompactTable_CellStore_append(st, &cell), nullptr);
      }
    for (int32_t c = 0; c < st->chunkCount; c++) chunks += st->chunks[c].cells == nullptr;
    ASSERT_GT(chunks, 4);
    bytes = CompactTable_CellStore_bytes(st);
    Url *u = url("runs.xls");
    EXPECT_EQ(Excel_saveFile(doc, ctx, u), 0);
    Url_destroy(u);
    packedAfter = 0;
    for (int32_t c = 0; st->chunks != nullptr && c < st->chunkCount; c++) packedAfter += st->chunks[c].cells == nullptr;
    after = CompactTable_CellStore_bytes(st);
    CompactTable_destroy(t);
  });
  EXPECT_EQ(packedAfter, chunks);
  EXPECT_EQ(after, bytes);
  std::set<std::string> lines = decode(dir + "/runs.xls");
  auto has = [&](const std::string &l) { return lines.count(l) != 0; };
  EXPECT_FALSE(has("ERR")) << *lines.begin();
  int cells = 0;
  for (const std::string &l : lines) cells += l[0] == 'C';
  EXPECT_EQ(cells, Rows * 4);
  EXPECT_TRUE(has("C 0 0 0 1 006f00640064")); // "odd"
  EXPECT_TRUE(has("C 0 0 1 2 0.25"));
  EXPECT_TRUE(has("C 0 399 2 1 006500760065006e")); // "even"
  EXPECT_TRUE(has("C 0 399 3 2 399.75"));
}

// A sheet whose formulas lie in runs (=A<r>*2 down B and =$A$1+A<r> down C,
// beside numbers in A) is written cell by cell from its runs, which stay as
// they are: the file is, byte for byte, the one the sheet writes once every
// formula is a record.
TEST_F(XlsWriter, FormulasHeldInRunsAreWrittenAsTheirRecords) {
  const int32_t Rows = 300;
  int32_t runsAfter = -1, recordsAfter = -1;
  withDoc([&](Edr *&doc, Edr_Obj) {
    CompactTable_Workbook *wb = nullptr;
    CompactTable *t = nullptr;
    ASSERT_EQ(SSheet_initialise(ctx), 0);
    ASSERT_EQ(celledit::makeSheet(&wb, &t, Rows, 4), 0);
    ASSERT_EQ(CompactTable_Workbook_addToEdr(wb, doc), 0);
    CompactTable_Workbook_getWorksheetByIndex(wb, 0)->visibility = 0;
    for (int32_t r = 0; r < Rows; r++) {
      std::string n = std::to_string(r + 1);
      const std::string texts[] = {n, "=A" + n + "*2", "=$A$1+A" + n};
      for (int32_t c = 0; c < 3; c++) {
        std::u16string text(texts[c].begin(), texts[c].end());
        CompactTable_CellAddress a = {r, c};
        ASSERT_EQ(CompactTable_setCellContent(ctx, t, &a, 0, 0, (const uint16_t *)text.c_str(), 0), 0);
      }
    }
    celledit::packRun(t, 1, 0, Rows - 1);
    celledit::packRun(t, 2, 0, Rows - 1);
    Url *u = url("runs.xls");
    EXPECT_EQ(Excel_saveFile(doc, ctx, u), 0);
    Url_destroy(u);
    runsAfter = t->formulaRuns.count;
    recordsAfter = ArrayListPtr_size(t->formulas);
    ASSERT_EQ(CompactTable_unpackFormulaRuns(t), 0);
    u = url("records.xls");
    EXPECT_EQ(Excel_saveFile(doc, ctx, u), 0);
    Url_destroy(u);
    CompactTable_destroy(t);
    SSheet_finalise(ctx);
  });
  EXPECT_EQ(runsAfter, 2);
  EXPECT_EQ(recordsAfter, 0);
  std::string runs = shell("cat '" + dir + "/runs.xls' | od -An -tx1"), records =
                                                                         shell("cat '" + dir + "/records.xls' | od -An -tx1");
  EXPECT_GT(runs.size(), (size_t)Rows * 3 * 20);
  EXPECT_TRUE(runs == records);
  std::set<std::string> lines = decode(dir + "/runs.xls");
  EXPECT_FALSE(lines.count("ERR") != 0) << *lines.begin();
}

// A sheet that holds a cell past the format's last row (65,536) or column
// (256), as one read from a larger format may, is refused whole with its
// own code and no file is made: before, its rows were written 16 bits wide
// and came back as other rows, the save said to have succeeded. A cell at
// the last row or column saves, and so does a sheet whose rows go on past
// the last one with nothing in them (their heights are left out).
TEST_F(XlsWriter, ASheetPastTheFormatsLastRowOrColumnIsRefusedWhole) {
  const int XlsLastRow = 65535, XlsLastColumn = 255;
  const struct {
    const char *name;
    int rows, columns, lastRow, lastColumn, expected;
  } cases[] = {
      {"row", 70001, 4, 70000, 1, Excel_Err_TooLarge},
      {"column", 4, 301, 1, 300, Excel_Err_TooLarge},
      {"last-row", 65536, 4, 65535, 1, 0},
      {"last-column", 4, 256, 1, 255, 0},
      {"empty-rows", 70000, 4, 2, 1, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = std::string(c.name) + ".xls";
    int saved = -1;
    withDoc([&](Edr *&doc, Edr_Obj) {
      CompactTable_Workbook *wb = nullptr;
      CompactTable *t = nullptr;
      ASSERT_EQ(celledit::makeSheet(&wb, &t, c.rows, c.columns), 0);
      ASSERT_EQ(CompactTable_Workbook_addToEdr(wb, doc), 0);
      CompactTable_Workbook_getWorksheetByIndex(wb, 0)->visibility = 0;
      CompactTable_CellStore *st = t->store;
      CompactTable_CellStore_clear(st, nullptr, nullptr);
      for (int k = 0; k < 2; k++) {
        CompactTable_CellData cell = {};
        cell.row = k == 0 ? 0 : c.lastRow;
        cell.column = k == 0 ? 0 : c.lastColumn;
        cell.xfIndex = 15;
        cell.type = CompactTable_CellType_Number;
        cell.sharedString = -1;
        cell.valueType = CompactTable_Value_Double;
        cell.held.number = 7 + k;
        ASSERT_NE(CompactTable_CellStore_append(st, &cell), nullptr);
      }
      Url *u = url(name.c_str());
      saved = Excel_saveFile(doc, ctx, u);
      Url_destroy(u);
      CompactTable_destroy(t);
    });
    EXPECT_EQ(saved, c.expected);
    struct stat st;
    EXPECT_EQ(stat((dir + "/" + name).c_str(), &st) == 0, c.expected == 0);
    // The file read back where the far cell is the point.
    if (c.expected != 0 || (c.lastRow < XlsLastRow && c.lastColumn < XlsLastColumn)) continue;
    std::set<std::string> lines = decode(dir + "/" + name);
    EXPECT_EQ(lines.count("ERR"), 0u);
    EXPECT_EQ(lines.count("C 0 " + std::to_string(c.lastRow) + " " + std::to_string(c.lastColumn) + " 2 8"), 1u)
        << *lines.begin();
  }
}

} // namespace

namespace {

Pal_Thread_Semaphore finished;
int saveResult = -1;
void onSaved(void *, int *result) {
  saveResult = *result;
  Pal_Thread_semaphoreSignal(&finished);
}

// The document's background save reaches the writer: a failed rename is
// reported as a failed save and leaves the source alone; then a save works.
TEST_F(XlsWriter, BackgroundSaveReportsTheWritersOutcome) {
  std::string src = std::string(KELDA_CORPUS_DIR) + "/xls/comments.xls";
  if (access(src.c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  startWorkers();
  shell("cp '" + src + "' '" + dir + "/in.xls'");
  std::string before = slurp(dir + "/in.xls");
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &finished, 0, 10), 0);
    ASSERT_EQ(load(doc, root, "in.xls"), 0);
    Url *target = url("in.xls");
    for (int inject : {1, 0}) {
      ASSERT_EQ(Excel_Save_Test_injectFailure(ctx, inject), 0);
      ASSERT_EQ(Edr_save(doc, target, nullptr, onSaved), 0);
      Pal_Thread_semaphoreWait(&finished);
      EXPECT_EQ(saveResult, inject ? (int)Edr_Save_Failed : (int)Edr_Save_Done);
      if (inject) EXPECT_EQ(slurp(dir + "/in.xls"), before);
      EXPECT_EQ(folder(), std::vector<std::string>{"in.xls"});
    }
    Url_destroy(target);
    Pal_Thread_semaphoreDestroy(&finished);
  });
  EXPECT_NE(decode(dir + "/in.xls").count("N 0 2 0"), 0u);
}

} // namespace

namespace {

// The records of the first worksheet of a saved workbook, in order: their
// types, each followed by the first two 16-bit words of its body.
std::vector<int> sheetRecords(const std::string &path) {
  std::string text = shell("/usr/bin/python3 -c \"import olefile,struct,sys\n"
                           "d=olefile.OleFileIO(sys.argv[1]).openstream('Workbook').read()\n"
                           "p=0; n=0\n"
                           "while p+4<=len(d):\n"
                           "  t,l=struct.unpack('<HH',d[p:p+4])\n"
                           "  if t==0x809: n+=1\n"
                           "  if n==2: print(t, *struct.unpack('<HH', (d[p+4:p+8]+bytes(4))[:4]))\n"
                           "  p+=4+l\n"
                           "\" '" + path + "'");
  std::vector<int> types;
  std::istringstream in(text);
  for (int t; in >> t;) types.push_back(t);
  return types;
}

// Values, strings, merges and heights changed in the model are written:
// integers that fit 30 bits as RK and others as NUMBER, a string longer than
// a record across CONTINUE records, 2,000 merges in two MERGEDCELLS records,
// and the height of a row without cells.
TEST_F(XlsWriter, EditedModelIsWritten) {
  std::string src = std::string(KELDA_CORPUS_DIR) + "/xls/Formate.xls";
  if (access(src.c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  shell("cp '" + src + "' '" + dir + "/in.xls'");
  std::u16string longText(9000, u'a'), wideText = u"x\u0416y";
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(doc, root, "in.xls"), 0);
    CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdr(doc);
    auto *table = (CompactTable *)CompactTable_Workbook_getTableWorksheetByIndex(wb, 0)->content;
    // Column B of rows 1-3 holds numbers: give them the limits (the
    // content array, made here, hands out the cells to change).
    const double numbers[3] = {536870911.0, 536870912.0, 1.5};
    ASSERT_EQ(CompactTable_FillContentArray(table), 0);
    int changed = 0;
    for (int i = 0; i < ArrayListPtr_size(table->content); i++) {
      CompactTable_ContentEntry *c = nullptr;
      ArrayListPtr_get(table->content, i, (void **)&c);
      // A number the cell holds is changed in the cell.
      CompactTable_CellFormat held;
      CompactTable_CellFormat *f = c->format != nullptr ? c->format : CompactTable_heldCellValue(table, c->cell, &held);
      if (c->column == 1 && c->row < 3 && f != nullptr) {
        f->type = CompactTable_Value_Double;
        f->value.number = numbers[c->row];
        if (f == &held) CompactTable_holdCellValue(c->cell, f);
        changed++;
      }
    }
    ASSERT_EQ(changed, 3);
    // The strings of A1 and A2.
    auto replace = [&](int index, const std::u16string &text) {
      Pal_Mem_free(wb->sharedStrings[index].text);
      auto *copy = (uint16_t *)Pal_Mem_malloc((text.size() + 1) * 2);
      memcpy(copy, text.c_str(), (text.size() + 1) * 2);
      wb->sharedStrings[index].text = copy;
    };
    auto stringAt = [&](int row) {
      for (int32_t i = 0; i < table->store->count; i++)
        if (CompactTable_CellStore_row(table->store, i) == row && CompactTable_CellStore_column(table->store, i) == 0)
          return CompactTable_CellStore_copy(table->store, i).sharedString;
      return -1;
    };
    ASSERT_GE(stringAt(0), 0);
    ASSERT_GE(stringAt(2), 0);
    replace(stringAt(0), longText);
    replace(stringAt(2), wideText);
    for (int i = 0; i < 2000; i++) {
      CompactTable_MergeArea m = {0, 100 + i, 1, 100 + i};
      ASSERT_EQ(CompactTable_addMergeArea(table, &m), 0);
    }
    CompactTable_setRowHeight(ctx, table, 20, 65536); // an inch: 1440 twips
    ASSERT_EQ(save(doc, "out.xls"), 0);
  });
  std::set<std::string> lines = decode(dir + "/out.xls");
  auto has = [&](const std::string &l) { return lines.count(l) != 0; };
  EXPECT_TRUE(has("C 0 0 1 2 536870911"));
  EXPECT_TRUE(has("C 0 1 1 2 536870912"));
  EXPECT_TRUE(has("C 0 2 1 2 1.5"));
  std::string longHex;
  for (int i = 0; i < 9000; i++) longHex += "0061";
  EXPECT_TRUE(has("C 0 0 0 1 " + longHex));
  EXPECT_TRUE(has("C 0 2 0 1 007804160079"));
  EXPECT_TRUE(has("M 0 2099 2099 0 1"));
  EXPECT_TRUE(has("H 0 20 1440"));
  std::vector<int> types = sheetRecords(dir + "/out.xls");
  auto typeAt = [&](int row, int column) {
    for (size_t i = 0; i + 2 < types.size(); i += 3)
      if ((types[i] == 0x027E || types[i] == 0x0203) && types[i + 1] == row && types[i + 2] == column) return types[i];
    return 0;
  };
  EXPECT_EQ(typeAt(0, 1), 0x027E);
  EXPECT_EQ(typeAt(1, 1), 0x0203);
  EXPECT_EQ(typeAt(2, 1), 0x0203);
  int merged = 0;
  for (size_t i = 0; i < types.size(); i += 3) merged += types[i] == 0x00E5;
  EXPECT_EQ(merged, 2);
  EXPECT_EQ(shell("ssconvert '" + dir + "/out.xls' '" + dir + "/out.csv' >/dev/null 2>&1; echo $?"), "0\n");
}

// The first sheet of a loaded workbook.
CompactTable *firstTable(Edr *doc) {
  CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdr(doc);
  return (CompactTable *)CompactTable_Workbook_getTableWorksheetByIndex(wb, 0)->content;
}

// A cell's content as the user would edit it, "(error)" on failure.
std::string contentAt(Kelda_Context *ctx, CompactTable *t, int32_t row, int32_t column) {
  CompactTable_CellAddress a = {row, column};
  uint16_t *text = nullptr;
  std::string out = CompactTable_getCellContent(ctx, t, &a, &text) == 0 ? "" : "(error)";
  for (const uint16_t *p = text; p != nullptr && *p != 0; p++) out += (char)*p;
  Pal_Mem_free(text);
  return out;
}

// Formulas of another sheet follow the rows inserted in the sheet they
// name, and are saved as formulas naming it through the file's own
// external-sheet list.
TEST_F(XlsWriter, ReferencesFromOtherSheetsAreSavedMoved) {
  if (shell("/usr/bin/python3 -c 'import openpyxl; print(1)'") != "1\n" ||
      shell("command -v ssconvert >/dev/null; echo $?") != "0\n")
    GTEST_SKIP() << "no openpyxl or ssconvert";
  shell("cd '" + dir + "' && /usr/bin/python3 -c \"import openpyxl\n"
        "wb=openpyxl.Workbook(); d=wb.active; d.title='Data'; u=wb.create_sheet('Use')\n"
        "d['A1']=1; d['A2']=2; d['A3']=4; u['A1']='=Data!A2*10'; u['A2']='=SUM(Data!A1:A3)'\n"
        "wb.save('in.xlsx')\" && ssconvert in.xlsx in.xls >/dev/null 2>&1");
  if (access((dir + "/in.xls").c_str(), R_OK) != 0) GTEST_SKIP() << "ssconvert wrote nothing";
  auto useTable = [](Edr *doc) {
    CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdr(doc);
    return (CompactTable *)CompactTable_Workbook_getTableWorksheetByIndex(wb, 1)->content;
  };
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(SSheet_initialise(ctx), 0);
    ASSERT_EQ(load(doc, root, "in.xls"), 0);
    CompactTable *use = useTable(doc);
    ASSERT_EQ(contentAt(ctx, use, 0, 0), "=Data!A2*10");
    ASSERT_EQ(CompactTable_insertRowAt(ctx, firstTable(doc), 0, 1), 0);
    EXPECT_EQ(contentAt(ctx, use, 0, 0), "=Data!A3*10");
    EXPECT_EQ(contentAt(ctx, use, 1, 0), "=SUM(Data!A2:A4)");
    ASSERT_EQ(save(doc, "out.xls"), 0);
  });
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(doc, root, "out.xls"), 0);
    CompactTable *use = useTable(doc);
    EXPECT_EQ(contentAt(ctx, use, 0, 0), "=Data!A3*10");
    EXPECT_EQ(contentAt(ctx, use, 1, 0), "=SUM(Data!A2:A4)");
    SSheet_finalise(ctx);
  });
  EXPECT_EQ(shell("ssconvert -S '" + dir + "/out.xls' '" + dir + "/out.csv' >/dev/null 2>&1; cat '" + dir +
                  "/out.csv.1'"),
            "20\n7\n");
}

// Formula cells edited since reading are saved as edited: a new formula as
// a FORMULA record, a formula replaced by a value as the value; the file's
// other formulas keep their records with their recalculated results.
TEST_F(XlsWriter, EditedFormulasAreSaved) {
  std::string src = std::string(KELDA_CORPUS_DIR) + "/xls/SharedFormulaTest.xls";
  if (access(src.c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  shell("cp '" + src + "' '" + dir + "/in.xls'");
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(SSheet_initialise(ctx), 0);
    ASSERT_EQ(load(doc, root, "in.xls"), 0);
    CompactTable *t = firstTable(doc);
    const struct {
      int32_t row, column;
      const char16_t *text;
    } edits[] = {{0, 0, u"21"}, {2, 1, u"=A1+5"}, {3, 128, u"7"}, {4, 1, u"=IF(A1>20,\"x21\",\"small\")"}};
    for (const auto &e : edits) {
      CompactTable_CellAddress a = {e.row, e.column};
      ASSERT_EQ(CompactTable_setCellContent(ctx, t, &a, 0, 0, (const uint16_t *)e.text, 0), 0) << e.row << "," << e.column;
    }
    ASSERT_EQ(save(doc, "out.xls"), 0);
  });
  std::set<std::string> lines = decode(dir + "/out.xls");
  for (const char *l : {"C 0 1 1 2 42", "C 0 2 1 2 26", "C 0 3 128 2 7", "C 0 5 1 2 42", "C 0 4 1 1 007800320031"})
    EXPECT_TRUE(lines.count(l)) << l;
  EXPECT_EQ(shell("ssconvert '" + dir + "/out.xls' '" + dir + "/out.csv' >/dev/null 2>&1; echo $?"), "0\n");
  EXPECT_EQ(shell("head -5 '" + dir + "/out.csv' | cut -d, -f1-2"), "21,42\n2,42\n3,26\n4,42\n5,x21\n");
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(doc, root, "out.xls"), 0);
    CompactTable *t = firstTable(doc);
    EXPECT_EQ(contentAt(ctx, t, 1, 1), "=A$1*2");
    EXPECT_EQ(contentAt(ctx, t, 2, 1), "=A1+5");
    EXPECT_EQ(contentAt(ctx, t, 4, 1), "=IF(A1>20,\"x21\",\"small\")");
    EXPECT_EQ(contentAt(ctx, t, 3, 128), "7");
    CompactTable_CellAddress a = {3, 128};
    EXPECT_EQ(CompactTable_findCellFormula(t, &a), nullptr);
    SSheet_finalise(ctx);
  });
}

// A formula read from the file whose result changes with an edit is saved
// with the result it now has, text with its STRING record: text to other
// text, text to a number, a number to text, text to an empty text.
TEST_F(XlsWriter, KeptFormulasAreSavedWithTheirCurrentResults) {
  if (shell("/usr/bin/python3 -c 'import openpyxl; print(1)'") != "1\n" ||
      shell("command -v ssconvert >/dev/null; echo $?") != "0\n")
    GTEST_SKIP() << "no openpyxl or ssconvert";
  shell("cd '" + dir + "' && /usr/bin/python3 -c \"import openpyxl\n"
        "wb=openpyxl.Workbook(); s=wb.active; s['A1']=5\n"
        "s['B1']='=IF(A1>3,\\\"big\\\",\\\"small\\\")'; s['B2']='=IF(A1>3,\\\"big\\\",7)'\n"
        "s['B3']='=IF(A1>3,8,\\\"tiny\\\")'; s['B4']='=IF(A1>3,\\\"big\\\",\\\"\\\")'\n"
        "wb.save('in.xlsx')\" && ssconvert in.xlsx in.xls >/dev/null 2>&1");
  if (access((dir + "/in.xls").c_str(), R_OK) != 0) GTEST_SKIP() << "ssconvert wrote nothing";
  std::set<std::string> before = decode(dir + "/in.xls");
  ASSERT_TRUE(before.count("C 0 0 1 1 006200690067")) << "the fixture's B1 is not \"big\"";
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(SSheet_initialise(ctx), 0);
    ASSERT_EQ(load(doc, root, "in.xls"), 0);
    CompactTable_CellAddress a = {0, 0};
    ASSERT_EQ(CompactTable_setCellContent(ctx, firstTable(doc), &a, 0, 0, (const uint16_t *)u"1", 0), 0);
    ASSERT_EQ(save(doc, "out.xls"), 0);
    SSheet_finalise(ctx);
  });
  std::set<std::string> lines = decode(dir + "/out.xls");
  for (const char *l : {"C 0 0 0 2 1", "C 0 0 1 1 0073006d0061006c006c", "C 0 1 1 2 7", "C 0 2 1 1 00740069006e0079"})
    EXPECT_TRUE(lines.count(l)) << l;
  EXPECT_FALSE(lines.count("C 0 3 1 1 006200690067")); // the empty text B4 now holds
  // One STRING record a text result, right after its formula.
  std::vector<int> types = sheetRecords(dir + "/out.xls");
  int strings = 0;
  for (size_t i = 0; i < types.size(); i += 3) strings += types[i] == 0x0207;
  EXPECT_EQ(strings, 2);
  EXPECT_EQ(shell("ssconvert '" + dir + "/out.xls' '" + dir + "/out.csv' >/dev/null 2>&1; cut -d, -f2 '" + dir +
                  "/out.csv'"),
            "small\n7\ntiny\n");
}

// Worksheet records the reader does not use are saved as read: label
// ranges, the conditional formats of later versions with their rules and
// extensions, the page layout view and the headers and footers record;
// the workbook stays readable to xlrd and ssconvert.
TEST_F(XlsWriter, UnreadWorksheetRecordsAreKept) {
  if (shell("/usr/bin/python3 -c 'import openpyxl; print(1)'") != "1\n" ||
      shell("command -v ssconvert >/dev/null; echo $?") != "0\n")
    GTEST_SKIP() << "no openpyxl or ssconvert";
  // The records, as "type body" in hex; bodies of future records begin
  // with their own type.
  const std::string records =
      "015f 00000000\n"
      "088b 8b080000000000000000000064000000\n"
      "0879 79080000000000000000000001000200000000000300000001000000000003000000\n"
      "087b 7b0800000000000000000000010000000200\n"
      "087a 7a0800000000000000000000010300000000000000000000000000010000001000000000000000000000000000000000\n"
      "087f 7f08000000000000000000000102\n"
      "087b 7b0800000000000000000000010000000300\n"
      "089c 9c0800000000000000000000aabbccddeeff0011223344556677889900000000000000000000\n";
  shell("cd '" + dir + "' && /usr/bin/python3 -c \"import openpyxl\n"
        "wb=openpyxl.Workbook(); s=wb.active; s['A1']=5; s['A2']='text'\n"
        "wb.save('made.xlsx')\" && ssconvert made.xlsx made.xls >/dev/null 2>&1");
  if (access((dir + "/made.xls").c_str(), R_OK) != 0) GTEST_SKIP() << "ssconvert wrote nothing";
  std::ofstream(dir + "/records") << records;
  // The Workbook stream with the records put before the first worksheet's
  // EOF (the last substream: no position after it moves).
  std::string insert = shell("/usr/bin/python3 -c \"import olefile,struct,sys\n"
                             "d=olefile.OleFileIO(sys.argv[1]).openstream('Workbook').read()\n"
                             "extra=b''\n"
                             "for l in open(sys.argv[2]):\n"
                             "  t,b=l.split(); b=bytes.fromhex(b)\n"
                             "  extra+=struct.pack('<HH',int(t,16),len(b))+b\n"
                             "p=0; n=0; at=None\n"
                             "while p+4<=len(d):\n"
                             "  t,l=struct.unpack('<HH',d[p:p+4])\n"
                             "  if t==0x809: n+=1\n"
                             "  if t==0x0A and n==2 and at is None: at=p\n"
                             "  p+=4+l\n"
                             "open(sys.argv[3],'wb').write(d[:at]+extra+d[at:])\n"
                             "print(at is not None)\" '" + dir + "/made.xls' '" + dir + "/records' '" + dir +
                             "/stream'");
  ASSERT_EQ(insert, "True\n");
  std::string stream = slurp(dir + "/stream");
  // What each saved record of those types holds, as "type body" lines.
  auto unread = [&](const std::string &file) {
    return shell("/usr/bin/python3 -c \"import olefile,struct,sys\n"
                 "d=olefile.OleFileIO(sys.argv[1]).openstream('Workbook').read()\n"
                 "p=0\n"
                 "while p+4<=len(d):\n"
                 "  t,l=struct.unpack('<HH',d[p:p+4])\n"
                 "  if t in (0x15f,0x88b,0x879,0x87a,0x87b,0x87f,0x89c): print('%04x'%t, d[p+4:p+4+l].hex())\n"
                 "  p+=4+l\" '" + dir + "/" + file + "'");
  };
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Url *u = url("in.xls");
    Ole_docFile *file = nullptr;
    ASSERT_EQ(Ole_docFile_create(u, &file, ctx), 0);
    Url_destroy(u);
    Ole_stream *out = nullptr;
    ASSERT_EQ(Ole_stream_createByName(file, &out, 0, (const uint16_t *)u"Workbook"), 0);
    ASSERT_EQ(Ole_stream_writeGeneric(out, stream.data(), (uint32_t)stream.size()), 0);
    Ole_stream_close(&out);
    ASSERT_EQ(Ole_docFile_sync(file), 0);
    ASSERT_EQ(Ole_docFile_close(&file), 0);
    ASSERT_EQ(load(doc, root, "in.xls"), 0);
    ASSERT_EQ(save(doc, "out.xls"), 0);
  });
  std::string before = unread("in.xls");
  ASSERT_EQ(std::count(before.begin(), before.end(), '\n'), 8) << before;
  std::string after = unread("out.xls");
  auto sorted = [](const std::string &lines) {
    std::vector<std::string> v;
    std::istringstream in(lines);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(after), sorted(before)) << after;
  // The conditional formats of later versions keep their order: a rule or
  // an extension stays with the format it follows, a continuation with its
  // record.
  auto formats = [](const std::string &lines) {
    std::string kept;
    std::istringstream in(lines);
    for (std::string l; std::getline(in, l);)
      if (l.rfind("087", 0) == 0) kept += l + "\n";
    return kept;
  };
  EXPECT_EQ(formats(after), formats(before));
  EXPECT_EQ(kept(decode(dir + "/out.xls")), kept(decode(dir + "/in.xls")));
  EXPECT_EQ(shell("ssconvert '" + dir + "/out.xls' '" + dir + "/out.csv' >/dev/null 2>&1; cat '" + dir + "/out.csv'"),
            "5\ntext\n");
}

// After a row is inserted above the formulas read from a file, the saved
// file holds them where they now stand, with their references moved: no
// record kept from the source carries the old cell or tokens.
TEST_F(XlsWriter, FormulasMovedByARowInsertAreSavedMoved) {
  std::string src = std::string(KELDA_CORPUS_DIR) + "/xls/SharedFormulaTest.xls";
  if (access(src.c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  shell("cp '" + src + "' '" + dir + "/in.xls'");
  std::set<std::string> before = decode(dir + "/in.xls");
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(SSheet_initialise(ctx), 0);
    ASSERT_EQ(load(doc, root, "in.xls"), 0);
    CompactTable *t = firstTable(doc);
    ASSERT_EQ(contentAt(ctx, t, 1, 1), "=A$1*2");
    ASSERT_EQ(CompactTable_insertRowAt(ctx, t, 0, 1), 0);
    ASSERT_EQ(save(doc, "out.xls"), 0);
  });
  // Every cell of the first sheet is one row further down, with its value.
  std::set<std::string> after = decode(dir + "/out.xls");
  int moved = 0;
  for (const std::string &l : before) {
    if (l.rfind("C 0 ", 0) != 0) continue;
    std::istringstream in(l.substr(4));
    int row = 0;
    std::string rest;
    in >> row;
    std::getline(in, rest);
    EXPECT_TRUE(after.count("C 0 " + std::to_string(row + 1) + rest)) << l;
    moved++;
  }
  EXPECT_GT(moved, 10);
  for (const std::string &l : after) EXPECT_NE(l.rfind("C 0 0 ", 0), 0u) << l; // nothing left in the new row
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(doc, root, "out.xls"), 0);
    CompactTable *t = firstTable(doc);
    EXPECT_EQ(contentAt(ctx, t, 2, 1), "=A$2*2");
    SSheet_finalise(ctx);
  });
}

// A row and a column inserted and deleted again give a corpus sheet back
// as it was read: cells, values, formulas with their tokens, merges,
// border lines and the content array; so they do to its cells left in
// their chunks and runs as read, without a content array.
TEST_F(XlsWriter, CorpusSheetsSurviveAnInsertionAndADeletion) {
  auto state = [](CompactTable *t) {
    std::ostringstream o;
    char hex[4];
    for (int32_t i = 0; i < t->store->count; i++) {
      const CompactTable_CellData c = CompactTable_CellStore_copy(t->store, i);
      o << "cell " << c.row << "," << c.column << " xf " << c.xfIndex << " rule " << c.ruleIndex << " ";
      for (const uint16_t *p = c.text; p != nullptr && *p != 0; p++) o << (char)*p;
      o << "\n";
    }
    for (int i = 0; t->cellFormats != nullptr && i < ArrayListPtr_size(t->cellFormats); i++) {
      void *p = nullptr;
      ArrayListPtr_get(t->cellFormats, i, &p);
      auto *f = (const CompactTable_CellFormat *)p;
      o << "value " << f->row << "," << f->column << " type " << f->type << " ifmt " << f->ifmt << " xf " << f->xf;
      if (f->type == CompactTable_Value_Double) o << " " << f->value.number;
      o << "\n";
    }
    for (int i = 0; t->formulas != nullptr && i < ArrayListPtr_size(t->formulas); i++) {
      void *p = nullptr;
      ArrayListPtr_get(t->formulas, i, &p);
      auto *f = (const CompactTable_Formula *)p;
      o << "formula " << f->row << "," << f->column << " kind " << f->kind << " ";
      for (int k = 0; f->bytecode != nullptr && k < f->totalLength; k++) {
        snprintf(hex, sizeof hex, "%02x", ((const uint8_t *)f->bytecode)[k]);
        o << hex;
      }
      o << "\n";
    }
    for (int i = 0; i < t->store->mergeCount; i++) {
      const CompactTable_MergeArea &m = t->store->merges[i];
      o << "merge " << m.firstRow << "," << m.firstColumn << ":" << m.lastRow << "," << m.lastColumn << "\n";
    }
    for (int h = 0; h < 2; h++) {
      int32_t n = (h ? t->sizes->rowCount : t->sizes->columnCount) + 1;
      for (int32_t i = 0; i < n; i++) {
        const CompactTable_BorderLine &line =
            h ? *CompactTable_BorderLists_row(t->borders, i) : t->borders->vertical[i];
        for (int32_t k = 0; k < line.count; k++) {
          const CompactTable_BorderSegment &g = line.segments[k];
          o << (h ? "h " : "v ") << i << " " << g.first << "-" << g.last << " style " << g.style << "\n";
        }
      }
    }
    for (int i = 0; t->content != nullptr && i < ArrayListPtr_size(t->content); i++) {
      void *p = nullptr;
      ArrayListPtr_get(t->content, i, &p);
      auto *e = (const CompactTable_ContentEntry *)p;
      o << "content " << e->row << "," << e->column << (e->cell ? " c" : "") << (e->formula ? " f" : "")
        << (e->format ? " v" : "") << "\n";
    }
    return o.str();
  };
  int seen = 0;
  for (const char *file : {"xls/SharedFormulaTest.xls", "xls/Formate.xls", "xls/61045_govdocs1_626534.xls"}) {
    std::string src = std::string(KELDA_CORPUS_DIR) + "/" + file;
    if (access(src.c_str(), R_OK) != 0) continue;
    SCOPED_TRACE(file);
    seen++;
    shell("cp '" + src + "' '" + dir + "/in.xls'");
    for (int content = 0; content < 2; content++) withDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(content ? "with the content array" : "as read");
      ASSERT_EQ(SSheet_initialise(ctx), 0);
      ASSERT_EQ(load(doc, root, "in.xls"), 0);
      CompactTable *t = firstTable(doc);
      ASSERT_EQ(recalculateVerticalBorders(ctx, t, CompactTable_Border_RebuildNow), 0);
      ASSERT_EQ(recalculateHorizontalBorders(ctx, t, CompactTable_Border_RebuildNow), 0);
      if (content) ASSERT_EQ(CompactTable_FillContentArray(t), 0);
      std::string before = state(t);
      ASSERT_EQ(CompactTable_insertRowAt(ctx, t, 2, 1), 0);
      ASSERT_EQ(CompactTable_insertColumnAt(ctx, t, 1, 1), 0);
      EXPECT_NE(state(t), before);
      ASSERT_EQ(CompactTable_deleteColumnAt(ctx, t, 1, 1), 0);
      ASSERT_EQ(CompactTable_deleteRowAt(ctx, t, 2, 1), 0);
      EXPECT_EQ(state(t), before);
      SSheet_finalise(ctx);
    });
  }
  if (seen == 0) GTEST_SKIP() << "corpus absent";
}

} // namespace
