// Word documents laid out: where list numbers and the text after them
// stand on the page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "libraries/core/agent_list.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/layout/static_object.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/layout/tests/support/flow_pages.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/box.h"
#include "libraries/render/layout_objects.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/word/word_reader.h"
#include "libraries/word/tests/word_test_util.h"
#include "libraries/render/static_object.h"
#include "libraries/layout/tests/support/flow_pages.h"

namespace {

class WordLayout : public FlowTest {};

// The .doc at path, translated into doc.
int translatePath(Kelda_Context *ctx, const std::string &path, Edr *doc, Edr_Obj root) {
  uint16_t *wide = ustrdupchar(("file://root" + path).c_str());
  Url *u = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  if (u == nullptr) return 1;
  File *file = nullptr;
  int err = File_open(u, File_Mode_Read, &file, nullptr, ctx);
  Url_destroy(u);
  if (err != 0) return err;
  DocumentAgent a = {};
  err = MSWord_initialise(ctx, &a);
  if (err == 0) err = a.translate(ctx, &a, nullptr, file, doc, root);
  return err;
}

// The list numbers of a Word 97 file stand in their levels' hanging indents:
// the number where the first line starts, the text after its TAB at the
// level's indent (the hanging indent is the first stop), deeper levels
// further in. Points from the page's left edge; the margin is an inch.
TEST_F(WordLayout, ListNumbersStandInTheirLevelsHangingIndents) {
  if (!fontsReady) GTEST_SKIP() << "no fonts";
  std::string path = std::string(KELDA_CORPUS_DIR) + "/doc/Lists.doc";
  if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(translatePath(ctx, path, doc, root), 0);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<FlowPages_Line> lines = FlowPages_textLines(doc);
    // Each line's number is its leftmost text.
    struct Line {
      const char *text;
      double numberX, textX;
    } want[] = {
        {"Unordered list 1", 90, 108}, {"Ordered list 1", 90, 108}, {"ML 1:1", 72, 90},
        {"ML 2:1", 90, 108},           {"ML 3:1", 108, 126},
    };
    size_t at = 0;
    for (const Line &w : want) {
      SCOPED_TRACE(w.text);
      bool found = false;
      for (; at < lines.size() && !found; at++) {
        double numberX = 1e9, textX = -1;
        for (const auto &t : lines[at]) {
          if (t.first == w.text) textX = t.second;
          else if (t.first != "\t" && t.second < numberX) numberX = t.second;
        }
        if (textX < 0) continue;
        found = true;
        EXPECT_NEAR(numberX, w.numberX, 0.05);
        EXPECT_NEAR(textX, w.textX, 0.05);
      }
      EXPECT_TRUE(found);
    }
  });
}


// A document made by MiniDoc, written into dir and translated into doc.
int translateMini(Kelda_Context *ctx, const std::string &dir, const DocStreams &streams, Edr *doc, Edr_Obj root) {
  uint16_t *wide = ustrdupchar(("file://root" + dir + "/mini.doc").c_str());
  Url *u = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  if (u == nullptr) return 1;
  int err = WriteDocStreams(streams, u, ctx);
  Url_destroy(u);
  return err != 0 ? err : translatePath(ctx, dir + "/mini.doc", doc, root);
}

// The baseline, in points down the page, of each text object that is one
// of the names.
std::vector<double> baselines(Edr *doc, const std::vector<std::string> &names) {
  std::vector<double> ys(names.size(), -1);
  FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
    if (o->kind != LayoutObject_Text) return;
    std::string t = FlowPages_text(o);
    for (size_t i = 0; i < names.size(); i++)
      if (t == names[i]) ys[i] = -o->dy * 72.0 / 65536;
  });
  return ys;
}

// A row of empty cells is as tall as a row of one line in the same font:
// the cells' empty paragraphs each keep a line of their mark's font.
TEST_F(WordLayout, EmptyTableRowKeepsALine) {
  if (!fontsReady) GTEST_SKIP() << "no fonts";
  char tmpl[] = "/tmp/kelda_wordrow_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::vector<uint8_t> cell = Sprm(0x2416, {1});
  std::vector<uint8_t> end = Cat({cell, Sprm(0x2417, {1}),
                                  Bytes().u16(0xD608).u16(48).u8(2).u16(0).u16(1440).u16(2880).zeros(40).b});
  std::vector<std::vector<uint8_t>> paragraphs = {cell, cell, end, cell, cell, end, cell, cell, end, {}};
  double gaps[2] = {0, 0};
  for (int empty = 0; empty < 2; empty++) {
    std::string middle = empty ? "\x07\x07\x07" : "x\x07y\x07\x07";
    std::string text = std::string("A1\x07" "B1\x07\x07") + middle + "A3\x07" "B3\x07\x07" "After\r";
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(translateMini(ctx, tmpl, MiniDoc(text, paragraphs), doc, root), 0);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      std::vector<double> y = baselines(doc, {"A1", "A3"});
      ASSERT_GE(y[0], 0);
      ASSERT_GE(y[1], 0);
      gaps[empty] = y[1] - y[0];
    });
  }
  unlink((std::string(tmpl) + "/mini.doc").c_str());
  rmdir(tmpl);
  EXPECT_GT(gaps[0], 10);
  EXPECT_NEAR(gaps[1], gaps[0], 0.5);
}


// A paragraph whose indents come only in the later modifiers stands at
// them: its first line at left + first-line indent, a first TAB at the
// hanging indent, the next at the paragraph's stop, its second line at the
// left indent.
TEST_F(WordLayout, LaterIndentModifiersPlaceTheParagraph) {
  if (!fontsReady) GTEST_SKIP() << "no fonts";
  char tmpl[] = "/tmp/kelda_wordindent_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  // Left 2880, first line -720 (twips); a left stop at 5760.
  std::vector<uint8_t> own = Cat({Sprm(0x845E, {0x40, 0x0B}), Sprm(0x8460, {0x30, 0xFD}),
                                  Sprm(0xC60D, {5, 0, 1, 0x80, 0x16, 0})});
  std::string text = "First\tHang\tStop\x0bSecond\rPlain\r";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(translateMini(ctx, tmpl, MiniDoc(text, {own, {}}), doc, root), 0);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::map<std::string, double> x;
    for (const FlowPages_Line &line : FlowPages_textLines(doc))
      for (const auto &t : line) x[t.first] = t.second;
    // The page's left margin is 90 points (1800 twips).
    EXPECT_NEAR(x["Plain"], 90, 0.05);
    EXPECT_NEAR(x["First"], 90 + 108, 0.05);
    EXPECT_NEAR(x["Hang"], 90 + 144, 0.05);
    EXPECT_NEAR(x["Second"], 90 + 144, 0.05);
    EXPECT_NEAR(x["Stop"], 90 + 288, 0.05);
  });
  unlink((std::string(tmpl) + "/mini.doc").c_str());
  rmdir(tmpl);
}

} // namespace

namespace {

// The path of a .doc that LibreOffice writes into dir from the fixture
// script's .docx: headings numbered through their style's outline list, an
// index entry and a text form field; empty without LibreOffice.
std::string fieldsFixture(const std::string &dir) {
  if (system("command -v soffice >/dev/null 2>&1") != 0) return "";
  std::string script = KELDA_SOURCE_DIR "/libraries/word/tests/tools/word_fields_fixture.py";
  std::string command = "cd '" + dir + "' && /usr/bin/python3 '" + script + "' fields.docx && soffice '-env:UserInstallation=file://" +
                        dir + "/office' --headless --convert-to doc fields.docx >/dev/null 2>&1";
  if (system(command.c_str()) != 0 || access((dir + "/fields.doc").c_str(), R_OK) != 0) return "";
  return dir + "/fields.doc";
}

} // namespace

// Laid out, the headings show their numbers (the one taken out of the list
// none), the index entry nothing and the form field its result.
TEST_F(WordLayout, HeadingNumbersIndexEntriesAndFormFields) {
  if (!fontsReady) GTEST_SKIP() << "no fonts";
  char made[] = "/tmp/word-fields-XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  std::string path = fieldsFixture(made);
  if (path.empty()) GTEST_SKIP() << "no soffice";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(translatePath(ctx, path, doc, root), 0);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<std::string> lines;
    for (const FlowPages_Line &line : FlowPages_textLines(doc)) {
      std::string text;
      for (const auto &t : line) text += t.first;
      lines.push_back(text);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"1\tApples", "Before the entry after the entry.", "1.1\tRed apples",
                                               "Name: Typed value end.", "2\tPears", "Unnumbered heading"}));
  });
  std::filesystem::remove_all(made);
}

// The text boxes of a corpus file, one in the body and one in the header,
// each white-filled and holding a field: their text is laid out in black
// (it took the box's fill colour and was drawn white on white).
TEST_F(WordLayout, TextBoxTextIsBlackOnItsWhiteBox) {
  if (!fontsReady) GTEST_SKIP() << "no fonts";
  std::string path = std::string(KELDA_CORPUS_DIR) + "/doc/test-fields.doc";
  if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(translatePath(ctx, path, doc, root), 0);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::map<std::string, Layout_Colour> colours;
    FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
      if (o->kind == LayoutObject_Text)
        colours[FlowPages_text(o)] = ((const Layout_TextPart *)Edr_Layout_StaticObject_part(o))->colour;
    });
    for (const char *text : {"Field in text box: ", "Textbox in header with field: ", "Here is a link to a footnote"}) {
      SCOPED_TRACE(text);
      ASSERT_EQ(colours.count(text), 1u);
      const Layout_Colour &c = colours[text];
      EXPECT_EQ(c.r | c.g | c.b, 0);
      EXPECT_EQ(c.a, 255);
    }
  });
}
