// Style sheets read from files: "@import" read at once within its limits,
// and text split by the reader's blocks inside a character.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "libraries/start/kelda_start.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/start/file_registrars.h"
#include "libraries/files/file_service.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/edr/style/edr_css_sheet.h"
#include "libraries/styles/css.h"
#include "libraries/styles/css_output.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

class CssImport : public EngineThreads {
protected:
  std::string dir;
  Edr *doc = nullptr;

  void SetUp() override {
    EngineThreads::SetUp();
    char tmpl[] = "/tmp/kelda-css-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    unsetenv("KELDA_DIRECTORY_RO");
  }
  void TearDown() override {
    EngineThreads::TearDown();
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  void write(const std::string &name, const std::string &bytes) {
    FILE *f = fopen((dir + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  void withDoc(std::function<void()> body) {
    run([&] {
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
      ASSERT_EQ(Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr), 0);
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
      body();
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
      Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
      Fs_finalise(ctx, Fs_Systems_registerLegacy);
    });
  }
  int sheetsInDocument() {
    int n = 0;
    for (Edr_StyleSheet *s = Edr_StyleData_firstStyleSheet(doc->styleData); s != nullptr;
         s = Edr_StyleData_nextStyleSheet(doc->styleData, s))
      n++;
    return n;
  }
  // Reads name into a new sheet; the sheet's rules as CSS text.
  std::string read(const std::string &name, int *err) {
    Edr_StyleSheet *sheet = nullptr;
    EXPECT_EQ(Edr_StyleSheet_create(ctx, 2, &sheet), 0);
    *err = css_readStyleSheet(ctx, doc, Url_createFromUtf8(("file:///" + name).c_str()), sheet);
    std::string out;
    for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(sheet); r != nullptr; r = Edr_StyleSheet_nextRule(sheet, r)) {
      uint16_t *text = Css_EdrStyleRule_convertAll(r);
      for (uint16_t *t = text; t && *t; t++) out += *t < 128 ? (char)*t : '?';
      out += "|";
      Pal_Mem_free(text);
    }
    Edr_StyleSheet_destroy(sheet);
    return out;
  }
};

TEST_F(CssImport, ImportsAreReadWithinTheirLimits) {
  write("main.css", "@import \"main.css\"; @import 'a.css'; @import url(missing.css); p { color: red }");
  write("a.css", "i { color: blue }");
  for (int i = 0; i < 20; i++)
    write("c" + std::to_string(i) + ".css", "@import \"c" + std::to_string(i + 1) + ".css\"; b { color: red }");
  withDoc([&] {
    int err = -1;
    EXPECT_EQ(read("main.css", &err), "color:#ff0000|");
    EXPECT_EQ(err, 0);
    // The self-import is skipped, a missing sheet ignored, a.css added.
    EXPECT_EQ(sheetsInDocument(), 1);
    // A chain of twenty imports stops eight below the sheet read.
    read("c0.css", &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(sheetsInDocument(), 1 + 8);
    EXPECT_NE(read("none.css", &err), "x");
    EXPECT_NE(err, 0);
  });
}

TEST_F(CssImport, ACharacterSplitByABlockIsReadWhole) {
  // "é" in UTF-8 and "日本" in Shift-JIS placed so that the reader's first
  // 2048-byte block ends inside a character.
  const std::string utf8Char = "\xC3\xA9", sjisText = "\x93\xFA\x96\x7B";
  std::string prefix = "p { font-family: \"";
  std::string utf8 = prefix + std::string(2047 - prefix.size(), 'a') + utf8Char + "\" }";
  ASSERT_EQ(utf8.substr(2047, 2), utf8Char);
  std::string sjis = prefix + "a"; // 19 bytes: two-byte characters from an odd offset
  while (sjis.size() + 4 <= 2047) sjis += sjisText;
  ASSERT_EQ(sjis.size(), 2047u);
  sjis += sjisText + "\" }"; // the next character starts at byte 2047
  write("utf8.css", utf8);
  write("sjis.css", sjis);
  withDoc([&] {
    int err = -1;
    std::string text = read("utf8.css", &err);
    EXPECT_EQ(err, 0);
    // The character is one unit (not two replacement characters) at its place.
    size_t q = text.find('?');
    ASSERT_NE(q, std::string::npos) << text.substr(0, 80);
    EXPECT_EQ(text.find('?', q + 1), std::string::npos);
    EXPECT_EQ(text.find("aa?"), text.rfind('a') - 1);
    // Every Shift-JIS character comes back as one unit.
    text = read("sjis.css", &err);
    EXPECT_EQ(err, 0);
    size_t units = 0;
    for (char c : text) units += c == '?';
    EXPECT_EQ(units, (2047 - 19) / 2 + 2) << text.substr(0, 60);
  });
}

} // namespace
