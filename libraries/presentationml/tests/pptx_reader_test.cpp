// The direct presentation reader: the DrawingML parser's rules over small
// tables of its own, crafted decks for the presentation, shapes, geometry,
// fills, colours and themes (the mends among them), every allocation
// failing in turn, and every corpus deck against an independent walker.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <sstream>

#include "libraries/drawingml/drawingml.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/presentationml/drml_parser.h"
#include "libraries/presentationml/pptx.h"
#include "libraries/presentationml/pptx_internal.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/presentationml/tests/pptx_fixture.h"

namespace {

/* ---- the parser over tables of the test's own ---- */

struct Log {
  // A trace of what the handlers saw, compared whole by the tests. An element adds "<" and its
  // tag, "#" if its node has a record, ":" and the shape id it was given; its end adds ">", and a
  // piece of text adds its length as "[n]". Nesting shows in the order of the brackets, so
  // "<p:sld#:0<p:sp#:1>>" is one p:sp inside p:sld.
  std::string text;
  int failAt = -1; // the start handler of this element count records 77
  // Counts the start handlers run so far, so elements the parser skips do not move it and failAt
  // refers to handled elements alone.
  int starts = 0;
};

// Stands for a reader's own record. The handlers look at its presence and not at its fields; its
// size is what makeTables gives the body table, and the parser provides the storage.
struct TestRecord {
  int32_t kind;
  int32_t value;
};

// The parser hands back the global it was given, and its shared member carries the test's Log
// under another pointer type. The cast here must mirror the one in parse(), and code run over
// these tables must not treat shared as a real Pptx_Shared.
Log *logOf(Drml_Parser_Node *node) { return (Log *)((Drml_Global *)Drml_Parser_globalUserData(node))->shared; }

// Asking for the next shape id also uses one up: the first handled element logs 0, the next 1, and
// so on. The handler therefore asks exactly once per element, or the ids in the expected logs
// would shift.
void onStart(Drml_Parser_Node *node, const char **) {
  Log *log = logOf(node);
  const char *name = Drml_Parser_tagName(node);
  log->text += std::string("<") + name;
  // The record seen here belongs to the table that serves the element's children. p:sld opens
  // body, which has a record, and logs "#"; p:bg opens wild, which has none, and does not.
  TestRecord *r = (TestRecord *)Drml_Parser_userData(node);
  if (r != nullptr) log->text += "#";
  log->text += ":" + std::to_string(Drml_Parser_getNextShapeId(node));
  // The post-increment compares the index before counting this element, so failAt 2 hits the third
  // start. The default of -1 matches no index. The error is raised after the element has been
  // logged, so the failing element still appears in the trace.
  if (log->starts++ == log->failAt) Drml_Parser_checkError(node, 77);
}

void onEnd(Drml_Parser_Node *node) { logOf(node)->text += ">"; }

// Logs the length and not the characters, because the parser may deliver one run of text in
// several calls and the tests need to see where it was cut.
void onText(Drml_Parser_Node *node, const char *text, int length) {
  logOf(node)->text += "[" + std::to_string(length) + "]";
  (void)text;
}

// The tables point at one another and into the row array of set, so they are kept in one block
// that is filled in place and must not be copied or moved while a parse uses it.
struct TestTables {
  Drml_Parser_Tables set; // rows only
  Drml_Parser_Table root, body, wild;
};

// root: p:sld; body: p:sp (same table, a record), p:sp again (never
// reached), a:t (text), p:bg (child: wild); wild: a:off then the wildcard.
void makeTables(TestTables *t) {
  memset(t, 0, sizeof *t);
  Drml_Parser_Tables *s = &t->set;
  // All three tables take their rows from the one array in set. The index is passed on from call
  // to call, so the rows of a table must be added together, before the next table begins at the
  // index then reached.
  int row = 0;
  Drml_Parser_Tables_begin(&t->root, s->rows, row, Drml_Record_None, 0);
  // Only the address of body is needed here, so a parent's row can be written before its child
  // table is begun. The same holds for p:bg and wild below.
  row = Drml_Parser_Tables_addRow(s, &t->root, row, Drml_P("sld"), onStart, onEnd, &t->body, 0);
  Drml_Parser_Tables_begin(&t->body, s->rows, row, Drml_Record_Id, sizeof(TestRecord));
  // This row has no child table, so elements inside p:sp are looked up in body again; that is what
  // lets p:sp nest in p:sp. Keeping the record makes the inner element log "#" as well.
  row = Drml_Parser_Tables_addRow(s, &t->body, row, Drml_P("sp"), onStart, onEnd, nullptr, Drml_Row_KeepRecord);
  // A second row for the same tag, without handlers. If it were chosen in place of the row above,
  // p:sp would leave no mark in the log, which is how the tests tell that the first row wins.
  row = Drml_Parser_Tables_addRow(s, &t->body, row, Drml_P("sp"), nullptr, nullptr, nullptr, 0);
  row = Drml_Parser_Tables_addRow(s, &t->body, row, Drml_A("t"), onStart, onEnd, nullptr, 0);
  row = Drml_Parser_Tables_addRow(s, &t->body, row, Drml_P("bg"), onStart, onEnd, &t->wild, 0);
  Drml_Parser_Tables_begin(&t->wild, s->rows, row, Drml_Record_None, 0);
  row = Drml_Parser_Tables_addRow(s, &t->wild, row, Drml_Parser_Wildcard, onStart, onEnd, nullptr, 0);
  row = Drml_Parser_Tables_addRow(s, &t->wild, row, Drml_A("off"), onStart, onEnd, nullptr, 0);
  // An ASSERT macro returns from the enclosing function on failure, which is why makeTables
  // returns void.
  ASSERT_GT(row, 0);
  // The text handler belongs to a table and not to a row. a:t has no child table and stays in
  // body, so its characters arrive at this handler.
  t->body.characters = onText;
}

class DrmlParserTest : public EdrTest {
protected:
  // Parses the text over fresh tables and returns the parser's result; log gathers the trace. The
  // -1 set first remains if the body handed to run() does not get as far as the parse.
  int parse(const std::string &xml, Log *log) {
    int result = -1;
    run([&] {
      TestTables *t = (TestTables *)calloc(1, sizeof(TestTables));
      makeTables(t);
      Drml_Global g = {1, (Pptx_Shared *)log};
      // Starts with no prefix bound. The parser fills the slots from the xmlns declarations it
      // meets, and they are cleared after the parse whatever its result, as nothing returns in
      // between.
      char *prefixes[Ooxml_Slot_Count] = {};
      result = Drml_Parser_parseBytes(&g, xml.data(), xml.size(), prefixes, nullptr, nullptr, &t->root);
      Ooxml_clearXmlns(prefixes);
      free(t);
    });
    return result;
  }
};

// Namespace declarations to paste into a root tag. Names are matched by namespace, so a crafted
// element without the declaration for its prefix would not be recognised.
const std::string NsP = "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
const std::string NsA = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";

// Each case gives a document, the parser's result and the whole trace. In the first, p:x has no
// row in body, so neither it nor the p:sp inside it is logged. The p:sp after it has id 1,
// directly after the 0 of p:sld, which shows that skipped elements use up no ids.
TEST_F(DrmlParserTest, TableRulesAsCases) {
  const struct {
    const char *what;
    std::string xml;
    int result;
    std::string log;
  } cases[] = {
      {"unknown element skipped with its known descendants",
       "<p:sld " + NsP + "><p:x><p:sp/></p:x><p:sp/></p:sld>", 0, "<p:sld#:0<p:sp#:1>>"},
      {"the first of two rows wins; a row without child table keeps the table and its record",
       "<p:sld " + NsP + "><p:sp><p:sp/></p:sp></p:sld>", 0, "<p:sld#:0<p:sp#:1<p:sp#:2>>>"},
      {"the wildcard takes known and unknown elements, being the last row",
       "<p:sld " + NsP + " " + NsA + "><p:bg><a:off/><p:zz/></p:bg></p:sld>", 0,
       "<p:sld#:0<p:bg:1<a:off:2><p:zz:3>>>"},
      {"an unknown root element fails and runs no handler", "<p:other " + NsP + "><p:sp/></p:other>",
       Drawingml_Error_BadColour, ""},
      {"a prefix declared inside holds within that element only",
       "<p:sld " + NsP + "><p:bg xmlns:b=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><b:off/></p:bg><b:t/>"
       "</p:sld>",
       0, "<p:sld#:0<p:bg:1<b:off:2>>>"},
      {"a prefix bound to a namespace not known names no element, until its element ends",
       "<p:sld " + NsP + "><p:bg xmlns:p=\"urn:foreign\"><p:bg/></p:bg><p:bg/></p:sld>", 0, "<p:sld#:0<p:bg:1>>"},
      {"malformed XML", "<p:sld " + NsP + "><p:sp></p:sld>", Ooxml_Error_Parse, "<p:sld#:0<p:sp#:1"},
  };
  for (const auto &c : cases) {
    Log log;
    EXPECT_EQ(parse(c.xml, &log), c.result) << c.what;
    // After a syntax error the open nodes are unwound: their end handlers run.
    std::string expected = c.result == Ooxml_Error_Parse ? c.log + ">>" : c.log;
    // In the malformed case p:sld and p:sp are both open when the wrong end tag arrives, so
    // exactly two ">" are added to the trace written in the table.
    EXPECT_EQ(log.text, expected) << c.what;
  }
}

TEST_F(DrmlParserTest, TextArrivesInPiecesAndShapeIdsRestartPerPart) {
  // Long enough that the parser hands it over in more than one call. A text handler must therefore
  // append what it gets, and not take one call for the whole text.
  std::string text(3000, 'x');
  Log log;
  ASSERT_EQ(parse("<p:sld " + NsP + " " + NsA + "><a:t>" + text + "</a:t></p:sld>", &log), 0);
  size_t pieces = 0, total = 0;
  // Every "[" in the trace opens one piece. std::stoul stops at the closing bracket, so it reads
  // just the length, and the lengths must add up to the 3000 characters sent.
  for (size_t at = log.text.find('['); at != std::string::npos; at = log.text.find('[', at + 1)) {
    pieces++;
    total += std::stoul(log.text.substr(at + 1));
  }
  EXPECT_GT(pieces, 1u);
  EXPECT_EQ(total, text.size());
  // A second parse with its own global and log. p:sld gets id 0 again, so numbering does not run
  // on from the part read before.
  Log again;
  ASSERT_EQ(parse("<p:sld " + NsP + "/>", &again), 0);
  EXPECT_EQ(again.text, "<p:sld#:0>");
}

TEST_F(DrmlParserTest, FirstErrorWinsAndOpenNodesEnd) {
  Log log;
  // Counted from 0: p:sld is 0, the outer p:sp is 1 and the inner one is 2. Three nodes are open
  // when the error is raised, and the expected trace has three ends and none of the siblings that
  // follow.
  log.failAt = 2; // the inner p:sp
  EXPECT_EQ(parse("<p:sld " + NsP + "><p:sp><p:sp/><p:sp/></p:sp><p:sp/></p:sld>", &log), 77);
  // Elements after the error are skipped; every open node still ends.
  EXPECT_EQ(log.text, "<p:sld#:0<p:sp#:1<p:sp#:2>>>");
}

/* ---- crafted decks ---- */

class PptxDeckTest : public PptxTest {
protected:
  // The first slide's shape lines after a translation that must succeed.
  std::vector<std::string> firstSlide() {
    // Stays empty if the deck has no slide or the callback does not run, so a caller that compares
    // lines also notices those cases. The lines come from the first section in document order.
    std::vector<std::string> lines;
    EXPECT_EQ(translate([&](Edr *doc, Edr_Obj root) {
                std::vector<std::string> order;
                auto all = Sections(doc, root, &order);
                if (!order.empty()) lines = all[order[0]];
              }),
              0);
    return lines;
  }

  // A property of the first shape named name on the first slide.
  template <typename F> void withShape(const char *name, F f) {
    // Looks up the shape inside the translation callback, while the document exists, and runs f
    // there. f gets a borrowed handle and must not keep it, since it is released as soon as f
    // returns.
    EXPECT_EQ(translate([&](Edr *doc, Edr_Obj root) {
                std::vector<Edr_Obj> slides = Children(doc, root);
                ASSERT_FALSE(slides.empty());
                std::vector<Edr_Obj> drawing = Children(doc, slides[0]);
                ASSERT_FALSE(drawing.empty());
                Edr_Obj found = nullptr;
                // A std::function, because the lambda has to call itself by name. It walks depth
                // first and tests a shape before its children, so of several shapes with one name
                // the first in document order is taken. The drawing it starts from is not tested
                // itself.
                std::function<void(Edr_Obj)> visit = [&](Edr_Obj g) {
                  std::vector<Edr_Obj> kids = Children(doc, g);
                  for (Edr_Obj k : kids) {
                    Edr_Style_Property n = RuleProperty(doc, k, Edr_StyleP_Drawing_wzName);
                    // A property that is not set comes back with type -1, so the type is checked
                    // before its text is read.
                    if (found == nullptr && n.type >= 0 && PropertyText(&n) == name) {
                      found = k;
                      // The handles in kids are released at the end of this visit, so the match
                      // needs a reference of its own to outlive it. That reference is given back
                      // after f has run.
                      Edr_Object_claimReference(doc, k);
                    }
                    Edr_Style_destroyProperty(&n);
                    visit(k);
                  }
                  Release(doc, kids);
                };
                visit(drawing[0]);
                ASSERT_NE(found, nullptr) << name;
                f(doc, found);
                Edr_Obj_releaseHandle(doc, found);
                Release(doc, drawing);
                Release(doc, slides);
              }),
              0);
  }
};

TEST_F(PptxDeckTest, SlideSizeAndSlideRule) {
  // Lengths are held in inches as 16.16 fixed point, with 914400 units of the file to the inch.
  // 12192000 / 914400 is 13.333 inches, times 65536 is 873813.3, truncated to 0xD5555. The other
  // value, 0xA0000, is ten inches.
  for (const auto &c : std::vector<std::pair<std::string, int32_t>>{{"", 0xA0000},
                                                                   {"<p:sldSz cx=\"12192000\" cy=\"6858000\"/>", 0xD5555}}) {
    writeDeck({SlidePart("")}, ThemePart(), "", "", c.first);
    int32_t width = -1;
    ASSERT_EQ(translate([&](Edr *doc, Edr_Obj) {
                Edr_StyleSheet *sheet = nullptr;
                ASSERT_EQ(Edr_getStyleSheet(doc, nullptr, &sheet), 0);
                int32_t slide = 0;
                Edr_Dict_findCharString(doc, "Slide", &slide);
                // The width is not on the slide object but on the style rule whose selector is
                // "Slide", so the test goes through the rules of the first sheet to find it.
                for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(sheet); r != nullptr; r = Edr_StyleSheet_nextRule(sheet, r))
                  if (Edr_StyleRule_getSimpleSelector(r) == slide) {
                    const Edr_Style_Property *w = Edr_StyleRule_getProperty(r, Edr_StyleP_Width);
                    if (w != nullptr) width = w->value.i;
                  }
              }),
              0);
    EXPECT_EQ(width, c.second) << c.first;
  }
}

TEST_F(PptxDeckTest, MissingThemeFailsWithNotFound) {
  writeDeck({SlidePart("")}, "");
  EXPECT_EQ(translate(), Error_NotFound);
}

TEST_F(PptxDeckTest, MasterIdsAtAndAboveTwoToThe31) {
  // The ids are 2^31 and 2^32 - 1. Neither fits a signed 32-bit integer, so a reader that parsed
  // them as signed would clamp or fail. The test follows the names from slide to layout to master
  // to show that the links survive.
  for (const char *id : {"2147483648", "4294967295"}) {
    writeDeck({SlidePart(Shape("S"))}, ThemePart(), "", "", "", id);
    ASSERT_EQ(translate([&](Edr *doc, Edr_Obj root) {
                std::vector<Edr_Obj> slides = Children(doc, root);
                ASSERT_EQ(slides.size(), 1u);
                std::vector<Edr_Obj> drawing = Children(doc, slides[0]);
                ASSERT_EQ(drawing.size(), 1u);
                // The slide names its layout; the layout's page is found by it.
                int32_t *names = nullptr;
                ASSERT_EQ(Edr_Obj_getGroupStyles(doc, drawing[0], &names), 0);
                Edr_Obj layout = nullptr;
                // The names form an array ended by 0 and owned by the caller, who frees it below.
                // A drawing can carry other group styles too, so each name is tried until one
                // leads to a layout.
                for (int i = 0; names != nullptr && names[i] != 0 && layout == nullptr; i++)
                  Edr_Drawing_masterSlideFromName(doc, names[i], &layout);
                Pal_Mem_free(names);
                ASSERT_NE(layout, nullptr) << id;
                EXPECT_EQ(Utf8Of(Edr_Drawing_getPartName(layout)), "/ppt/slideLayouts/slideLayout1.xml");
                // The lookup is followed by an explicit claim, which the release further down
                // gives back. The master found below is neither claimed nor released.
                ASSERT_EQ(Edr_Object_claimReference(doc, layout), 0);
                // The layout names its master in turn.
                std::vector<Edr_Obj> layoutDrawing = Children(doc, layout);
                ASSERT_EQ(layoutDrawing.size(), 1u);
                Edr_Obj master = nullptr;
                ASSERT_EQ(Edr_Drawing_masterSlideFromDrawing(doc, layoutDrawing[0], &master), 0);
                ASSERT_NE(master, nullptr) << id;
                EXPECT_EQ(Utf8Of(Edr_Drawing_getPartName(master)), "/ppt/slideMasters/slideMaster1.xml");
                Release(doc, layoutDrawing);
                Edr_Obj_releaseHandle(doc, layout);
                Release(doc, drawing);
                Release(doc, slides);
              }),
              0);
  }
}

TEST_F(PptxDeckTest, ShowMasterShapesAndMasterBackground) {
  // The first two fields go into the slide's XML, the last two say which group styles the drawing
  // must then carry. Both "0" and "false" switch the master's shapes off. A background on the
  // slide itself removes the master's background and leaves its shapes, so the two are
  // independent.
  const struct {
    std::string attributes, before;
    bool objects, background;
  } cases[] = {{"", "", true, true},
               {" showMasterSp=\"0\"", "", false, true},
               {" showMasterSp=\"false\"", "", false, true},
               {" showMasterSp=\"true\"", "<p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/></p:bgRef></p:bg>",
                true, false}};
  for (const auto &c : cases) {
    writeDeck({SlidePart("", "p:sld", c.attributes, "", c.before)});
    ASSERT_EQ(translate([&](Edr *doc, Edr_Obj root) {
                std::vector<Edr_Obj> slides = Children(doc, root);
                std::vector<Edr_Obj> drawing = Children(doc, slides[0]);
                int32_t *names = nullptr;
                Edr_Obj_getGroupStyles(doc, drawing[0], &names);
                bool objects = false, background = false;
                // Inheritance from the master is expressed by the presence of two named group
                // styles on the drawing; the absence of a name is the "off" state, so both flags
                // start as false.
                for (int i = 0; names != nullptr && names[i] != 0; i++) {
                  objects = objects || DictText(doc, names[i]) == "MasterObjects";
                  background = background || DictText(doc, names[i]) == "MasterBackground";
                }
                Pal_Mem_free(names);
                EXPECT_EQ(objects, c.objects) << c.attributes;
                EXPECT_EQ(background, c.background) << c.attributes;
                Release(doc, drawing);
                Release(doc, slides);
              }),
              0);
  }
}

TEST_F(PptxDeckTest, ShapesGroupsAnchorsAndIds) {
  // The rotation is in 60000ths of a degree, so 5400000 is 90 degrees and becomes 90 * 65536 =
  // 0x5A0000. The extent of 914400 by 457200 is 1 by 0.5 inch, which becomes 0x10000 by 0x8000.
  std::string group = "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"5\" name=\"G\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
                      "<p:grpSpPr><a:xfrm rot=\"5400000\" flipV=\"1\"><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" "
                      "cy=\"457200\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"914400\" cy=\"457200\"/></a:xfrm>"
                      "</p:grpSpPr>" +
                      Shape("Inner") + "</p:grpSp>";
  writeDeck({SlidePart(Shape("Outer", "<a:prstGeom prst=\"roundRect\"><a:avLst><a:gd name=\"adj\" fmla=\"val 16667\"/>"
                                      "<a:gd name=\"adj2\" fmla=\"val 5000\"/><a:gd name=\"adj9\" fmla=\"val 1\"/>"
                                      "<a:gd name=\"adj3\" fmla=\"*/ 1 2\"/></a:avLst></a:prstGeom>") +
                       group)});
  std::vector<std::string> lines = firstSlide();
  // The fields are depth, geometry, name, anchor, fill colour and picture crop. The first line is
  // the shape tree. An anchor begins with "c" for shapes directly on the slide and "h" for the one
  // in the group. The group has no geometry, while a plain shape that names none reads
  // "undefined".
  std::vector<std::string> expected = {"1|||||", "2|roundRect|Outer|c 65536 32768 65536 65536||",
                                       "2||G|c 0 0 65536 32768||", "3|undefined|Inner|h 65536 32768 65536 65536||"};
  EXPECT_EQ(lines, expected);
  withShape("Outer", [](Edr *doc, Edr_Obj o) {
    // The guides named adj and adj2 land in the first and second adjust values. adj3 is given by a
    // formula that is not a plain "val", so its property stays unset and reads as type -1.
    Edr_Style_Property a1 = RuleProperty(doc, o, Edr_StyleP_Drawing_adjustValue);
    Edr_Style_Property a2 = RuleProperty(doc, o, Edr_StyleP_Drawing_adjust2Value);
    Edr_Style_Property a3 = RuleProperty(doc, o, Edr_StyleP_Drawing_adjust3Value);
    EXPECT_EQ(a1.value.i, 16667);
    EXPECT_EQ(a2.value.i, 5000);
    EXPECT_EQ(a3.type, -1);
    // A shape without fill or line of its own draws neither.
    EXPECT_EQ(RuleProperty(doc, o, Edr_StyleP_Drawing_fNoFillHitTest).value.i, 0x100000);
    // These flags come in pairs of bits, 16 apart: the upper one says the flag was given and the
    // lower one holds its value. 0x80000 is bit 19 without bit 3, so the line flag is given and
    // off, and 0x100000 above is the same for bit 20 and bit 4.
    EXPECT_EQ(RuleProperty(doc, o, Edr_StyleP_Drawing_fNoLineDrawDash).value.i, 0x80000);
    // Starts at a value the shape does not have, so a call that writes nothing is noticed.
    uint32_t id = 99;
    Edr_Drawing_getShapeId(doc, o, &id);
    EXPECT_EQ(id, 1u); // the tree is 0, whatever cNvPr says
  });
  withShape("G", [](Edr *doc, Edr_Obj o) {
    EXPECT_EQ(RuleProperty(doc, o, Edr_StyleP_Drawing_rotation).value.i, 0x5A0000);
    EXPECT_EQ(RuleProperty(doc, o, Edr_StyleP_Drawing_flip).valueCode, Edr_StyleV_Top);
    // The property holds two numbers: the width in value and the height in extra.
    Edr_Style_Property ext = RuleProperty(doc, o, Edr_StyleP_Drawing_GroupExtent, true);
    EXPECT_EQ(ext.value.i, 0x10000);
    EXPECT_EQ(ext.extra.i, 0x8000);
  });
}

TEST_F(PptxDeckTest, LockBitsReadBooleansOneWay) {
  // A lock sets a bit in the upper half when the attribute is present and the bit 16 below it when
  // it is true. noGrp="1" gives 0x10001 and noMove="0" gives 0x400000 alone. "on" is not read as
  // true, so noRot leaves just 0x1000000, and the unknown attribute adds no bit.
  const struct {
    const char *locks;
    int32_t bits;
  } cases[] = {{"noGrp=\"1\" noMove=\"0\"", 0x10001 | 0x400000},
               {"noGrp=\"true\"", 0x10001},
               {"noGrp=\"false\" noRot=\"on\"", 0x10000 | 0x1000000},
               {"noResize=\"1\" noTextEdit=\"1\" bogus=\"1\"", 0x10001000 | 0x40004}};
  for (const auto &c : cases) {
    writeDeck({SlidePart(Shape("L", "", "", std::string("<a:spLocks ") + c.locks + "/>"))});
    withShape("L", [&](Edr *doc, Edr_Obj o) {
      EXPECT_EQ(RuleProperty(doc, o, Edr_StyleP_Drawing_fLockAgainstGrouping).value.i, c.bits) << c.locks;
    });
  }
}

TEST_F(PptxDeckTest, ColoursAsCases) {
  // An empty solid fill and a pattern without a background colour both come out red; a pattern
  // with one takes that colour. Scheme and preset names match whatever their case, and "s12" means
  // scheme entry 12. For scrgbClr, 50000 of 100000 is 127.5, truncated to 7F. An unknown scheme
  // name, five hex digits or a child that is no transform fails the whole deck.
  const struct {
    const char *fill;
    std::string colour;
    int result;
  } cases[] = {
      {"<a:solidFill><a:srgbClr val=\"4F81BD\"/></a:solidFill>", "4F81BDFF", 0},
      {"<a:solidFill/>", "FF0000FF", 0},
      {"<a:solidFill><a:schemeClr val=\"ACCENT1\"/></a:solidFill>", "s12", 0},
      {"<a:solidFill><a:prstClr val=\"DkBlue\"/></a:solidFill>", "00008BFF", 0},
      {"<a:solidFill><a:prstClr val=\"ltGoldenrodYellow\"/></a:solidFill>", "FAFAD2FF", 0},
      {"<a:solidFill><a:scrgbClr r=\"100000\" g=\"0\" b=\"50000\"/></a:solidFill>", "FF007FFF", 0},
      {"<a:solidFill><a:sysClr val=\"windowText\" lastClr=\"123456\"/></a:solidFill>", "123456FF", 0},
      {"<a:pattFill prst=\"divot\"><a:fgClr><a:srgbClr val=\"0000FF\"/></a:fgClr></a:pattFill>", "FF0000FF", 0},
      {"<a:pattFill><a:bgClr><a:srgbClr val=\"00FF00\"/></a:bgClr></a:pattFill>", "00FF00FF", 0},
      {"<a:noFill/>", "00000000", 0},
      {"<a:solidFill><a:schemeClr val=\"accent7\"/></a:solidFill>", "", Drawingml_Error_BadColour},
      {"<a:solidFill><a:srgbClr val=\"12345\"/></a:solidFill>", "", Drawingml_Error_BadColour},
      {"<a:solidFill><a:srgbClr val=\"FF0000\"><a:extLst/></a:srgbClr></a:solidFill>", "", Drawingml_Error_BadColour},
  };
  for (const auto &c : cases) {
    writeDeck({SlidePart(Shape("C", c.fill))});
    std::string got;
    int result = translate([&](Edr *doc, Edr_Obj root) {
      std::vector<std::string> order;
      auto all = Sections(doc, root, &order);
      // The colour is the field before the last bar. These shapes have no crop, so the line ends
      // in that bar; the search starts one character before it, finds the bar in front of the
      // colour, and the text taken keeps the closing bar. That is why the comparison below appends
      // "|".
      for (const std::string &line : all[order[0]])
        if (line.find("|C|") != std::string::npos) got = line.substr(line.rfind('|', line.size() - 2) + 1);
    });
    EXPECT_EQ(result, c.result) << c.fill;
    if (c.result == 0) {
      EXPECT_EQ(got, c.colour + "|") << c.fill;
    }
  }
}

TEST_F(PptxDeckTest, ColourTransformsAndOpacity) {
  // The first shape checks that transforms on a scheme colour are stored and not worked out while
  // reading: the property keeps the scheme index and a list of the transforms in file order.
  // Amounts are in thousandths of a percent, so 75000 is 75 %.
  writeDeck({SlidePart(Shape("T", "<a:solidFill><a:schemeClr val=\"accent1\"><a:lumMod val=\"75000\"/>"
                                  "<a:lumOff val=\"25000\"/></a:schemeClr></a:solidFill>") +
                       Shape("O", "<a:solidFill><a:srgbClr val=\"FF0000\"><a:alpha val=\"50000\"/></a:srgbClr>"
                                  "</a:solidFill>"))});
  withShape("T", [](Edr *doc, Edr_Obj o) {
    Edr_Style_Property p = RuleProperty(doc, o, Edr_StyleP_Drawing_fillColor);
    ASSERT_EQ(p.valueCode, Edr_StyleV__ColorIndex);
    EXPECT_EQ(p.value.u & 0xFFFF, 12u);
    const Edr_Style_ColorTransform *t = (const Edr_Style_ColorTransform *)p.extra.p;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, Edr_Style_CT_LumMod);
    EXPECT_EQ(t->amount, 75000);
    ASSERT_NE(t->next, nullptr);
    EXPECT_EQ(t->next->kind, Edr_Style_CT_LumOff);
    // The transform list is reached through this property, so t must not be used once the property
    // has been destroyed.
    Edr_Style_destroyProperty(&p);
  });
  withShape("O", [](Edr *doc, Edr_Obj o) {
    // The colour itself stays fully opaque. Alpha on a literal colour goes to the separate opacity
    // property checked next, so a test of one without the other would miss half of the result.
    EXPECT_EQ(ColourText(RuleProperty(doc, o, Edr_StyleP_Drawing_fillColor)), "FF0000FF");
    // 50 % gives alpha 127, 127 * 65536 / 255 truncated.
    EXPECT_EQ(RuleProperty(doc, o, Edr_StyleP_Drawing_fillOpacity).value.i, 32639);
  });
}

// The segment codes and vertices of a custom path.
std::string PathOf(Edr *doc, Edr_Obj o) {
  std::ostringstream s;
  Edr_Style_Property seg = RuleProperty(doc, o, Edr_StyleP_Drawing_pSegmentInfo);
  Edr_Style_Property ver = RuleProperty(doc, o, Edr_StyleP_Drawing_pVertices);
  // n is used for both arrays in turn. For the segments it counts codes, for the vertices it
  // counts points, each of two integers, hence the index 2 * i below.
  int32_t n = 0, size = 0;
  const uint16_t *codes = (const uint16_t *)Edr_Style_getPropertyArray(&seg, &n, &size);
  for (int32_t i = 0; codes != nullptr && i < n; i++) s << std::hex << codes[i] << " ";
  const int32_t *v = (const int32_t *)Edr_Style_getPropertyArray(&ver, &n, &size);
  // std::hex stays in force on the stream, so the coordinates need std::dec or they would be
  // printed in hexadecimal too.
  s << std::dec << "|";
  for (int32_t i = 0; v != nullptr && i < n; i++) s << v[2 * i] << "," << v[2 * i + 1] << " ";
  // The two arrays read above belong to these properties, so they are destroyed only after the
  // text has been built.
  Edr_Style_destroyProperty(&seg);
  Edr_Style_destroyProperty(&ver);
  return s.str();
}

TEST_F(PptxDeckTest, PathSegmentsAsCases) {
  // In the expected text 4000 is a move, 1 a line, 2001 a curve with three vertices, 6001 a close
  // and 8000 the end. Every line gets a code of its own. fill="none" adds aa00 and stroke="0" adds
  // ab00, each directly after the first move.
  const struct {
    const char *path;
    // The quadratic curve's control points lie two thirds of the way from each end to the given
    // point: from (0,0) to (300,300) that is (200,200), and from (600,0) it is (400,200). For the
    // quarter arc the controls stand off by about 0.5523 times the radius, so 100 gives 55 after
    // truncation.
    std::string expected;
  } cases[] = {
      {"<a:path w=\"100\" h=\"200\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:lnTo><a:pt x=\"100\" y=\"0\"/>"
       "</a:lnTo><a:lnTo><a:pt x=\"100\" y=\"200\"/></a:lnTo><a:close/></a:path>",
       "4000 1 1 6001 8000 |0,0 100,0 100,200 "},
      {"<a:path w=\"100\" h=\"200\" fill=\"none\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:lnTo><a:pt x=\"1\" "
       "y=\"1\"/></a:lnTo></a:path>",
       "4000 aa00 1 8000 |0,0 1,1 "},
      {"<a:path stroke=\"0\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:moveTo><a:pt x=\"5\" y=\"5\"/></a:moveTo>"
       "</a:path>",
       "4000 ab00 4000 8000 |0,0 5,5 "},
      // A quadratic curve is raised to the cubic through the same points.
      {"<a:path><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:quadBezTo><a:pt x=\"300\" y=\"300\"/>"
       "<a:pt x=\"600\" y=\"0\"/></a:quadBezTo></a:path>",
       "4000 2001 8000 |0,0 200,200 400,200 600,0 "},
      // A quadratic curve missing a point leaves nothing behind.
      {"<a:path><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:quadBezTo><a:pt x=\"3\" y=\"3\"/></a:quadBezTo>"
       "<a:lnTo><a:pt x=\"9\" y=\"9\"/></a:lnTo></a:path>",
       "4000 1 8000 |0,0 9,9 "},
      // A quarter arc from (100, 0) around (0, 0): one cubic piece ending at (0, 100).
      {"<a:path><a:moveTo><a:pt x=\"100\" y=\"0\"/></a:moveTo><a:arcTo wR=\"100\" hR=\"100\" stAng=\"0\" "
       "swAng=\"5400000\"/></a:path>",
       "4000 2001 8000 |100,0 100,55 55,100 0,100 "},
  };
  for (const auto &c : cases) {
    writeDeck({SlidePart(Shape("P", std::string("<a:custGeom><a:pathLst>") + c.path + "</a:pathLst></a:custGeom>"))});
    withShape("P", [&](Edr *doc, Edr_Obj o) { EXPECT_EQ(PathOf(doc, o), c.expected) << c.path; });
  }
}

TEST_F(PptxDeckTest, ThemeSlotsFontsAndStyles) {
  // dk2 is present but holds no colour, which is the case behind the maroon entries expected
  // below. The system colours are taken from their lastClr.
  std::string colours = "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1><a:lt1><a:sysClr "
                        "val=\"window\" lastClr=\"FFFFFF\"/></a:lt1><a:dk2/>";
  // The minor font gives no a:cs, so the font scheme expected below has no "+mn-cs" entry. The
  // others appear there with the minor fonts before the major ones.
  std::string fonts = "<a:majorFont><a:latin typeface=\"Calibri Light\"/><a:ea typeface=\"\"/><a:cs typeface=\"C\"/>"
                      "</a:majorFont><a:minorFont><a:latin typeface=\"Calibri\"/><a:ea typeface=\"E\"/>"
                      "</a:minorFont>";
  std::string formats = "<a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:noFill/>"
                        "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"phClr\"/></a:gs><a:gs pos=\"50000\">"
                        "<a:srgbClr val=\"FFFFFF\"/></a:gs></a:gsLst><a:lin ang=\"5400000\"/></a:gradFill>"
                        "<a:solidFill/></a:fillStyleLst><a:lnStyleLst><a:ln w=\"9525\" cap=\"flat\"><a:solidFill>"
                        "<a:schemeClr val=\"phClr\"/></a:solidFill></a:ln></a:lnStyleLst>";
  writeDeck({SlidePart("")}, ThemePart(colours, fonts, formats));
  ASSERT_EQ(translate([&](Edr *doc, Edr_Obj) {
              Edr_StyleSheet *sheet = nullptr;
              ASSERT_EQ(Edr_getStyleSheet(doc, nullptr, &sheet), 0);
              int32_t drawing = 0, slide = 0;
              Edr_Dict_findCharString(doc, "Drawing", &drawing);
              Edr_Dict_findCharString(doc, "Slide", &slide);
              const Edr_StyleRule *theme = nullptr;
              const Edr_Style_Palette *palette = nullptr;
              // Two rules matter here: the one for "Drawing" carries the theme and the one for
              // "Slide" the palette. The theme's value is itself a style rule, so fonts, fills and
              // lines are read from it by the same property calls, one level further down.
              for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(sheet); r != nullptr; r = Edr_StyleSheet_nextRule(sheet, r)) {
                const Edr_Style_Property *p = Edr_StyleRule_getProperty(r, Edr_StyleP_KeldaDrawingTheme);
                if (Edr_StyleRule_getSimpleSelector(r) == drawing && p != nullptr) theme = (const Edr_StyleRule *)p->value.p;
                p = Edr_StyleRule_getProperty(r, Edr_StyleP_KeldaPalette);
                if (Edr_StyleRule_getSimpleSelector(r) == slide && p != nullptr) palette = (const Edr_Style_Palette *)p->value.p;
              }
              ASSERT_NE(theme, nullptr);
              ASSERT_NE(palette, nullptr);
              ASSERT_EQ(palette->count, 25);
              auto rgb = [&](int i) {
                // Six hexadecimal digits and the closing zero need seven bytes.
                char t[8];
                snprintf(t, sizeof t, "%02X%02X%02X", palette->colors[i].r, palette->colors[i].g, palette->colors[i].b);
                return std::string(t);
              };
              EXPECT_EQ(rgb(0), "000000");
              // Some theme colours sit in the palette twice: dk1 at 0 and 22, lt1 at 1 and 18, dk2
              // at 2 and 23. A change to one place has to be made in the other as well.
              EXPECT_EQ(rgb(22), "000000");
              EXPECT_EQ(rgb(1), "FFFFFF");
              EXPECT_EQ(rgb(18), "FFFFFF");
              EXPECT_EQ(rgb(2), "800000"); // an entry without colour is maroon
              EXPECT_EQ(rgb(23), "800000");
              const Edr_Style_Property *scheme = Edr_StyleRule_getProperty(theme, Edr_StyleP_KeldaFontScheme);
              ASSERT_NE(scheme, nullptr);
              EXPECT_EQ(PropertyText(scheme),
                        "+mn-lt:Calibri,+mn-ea:E,+mj-lt:Calibri Light,+mj-cs:C,+mj-ea:");
              // Four fill styles give three; the third is the gradient.
              EXPECT_NE(Edr_StyleRule_getProperty(theme, Edr_StyleP_Drawing_themeFillStyle3), nullptr);
              const Edr_Style_Property *third = Edr_StyleRule_getProperty(theme, Edr_StyleP_Drawing_themeFillStyle3);
              EXPECT_NE(Edr_StyleRule_getProperty((const Edr_StyleRule *)third->value.p, Edr_StyleP_KeldaGradient), nullptr);
              const Edr_Style_Property *line = Edr_StyleRule_getProperty(theme, Edr_StyleP_Drawing_themeLineStyle1);
              ASSERT_NE(line, nullptr);
              // A line style is a rule nested in the theme rule, which is nested in the sheet's
              // rule. The width is kept in the file's own units, 9525, and not turned into
              // fixed-point inches as slide sizes are.
              const Edr_StyleRule *lr = (const Edr_StyleRule *)line->value.p;
              EXPECT_EQ(Edr_StyleRule_getProperty(lr, Edr_StyleP_Drawing_lineWidth)->value.i, 9525);
              EXPECT_EQ(Edr_StyleRule_getProperty(lr, Edr_StyleP_Drawing_lineEndCapStyle)->value.i, 2);
            }),
            0);
  // A theme slot that refers to another scheme colour is refused, and the whole translation fails
  // with it.
  writeDeck({SlidePart("")}, ThemePart("<a:accent1><a:schemeClr val=\"accent2\"/></a:accent1>"));
  EXPECT_EQ(translate(), Drawingml_Error_BadColour);
}

// A master whose theme relationship names another theme than the
// presentation's: its slides and layouts take that theme's colours, fonts
// and style lists; a master naming the presentation's theme keeps it.
TEST_F(PptxDeckTest, SlidesTakeTheirMastersTheme) {
  std::string peach = "<a:dk1><a:srgbClr val=\"000000\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1>"
                      "<a:dk2><a:srgbClr val=\"1F497D\"/></a:dk2><a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2>"
                      "<a:accent1><a:srgbClr val=\"F79646\"/></a:accent1>";
  // Differs from the default theme in each thing the test reads back: accent1, the major font and
  // the width of the first line style. The theme that was applied can thus be told from any of the
  // three.
  std::string own = ThemePart(peach, "<a:majorFont><a:latin typeface=\"Own Major\"/></a:majorFont>",
                              "<a:lnStyleLst><a:ln w=\"38100\"/></a:lnStyleLst>");
  struct Case {
    const char *masterTheme;
    const char *accent1, *fonts;
    // -1 stands for a theme without a width in its first line style, as in the presentation's own
    // theme here.
    int32_t lineWidth;
  } cases[] = {
      {"../theme/theme2.xml", "F79646", "+mj-lt:Own Major", 38100},
      {"../theme/theme1.xml", "4F81BD", "+mn-lt:Minor,+mj-lt:Major", -1},
  };
  for (const Case &c : cases) {
    // The second theme part is in the package in both cases; just the master's relationship
    // changes. The result must therefore follow the relationship and not the presence of the part.
    writeDeck({SlidePart("")}, ThemePart(), "", "", "", "2147483648", {{"/ppt/theme/theme2.xml", own}},
              {{"/ppt/slideMasters/slideMaster1.xml", {std::string("rIdT|theme|") + c.masterTheme}}});
    std::vector<std::string> seen;
    ASSERT_EQ(translate([&](Edr *doc, Edr_Obj root) {
                // The slide's drawing and its layout's.
                std::vector<Edr_Obj> drawings;
                std::vector<Edr_Obj> slides = Children(doc, root);
                ASSERT_EQ(slides.size(), 1u);
                std::vector<Edr_Obj> d = Children(doc, slides[0]);
                ASSERT_FALSE(d.empty());
                drawings.push_back(d[0]);
                Edr_Obj layout = nullptr;
                // The layout's id is above the largest signed 32-bit number, so it is passed as
                // the negative number with the same bits. This call's handle is released at the
                // end without a claim, unlike the lookup by name in the test of master ids.
                ASSERT_EQ(Edr_getMasterPageGroup(doc, (int32_t)2147483649u, 2, &layout), 0);
                ASSERT_NE(layout, nullptr);
                std::vector<Edr_Obj> sections = Children(doc, layout);
                ASSERT_FALSE(sections.empty());
                std::vector<Edr_Obj> ld = Children(doc, sections[0]);
                ASSERT_FALSE(ld.empty());
                drawings.push_back(ld[0]);
                // Computed styles are read under three locks, taken as document, visual data,
                // style sheets and given back in the reverse order.
                Edr_readLockDocument(doc);
                Edr_readLockVisualData(doc);
                Edr_StyleSheets_lock(doc, nullptr);
                for (Edr_Obj drawing : drawings) {
                  Edr_Style_Context *style = nullptr;
                  // A missing style is noted as text and the loop goes on. An ASSERT here would
                  // return from the callback with the locks still held; this way the comparison
                  // after the translation reports it.
                  if (Edr_Obj_getComputedStyle(doc, drawing, nullptr, &style) != 0 || style == nullptr) {
                    seen.push_back("no style");
                    continue;
                  }
                  const Edr_Style_Property *pal = Edr_Style_getPropertyInForce(style, Edr_StyleP_KeldaPalette);
                  const Edr_Style_Property *theme = Edr_Style_getPropertyInForce(style, Edr_StyleP_KeldaDrawingTheme);
                  std::string line;
                  if (pal != nullptr && pal->valueCode == Edr_StyleV__Palette) {
                    const Edr_Style_Palette *p = (const Edr_Style_Palette *)pal->value.p;
                    char t[8];
                    // Entry 4 of the palette is accent1, after the two dark and two light colours.
                    snprintf(t, sizeof t, "%02X%02X%02X", p->colors[4].r, p->colors[4].g, p->colors[4].b);
                    line = t;
                  }
                  line += "|";
                  int32_t width = -1;
                  if (theme != nullptr && theme->valueCode == Edr_StyleV__Rule) {
                    const Edr_StyleRule *r = (const Edr_StyleRule *)theme->value.p;
                    line += PropertyText(Edr_StyleRule_getProperty(r, Edr_StyleP_KeldaFontScheme));
                    const Edr_Style_Property *ln = Edr_StyleRule_getProperty(r, Edr_StyleP_Drawing_themeLineStyle1);
                    const Edr_Style_Property *w =
                        ln != nullptr ? Edr_StyleRule_getProperty((const Edr_StyleRule *)ln->value.p,
                                                                  Edr_StyleP_Drawing_lineWidth)
                                      : nullptr;
                    if (w != nullptr) width = w->value.i;
                  }
                  line += "|" + std::to_string(width);
                  seen.push_back(line);
                  // The palette and theme pointers were obtained from this context, so it is
                  // destroyed once the line has been put together.
                  Edr_Style_Context_destroy(style);
                }
                Edr_StyleSheets_unlock(doc);
                Edr_readUnlockVisualData(doc);
                Edr_readUnlockDocument(doc);
                Release(doc, ld);
                Release(doc, sections);
                Edr_Obj_releaseHandle(doc, layout);
                Release(doc, d);
                Release(doc, slides);
              }),
              0);
    std::string want = std::string(c.accent1) + "|" + c.fonts + "|" + std::to_string(c.lineWidth);
    // The slide and its layout must both show the master's theme, so the same text is expected
    // twice.
    EXPECT_EQ(seen, std::vector<std::string>({want, want})) << c.masterTheme;
  }
}

TEST_F(PptxDeckTest, OnePictureSlotPerPartAndNoExternalLinks) {
  // A 1x1 PNG.
  const unsigned char png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                               0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                               0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
                               0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99,
                               0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  std::string pic = "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"Pic\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
                    "<p:blipFill><a:blip r:embed=\"rIdP\"/><a:srcRect l=\"10000\" t=\"5000\"/><a:stretch/></p:blipFill>"
                    "<p:spPr><a:prstGeom prst=\"rect\"/></p:spPr></p:pic>"
                    "<p:pic><p:nvPicPr><p:cNvPr id=\"5\" name=\"Linked\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
                    "<p:blipFill><a:blip r:link=\"rIdL\"/></p:blipFill><p:spPr/></p:pic>";
  std::vector<std::string> slides(30, SlidePart(pic));
  std::map<std::string, std::vector<std::string>> rels;
  for (int i = 1; i <= 30; i++) {
    // Every slide has its own relationship to the same part, so the thirty references can be
    // recognised as one picture by the part they lead to and not by the relationship.
    rels["/ppt/slides/slide" + std::to_string(i) + ".xml"] = {"rIdP|image|../media/one.png",
                                                              "rIdL|image!|http://example.invalid/x.png"};
  }
  // The picture's bytes include zeros, so its string is built with an explicit length; built from
  // the pointer alone it would end at the first zero.
  writeDeck(slides, ThemePart(), "", "", "", "2147483648",
            {{"/ppt/media/one.png", std::string((const char *)png, sizeof png)}}, rels);
  EXPECT_EQ(translate([&](Edr *doc, Edr_Obj root) {
              EXPECT_EQ(Edr_Drawing_getBlipCount(doc), 1u);
              std::vector<std::string> order;
              auto all = Sections(doc, root, &order);
              ASSERT_EQ(order.size(), 30u);
              EXPECT_EQ(all[order[29]][1], "2|rect|Pic|||6554 3277 0 0");
            }),
            0);
  // Picture slots count from 1. The shape with a linked picture is still made and can be found by
  // name, but it has no picture property.
  withShape("Pic", [](Edr *doc, Edr_Obj o) { EXPECT_EQ(RuleProperty(doc, o, Edr_StyleP_Drawing_pib).value.i, 1); });
  withShape("Linked", [](Edr *doc, Edr_Obj o) { EXPECT_EQ(RuleProperty(doc, o, Edr_StyleP_Drawing_pib).type, -1); });
}

// Hostile shapes of the records' mends: nested non-visual properties, a
// child inside a transform, a fill inside a style list's entry, elements
// of tables outside a table. Each reads inside its own records.
TEST_F(PptxDeckTest, HostileNestingStaysInsideItsRecords) {
  // In order: a transform inside a transform, a placeholder in a doubled p:nvPr, and table rows,
  // cells and columns directly in the shape tree. The stray table elements must add no line, which
  // leaves the tree, H and N.
  std::string odd = Shape("H", "<a:solidFill><a:srgbClr val=\"00FF00\"><a:alpha val=\"50000\"><a:lumMod val=\"1\"/>"
                               "</a:alpha></a:srgbClr></a:solidFill>",
                          "", "") +
                    "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"N\"/><p:nvPr><p:nvPr><p:ph type=\"title\"/></p:nvPr>"
                    "</p:nvPr></p:nvSpPr><p:spPr/></p:sp><a:tr h=\"5\"><a:tc gridSpan=\"9\"/></a:tr><a:gridCol w=\"1\"/>";
  std::string formats = "<a:fillStyleLst><a:solidFill><a:srgbClr val=\"FFFFFF\"/><a:gradFill/></a:solidFill>"
                        "</a:fillStyleLst>";
  writeDeck({SlidePart(odd)}, ThemePart("", "", formats));
  std::vector<std::string> lines = firstSlide();
  ASSERT_EQ(lines.size(), 3u);
  // Compares the depth, geometry and name alone; the anchor and colour behind the third bar are
  // left open.
  EXPECT_EQ(lines[1].substr(0, 14), "2|undefined|H|");
  EXPECT_EQ(lines[2], "2|undefined|N|||");
}

TEST_F(PptxDeckTest, EveryAllocationFailingEndsCleanly) {
  // The deck brings together fills, lines, styles, a custom path, text with lists and fields, a
  // table with merged cells and a transition, so that a single run passes through the allocations
  // of many parts of the reader.
  writeDeck({SlidePart(Shape("A", "<a:prstGeom prst=\"rect\"/><a:solidFill><a:schemeClr val=\"accent1\"><a:lumMod "
                                  "val=\"50000\"/></a:schemeClr></a:solidFill><a:ln w=\"12700\"><a:solidFill><a:srgbClr "
                                  "val=\"000000\"/></a:solidFill><a:prstDash val=\"dash\"/></a:ln>",
                             "<p:style><a:lnRef idx=\"2\"><a:schemeClr val=\"accent1\"/></a:lnRef></p:style>") +
                       Shape("B", "<a:custGeom><a:pathLst><a:path w=\"10\" h=\"10\"><a:moveTo><a:pt x=\"0\" y=\"0\"/>"
                                  "</a:moveTo><a:lnTo><a:pt x=\"10\" y=\"10\"/></a:lnTo></a:path></a:pathLst></a:custGeom>"
                                  "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"000000\"/></a:gs><a:gs pos=\"100000\">"
                                  "<a:schemeClr val=\"accent2\"/></a:gs></a:gsLst><a:lin ang=\"0\"/></a:gradFill>") +
                           Shape("C", "", "<p:txBody><a:bodyPr lIns=\"1\"><a:normAutofit fontScale=\"90000\"/></a:bodyPr>"
                                 "<a:lstStyle><a:lvl1pPr><a:buChar char=\"-\"/><a:defRPr sz=\"1000\"/></a:lvl1pPr>"
                                 "</a:lstStyle><a:p><a:pPr lvl=\"1\"><a:spcBef><a:spcPts val=\"600\"/></a:spcBef>"
                                 "</a:pPr><a:r><a:rPr lang=\"en-US\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
                                 "</a:rPr><a:t>t</a:t></a:r><a:br/><a:fld type=\"datetime2\"><a:rPr lang=\"en-US\"/><a:t>d"
                                 "</a:t></a:fld><a:endParaRPr/></a:p></p:txBody>") +
                           "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"3\" name=\"T\"/><p:cNvGraphicFramePr/>"
                           "<p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"2\" cy=\"2\"/>"
                           "</p:xfrm><a:graphic><a:graphicData uri=\"t\"><a:tbl><a:tblGrid><a:gridCol w=\"1\"/>"
                           "<a:gridCol w=\"1\"/></a:tblGrid><a:tr h=\"1\"><a:tc rowSpan=\"2\"><a:txBody><a:bodyPr/>"
                           "<a:p><a:r><a:t>c</a:t></a:r></a:p></a:txBody><a:tcPr marL=\"1\"><a:lnR w=\"1\"><a:solidFill>"
                           "<a:srgbClr val=\"000000\"/></a:solidFill></a:lnR></a:tcPr></a:tc><a:tc><a:tcPr><a:lnL>"
                           "<a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></a:lnL></a:tcPr></a:tc></a:tr><a:tr "
                           "h=\"1\"><a:tc vMerge=\"1\"/><a:tc/></a:tr></a:tbl></a:graphicData></a:graphic>"
                           "</p:graphicFrame>",
                       "p:sld", "", "<p:transition><p:push/></p:transition>"),
             // A second slide: the first is shown, with its sheets, before it is read.
             SlidePart(Shape("D", "", "<p:txBody><a:bodyPr/><a:lstStyle><a:lvl1pPr><a:buChar char=\"-\"/>"
                                      "</a:lvl1pPr></a:lstStyle><a:p><a:r><a:t>d</a:t></a:r></a:p></p:txBody>"))});
  struct Work {
    Kelda_Context *ctx;
    Url *url; // made outside the runs: the test's own text helpers allocate
  };
  run([&] {
    struct Body {
      // A plain static function with a data pointer, as the failure runner calls it again for each
      // allocation. It must build everything anew and leave nothing behind, or one run would
      // distort the count of the next.
      static int work(void *data) {
        Work *w = (Work *)data;
        Edr *doc = nullptr;
        Edr_Obj root = nullptr;
        int err = Edr_create(w->ctx, &doc, &root);
        if (err != 0) return err;
        File *file = nullptr;
        err = File_open(w->url, File_Mode_Read, &file, nullptr, w->ctx);
        Ooxml_Context *ooxml = nullptr;
        // After the first error each further step is skipped, but the releases below run in every
        // case, so a failure at any step takes the same way out. The Ooxml context was made over
        // the file and the document and goes before both.
        if (err == 0) err = Ooxml_Context_create(w->ctx, file, doc, root, &ooxml);
        if (err == 0) err = Presentationml_Direct_translateDoc(ooxml);
        Ooxml_Context_destroy(ooxml);
        if (file != nullptr) File_close(file);
        Edr_Obj_releaseHandle(doc, root);
        Edr_destroy(doc);
        return err;
      }
    };
    Work w = {ctx, UrlOf("file://localhost/p.pptx")};
    // A first run fills the engine's lasting caches.
    EXPECT_EQ(Body::work(&w), 0);
    // Measured after the warm-up run, so what the caches keep is already counted. A second run
    // must bring the total back to the same byte before the failing runs can be judged for leaks.
    size_t before = Pal_Mem_Test_allocatedBytes();
    EXPECT_EQ(Body::work(&w), 0);
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
    Pal_Mem_Test_Report r = {};
    EXPECT_EQ(Pal_Mem_Test_everyFailure(Body::work, &w, Pal_Mem_Test_AllowRecovery, &r), 0)
        << "allocation " << r.failedAt << " fault " << r.fault << " result " << r.result << " leaked " << r.leakedBytes;
    Url_destroy(w.url);
    // Guards against a run that ends early: with few allocations the failure loop would pass
    // without having tested the reader.
    EXPECT_GT(r.allocations, 100u);
  });
}

/* ---- the corpus against the walker ---- */

std::vector<std::string> SplitLines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

bool SameLine(const std::string &ours, const std::string &theirs) {
  if (ours == theirs) return true;
  // A paragraph whose date the walker does not format.
  if (theirs.size() > 2 && theirs.substr(theirs.size() - 2) == "|*" && theirs.find("|P|") != std::string::npos)
    return ours.substr(0, ours.rfind('|')) == theirs.substr(0, theirs.size() - 2);
  // The walker leaves colours with transforms uncompared.
  size_t a = theirs.find("|*|");
  if (a == std::string::npos) return false;
  // b is the last bar of our line, in front of the crop, and fillStart the bar in front of the
  // colour. For "2|rect|A|c 0 0 1 1|s12|" against "2|rect|A|c 0 0 1 1|*|", the parts before the
  // colour and from the last bar on are compared, and "s12" is passed over.
  size_t b = ours.rfind('|', ours.size() - 1);
  size_t fillStart = ours.rfind('|', b - 1);
  return ours.substr(0, fillStart) == theirs.substr(0, a) && ours.substr(b) == theirs.substr(a + 2);
}

TEST_F(PptxTest, EveryCorpusDeckEqualsTheWalker) {
  std::string folder = std::string(KELDA_CORPUS_DIR) + "/pptx";
  DIR *d = opendir(folder.c_str());
  if (d == nullptr) GTEST_SKIP() << "no corpus";
  std::vector<std::string> names;
  while (struct dirent *e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  // readdir gives no fixed order, so the names are sorted to make runs and their messages
  // comparable.
  std::sort(names.begin(), names.end());
  std::string walker = std::string(KELDA_SOURCE_DIR) + "/libraries/presentationml/tests/pptx_walk.py";
  int compared = 0;
  // Date fields show the date of the walker's fixed time.
  core->fixedTime = 1319202307; // 21 October 2011 13:05:07 UTC
  for (const std::string &name : names) {
    std::string path = folder + "/" + name;
    // Only presentations and slideshows are read: the macro-enabled deck
    // is no agent's.
    if (name.size() < 5 || name.substr(name.size() - 5) != ".pptx") continue;
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::string>> ours;
    int result = translate([&](Edr *doc, Edr_Obj root) { ours = Sections(doc, root, &order); }, path);
    // A deck that fails has no sections to compare. It counts as expected only if it is one of the
    // known damaged files, so a newly failing deck shows up here.
    if (result != 0) {
      // Decks that fail end with a clean code: a damaged ZIP and a layout
      // without its relationships part.
      EXPECT_TRUE(name.find("clusterfuzz") != std::string::npos || name == "missing_rels_item.pptx")
          << name << ": " << result;
      continue;
    }
    // The error output is merged in, so if the script breaks off, its message ends up among the
    // lines. Before any section such lines are dropped and the slide order then differs; after one
    // they count as shape lines and cause a mismatch.
    std::vector<std::string> lines = SplitLines(RunCommand("/usr/bin/python3 '" + walker + "' '" + path + "' 2>&1"));
    std::vector<std::string> theirOrder;
    std::map<std::string, std::vector<std::string>> theirs;
    std::string current;
    for (const std::string &line : lines) {
      // Tests whether the line starts with "section ", whose eight characters are then cut off to
      // leave the part's name.
      if (line.rfind("section ", 0) == 0) {
        current = line.substr(8);
        if (current.find("/slides/") != std::string::npos) theirOrder.push_back(current);
        // Creates the entry even if no line follows, so a section without shapes is compared too
        // and must be empty on our side.
        theirs[current];
      } else if (!current.empty()) {
        theirs[current].push_back(line);
      }
    }
    EXPECT_EQ(order, theirOrder) << name;
    for (const auto &s : theirs) {
      // A section that our reading lacks becomes an empty list here, and the length check below
      // then reports it.
      const std::vector<std::string> &mine = ours[s.first];
      std::string both;
      for (size_t i = 0; i < std::max(mine.size(), s.second.size()); i++)
        both += "\n  " + (i < mine.size() ? mine[i] : "") + "\n    " + (i < s.second.size() ? s.second[i] : "");
      // Stops the test when the lengths differ, because the loop below indexes both lists by the
      // same number. The message shows the two readings line by line, ours first.
      ASSERT_EQ(mine.size(), s.second.size()) << name << " " << s.first << both;
      for (size_t i = 0; i < mine.size(); i++) EXPECT_TRUE(SameLine(mine[i], s.second[i])) << name << " " << s.first << "\n  ours:   " << mine[i] << "\n  walker: " << s.second[i];
    }
    compared++;
  }
  core->fixedTime = 0;
  // Without this the test would pass on a folder whose decks were all skipped.
  EXPECT_GT(compared, 10);
  printf("pptx: %d decks equal the walker's reading\n", compared);
}

} // namespace

/* ---- memory ---- */

namespace {

class PptxMemoryTest : public PptxTest {
protected:
  // The engine's peak allocation over one translation, in MiB.
  double peak(int *result, const std::string &path = "", uint32_t *blips = nullptr) {
    // The peak is reset directly before the translation, so earlier work in the same process does
    // not count towards it.
    run([] { Heap_resetPeakAlloc(); });
    size_t bytes = 0;
    *result = translate(
        [&](Edr *doc, Edr_Obj) {
          // Read inside the callback, when the document has been built and the later release has
          // not begun. If the callback does not run, bytes stays 0 and the peak looks small, so
          // callers must check result along with it.
          bytes = Heap_getPeakAlloc();
          if (blips != nullptr) *blips = Edr_Drawing_getBlipCount(doc);
        },
        path);
    return (double)bytes / (1024.0 * 1024.0);
  }
};

// Ceilings set from the benchmark's peaks (bench/pptx_reader.cpp) with room
// to spare; the host caps the engine at 64 MiB.
TEST_F(PptxMemoryTest, TheLargestCorpusDeckStaysUnderItsCeiling) {
  std::string path = std::string(KELDA_CORPUS_DIR) + "/pptx/aascu.org_workarea_downloadasset.aspx_id=5864.pptx";
  if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  int result = -1;
  double mib = peak(&result, path);
  EXPECT_EQ(result, 0);
  EXPECT_LT(mib, 12.0); // about 6.2 MiB measured with its text and tables
  printf("aascu deck: peak %.2f MiB\n", mib);
}

TEST_F(PptxMemoryTest, OnePhotoOnThirtySlidesIsReadOnce) {
  if (access("/usr/local/bin/convert", X_OK) != 0 && access("/usr/bin/convert", X_OK) != 0)
    GTEST_SKIP() << "ImageMagick is not installed";
  // A 12-megapixel JPEG.
  RunCommand("convert -size 4000x3000 gradient:red-blue -quality 80 '" + dir + "/photo.jpg'");
  std::string photo = Slurp(dir + "/photo.jpg");
  // The exit code of the convert command is not looked at; the size shows whether it wrote a
  // picture.
  ASSERT_GT(photo.size(), 1000u);
  std::string pic = "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"Photo\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
                    "<p:blipFill><a:blip r:embed=\"rIdP\"/><a:stretch/></p:blipFill><p:spPr><a:xfrm><a:off x=\"0\" "
                    "y=\"0\"/><a:ext cx=\"9144000\" cy=\"6858000\"/></a:xfrm><a:prstGeom prst=\"rect\"/></p:spPr>"
                    "</p:pic>";
  std::map<std::string, std::vector<std::string>> rels;
  // Thirty relationships lead to one part, so the count of picture slots must be 1 whatever the
  // number of slides.
  for (int i = 1; i <= 30; i++) rels["/ppt/slides/slide" + std::to_string(i) + ".xml"] = {"rIdP|image|../media/photo.jpeg"};
  writeDeck(std::vector<std::string>(30, SlidePart(pic)), ThemePart(), "", "", "", "2147483648",
            {{"/ppt/media/photo.jpeg", photo}}, rels);
  int result = -1;
  uint32_t blips = 0;
  // One decoded copy would be 4000 * 3000 pixels; at two bytes each that is 24,000,000 bytes, or
  // about 23 MiB. The limit of 2 MiB is thus passed by a single decoded copy, not just by thirty.
  double mib = peak(&result, "", &blips);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(blips, 1u);
  // The photo is registered once and decoded when drawn: about 0.2 MiB
  // measured, where a decoded copy per slide would be 30 x 23 MiB.
  EXPECT_LT(mib, 2.0);
  printf("one photo on 30 slides: peak %.2f MiB\n", mib);
}

} // namespace

namespace {

// Rules of the document's style sheets: type selector name -> the other
// selector names, one line per rule.
std::vector<std::string> SheetRules(Edr *doc) {
  std::vector<std::string> out;
  Edr_StyleSheet *sheet = nullptr;
  for (;;) {
    // The next sheet is asked for by way of the current one, so the current one is destroyed only
    // after that call. Starting from null gives the first sheet, and null in return ends the loop.
    Edr_StyleSheet *next = nullptr;
    Edr_getStyleSheet(doc, sheet, &next);
    Edr_StyleSheet_destroy(sheet);
    sheet = next;
    if (sheet == nullptr) break;
    for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(sheet); r != nullptr; r = Edr_StyleSheet_nextRule(sheet, r)) {
      std::string line;
      // Each selector's name is followed by a space. Searches for a name with its space therefore
      // match the whole name and not the beginning of a longer one.
      for (const Edr_Selector *s = r->selectors; s != nullptr; s = s->next) line += DictText(doc, s->value) + " ";
      const Edr_Style_Property *d = Edr_StyleRule_getProperty(r, Edr_StyleP_Display);
      if (d != nullptr && d->valueCode == Edr_StyleV_Block) line += "block";
      out.push_back(line);
    }
  }
  return out;
}

TEST_F(PptxDeckTest, TextStylesOfMastersLayoutsAndThePresentation) {
  // The three styles are empty elements. The counts below show that the nine levels of each are
  // made even when the file gives no properties for them.
  std::string styles = "<p:txStyles><p:titleStyle/><p:bodyStyle/><p:otherStyle/></p:txStyles>";
  writeDeck({SlidePart("")}, ThemePart(),
            SlidePart("", "p:sldMaster", "",
                      "<p:clrMap bg1=\"lt1\"/><p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>"
                      "</p:sldLayoutIdLst>" + styles),
            "", "<p:defaultTextStyle/>");
  ASSERT_EQ(translate([&](Edr *doc, Edr_Obj) {
              std::vector<std::string> rules = SheetRules(doc);
              // Counts the rules whose text contains the given words anywhere, so a leading
              // selector name is enough to count a whole family: 3 kinds times 9 levels gives 27.
              auto count = [&](const std::string &text) {
                return std::count_if(rules.begin(), rules.end(),
                                     [&](const std::string &r) { return r.find(text) != std::string::npos; });
              };
              // Nine levels of three kinds for the master, the same again for
              // its layout under the layout's own name, nine for the deck.
              EXPECT_EQ(count("MasterID-2147483648 TxBody TxLevel-3 block"), 1);
              EXPECT_EQ(count("MasterID-2147483648 "), 27);
              EXPECT_EQ(count("MasterID-2147483649 "), 27);
              EXPECT_EQ(count("MasterID-2147483649 TxTitle TxLevel-9 block"), 1);
              // Compares whole lines here. The master's and the layout's rules also contain
              // "TxLevel-1 block", so a search within the text would count them too; the deck's
              // own rule has no selector in front of the level.
              EXPECT_EQ(std::count(rules.begin(), rules.end(), std::string("TxLevel-1 block")), 1);
            }),
            0);
}

} // namespace

