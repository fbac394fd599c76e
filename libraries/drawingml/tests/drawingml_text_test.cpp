// Paragraphs of DrawingML text bodies into paragraph and run groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/drawingml/drawingml.h"
#include "libraries/drawingml/drawingml_text.h"
#include "libraries/drawingml/tests/drawingml_support.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// Checks how single a:p elements become a paragraph group with run groups beneath it. The
// fixture's helper parses the XML, runs DrawingML_processText into an empty text group and hands
// the first child, together with the returned code, to a test's callback. The callbacks then read
// back the group type, the run texts and the inline style rules through the small helpers that
// follow. Expected lengths are 16.16 fixed-point inches.
class DrawingmlText : public EdrTest {
protected:
  // One paragraph of xml (an a:p) emitted into a fresh text group; body
  // sees the paragraph group (null when none was made) and the result.
  void paragraph(const std::string &xml, int fileType,
                 std::function<void(Edr *, Edr_Obj para, int err)> body) {
    withDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
      BareOoxml bare;
      // The context holds just what is set here on top of BareOoxml's own setup; fileType matters
      // because some run properties are applied for one type only.
      bare.ooxml.document = doc;
      bare.ooxml.fileType = fileType;
      Dom dom(xml);
      ASSERT_EQ(dom.error, 0) << xml;
      Edr_Obj text = nullptr;
      ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &text), 0);
      // The 7 is the number a slidenum field shows in place of its <#> placeholder. The code is
      // passed on rather than asserted, so that failing markup can be tested too.
      int err = DrawingML_processText(&bare.ooxml, nullptr, 7, dom.root(), text);
      // Stays null if the text group got no child, which is how a callback recognises a rejected
      // paragraph.
      Edr_Obj para = nullptr;
      Edr_Obj_getFirstChild(doc, text, &para);
      body(doc, para, err);
      // The helper keeps ownership of para and releases it after the callback, so a callback must
      // not release it or keep it.
      if (para != nullptr) Edr_Obj_releaseHandle(doc, para);
      Edr_Obj_releaseHandle(doc, text);
    });
  }
};

std::string p(const std::string &inner) { return "<a:p " DML_NS ">" + inner + "</a:p>"; }

int32_t levelName(Edr *doc, int level) {
  int32_t name = 0;
  EXPECT_EQ(DrawingML_getTxLevelRef(doc, level, &name), 0);
  return name;
}

// The runs' texts under a paragraph group, one string per run.
std::vector<std::u16string> runs(Edr *doc, Edr_Obj para) {
  // A run whose first child is missing or is not text still adds an empty string, so the size of
  // the result equals the number of children under the paragraph.
  std::vector<std::u16string> out;
  Edr_Obj run = nullptr;
  Edr_Obj_getFirstChild(doc, para, &run);
  while (run != nullptr) {
    std::u16string s;
    Edr_Obj t = nullptr;
    Edr_Obj_getFirstChild(doc, run, &t);
    if (t != nullptr && Edr_Obj_isText(doc, t)) {
      uint16_t *u = nullptr;
      Edr_Obj_getText(doc, t, &u);
      // The text is zero-terminated 16-bit units, copied one at a time because uint16_t and
      // char16_t are distinct types.
      for (uint16_t *c = u; c != nullptr && *c != 0; c++) s += (char16_t)*c;
      // Edr_Obj_getText hands over a buffer that the caller frees.
      Pal_Mem_free(u);
    }
    if (t != nullptr) Edr_Obj_releaseHandle(doc, t);
    out.push_back(s);
    // The sibling has to be fetched while the handle on the current run is still held.
    Edr_Obj next = nullptr;
    Edr_Obj_getNextSibling(doc, run, &next);
    Edr_Obj_releaseHandle(doc, run);
    run = next;
  }
  return out;
}

// A null rule gives a null property, so a group without inline style reads the same as one lacking
// this property.
const Edr_Style_Property *prop(Edr_StyleRule *rule, int32_t type) {
  return rule != nullptr ? Edr_StyleRule_getProperty(rule, type) : nullptr;
}

TEST_F(DrawingmlText, LevelsComeFromTheParagraphProperties) {
  // lvl counts from zero and level names from one: lvl 2 gives level 3, and a missing lvl gives
  // level 1. A negative value is raised to the first level, 8 is the last one accepted, and 9
  // fails. A level of -1 marks the row where no paragraph group may exist.
  const struct {
    const char *pPr;
    int err, level;
  } cases[] = {{"", 0, 1}, {"<a:pPr lvl=\"2\"/>", 0, 3}, {"<a:pPr lvl=\"-4\"/>", 0, 1},
               {"<a:pPr lvl=\"8\"/>", 0, 9}, {"<a:pPr lvl=\"9\"/>", Drawingml_Error_BadArgument, -1}};
  for (const auto &c : cases) {
    paragraph(p(std::string(c.pPr) + "<a:r><a:t>x</a:t></a:r>"), Drawingml_FileType_Pptx,
              [&](Edr *doc, Edr_Obj para, int err) {
                EXPECT_EQ(err, c.err) << c.pPr;
                if (c.level < 0) {
                  EXPECT_EQ(para, nullptr);
                  return;
                }
                int32_t type = 0;
                ASSERT_NE(para, nullptr);
                Edr_Obj_getGroupType(doc, para, &type);
                // Both ids come from the same document, so comparing the numbers compares the
                // names.
                EXPECT_EQ(type, levelName(doc, c.level)) << c.pPr;
              });
  }
  // Properties placed after a run are rejected: a:pPr has to come first in the paragraph.
  paragraph(p("<a:r><a:t>x</a:t></a:r><a:pPr/>"), 0,
            [&](Edr *, Edr_Obj, int err) { EXPECT_EQ(err, Drawingml_Error_BadColour); });
}

TEST_F(DrawingmlText, RunsBreaksFieldsAndTheParagraphMark) {
  paragraph(p("<a:r><a:rPr b=\"1\" sz=\"1050\"/><a:t>Hello</a:t></a:r><a:br/><a:r><a:t></a:t></a:r>"
              "<a:fld type=\"slidenum\"><a:t>&lt;#&gt;</a:t></a:fld><a:fld type=\"slidenum\"><a:t>12</a:t></a:fld>"
              "<a:endParaRPr sz=\"900\"/>"),
            Drawingml_FileType_Pptx, [&](Edr *doc, Edr_Obj para, int err) {
              ASSERT_EQ(err, 0);
              std::vector<std::u16string> r = runs(doc, para);
              // Six elements follow in the paragraph but only five groups result, because the run
              // with an empty a:t makes none.
              ASSERT_EQ(r.size(), 5u);
              EXPECT_TRUE(r[0] == u"Hello");
              EXPECT_TRUE(r[1] == u"\n");
              // The placeholder field takes the page number given by the helper, while the next
              // field keeps its literal 12.
              EXPECT_TRUE(r[2] == u"7");
              EXPECT_TRUE(r[3] == u"12");
              EXPECT_TRUE(r[4] == u"\u2029");
              Edr_Obj first = nullptr;
              Edr_Obj_getFirstChild(doc, para, &first);
              Edr_StyleRule *rule = nullptr;
              ASSERT_EQ(Edr_Obj_getGroupInlineStyleRule(doc, first, &rule), 0);
              ASSERT_NE(prop(rule, Edr_StyleP_FontWeight), nullptr);
              EXPECT_EQ(prop(rule, Edr_StyleP_FontWeight)->valueCode, Edr_StyleV_Bold);
              ASSERT_NE(prop(rule, Edr_StyleP_FontSize), nullptr);
              // sz is in hundredths of a point and an inch has 7200 of those, so 1050 (10.5 pt) is
              // about 0.1458 inch, or 9557 in 16.16.
              EXPECT_EQ(Edr_Style_getPropertyLength(prop(rule, Edr_StyleP_FontSize)), FixedMath_divRounded(1050, 7200));
              // Goes after the last read, since the properties were obtained from this rule.
              Edr_StyleRule_destroy(rule);
              Edr_Obj_releaseHandle(doc, first);
            });
  // Only an end mark: one separator run; in a spreadsheet it takes its size.
  for (int type : {Drawingml_FileType_Pptx, Drawingml_FileType_Xlsx}) {
    paragraph(p("<a:endParaRPr sz=\"900\"/>"), type, [&](Edr *doc, Edr_Obj para, int err) {
      ASSERT_EQ(err, 0);
      ASSERT_EQ(runs(doc, para).size(), 1u);
      Edr_Obj run = nullptr;
      Edr_Obj_getFirstChild(doc, para, &run);
      Edr_StyleRule *rule = nullptr;
      Edr_Obj_getGroupInlineStyleRule(doc, run, &rule);
      // Compares two booleans, so the one line demands the size for the spreadsheet and its
      // absence for the presentation.
      EXPECT_EQ(prop(rule, Edr_StyleP_FontSize) != nullptr, type == Drawingml_FileType_Xlsx);
      Edr_StyleRule_destroy(rule);
      Edr_Obj_releaseHandle(doc, run);
    });
  }
}

TEST_F(DrawingmlText, ParagraphProperties) {
  const struct {
    const char *pPr;
    int32_t type;
    int32_t expect; // a length, or a keyword
    // Selects whether expect is compared with the value code or with the length; an expect of -1
    // overrides both and means the property must be absent.
    bool keyword;
  } cases[] = {
      {"<a:pPr algn=\"just\"/>", Edr_StyleP_TextAlign, Edr_StyleV_Justify, true},
      {"<a:pPr algn=\"dist\"/>", Edr_StyleP_TextAlign, Edr_StyleV_Justify, true},
      {"<a:pPr algn=\"ctr\"/>", Edr_StyleP_TextAlign, Edr_StyleV_Center, true},
      {"<a:pPr marL=\"457200\"/>", Edr_StyleP_MarginLeft, 0x8000, false},
      {"<a:pPr marL=\"457200\" indent=\"-457200\"/>", Edr_StyleP_ListStylePosition, 0, false},
      {"<a:pPr indent=\"-457200\"/>", Edr_StyleP_ListStylePosition, -1, false},
      {"<a:pPr><a:buNone/></a:pPr>", Edr_StyleP_Display, Edr_StyleV_Block, true},
      {"<a:pPr><a:buAutoNum type=\"arabicPeriod\"/></a:pPr>", Edr_StyleP_Display, Edr_StyleV_ListItem, true},
      {"<a:pPr><a:buChar char=\"&#8226;\"/></a:pPr>", Edr_StyleP_Display, Edr_StyleV_ListItem, true},
  };
  // Lengths start as EMU, 914400 to the inch, so marL 457200 is half an inch, 0x8000. With an
  // indent of -457200 the two cancel and the list position is 0; the same indent without a margin
  // leaves no position at all.
  for (const auto &c : cases) {
    paragraph(p(std::string(c.pPr) + "<a:r><a:t>x</a:t></a:r>"), 0, [&](Edr *doc, Edr_Obj para, int err) {
      ASSERT_EQ(err, 0) << c.pPr;
      Edr_StyleRule *rule = nullptr;
      Edr_Obj_getGroupInlineStyleRule(doc, para, &rule);
      const Edr_Style_Property *q = prop(rule, c.type);
      if (c.expect == -1) {
        EXPECT_EQ(q, nullptr) << c.pPr;
      } else {
        ASSERT_NE(q, nullptr) << c.pPr;
        if (c.keyword) EXPECT_EQ(q->valueCode, c.expect) << c.pPr;
        else EXPECT_EQ(Edr_Style_getPropertyLength(q), c.expect) << c.pPr;
      }
      Edr_StyleRule_destroy(rule);
    });
  }
  // Tab stops: an a:tab without algn repeats the one before it.
  paragraph(p("<a:pPr><a:tabLst><a:tab pos=\"914400\" algn=\"r\"/><a:tab pos=\"1828800\"/></a:tabLst></a:pPr>"
              "<a:r><a:t>x</a:t></a:r>"),
            0, [&](Edr *doc, Edr_Obj para, int err) {
              ASSERT_EQ(err, 0);
              Edr_StyleRule *rule = nullptr;
              Edr_Obj_getGroupInlineStyleRule(doc, para, &rule);
              const Edr_Style_Property *q = prop(rule, Edr_StyleP_KeldaTabstopArray);
              ASSERT_NE(q, nullptr);
              const Edr_Style_Tabstops *tabs = Edr_Style_getPropertyTabstops(q);
              ASSERT_EQ(tabs->count, 2);
              // 914400 EMU is exactly one inch, 0x10000.
              EXPECT_EQ(tabs->stops[0].position, 0x10000);
              // The 2 is the right alignment carried over from the first stop's algn="r"; the mask
              // drops the other flag bits.
              EXPECT_EQ(tabs->stops[1].flags & Edr_Style_Tab_AlignMask, 2);
              Edr_StyleRule_destroy(rule);
            });
  // A spacing child without val fails the paragraph.
  paragraph(p("<a:pPr><a:lnSpc><a:spcPct/></a:lnSpc></a:pPr>"), 0,
            [&](Edr *, Edr_Obj, int err) { EXPECT_EQ(err, Drawingml_Error_BadColour); });
}

} // namespace
