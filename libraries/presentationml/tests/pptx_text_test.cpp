// The text, tables and transitions of slides as the direct reader builds
// them: text bodies, paragraphs and their marks, runs and fields, bullets
// and spacing, the date layouts, table styles over cells, spans and shared
// edges, and each slide's transition.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "libraries/drawing/edr_transition.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/tree/edr_group.h"
#include "libraries/files/url.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/platform/event/worker.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/presentationml/pptx_internal.h"
#include "libraries/presentationml/tests/pptx_fixture.h"

namespace {

// One text shape with the given txBody content (and p:style).
std::string TextShape(const std::string &body, const std::string &style = "", const std::string &name = "S") {
  // The style markup goes in front of p:txBody because the schema has p:style come before the text
  // body in a shape. Shape's own second argument stays empty, so a shape built here has nothing
  // but its name, its style and its text.
  return Shape(name, "", style + "<p:txBody>" + body + "</p:txBody>");
}

// Takes the property over: it is destroyed here, so a caller passes the result of RuleProperty
// straight in and can't use it again. A property the rule lacks has type -1 and gives "", as does
// one whose value is not a string. The text is copied into s before the property goes.
std::string Str(Edr_Style_Property p) {
  std::string s = p.type >= 0 && p.valueCode == Edr_StyleV__String ? PropertyText(&p) : "";
  Edr_Style_destroyProperty(&p);
  return s;
}

// Collects, under the first slide's drawing, each group with its depth.
struct Walk {
  // Each entry is a depth and a claimed handle; the depth is 0 for the groups directly below the
  // object collect started from. Whoever called collect must release every handle once it is done
  // with the walk.
  std::vector<std::pair<int, Edr_Obj>> groups;
};

// Walks depth first and records a group before what lies inside it, so w.groups is in document
// order. The tests count on that order when they take ps[0] for the first paragraph or cs[3] for
// the fourth cell.
void collect(Edr *doc, Edr_Obj g, int depth, Walk &w) {
  std::vector<Edr_Obj> kids = Children(doc, g);
  for (Edr_Obj k : kids) {
    // Objects that aren't groups, such as the text inside a run, are not recorded, so their
    // handles are given back at once. The handles of groups stay claimed and pass to w.
    if (Edr_getObjectType(k) != Edr_ObjectType_Group) {
      Edr_Obj_releaseHandle(doc, k);
      continue;
    }
    w.groups.push_back({depth, k});
    collect(doc, k, depth + 1, w);
  }
}

// The display in force for the group o, as the cascade of the document's
// sheets computes it down the chain of its ancestors.
uint16_t DisplayInForce(Edr *doc, Edr_Obj o) {
  // Built by inserting at the front, so the chain runs from the root down to o. That is the order
  // the loop below needs, since each context is created from its parent's.
  std::vector<Edr_Obj> chain;
  for (Edr_Obj a = o; a != nullptr; a = a->parent) chain.insert(chain.begin(), a);
  uint16_t display = 0;
  // The document is locked first and its style sheets second, and both are let go in the reverse
  // order after the last context is destroyed. No path returns early between them, so a failing
  // context can't leave a lock held.
  Edr_readLockDocument(doc);
  Edr_StyleSheets_lock(doc, nullptr);
  Edr_Style_Context *ctx = nullptr;
  int err = 0;
  // Each step makes the context of one group from the context of the group above it, then drops
  // the older one, so one context at most is left to destroy at the end. On an error the loop
  // stops, no property is read and the function returns 0, which equals none of the displays the
  // tests expect.
  for (Edr_Obj a : chain) {
    Edr_Style_Context *child = nullptr;
    err = Edr_Style_Context_create(doc, &child, ctx, a);
    Edr_Style_Context_destroy(ctx);
    ctx = child;
    if (err != 0) break;
  }
  if (err == 0 && ctx != nullptr) {
    const Edr_Style_Property *p = Edr_Style_getPropertyInForce(ctx, Edr_StyleP_Display);
    // The code is copied out while the context still exists, because p was obtained from ctx and
    // ctx is destroyed next. Unlike a property from RuleProperty, p is not owned here and isn't
    // destroyed.
    if (p != nullptr) display = p->valueCode;
  }
  Edr_Style_Context_destroy(ctx);
  Edr_StyleSheets_unlock(doc);
  Edr_readUnlockDocument(doc);
  return display;
}

// Adds ways of looking at a translated slide to PptxTest. A test writes a deck, then calls onSlide
// with a function that picks groups out of the walk through ofType or paragraphs and checks their
// rules. The table tests build on the same class.
class PptxTextTest : public PptxTest {
protected:
  // Runs look over the groups of the first slide's drawing (claimed while
  // look runs); the translation's result.
  int onSlide(const std::function<void(Edr *, const Walk &)> &look) {
    // An ASSERT that fails inside this function leaves the function and not the test, so look may
    // never have run although translate still returns its own result. The tests therefore wrap
    // onSlide in an ASSERT of that result, and gtest records the inner failure by itself.
    return translate([&](Edr *doc, Edr_Obj root) {
      std::vector<Edr_Obj> slides = Children(doc, root);
      ASSERT_FALSE(slides.empty());
      // The first child of a slide is taken for its drawing. The walk starts below it, so the
      // drawing itself isn't among the groups.
      std::vector<Edr_Obj> drawing = Children(doc, slides[0]);
      ASSERT_FALSE(drawing.empty());
      Walk w;
      collect(doc, drawing[0], 0, w);
      look(doc, w);
      // The walk's handles are released here, after look has returned. A look function must not
      // release them itself or keep them for later; what it claims through Children is its own to
      // release.
      for (auto &g : w.groups) Edr_Obj_releaseHandle(doc, g.second);
      Release(doc, drawing);
      Release(doc, slides);
    });
  }

  // The groups of that type.
  static std::vector<Edr_Obj> ofType(Edr *doc, const Walk &w, const std::string &type) {
    // The handles returned are the walk's own, not claimed a second time, so they must not be
    // released by the caller and are good for as long as the walk is. The order of the walk is
    // kept.
    std::vector<Edr_Obj> out;
    for (auto &g : w.groups)
      if (GroupType(doc, g.second) == type) out.push_back(g.second);
    return out;
  }

  // The paragraph groups of the walk, in order.
  static std::vector<Edr_Obj> paragraphs(Edr *doc, const Walk &w) {
    // Searching backwards from position 0 can match at the start of the name alone, so this is a
    // test for the prefix. It takes in every level, including ones such as TxLevel-101 that no
    // level rule covers.
    std::vector<Edr_Obj> out;
    for (auto &g : w.groups)
      if (GroupType(doc, g.second).rfind("TxLevel-", 0) == 0) out.push_back(g.second);
    return out;
  }
};

// The first shape sets a value for each property looked at; the second has an unknown text
// direction and an autofit without attributes, to show that such input leaves a property out and
// does not store a default for it.
TEST_F(PptxTextTest, BodyPropertiesInsetsAndAutofit) {
  writeDeck({SlidePart(TextShape("<a:bodyPr lIns=\"91440\" bIns=\"0\" wrap=\"NONE\" anchor=\"dist\" vert=\"vert270\">"
                                 "<a:normAutofit fontScale=\"62500\" lnSpcReduction=\"20%\"/></a:bodyPr><a:p/>") +
                       TextShape("<a:bodyPr anchor=\"ctr\" vert=\"sideways\"><a:normAutofit/></a:bodyPr><a:p/>",
                                 "", "T"))});
  ASSERT_EQ(onSlide([&](Edr *doc, const Walk &w) {
              std::vector<Edr_Obj> bodies = ofType(doc, w, "DefaultText");
              ASSERT_EQ(bodies.size(), 2u);
              Edr_Obj a = bodies[0], b = bodies[1];
              Edr_Obj shape = nullptr;
              // The insets are stored on the shape's group, the parent of the text body, while
              // wrapping, anchor, flow and autofit are on the body's own group. The parent handle
              // is claimed by the call and released below.
              ASSERT_EQ(Edr_Obj_getParent(doc, a, &shape), 0);
              Edr_Style_Property left = RuleProperty(doc, shape, Edr_StyleP_Drawing_dxTextLeft);
              // Lengths are inches in 16.16 fixed point. 91440 EMU of the 914400 in an inch are
              // 0.1 inch, and 0.1 * 65536 = 6553.6, which is rounded up to 6554.
              EXPECT_EQ(left.value.i, 6554) << "0.1 inch";
              EXPECT_EQ(RuleProperty(doc, shape, Edr_StyleP_Drawing_dyTextBottom).value.i, 0);
              Edr_Obj_releaseHandle(doc, shape);
              EXPECT_EQ(RuleProperty(doc, a, Edr_StyleP_Display).valueCode, Edr_StyleV_Block);
              EXPECT_EQ(RuleProperty(doc, a, Edr_StyleP_Drawing_WrapText).value.i, 1) << "none in capitals";
              EXPECT_EQ(RuleProperty(doc, a, Edr_StyleP_Drawing_anchorText).value.i, 0) << "dist";
              EXPECT_EQ(RuleProperty(doc, a, Edr_StyleP_Drawing_txflTextFlow).value.i, 2);
              Edr_Style_Property scale = RuleProperty(doc, a, Edr_StyleP_KeldaFontScale);
              EXPECT_EQ(scale.valueCode, Edr_StyleV__Percent);
              // The attribute counts thousandths of a percent and the property holds percent in
              // 16.16: 62500 / 1000 = 62.5, and 62.5 * 65536 = 4096000 = 0x3E8000.
              EXPECT_EQ(scale.value.i, 0x3E8000) << "62.5 %";
              Edr_Style_Property line = RuleProperty(doc, a, Edr_StyleP_KeldaLineHeight);
              Edr_Style_LineHeight *lh = Edr_Style_getPropertyLineHeight(&line);
              ASSERT_NE(lh, nullptr);
              // A line height of kind 1 holds a percentage and one of kind 0 a length, as the
              // spacing test shows with 90 % and 6 points. Here "20%" with its sign means 20 whole
              // percent, not 20 thousandths as it would without the sign.
              EXPECT_EQ(lh->kind, 1);
              EXPECT_EQ(lh->value, 20 << 16) << "a percent sign: the whole number before it";
              // lh was obtained from line, so the property is destroyed only after the last look
              // at lh.
              Edr_Style_destroyProperty(&line);
              EXPECT_EQ(RuleProperty(doc, b, Edr_StyleP_Drawing_anchorText).value.i, 1);
              // A type of -1 is how RuleProperty says that the group's rule has no such property,
              // which is different from a property stored with the value 0.
              EXPECT_EQ(RuleProperty(doc, b, Edr_StyleP_Drawing_txflTextFlow).type, -1) << "unknown vert ignored";
              EXPECT_EQ(RuleProperty(doc, b, Edr_StyleP_KeldaFontScale).type, -1) << "no attributes: no change";
            }),
            0);
}

// Paragraph types and marks: an empty paragraph, one ending in its own end
// properties, one whose mark copies its last run, levels in decimal.
TEST_F(PptxTextTest, ParagraphTypesMarksAndRunText) {
  // The level attribute counts from 0 and the group type from 1, so lvl="3" gives TxLevel-4 and a
  // paragraph without the attribute TxLevel-1. The paragraphs cover three sources for the mark's
  // rule: none at all, the end properties, and the last run.
  writeDeck({SlidePart(TextShape(
      "<a:bodyPr/><a:p/>"
      "<a:p><a:pPr lvl=\"3\"/><a:r><a:rPr lang=\"en-GB\" b=\"1\"/><a:t>A&amp;B</a:t></a:r><a:br><a:rPr i=\"1\"/></a:br>"
      "<a:r><a:rPr/><a:t>two</a:t></a:r><a:endParaRPr sz=\"2000\"/></a:p>"
      "<a:p><a:pPr lvl=\"100\"/><a:r><a:rPr sz=\"1200\"/><a:t></a:t></a:r></a:p>"))});
  ASSERT_EQ(onSlide([&](Edr *doc, const Walk &w) {
              std::vector<Edr_Obj> ps = paragraphs(doc, w);
              ASSERT_EQ(ps.size(), 3u);
              EXPECT_EQ(GroupType(doc, ps[0]), "TxLevel-1");
              EXPECT_EQ(GroupType(doc, ps[1]), "TxLevel-4");
              EXPECT_EQ(GroupType(doc, ps[2]), "TxLevel-101") << "a level past 9 selects no level rule";
              // Runs: one mark alone; text with its rule; a line break.
              std::vector<Edr_Obj> first = Children(doc, ps[0]), second = Children(doc, ps[1]),
                                   third = Children(doc, ps[2]);
              ASSERT_EQ(first.size(), 1u);
              EXPECT_EQ(ParagraphText(doc, ps[0]), "");
              // With neither a run before it nor end properties, the mark of the empty paragraph
              // has nothing to take a font size from, so the property is absent.
              EXPECT_EQ(RuleProperty(doc, first[0], Edr_StyleP_FontSize).type, -1) << "no copied rule";
              ASSERT_EQ(second.size(), 4u) << "run, break, run, one mark";
              // The expected string holds a backslash followed by the letter v, not the control
              // character: ParagraphText shows a line break in that written form.
              EXPECT_EQ(ParagraphText(doc, ps[1]), "A&B\\vtwo");
              // A parser may deliver "A&amp;B" in several pieces because of the entity. The run
              // must still end up with one text object of the three characters, neither cut to a
              // piece nor with a piece repeated.
              EXPECT_EQ(Edr_getTextData(Edr_getFirstObjectInGroup(second[0]))->length, 3) << "pieces set once";
              EXPECT_EQ(Str(RuleProperty(doc, second[0], Edr_StyleP_KeldaLanguage)), "en-GB");
              EXPECT_EQ(RuleProperty(doc, second[0], Edr_StyleP_FontWeight).valueCode, Edr_StyleV_Bold);
              EXPECT_EQ(Str(RuleProperty(doc, second[0], Edr_StyleP_FontFamily)), "-lt");
              EXPECT_EQ(RuleProperty(doc, second[1], Edr_StyleP_FontStyle).valueCode, Edr_StyleV_Italic);
              EXPECT_EQ(Str(RuleProperty(doc, second[2], Edr_StyleP_FontFamily)), "-lt") << "empty rPr: text's rule only";
              // 2000 hundredths of a point are 20 points, or 20/72 inch, and 20 / 72 * 65536 =
              // 18204.4. The mark's size comes from a:endParaRPr, not from the run before it,
              // whose rPr is empty.
              EXPECT_EQ(RuleProperty(doc, second[3], Edr_StyleP_FontSize).value.i, 18204) << "the end properties: 20 points";
              // The third: an empty a:t gives no text; its mark copies the run's rule.
              ASSERT_EQ(third.size(), 2u);
              // The run's group exists although its text is empty; it just has no object inside.
              // That is why the paragraph has two children, the run and its mark.
              EXPECT_EQ(Edr_getFirstObjectInGroup(third[0]), nullptr);
              // 12 points are 12/72 inch, and 12 / 72 * 65536 = 10922.7, rounded to 10923 =
              // 0x2AAB. The paragraph has no end properties, so this size can have come from the
              // run alone.
              EXPECT_EQ(RuleProperty(doc, third[1], Edr_StyleP_FontSize).value.i, 0x2AAB);
              Release(doc, first);
              Release(doc, second);
              Release(doc, third);
            }),
            0);
}

// A run's link is read from its relationship; a link that is an action
// (a jump to a slide), one whose relationship is missing, and one of the
// end-of-paragraph properties give no run a link, and the slide still
// reads.
TEST_F(PptxTextTest, RunLinksAreReadFromTheirRelationships) {
  // The last argument adds relationships to the slide's part, each written as id, type and target
  // with bars between. rIdL exists and rIdGone does not, so the third run tests an id that leads
  // nowhere, while the second tests a valid id that an action overrules.
  writeDeck({SlidePart(TextShape(
                "<a:bodyPr/><a:p>"
                "<a:r><a:rPr><a:hlinkClick r:id=\"rIdL\"/></a:rPr><a:t>linked</a:t></a:r>"
                "<a:r><a:rPr><a:hlinkClick r:id=\"rIdL\" action=\"ppaction://hlinksldjump\"/></a:rPr><a:t>jump</a:t></a:r>"
                "<a:r><a:rPr><a:hlinkClick r:id=\"rIdGone\"/></a:rPr><a:t>lost</a:t></a:r>"
                "<a:r><a:rPr/><a:t>plain</a:t></a:r>"
                "<a:endParaRPr><a:hlinkClick r:id=\"rIdL\"/></a:endParaRPr></a:p>"))},
            ThemePart(), "", "", "", "2147483648", {},
            {{"/ppt/slides/slide1.xml", {"rIdL|hyperlink!|http://example.com/a"}}});
  ASSERT_EQ(onSlide([&](Edr *doc, const Walk &w) {
              std::vector<Edr_Obj> ps = paragraphs(doc, w);
              ASSERT_EQ(ps.size(), 1u);
              std::vector<Edr_Obj> runs = Children(doc, ps[0]);
              ASSERT_EQ(runs.size(), 5u) << "four runs and the mark";
              std::vector<std::string> links;
              // Every child is asked, the mark included, and each adds exactly one entry to links.
              // The list can then be compared by position, and a link that moved to a neighbouring
              // run would show.
              for (Edr_Obj r : runs) {
                Url *url = nullptr;
                // The call must succeed for a run without a link too: it returns 0 and leaves url
                // null, which becomes an empty string in the list.
                EXPECT_EQ(Edr_Obj_getHyperlink(doc, r, &url, nullptr), 0);
                uint16_t *text = url != nullptr ? Url_toString(url, Url_All) : nullptr;
                std::string link;
                // The address in this test is plain ASCII, so each 16-bit unit can be narrowed to
                // a char without loss.
                for (uint16_t *c = text; c != nullptr && *c != 0; c++) link += (char)*c;
                links.push_back(link);
                // Both the string made by Url_toString and the Url handed out by
                // Edr_Obj_getHyperlink belong to the caller. link already has its own copy of the
                // characters.
                Pal_Mem_free(text);
                Url_destroy(url);
              }
              EXPECT_EQ(links, (std::vector<std::string>{"http://example.com/a", "", "", "", ""}));
              Release(doc, runs);
            }),
            0);
}

// Bullets, spacing and run defaults of paragraph properties.
TEST_F(PptxTextTest, BulletsSpacingAndDefaults) {
  // A row names one child of a:pPr and one property it must lead to. code is compared for each row
  // that expects the property, value just for colours, percentages and lengths; a row marked
  // absent uses neither. The two rows with startAt before type show that the scheme then goes
  // unrecorded, while the paragraph still becomes a list item.
  struct Case {
    const char *pPr;
    int32_t type;              // property of the paragraph rule, or of the bullet rule when bullet
    bool bullet;
    uint16_t code;             // the value code, or keyword
    int32_t value;             // for numbers and lengths
    bool absent = false;       // no such property
  } cases[] = {
      {"<a:buChar char=\"\xE2\x80\xA2\"/>", Edr_StyleP_Display, false, Edr_StyleV_ListItem, 0},
      {"<a:buChar char=\"\xE2\x80\xA2\"/>", Edr_StyleP_ListStylePosition, false, Edr_StyleV_RunIn, 0},
      {"<a:buChar char=\"\xE2\x80\xA2\"/>", Edr_StyleP_TextDecoration, true, Edr_StyleV_None, 0},
      {"<a:buChar/>", Edr_StyleP_ListStyleType, false, Edr_StyleV__Rule, 0},
      {"<a:buChar/>", Edr_StyleP_Display, false, 0, 0, true},
      {"<a:buNone/>", Edr_StyleP_Display, false, Edr_StyleV_Block, 0},
      {"<a:buAutoNum type=\"arabicPeriod\"/>", Edr_StyleP_ListStyleType, true, Edr_StyleV_ArabicPeriod, 0},
      {"<a:buAutoNum startAt=\"2\" type=\"arabicPeriod\"/>", Edr_StyleP_ListStyleType, true, 0, 0, true},
      {"<a:buAutoNum startAt=\"2\" type=\"arabicPeriod\"/>", Edr_StyleP_Display, false, Edr_StyleV_ListItem, 0},
      {"<a:buAutoNum type=\"noSuchScheme\"/>", Edr_StyleP_ListStyleType, true, Edr_StyleV_None, 0},
      {"<a:buBlip><a:blip/></a:buBlip>", Edr_StyleP_Display, false, Edr_StyleV_ListItem, 0},
      {"<a:buSzPct val=\"75000\"/>", Edr_StyleP_FontSize, true, Edr_StyleV__Percent, 75 << 16},
      {"<a:buSzPts val=\"1200\"/>", Edr_StyleP_FontSize, true, Edr_StyleV__Length, 0x2AAB},
      {"<a:buFont typeface=\"Wingdings\"/>", Edr_StyleP_FontFamily, true, Edr_StyleV__String, 0},
      {"<a:buClr/>", Edr_StyleP_Color, true, Edr_StyleV__Color, 0x000000},
      {"<a:buClr><a:srgbClr val=\"00FF00\"/></a:buClr>", Edr_StyleP_Color, true, Edr_StyleV__Color, 0x00FF00},
      {"<a:defRPr sz=\"2400\"><a:solidFill/><a:latin typeface=\"+mj-lt\"/></a:defRPr>", Edr_StyleP_FontSize, false,
       Edr_StyleV__Length, 0x5555},
      {"<a:defRPr><a:solidFill/></a:defRPr>", Edr_StyleP_Color, false, Edr_StyleV__Color, 0x000000},
      {"<a:defRPr><a:latin typeface=\"+mj-lt\"/></a:defRPr>", Edr_StyleP_KeldaLatinFont, false, Edr_StyleV__String, 0},
  };
  for (const Case &c : cases) {
    // Each row gets a deck of its own with a single paragraph, so nothing one row sets can reach
    // the next.
    writeDeck({SlidePart(TextShape(std::string("<a:bodyPr/><a:p><a:pPr>") + c.pPr + "</a:pPr><a:r><a:t>x</a:t></a:r></a:p>"))});
    ASSERT_EQ(onSlide([&](Edr *doc, const Walk &w) {
                std::vector<Edr_Obj> ps = paragraphs(doc, w);
                ASSERT_EQ(ps.size(), 1u);
                Edr_StyleRule *rule = nullptr;
                // The whole inline rule is fetched here, not a single property through
                // RuleProperty, because the bullet's properties lie one rule deeper. The rule is
                // the caller's and is destroyed at the end of the function.
                ASSERT_EQ(Edr_Obj_getGroupInlineStyleRule(doc, ps[0], &rule), 0);
                ASSERT_NE(rule, nullptr) << c.pPr;
                const Edr_StyleRule *target = rule;
                if (c.bullet) {
                  // A paragraph keeps its bullet's formatting as a rule nested in its
                  // ListStyleType property, with the value code Edr_StyleV__Rule. Inside that
                  // nested rule the same property type holds the numbering scheme. target is
                  // borrowed from rule, so rule has to live until the checks are done.
                  const Edr_Style_Property *b = Edr_StyleRule_getProperty(rule, Edr_StyleP_ListStyleType);
                  ASSERT_TRUE(b != nullptr && b->valueCode == Edr_StyleV__Rule) << c.pPr;
                  target = (const Edr_StyleRule *)b->value.p;
                }
                const Edr_Style_Property *p = Edr_StyleRule_getProperty(target, c.type);
                if (c.absent) {
                  EXPECT_EQ(p, nullptr) << c.pPr;
                } else {
                  ASSERT_NE(p, nullptr) << c.pPr;
                  EXPECT_EQ(p->valueCode, c.code) << c.pPr;
                  if (c.code == Edr_StyleV__Color) {
                    // The three components are packed as 0xRRGGBB to compare with the table:
                    // 00FF00 gives 0 << 16 | 255 << 8 | 0 = 0x00FF00. An empty a:buClr or
                    // a:solidFill is expected as black.
                    const uint8_t *rgb = Edr_Style_getPropertyColor(p);
                    EXPECT_EQ((int32_t)(rgb[0] << 16 | rgb[1] << 8 | rgb[2]), c.value) << c.pPr;
                  } else if (c.code == Edr_StyleV__Percent || c.code == Edr_StyleV__Length) {
                    // Sizes in the markup are hundredths of a point: 1200 is 12 points or 1/6
                    // inch, 0x2AAB, and 2400 is 24 points or 1/3 inch, 0x5555. Percentages are
                    // thousandths, so 75000 becomes 75 << 16.
                    EXPECT_EQ(p->value.i, c.value) << c.pPr;
                  }
                }
                Edr_StyleRule_destroy(rule);
              }),
              0);
  }
  // Spacing: points in inches, percentages; before, after and line.
  writeDeck({SlidePart(TextShape("<a:bodyPr/><a:p><a:pPr><a:lnSpc><a:spcPct val=\"90000\"/></a:lnSpc><a:spcBef>"
                                 "<a:spcPts val=\"600\"/></a:spcBef><a:spcAft><a:spcPts foo=\"1\" val=\"600\"/>"
                                 "</a:spcAft></a:pPr></a:p>"))});
  ASSERT_EQ(onSlide([&](Edr *doc, const Walk &w) {
              std::vector<Edr_Obj> ps = paragraphs(doc, w);
              ASSERT_EQ(ps.size(), 1u);
              // Space before a paragraph is stored as its top margin and space after as its bottom
              // margin. Both hold a line height value, since the markup lets either be a length or
              // a percentage.
              Edr_Style_Property before = RuleProperty(doc, ps[0], Edr_StyleP_MarginTop);
              Edr_Style_LineHeight *lh = Edr_Style_getPropertyLineHeight(&before);
              ASSERT_NE(lh, nullptr);
              EXPECT_EQ(lh->kind, 0);
              // 600 hundredths of a point are 6 points, and 6 / 72 * 65536 = 5461.3.
              EXPECT_EQ(lh->value, 5461) << "6 points";
              Edr_Style_destroyProperty(&before);
              Edr_Style_Property line = RuleProperty(doc, ps[0], Edr_StyleP_KeldaLineHeight);
              lh = Edr_Style_getPropertyLineHeight(&line);
              ASSERT_NE(lh, nullptr);
              EXPECT_EQ(lh->kind, 1);
              EXPECT_EQ(lh->value, 90 << 16);
              Edr_Style_destroyProperty(&line);
              // The a:spcPts after the paragraph has foo before val. As just the first attribute
              // is looked at, its val="600" isn't found and no bottom margin is stored.
              EXPECT_EQ(RuleProperty(doc, ps[0], Edr_StyleP_MarginBottom).type, -1) << "only the first attribute counts";
            }),
            0);
}

// Every paragraph of a text body is a block of its own, as an office suite
// shows it, whether or not a text style of the deck covers its level; the
// bullets of the deck's, the shape's or the paragraph's own list style
// still make list items of theirs.
TEST_F(PptxTextTest, EveryParagraphIsABlockUnlessAListStyleMakesItAnItem) {
  const std::string Bullet = "<a:buChar char=\"\xE2\x80\xA2\"/>";
  const std::string Three = "<a:p><a:r><a:t>one</a:t></a:r></a:p><a:p><a:r><a:t>two</a:t></a:r></a:p>"
                            "<a:p><a:r><a:t>three</a:t></a:r></a:p>";
  // body is the content of the shape's text body, and presentationExtra is markup for the
  // presentation as a whole, used for the default text style. The cases move the same bullet from
  // the deck to the shape to the paragraph, so each source is shown to work alone.
  struct Case {
    const char *what;
    std::string body, presentationExtra;
    uint16_t display; // of each of the three paragraphs
  } cases[] = {
      {"no text style anywhere", "<a:bodyPr/><a:lstStyle/>" + Three, "", Edr_StyleV_Block},
      {"levels in the deck's default text style", "<a:bodyPr/>" + Three,
       "<p:defaultTextStyle><a:lvl1pPr algn=\"l\"/></p:defaultTextStyle>", Edr_StyleV_Block},
      {"bullets of the deck's default text style", "<a:bodyPr/>" + Three,
       "<p:defaultTextStyle><a:lvl1pPr>" + Bullet + "</a:lvl1pPr></p:defaultTextStyle>", Edr_StyleV_ListItem},
      {"bullets of the shape's list style",
       "<a:bodyPr/><a:lstStyle><a:lvl1pPr>" + Bullet + "</a:lvl1pPr></a:lstStyle>" + Three, "", Edr_StyleV_ListItem},
      {"bullets of each paragraph",
       "<a:bodyPr/><a:p><a:pPr>" + Bullet + "</a:pPr><a:r><a:t>one</a:t></a:r></a:p><a:p><a:pPr>" + Bullet +
           "</a:pPr><a:r><a:t>two</a:t></a:r></a:p><a:p><a:pPr>" + Bullet + "</a:pPr><a:r><a:t>three</a:t></a:r></a:p>",
       "", Edr_StyleV_ListItem},
  };
  for (const Case &c : cases) {
    writeDeck({SlidePart(TextShape(c.body))}, ThemePart(), "", "", c.presentationExtra);
    ASSERT_EQ(onSlide([&](Edr *doc, const Walk &w) {
                std::vector<Edr_Obj> ps = paragraphs(doc, w);
                ASSERT_EQ(ps.size(), 3u) << c.what;
                // The display has to come from the cascade. Bullets of a list style reach the
                // paragraph through a rule in a style sheet that selects its level, so the
                // paragraph's inline rule alone would not show them.
                for (Edr_Obj p : ps) EXPECT_EQ(DisplayInForce(doc, p), c.display) << c.what << ": " << ParagraphText(doc, p);
              }),
              0)
        << c.what;
  }
}

// The list styles of a shape become rules selected by its own style name
// and the level; on a master they start from a 100 % line height.
TEST_F(PptxTextTest, ListStylesAreRegisteredUnderTheShapesOwnName) {
  // One list style serves for the slide's shape and the master's. It sets level 2, which becomes
  // TxLevel-2, and gives a line spacing of its own, so any further line height in a rule must come
  // from the defaults.
  std::string list = "<a:bodyPr/><a:lstStyle><a:lvl2pPr algn=\"ctr\"><a:lnSpc><a:spcPct val=\"50000\"/></a:lnSpc>"
                     "</a:lvl2pPr></a:lstStyle><a:p/>";
  std::string master = SlidePart(Shape("M", "", "<p:txBody>" + list + "</p:txBody>"), "p:sldMaster", "",
                                 "<p:clrMap bg1=\"lt1\"/><p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" "
                                 "r:id=\"rId1\"/></p:sldLayoutIdLst>");
  writeDeck({SlidePart(TextShape(list))}, ThemePart(), master);
  ASSERT_EQ(translate([&](Edr *doc, Edr_Obj) {
              int onSlide = 0, onMaster = 0;
              Edr_StyleSheet *sheet = nullptr;
              // Goes through the document's sheets one by one: asking with a null sheet gives the
              // first, asking with a sheet gives the one after it. The old handle is destroyed
              // only after the next has been fetched from it, and a null result ends the loop with
              // nothing left to release.
              for (;;) {
                Edr_StyleSheet *next = nullptr;
                Edr_getStyleSheet(doc, sheet, &next);
                Edr_StyleSheet_destroy(sheet);
                sheet = next;
                if (sheet == nullptr) break;
                for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(sheet); r != nullptr; r = Edr_StyleSheet_nextRule(sheet, r)) {
                  // The rules looked for have at least two selectors, the shape's own name and
                  // then the level, so shorter chains are passed over before both names are read.
                  if (r->selectors == nullptr || r->selectors->next == nullptr) continue;
                  std::string own = DictText(doc, r->selectors->value), level = DictText(doc, r->selectors->next->value);
                  if (own.find("-sp-") == std::string::npos || level != "TxLevel-2") continue;
                  // Just the part of the weight below 1000 is compared, so this check doesn't
                  // depend on what is added in whole thousands.
                  EXPECT_EQ(r->specificity % 1000, 11) << "the name weighs more than a master's three types";
                  // The property nodes are counted because one rule can hold the same type twice,
                  // which a lookup by type would hide. A name that starts with slide256 sets the
                  // slide's count and any other the master's; both begin at 0, so a rule that was
                  // never registered fails the checks below.
                  int heights = 0;
                  for (Edr_PropertyNode *n = r->first; n != nullptr; n = n->next)
                    heights += n->property.type == Edr_StyleP_KeldaLineHeight;
                  (own.find("slide256") == 0 ? onSlide : onMaster) = heights;
                }
              }
              EXPECT_EQ(onSlide, 1) << "its own line spacing only";
              EXPECT_EQ(onMaster, 2) << "the master's default, then its own";
            }),
            0);
}

// What each layout pass saw of a two-slide deck: whether the second slide
// was read, and the display of the first slide's paragraph.
struct PassSeen {
  // Tells how far reading had got: true once the second slide's group has any child.
  bool secondRead;
  uint16_t display;
};
// Kept outside the test because the manager takes plain function pointers, which can't capture
// anything. The passes add to it while the deck is read; the test clears it beforehand and reads
// it after the worker pool has been shut down.
std::vector<PassSeen> passesSeen;

// The first paragraph group (type "TxLevel-1", the fixed id 9) below g, read
// under the pass's own lock.
Edr_Obj firstParagraph(Edr_Obj g) {
  // Searches depth first and stops at the first match. The pointers are not claimed, so nothing
  // has to be released, but the result holds only as long as the pass keeps the document locked.
  for (Edr_Obj k = Edr_getFirstObjectInGroup(g); k != nullptr; k = Edr_getNextObjectInGroup(k)) {
    if (Edr_getObjectType(k) != Edr_ObjectType_Group) continue;
    if (Edr_getGroupData(k)->type == 9) return k;
    Edr_Obj found = firstParagraph(k);
    if (found != nullptr) return found;
  }
  return nullptr;
}

// Plays the part of the layout walk, but lays nothing out and just notes the state of the
// document. It returns 0 whether or not it noted anything.
int noteThePass(Edr *doc, const Layout_RestartRequest *) {
  Edr_Obj first = Edr_getFirstObjectInGroup(Edr_getRootGroup(doc));
  Edr_Obj second = first != nullptr ? Edr_getNextObjectInGroup(first) : nullptr;
  Edr_Obj paragraph = first != nullptr ? firstParagraph(first) : nullptr;
  // A pass that comes before the first slide has its paragraph, or before the second slide has its
  // group, says nothing about this test and isn't noted. passesSeen[0] is therefore the earliest
  // pass that could see both.
  if (paragraph == nullptr || second == nullptr) return 0;
  passesSeen.push_back({Edr_getFirstObjectInGroup(second) != nullptr, DisplayInForce(doc, paragraph)});
  return 0;
}

// The other entries of the layout table do no work of their own, so what the test observes comes
// from noteThePass alone. Each has a fixed result, whatever it is asked.
int laidOutNothing(Edr *) { return 0; }
int pruneNothing(Edr *, int32_t) { return 0; }
int noMutation(Edr *, const Layout_Mutation *) { return 1; }
void noRelease(Edr *) {}

// The first slide is laid out while the others are still to be read, with
// every sheet it selects from: its shape's list style makes its paragraph a
// list item in that pass already. The second slide's list style, read
// after, still counts.
TEST_F(PptxTextTest, TheFirstSlideIsLaidOutWithItsListStylesWhileTheOthersAreRead) {
  const std::string bulleted = "<a:bodyPr/><a:lstStyle><a:lvl1pPr><a:buChar char=\"-\"/></a:lvl1pPr></a:lstStyle>"
                               "<a:p><a:r><a:t>item</a:t></a:r></a:p>";
  writeDeck({SlidePart(TextShape(bulleted)), SlidePart(TextShape(bulleted))});
  // The manager is handed a pointer to this table, and being static the table stays valid for as
  // long as passes may run. The pointer is taken back with a null one after the translation.
  static const Edr_DocManager_LayoutFns noting = {
      .walk = noteThePass,
      .applyMutation = noMutation,
      .releaseMutation = noRelease,
      .isLaidOut = laidOutNothing,
      .pruneSections = pruneNothing,
  };
  passesSeen.clear();
  // The manager's passes run as jobs of the worker pool.
  run([&] { ASSERT_EQ(Worker_initialise(ctx), 0); });
  ASSERT_EQ(Edr_DocManager_setLayoutFns(ctx, &noting), 0);
  // The result is kept and checked later, so that a failed translation still clears the layout
  // functions and stops the workers before the test ends.
  int result = translate([&](Edr *doc, Edr_Obj root) {
    std::vector<Edr_Obj> slides = Children(doc, root);
    ASSERT_EQ(slides.size(), 2u);
    // This test does its own walk, since onSlide looks at the first slide alone and here both must
    // be checked.
    for (Edr_Obj slide : slides) {
      std::vector<Edr_Obj> drawing = Children(doc, slide);
      ASSERT_FALSE(drawing.empty());
      Walk w;
      collect(doc, drawing[0], 0, w);
      int items = 0;
      for (auto &g : w.groups) {
        // Each slide has one paragraph at level 1, so a count of 1 means that it became a list
        // item. A list style that was lost would give 0.
        if (GroupType(doc, g.second) == "TxLevel-1") items += DisplayInForce(doc, g.second) == Edr_StyleV_ListItem;
        Edr_Obj_releaseHandle(doc, g.second);
      }
      EXPECT_EQ(items, 1) << "each slide's paragraph, once the deck is read";
      Release(doc, drawing);
    }
    Release(doc, slides);
    // Takes back the registration made before reading, under the same key, while the document is
    // still there to be used.
    Edr_Display_deregisterUpdateFns(doc, this, nullptr, nullptr, nullptr, nullptr);
  }, "", [&](Edr *doc) {
    // Shown on a screen: the document is laid out.
    ASSERT_EQ(Edr_Display_registerUpdateFns(doc, this, nullptr, nullptr, nullptr, nullptr), 0);
  });
  ASSERT_EQ(Edr_DocManager_setLayoutFns(ctx, nullptr), 0);
  // Stopping the pool comes before passesSeen is read below, so no pass can be adding to it at the
  // same time.
  run([&] { Worker_finalise(ctx); });
  ASSERT_EQ(result, 0);
  // Must be an ASSERT: the next two checks read element 0, which doesn't exist if no pass was
  // noted.
  ASSERT_FALSE(passesSeen.empty()) << "no pass while the deck was read";
  // This is what makes the display below meaningful: had the second slide been read already, a
  // list item would not prove that the styles were ready in time.
  EXPECT_FALSE(passesSeen[0].secondRead) << "the first pass comes before the second slide is read";
  EXPECT_EQ(passesSeen[0].display, Edr_StyleV_ListItem) << "with the first slide's list style";
}

// Fields: the slide number keeps its text and its marker; a date field
// with a language shows the date, without one its stored text.
TEST_F(PptxTextTest, FieldsAndDates) {
  // Fixing the clock makes the text of the date fields predictable; it is set back to 0 at the end
  // of the test.
  core->fixedTime = 1319202307; // Friday 21 October 2011 13:05:07 UTC
  writeDeck({SlidePart(TextShape(
      "<a:bodyPr/><a:p><a:fld type=\"slidenum\"><a:rPr lang=\"en-US\"/><a:t>7</a:t></a:fld></a:p>"
      "<a:p><a:fld type=\"slidenum\"><a:t></a:t></a:fld></a:p>"
      "<a:p><a:fld type=\"datetime4\"><a:rPr lang=\"en-US\"/><a:pPr/><a:t>stored</a:t></a:fld></a:p>"
      "<a:p><a:fld type=\"datetime4\"><a:t>stored</a:t></a:fld></a:p>"
      "<a:p><a:fld type=\"datetime3\"><a:rPr lang=\"ja-JP\"/><a:t>stored</a:t></a:fld></a:p>"))});
  ASSERT_EQ(onSlide([&](Edr *doc, const Walk &w) {
              std::vector<Edr_Obj> ps = paragraphs(doc, w);
              ASSERT_EQ(ps.size(), 5u);
              std::vector<Edr_Obj> runs = Children(doc, ps[0]);
              EXPECT_EQ(ParagraphText(doc, ps[0]), "7");
              // The marker is on the run's inline rule. Reading a:rPr gives the run a new rule, so
              // the marker has to be put in again afterwards, or the run would show a plain 7 with
              // no sign that it is a slide number.
              EXPECT_EQ(RuleProperty(doc, runs[0], Edr_StyleP_KeldaInsertPageNumber).value.i, 1) << "back after rPr";
              Release(doc, runs);
              runs = Children(doc, ps[1]);
              EXPECT_EQ(Edr_getFirstObjectInGroup(runs[0]), nullptr) << "no text object";
              // This field has no a:rPr, so the marker here comes from the field itself. It is
              // present even though the run has no text.
              EXPECT_EQ(RuleProperty(doc, runs[0], Edr_StyleP_KeldaInsertPageNumber).value.i, 1) << "the field's own";
              Release(doc, runs);
              // The date replaces the word "stored" because the field's rPr names a language. The
              // a:pPr between the rPr and the text must not make the reader forget that language.
              EXPECT_EQ(ParagraphText(doc, ps[2]), "October 21, 2011");
              runs = Children(doc, ps[2]);
              EXPECT_EQ(RuleProperty(doc, runs[0], Edr_StyleP_KeldaDateTime).value.i, 4) << "back after rPr";
              Release(doc, runs);
              EXPECT_EQ(ParagraphText(doc, ps[3]), "stored");
              runs = Children(doc, ps[3]);
              // Without a language the stored text stays, yet the field is still marked as a date.
              // The value is the number at the end of the type: datetime4 gives 4.
              EXPECT_EQ(RuleProperty(doc, runs[0], Edr_StyleP_KeldaDateTime).value.i, 4);
              Release(doc, runs);
              // The year is counted within the Japanese era: the era began in 1989, so 2011 is
              // 2011 - 1989 + 1 = 23. The literal is split before "10" and "21" because a hex
              // escape takes in every hex digit that follows, and would otherwise swallow them.
              EXPECT_EQ(ParagraphText(doc, ps[4]), "\xE5\xB9\xB3\xE6\x88\x90  23\xE5\xB9\xB4" "10\xE6\x9C\x88"
                                                   "21\xE6\x97\xA5");
            }),
            0);
  core->fixedTime = 0;
}

// p:style's font reference: the theme's minor face and, without a colour,
// red; every paragraph end takes them.
TEST_F(PptxTextTest, ShapeFontReference) {
  // The font reference has an index but no colour inside, which is the case where the colour falls
  // back to red.
  writeDeck({SlidePart(TextShape("<a:bodyPr/><a:p><a:r><a:t>x</a:t></a:r></a:p>",
                                 "<p:style><a:lnRef idx=\"0\"/><a:fillRef idx=\"0\"/><a:effectRef idx=\"0\"/>"
                                 "<a:fontRef idx=\"minor\"/></p:style>"))});
  ASSERT_EQ(onSlide([&](Edr *doc, const Walk &w) {
              std::vector<Edr_Obj> ps = paragraphs(doc, w);
              ASSERT_EQ(ps.size(), 1u);
              // The property keeps the theme's symbolic name for the minor Latin face; no actual
              // font name is put in at this stage.
              EXPECT_EQ(Str(RuleProperty(doc, ps[0], Edr_StyleP_KeldaLatinFont)), "+mn-lt");
              // ColourText writes red, green, blue and alpha as two hex digits each, so this is
              // opaque red.
              EXPECT_EQ(ColourText(RuleProperty(doc, ps[0], Edr_StyleP_Color)), "FF0000FF");
            }),
            0);
}

// Calls the formatter directly, with no deck, so that every layout can be tried with any date. The
// Japanese rows stand on both sides of each change of era, where the change counts by the day: 7
// January 1989 is still year 1989 - 1926 + 1 = 64, and 8 January is year 1.
TEST(PptxDates, LayoutsLanguagesAndEras) {
  // month counts from 1 and weekday from 0 for Sunday. The weekday is given, not worked out, so it
  // has to fit the date. Some rules the rows fix: hour 0 shows as 12 AM, a one-digit hour is
  // padded with a space, the language must match in case ("ja-jp" gets the English layout), and a
  // date before the first known era has no era name and year 0.
  struct Case {
    int format;
    const char *language;
    int year, month, day, hour, minute, second, weekday;
    const char *expected;
  } cases[] = {
      {12, "en-US", 2006, 10, 12, 12, 30, 0, 4, "12:30 PM"},
      {12, "en-US", 2006, 10, 12, 0, 5, 0, 4, "12:05 AM"},
      {12, "en-US", 2006, 10, 12, 9, 5, 0, 4, " 9:05 AM"},
      {2, "en-US", 2006, 9, 27, 0, 0, 0, 3, "Wednesday, September 27, 2006"},
      {0, nullptr, 2006, 10, 12, 13, 5, 7, 4, "10/12/2006"},
      {14, "en-US", 2006, 10, 12, 13, 5, 7, 4, "10/12/2006"},
      {3, "ja-jp", 2006, 10, 12, 0, 0, 0, 4, "12 October 2006"},
      {3, "ja-JP", 2006, 10, 12, 0, 0, 0, 4, "\xE5\xB9\xB3\xE6\x88\x90  18\xE5\xB9\xB4" "10\xE6\x9C\x88" "12\xE6\x97\xA5"},
      {2, "ja-JP", 2007, 1, 5, 0, 0, 0, 5, "2007\xE5\xB9\xB4 1\xE6\x9C\x88 5\xE6\x97\xA5(\xE9\x87\x91)"},
      {6, "ja-JP", 1989, 1, 7, 0, 0, 0, 6, "\xE6\x98\xAD\xE5\x92\x8C  64\xE5\xB9\xB4 1\xE6\x9C\x88"},
      {6, "ja-JP", 1989, 1, 8, 0, 0, 0, 0, "\xE5\xB9\xB3\xE6\x88\x90   1\xE5\xB9\xB4 1\xE6\x9C\x88"},
      {6, "ja-JP", 1912, 7, 29, 0, 0, 0, 1, "\xE6\x98\x8E\xE6\xB2\xBB  45\xE5\xB9\xB4 7\xE6\x9C\x88"},
      {6, "ja-JP", 1912, 7, 30, 0, 0, 0, 2, "\xE5\xA4\xA7\xE6\xAD\xA3   1\xE5\xB9\xB4 7\xE6\x9C\x88"},
      {6, "ja-JP", 1926, 12, 24, 0, 0, 0, 5, "\xE5\xA4\xA7\xE6\xAD\xA3  15\xE5\xB9\xB4" "12\xE6\x9C\x88"},
      {6, "ja-JP", 1926, 12, 25, 0, 0, 0, 6, "\xE6\x98\xAD\xE5\x92\x8C   1\xE5\xB9\xB4" "12\xE6\x9C\x88"},
      {6, "ja-JP", 2019, 4, 30, 0, 0, 0, 2, "\xE5\xB9\xB3\xE6\x88\x90  31\xE5\xB9\xB4 4\xE6\x9C\x88"},
      {6, "ja-JP", 2019, 5, 1, 0, 0, 0, 3, "\xE4\xBB\xA4\xE5\x92\x8C   1\xE5\xB9\xB4 5\xE6\x9C\x88"},
      {6, "ja-JP", 1867, 12, 31, 0, 0, 0, 2, "   0\xE5\xB9\xB4" "12\xE6\x9C\x88"},
      {4, "zh-CN", 2006, 10, 12, 0, 0, 0, 4, "2006\xE5\xB9\xB4" "10\xE6\x9C\x88" "12\xE6\x97\xA5"},
      {12, "zh-CN", 2006, 10, 12, 13, 5, 0, 4, "\xE4\xB8\x8B\xE5\x8D\x88 1\xE6\x99\x82 5\xE5\x88\x86"},
  };
  for (const Case &c : cases) {
    Pal_tm t = {};
    // The time structure counts years from 1900 and months from 0, so October 2006 goes in as year
    // 106 and month 9.
    t.year = c.year - 1900;
    t.mon = c.month - 1;
    t.mday = c.day;
    t.hour = c.hour;
    t.min = c.minute;
    t.sec = c.second;
    t.wday = c.weekday;
    // The language goes in as 16-bit characters that must end in a zero. A row without a language
    // passes a null pointer, not an empty string.
    std::vector<uint16_t> lang;
    for (const char *p = c.language; p != nullptr && *p != 0; p++) lang.push_back((uint16_t)*p);
    lang.push_back(0);
    uint16_t *text = nullptr;
    // This function returns a value other than 0 on success, the opposite of the Edr calls in
    // these tests, hence ASSERT_NE.
    ASSERT_NE(Drml_getDateFormat(c.format, c.language != nullptr ? lang.data() : nullptr, &t, &text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Utf8Of(text), c.expected) << c.format << " " << (c.language ? c.language : "none") << " " << c.year;
    // The text is allocated for the caller, who frees it in every round of the loop.
    Pal_Mem_free(text);
  }
}

/* ---- tables ---- */

const char *const TableStylesPart =
    "<?xml version=\"1.0\"?><a:tblStyleLst xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "def=\"{S}\"><a:tblStyle styleId=\"{S}\" styleName=\"Style\">"
    "<a:wholeTbl><a:tcTxStyle b=\"def\"><a:srgbClr val=\"111111\"/></a:tcTxStyle><a:tcStyle><a:tcBdr>"
    "<a:insideV><a:ln w=\"12700\"><a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill></a:ln></a:insideV>"
    "<a:insideH><a:ln w=\"12700\"><a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill></a:ln></a:insideH>"
    "</a:tcBdr><a:fill><a:solidFill><a:srgbClr val=\"0000AA\"/></a:solidFill></a:fill></a:tcStyle></a:wholeTbl>"
    "<a:band1H><a:tcStyle><a:fill><a:solidFill><a:srgbClr val=\"0000B1\"/></a:solidFill></a:fill></a:tcStyle></a:band1H>"
    "<a:band2H><a:tcStyle><a:fill><a:solidFill><a:srgbClr val=\"0000B2\"/></a:solidFill></a:fill></a:tcStyle></a:band2H>"
    "<a:firstRow><a:tcTxStyle b=\"on\"><a:fontRef idx=\"minor\"><a:srgbClr val=\"FFFFFF\"/></a:fontRef></a:tcTxStyle>"
    "<a:tcStyle><a:fill><a:solidFill><a:srgbClr val=\"0000F0\"/></a:solidFill></a:fill></a:tcStyle></a:firstRow>"
    "</a:tblStyle></a:tblStyleLst>";

// attrs goes directly behind the tag name, so it needs a leading space. tcPr has to finish the tag
// that is left open: "/>" for a cell without properties, or ">" with the content and the closing
// tag. The second paragraph is in each cell to show what a style does not reach.
std::string Cell(const std::string &text, const std::string &attrs = "", const std::string &tcPr = "") {
  return "<a:tc" + attrs + "><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr/><a:t>" + text +
         "</a:t></a:r></a:p><a:p><a:r><a:rPr/><a:t>second</a:t></a:r></a:p></a:txBody><a:tcPr" + tcPr + "</a:tc>";
}

// A graphic frame at (1, 1) inch holding a table of columns 1 inch wide.
std::string Table(int columns, const std::string &tblPr, const std::string &rows) {
  // Every column is 914400 EMU, 1 inch, whatever their number, while the frame keeps its fixed
  // extent of 3 by 1 inches. A table of one column therefore still measures 1 inch across, and
  // cells are expected by the grid and not by the frame.
  std::string grid;
  for (int i = 0; i < columns; i++) grid += "<a:gridCol w=\"914400\"/>";
  return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"T\"/><p:cNvGraphicFramePr/><p:nvPr/>"
         "</p:nvGraphicFramePr><p:xfrm><a:off x=\"914400\" y=\"914400\"/><a:ext cx=\"2743200\" cy=\"914400\"/>"
         "</p:xfrm><a:graphic><a:graphicData uri=\"t\"><a:tbl>" + tblPr + "<a:tblGrid>" + grid + "</a:tblGrid>" + rows +
         "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

// 457200 EMU are half an inch, which is why the tests count heights and vertical positions in half
// inches.
std::string Row(const std::string &cells) { return "<a:tr h=\"457200\">" + cells + "</a:tr>"; }

// Adds tables to the text fixture: writeTable makes a deck with one table, and cells, fill and
// lines turn what came of it into handles and short strings that a test can compare as a whole.
class PptxTableTest : public PptxTextTest {
protected:
  // With styles, the deck gets the table style part and the relationship that leads to it from the
  // presentation; both are needed for the table's style id to be found. Without them a test sees
  // the cells' own borders and nothing else.
  void writeTable(const std::string &table, bool styles = true) {
    std::map<std::string, std::string> extra;
    std::map<std::string, std::vector<std::string>> rels;
    if (styles) {
      extra["/ppt/tableStyles.xml"] = TableStylesPart;
      rels["/ppt/presentation.xml"].push_back("rIdTS|tableStyles|tableStyles.xml");
    }
    writeDeck({SlidePart(table)}, ThemePart(), "", "", "", "2147483648", extra, rels);
  }

  // Cells: the "undefined" groups under the table, with their texts.
  static std::vector<Edr_Obj> cells(Edr *doc, const Walk &w) { return ofType(doc, w, "undefined"); }

  // The colour comes as RRGGBBAA, so the style's 0000B1 reads as 0000B1FF when it is opaque.
  static std::string fill(Edr *doc, Edr_Obj cell) { return ColourText(RuleProperty(doc, cell, Edr_StyleP_Drawing_fillColor)); }

  // The line groups: "x y w h colour" each.
  static std::vector<std::string> lines(Edr *doc, const Walk &w) {
    // Positions and sizes are inches in 16.16. Shifting by 16 gives whole inches for x and width,
    // and dividing by 32768 gives half inches for y and height: 1.5 inches is 98304, and 98304 /
    // 32768 = 3. An upright line has width 0, a level one height 0, and a hidden line the colour
    // 00000000.
    std::vector<std::string> out;
    for (Edr_Obj l : ofType(doc, w, "line")) {
      Edr_Style_Property pos = RuleProperty(doc, l, Edr_StyleP_Drawing_ClientAnchorPos, true);
      Edr_Style_Property size = RuleProperty(doc, l, Edr_StyleP_Drawing_ClientAnchorSize, true);
      out.push_back(std::to_string(pos.value.i >> 16) + " " + std::to_string(pos.extra.i / 32768) + " " +
                    std::to_string(size.value.i >> 16) + " " + std::to_string(size.extra.i / 32768) + " " +
                    ColourText(RuleProperty(doc, l, Edr_StyleP_Drawing_lineColor)));
    }
    return out;
  }
};

// Banding with a header row: row 0 the first row, then band 1, band 2;
// only the first paragraph of a cell takes the style's text.
TEST_F(PptxTableTest, StyleBandsHeaderRowAndCellText) {
  std::string rows;
  for (int r = 0; r < 4; r++) rows += Row(Cell("r" + std::to_string(r), "", "/>"));
  // The two switches are written differently, "1" and "true", so both spellings of a true value
  // are covered. The style id is the one in the style part.
  writeTable(Table(1, "<a:tblPr firstRow=\"1\" bandRow=\"true\"><a:tableStyleId>{S}</a:tableStyleId></a:tblPr>", rows));
  ASSERT_EQ(onSlide([&](Edr *doc, const Walk &w) {
              std::vector<Edr_Obj> cs = cells(doc, w);
              ASSERT_EQ(cs.size(), 4u);
              // Row 0 lies under both the second band and the first-row style, and the first-row
              // fill must win. The bands are counted from the row after it: row 1 is band 1, row 2
              // band 2, row 3 band 1 again.
              EXPECT_EQ(fill(doc, cs[0]), "0000F0FF") << "the first row over band 2";
              EXPECT_EQ(fill(doc, cs[1]), "0000B1FF");
              EXPECT_EQ(fill(doc, cs[2]), "0000B2FF");
              EXPECT_EQ(fill(doc, cs[3]), "0000B1FF");
              EXPECT_EQ(RuleProperty(doc, cs[0], Edr_StyleP_Drawing_fNoFillHitTest).value.i & 0x10, 0x10) << "filled";
              std::vector<Edr_Obj> ps = paragraphs(doc, w);
              ASSERT_EQ(ps.size(), 8u);
              // Each cell has two paragraphs, so ps[0] and ps[1] belong to the header cell and
              // ps[2] is the first paragraph of the row below.
              std::vector<Edr_Obj> head = Children(doc, ps[0]), second = Children(doc, ps[1]), body = Children(doc, ps[2]);
              EXPECT_EQ(RuleProperty(doc, head[0], Edr_StyleP_FontWeight).valueCode, Edr_StyleV_Bold);
              EXPECT_EQ(ColourText(RuleProperty(doc, head[0], Edr_StyleP_Color)), "FFFFFFFF");
              EXPECT_EQ(Str(RuleProperty(doc, head[0], Edr_StyleP_KeldaLatinFont)), "+mn-lt");
              EXPECT_EQ(RuleProperty(doc, second[0], Edr_StyleP_Color).type, -1) << "the second paragraph keeps its own";
              EXPECT_EQ(RuleProperty(doc, body[0], Edr_StyleP_FontWeight).valueCode, Edr_StyleV_Normal) << "b=\"def\"";
              EXPECT_EQ(ColourText(RuleProperty(doc, body[0], Edr_StyleP_Color)), "111111FF");
              Release(doc, head);
              Release(doc, second);
              Release(doc, body);
              // The one column takes the inside vertical border on its right,
              // inside horizontal ones between rows; each shared edge shows
              // the upper cell's bottom line, the lower cell's top is hidden.
              std::vector<std::string> ls = lines(doc, w);
              // The table starts at 1 inch, which is 2 half inches down, and row r covers y from 2
              // + r to 3 + r. A row's lines come as top, right, bottom. Row 1 gives a hidden top
              // at y 3, its right line from y 3 and its bottom at y 4. Row 0 has no top and row 3
              // no bottom, as the style sets inside borders alone.
              std::vector<std::string> expected = {"2 2 0 1 FFFFFFFF", "1 3 1 0 FFFFFFFF", "1 3 1 0 00000000",
                                                   "2 3 0 1 FFFFFFFF", "1 4 1 0 FFFFFFFF", "1 4 1 0 00000000",
                                                   "2 4 0 1 FFFFFFFF", "1 5 1 0 FFFFFFFF", "1 5 1 0 00000000",
                                                   "2 5 0 1 FFFFFFFF"};
              EXPECT_EQ(ls, expected);
            }),
            0);
}

// A cell's own borders, a row span, a grid span with its merged cell, and
// shared edges: the left cell's right line stays and the right cell's left
// line is hidden, unless the right line is switched off.
TEST_F(PptxTableTest, OwnBordersSpansAndSharedEdges) {
  // Begins with ">" because Cell leaves the a:tcPr tag open. blueLT has neither the ">" nor the
  // closing tag, so that blueOff can add a right line after the same two borders.
  const std::string redRB = "><a:lnR w=\"12700\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:lnR>"
                            "<a:lnB w=\"12700\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:lnB></a:tcPr>";
  const std::string blueLT = "<a:lnL w=\"12700\"><a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill></a:lnL>"
                             "<a:lnT w=\"12700\"><a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill></a:lnT>";
  const std::string blue = ">" + blueLT + "</a:tcPr>";
  const std::string blueOff = ">" + blueLT + "<a:lnR><a:noFill/></a:lnR></a:tcPr>";
  // A span past the grid fails the table.
  writeTable(Table(3, "", Row(Cell("a", "", "/>") + Cell("b", " gridSpan=\"9\"", "/>"))), false);
  // A column span that leaves the grid makes the whole translation fail, so the look function has
  // nothing to check. A row span that runs past the last row is treated differently: it is cut
  // short, as the size of the last row's first cell shows.
  EXPECT_EQ(onSlide([](Edr *, const Walk &) {}), Error_OutOfMemory);
  // The names a to i run row by row through a 3 by 3 grid. Cell d is covered by a and f by e. The
  // row span of g is the largest signed 32-bit number, so adding it to a row index without care
  // would overflow.
  std::string rows =
      Row(Cell("a", " rowSpan=\"2\"", redRB) + Cell("b", "", blueOff) + Cell("c", "", blue)) +
      Row(Cell("d", " vMerge=\"1\"", "/>") + Cell("e", " gridSpan=\"2\"", blue) + Cell("f", " hMerge=\"true\"", "/>")) +
      Row(Cell("g", " rowSpan=\"2147483647\"", "/>") + Cell("h", "", blue) + Cell("i", "", "/>"));
  writeTable(Table(3, "", rows), false);
  ASSERT_EQ(onSlide([&](Edr *doc, const Walk &w) {
              std::vector<Edr_Obj> cs = cells(doc, w);
              // Merged cells still get a group, so all nine are found and the indices match the
              // letters. They differ in having no size.
              ASSERT_EQ(cs.size(), 9u);
              // Gives whole inches across and half inches down, so a cell over two rows is "1x2".
              // A cell with no size at all gives "none", which keeps it apart from a cell of size
              // 0.
              auto size = [&](Edr_Obj c) {
                Edr_Style_Property s = RuleProperty(doc, c, Edr_StyleP_Drawing_ClientAnchorSize, true);
                return s.type < 0 ? std::string("none") : std::to_string(s.value.i >> 16) + "x" + std::to_string(s.extra.i / 32768);
              };
              EXPECT_EQ(size(cs[0]), "1x2") << "two rows of half an inch";
              EXPECT_EQ(size(cs[3]), "none") << "merged cells are not laid out";
              EXPECT_EQ(size(cs[4]), "2x1") << "two columns";
              EXPECT_EQ(size(cs[5]), "none");
              EXPECT_EQ(size(cs[6]), "1x1") << "a span past the last row ends there";
              // Lines: x and width in inches, y and height in half inches.
              std::vector<std::string> expected = {
                  "2 2 0 2 FF0000FF", // a's right, over both rows
                  "1 4 1 0 FF0000FF", // a's bottom, at the second row's foot
                  "2 2 1 0 0000FFFF", // b's top
                  "2 2 0 1 00000000", // b's left, hidden by a's right
                  "3 2 0 1 00000000", // b's right, switched off
                  "3 2 1 0 0000FFFF", // c's top
                  "3 2 0 1 0000FFFF", // c's left: b's right hides nothing
                  "2 3 2 0 0000FFFF", // e's top
                  "2 3 0 1 00000000", // e's left, hidden by a's right
                  "2 4 1 0 0000FFFF", // h's top: g has no line
                  "2 4 0 1 0000FFFF", // h's left
              };
              // The order counts as well as the lines: cell by cell, with no entry for a side that
              // has no border and none for the merged cells. Where a's right meets b's left, both
              // are listed and b's is hidden. Between b and c it is the other way round, because
              // b's right is switched off and so c's left shows.
              EXPECT_EQ(lines(doc, w), expected);
            }),
            0);
}

/* ---- transitions ---- */

TEST_F(PptxTextTest, TransitionsAsCases) {
  // The rows also fix the fallbacks. No speed, or an unknown one, is fast; wheel with 5 spokes is
  // stored as fourspoke; wipe can't take the corner "rd" and gets l; fade becomes thrublk as soon
  // as the attribute is there, even as "0". Of two effects the last one counts, and a transition
  // without an effect stores nothing.
  struct Case {
    const char *transition; // inside p:sld after p:cSld
    const char *expected;   // the section's attribute, "" for none
  } cases[] = {
      {"<p:transition spd=\"med\"><p:push dir=\"u\"/></p:transition>", "type:push; direction:u; speed:medium;"},
      {"<p:transition advTm=\"3000\"/>", ""},
      {"<p:transition><p:split/></p:transition>", "type:split; direction:horzout; speed:fast;"},
      {"<p:transition><p:split orient=\"vert\" dir=\"in\"/></p:transition>", "type:split; direction:vertin; speed:fast;"},
      {"<p:transition><p:wheel spokes=\"5\"/></p:transition>", "type:wheel; direction:fourspoke; speed:fast;"},
      {"<p:transition><p:wheel spokes=\"8\"/></p:transition>", "type:wheel; direction:eightspoke; speed:fast;"},
      {"<p:transition><p:fade thruBlk=\"0\"/></p:transition>", "type:fade; direction:thrublk; speed:fast;"},
      {"<p:transition><p:fade/></p:transition>", "type:alphafade; direction:any; speed:fast;"},
      {"<p:transition spd=\"slow\"><p:cover dir=\"rd\"/></p:transition>", "type:cover; direction:rd; speed:slow;"},
      {"<p:transition><p:wipe dir=\"rd\"/></p:transition>", "type:wipe; direction:l; speed:fast;"},
      {"<p:transition><p:zoom/><p:blinds dir=\"vert\"/></p:transition>", "type:blinds; direction:vert; speed:fast;"},
      {"<p:transition spd=\"warp\"><p:strips/></p:transition>", "type:strips; direction:lu; speed:fast;"},
      {"<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><mc:Choice "
       "Requires=\"p14\"><p:transition><p:push/></p:transition></mc:Choice><mc:Fallback><p:transition><p:push/>"
       "</p:transition></mc:Fallback></mc:AlternateContent>",
       ""},
  };
  for (const Case &c : cases) {
    writeDeck({SlidePart("", "p:sld", "", c.transition)});
    // No row expects "?", so a translation that never reaches the check fails even the rows that
    // expect an empty string.
    std::string stored = "?";
    ASSERT_EQ(translate([&](Edr *doc, Edr_Obj) {
                uint16_t *text = nullptr;
                // Section 0 is the first and only slide. A section without a transition may leave
                // text null, which is read as "", the way the table writes it.
                stored = Edr_Section_getTransition(doc, 0, &text) == 0 && text != nullptr ? Utf8Of(text) : "";
                Pal_Mem_free(text);
              }),
              0);
    EXPECT_EQ(stored, c.expected) << c.transition;
  }
}

} // namespace
