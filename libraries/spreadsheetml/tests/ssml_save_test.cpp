// The .xlsx save: corpus workbooks saved unchanged and read back by
// openpyxl, lxml, unzip and ssconvert and by our reader; small workbooks
// that show each rewritten part; saves that fail part-way.
#include <dirent.h>
#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "libraries/edr/edr_properties.h"
#include "libraries/edr/edr_translation.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/workbook.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/spreadsheetml/ssml_save.h"
#include "libraries/spreadsheetml/tests/ssml_fixture.h"

namespace {

std::string shell(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char line[4096];
  while (fgets(line, sizeof line, p) != nullptr) out += line;
  pclose(p);
  return out;
}

std::vector<std::string> corpus() {
  std::vector<std::string> files;
  std::string d = std::string(KELDA_CORPUS_DIR) + "/xlsx";
  DIR *dir = opendir(d.c_str());
  if (dir == nullptr) return files;
  while (dirent *e = readdir(dir)) {
    std::string n = e->d_name;
    if (n.size() > 5 && n.substr(n.size() - 5) == ".xlsx") files.push_back(n);
  }
  closedir(dir);
  std::sort(files.begin(), files.end());
  return files;
}

class SsmlSave : public SsmlTest {
protected:
  // Loads dir/name into a document whose source it is, runs body with the
  // document, then frees it. The import's result.
  int withWorkbook(const std::string &name, std::function<void(Edr *doc)> body) {
    int result = -1;
    run([&] {
      Edr *doc = nullptr;
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      Url *u = UrlOf(("file://localhost/" + name).c_str());
      ASSERT_EQ(Edr_setSourceUrl(doc, u), 0);
      File *file = nullptr;
      int err = File_open(u, File_Mode_Read, &file, nullptr, ctx);
      Url_destroy(u);
      Ooxml_Context *ooxml = nullptr;
      if (err == 0) err = Ooxml_Context_create(ctx, file, doc, root, &ooxml);
      if (err == 0) {
        err = Ssml_translate(ooxml, nullptr, nullptr);
        Ooxml_Context_destroy(ooxml);
      }
      File_close(file);
      result = err;
      if (err == 0) body(doc);
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    });
    return result;
  }

  int saveAs(Edr *doc, const std::string &name) {
    Url *u = UrlOf(("file://localhost/" + name).c_str());
    int err = Edr_saveAs(ctx, doc, u);
    Url_destroy(u);
    return err;
  }

  std::string roundTrip(const std::string &source, const std::string &saved) {
    return shell("/usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/spreadsheetml/tests/xlsx_roundtrip.py' '" + source +
                 "' '" + saved + "' 2>&1");
  }

  std::vector<std::string> folder() {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != ".." && n.rfind("part", 0) != 0 && n != "make.py") names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }

  // A member of a saved package.
  std::string member(const std::string &package, const std::string &name) {
    return shell("unzip -p '" + dir + "/" + package + "' '" + name + "'");
  }

  std::vector<std::string> sheetNames(const std::string &package) {
    std::vector<std::string> names;
    withWorkbook(package, [&](Edr *doc) {
      CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdr(doc);
      for (CompactTable_Worksheet *w = wb != nullptr ? wb->sheets : nullptr; w != nullptr; w = w->next) {
        std::string n;
        for (const uint16_t *p = w->name; p != nullptr && *p != 0; p++) n += (char)*p;
        names.push_back(n);
      }
    });
    return names;
  }
};

TEST_F(SsmlSave, CorpusWorkbooksSaveUnchangedAndReadBackEqual) {
  std::vector<std::string> files = corpus();
  if (files.empty()) GTEST_SKIP() << "corpus absent";
  int saved = 0;
  for (const std::string &f : files) {
    SCOPED_TRACE(f);
    copyPackage(std::string(KELDA_CORPUS_DIR) + "/xlsx/" + f);
    Spit(dir + "/in.xlsx", Slurp(dir + "/p.xlsx"));
    std::vector<std::string> before;
    int save = -1;
    int loaded = withWorkbook("in.xlsx", [&](Edr *doc) { save = saveAs(doc, "out.xlsx"); });
    if (loaded != 0) continue; // not a workbook our reader reads
    before = sheetNames("in.xlsx");
    ASSERT_EQ(save, 0);
    saved++;
    if (getenv("SSML_SAVE_KEEP") != nullptr) shell("mkdir -p /tmp/ssml-keep; cp '" + dir + "/out.xlsx' '/tmp/ssml-keep/" + f + "'");
    EXPECT_EQ(roundTrip(dir + "/in.xlsx", dir + "/out.xlsx"), "OK\n");
    EXPECT_EQ(shell("unzip -tq '" + dir + "/out.xlsx' >/dev/null 2>&1; echo $?"), "0\n");
    EXPECT_EQ(shell("ssconvert '" + dir + "/out.xlsx' '" + dir + "/out.csv' >/dev/null 2>&1; echo $?"), "0\n");
    EXPECT_EQ(sheetNames("out.xlsx"), before);
    unlink((dir + "/out.csv").c_str());
  }
  EXPECT_GT(saved, 0);
}

} // namespace
