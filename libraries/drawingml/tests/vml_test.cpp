// The VML reader: value syntaxes, number lists and formulas, the element
// state machine fed as a host feeds it, and what the drawing puts into the
// document.
#include <gtest/gtest.h>

#include <expat.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/drawingml/drawingml_vml.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/rasteriser/path.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/tests/opc_fixture.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/path.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// The prefixes bound here are the ones the test bodies use. Ooxml_getTagId resolves a name such as
// v:rect through the prefix table filled from these declarations, so a new body with another
// prefix needs its binding added here first.
#define VML_NS                                                                                                       \
  "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "                   \
  "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" xmlns:w10=\"urn:schemas-microsoft-com:office:word\" "          \
  "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""

// Feeds a part's elements to a reader as a host does: the root element
// opens one drawing (Vml_startObject), everything inside is forwarded.
struct Feeder {
  Vml_Info *vml = nullptr;
  // One slot per known namespace, filled by Ooxml_processXmlns as declarations are met and handed
  // to Vml_Info_create too. The strings are owned here and freed by the destructor, so the reader
  // has to be destroyed while the Feeder is still in scope.
  char *prefixes[Ooxml_Slot_Count] = {};
  // Number of elements now open. Zero on entry to the start handler marks the root, and zero after
  // the decrement in the end handler marks the root's end.
  int depth = 0;
  // The first error a reader call returns. Once it is set the handlers make no further reader
  // calls, though expat runs on to the end of the text and depth is still kept.
  int err = 0;
  ~Feeder() {
    for (char *&p : prefixes) Pal_Mem_free(p);
  }
  // Parses xml in one call and returns the reader's first error, 0 when there was none, or -1 when
  // expat rejects the text. A malformed body therefore shows as -1 even if the reader was content
  // with what it saw.
  int feed(const std::string &xml) {
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetUserData(p, this);
    // The handlers are lambdas without captures because expat takes plain function pointers; the
    // Feeder reaches them through the user data set above.
    XML_SetElementHandler(
        p,
        [](void *u, const XML_Char *n, const XML_Char **a) {
          Feeder *f = (Feeder *)u;
          // Declarations are taken in before the tag lookup below, so that an element may use a
          // prefix it declares itself. This also runs for the root, which carries the VML_NS
          // bindings.
          Ooxml_processXmlns(nullptr, f->prefixes, a, 0);
          if (f->depth++ == 0) {
            if (f->err == 0) f->err = Vml_startObject(f->vml);
            return;
          }
          OoxmlTagId id = Ooxml_getTagId(n, f->prefixes, Ooxml_nameTables);
          if (f->err == 0) f->err = Vml_startElement(f->vml, id, n, a);
        },
        [](void *u, const XML_Char *) {
          Feeder *f = (Feeder *)u;
          // The root's end is not forwarded. The drawing opened by Vml_startObject is thus still
          // pending when feed returns, which is what lets read inspect it and draw emit it.
          if (--f->depth == 0) return;
          if (f->err == 0) f->err = Vml_endElement(f->vml);
        });
    // Expat may hand one stretch of text over in several calls, and t is not terminated, so the
    // length n has to go along with it.
    XML_SetCharacterDataHandler(p, [](void *u, const XML_Char *t, int n) {
      Feeder *f = (Feeder *)u;
      if (f->err == 0) f->err = Vml_characterData(f->vml, t, n);
    });
    int ok = XML_Parse(p, xml.data(), (int)xml.size(), 1);
    XML_ParserFree(p);
    return ok == XML_STATUS_OK ? err : -1;
  }
};

// Wraps body in a single root, which feed uses up to open the drawing. The elements of body then
// become direct children of the start object, so child(start, 0) is the first of them that makes
// an object.
std::string xmlOf(const std::string &body) { return "<xml " VML_NS ">" + body + "</xml>"; }

// Fixture for tests that need a document. Both helpers build a Feeder and a reader inside withDoc,
// run the check while the reader is alive, and destroy the reader before the Feeder's destructor
// frees the prefixes.
class Vml : public EdrTest {
protected:
  // Reads body as one drawing and runs check on its start object.
  void read(const std::string &body, std::function<void(Edr *, Vml_Info *, Vml_Obj *)> check, int expect = 0) {
    withDoc([&](Edr *&doc, Edr_Obj) {
      Feeder f;
      ASSERT_EQ(Vml_Info_create(ctx, doc, f.prefixes, &f.vml), 0);
      EXPECT_EQ(f.feed(xmlOf(body)), expect);
      // The pending drawing is the last entry of startStack, as nothing has emitted it yet. Its
      // objects belong to the reader, so check must not keep pointers to them beyond its own run.
      check(doc, f.vml, Vml_StackObj_getLastData(&f.vml->startStack));
      Vml_Info_destroy(f.vml);
    });
  }
  // Reads and draws body; check sees the target group.
  void draw(const std::string &body, std::function<void(Edr *, Edr_Obj)> check) {
    withDoc([&](Edr *&doc, Edr_Obj root) {
      Feeder f;
      ASSERT_EQ(Vml_Info_create(ctx, doc, f.prefixes, &f.vml), 0);
      ASSERT_EQ(f.feed(xmlOf(body)), 0);
      // A fresh group receives the output, so that what check finds below it came from this
      // drawing alone. The handle is given back after check, before the reader goes.
      Edr_Obj target = group(doc, root, 0);
      ASSERT_EQ(Vml_emitShape(f.vml, target, nullptr, nullptr, nullptr), 0);
      // Emitting consumes the pending drawing: no start object is left, and the object stack is
      // back to its single root entry.
      EXPECT_EQ(f.vml->startStack.count, 0);
      EXPECT_EQ(f.vml->objStack.count, 1);
      check(doc, target);
      Edr_Obj_releaseHandle(doc, target);
      Vml_Info_destroy(f.vml);
    });
  }
};

// Gives null for a null object or an index past the end, so lookups can be nested, as in
// child(child(start, 6), 0). A negative index is not caught.
Vml_Obj *child(Vml_Obj *o, int i) { return o != nullptr && i < o->group.childCount ? o->group.children[i] : nullptr; }

// The style properties of type met walking the subtree in order.
void collect(Edr_Obj obj, int32_t type, std::vector<Edr_Style_Property *> &out) {
  if (Edr_getObjectType(obj) == Edr_ObjectType_Style) {
    Edr_Style_Property *p = Edr_getStyleData(obj);
    if (p->type == type) out.push_back(p);
    return;
  }
  if (Edr_getObjectType(obj) != Edr_ObjectType_Group) return;
  for (Edr_Obj c = Edr_getGroupData(obj)->first; c != nullptr; c = c->next) collect(c, type, out);
}

// The pointers lead into the document's own style objects and are good only while the document
// stands unchanged.
std::vector<Edr_Style_Property *> props(Edr_Obj obj, int32_t type) {
  std::vector<Edr_Style_Property *> out;
  collect(obj, type, out);
  return out;
}

// Counts obj itself when it is a path, and otherwise the paths at any depth below a group. Other
// object types count as none.
int countPaths(Edr_Obj obj) {
  if (Edr_getObjectType(obj) == Edr_ObjectType_Path) return 1;
  if (Edr_getObjectType(obj) != Edr_ObjectType_Group) return 0;
  int n = 0;
  for (Edr_Obj c = Edr_getGroupData(obj)->first; c != nullptr; c = c->next) n += countPaths(c);
  return n;
}

/* ---- value syntaxes ---- */

TEST(VmlValues, LengthsColoursAndBooleans) {
  const struct {
    const char *text;
    int32_t inches;
  } lengths[] = {{"100", 68266}, {"50", 34133}, {"72pt", 65536}, {"254mm", 655360}, {"2.54cm", 65535},
                 {"10 pt", 6826}, {"1in", 65536}, {"6pc", 65536},   {"96PX", 65536},   {"junk", 0},
                 // out of range, infinite included: saturated
                 {"3e21600", INT32_MAX / 96}, {"-1e400pt", INT32_MIN / 72}, {"1e300in", INT32_MAX}};
  // The out of range rows show the order of the steps: the number is saturated first and divided
  // by the units per inch afterwards. "3e21600" therefore gives INT32_MAX / 96, and INT32_MAX
  // itself appears only for inches.
  for (const auto &k : lengths) EXPECT_EQ(Vml_parseLength(k.text, 0, nullptr), k.inches) << k.text;

  // The before value matters in two ways. The fill forms compute from it, so white under
  // darken(128) becomes 0x80 in each channel, and a name that is not understood leaves it as it
  // was. Where a plain colour is expected, before differs from after, so a call that did nothing
  // would fail.
  const struct {
    const char *text;
    uint32_t before, after; // 0xRRGGBBAA
  } colours[] = {{"#f00", 0, 0xFF0000FF},
                 {"#ff0000", 0, 0xFF0000FF},
                 {"blue", 0, 0x0000FFFF},
                 {"BLUE", 0, 0x0000FFFF},
                 {"red [10]", 0, 0xFF0000FF},
                 {"infoBackground [80]", 0, 0xFFFFE1FF},
                 {"infobackground", 0, 0xFFFFE1FF},
                 {"infoText [81]", 0xFFFFFFFF, 0x000000FF},
                 {"window", 0, 0xFFFFFFFF},
                 {"windowText", 0xFFFFFFFF, 0x000000FF},
                 {"buttonFace [67]", 0, 0xF0F0F0FF},
                 {"grayText", 0, 0x6D6D6DFF},
                 {"windowish", 0x12345678, 0x12345678},
                 {"fill darken(128)", 0xFFFFFFFF, 0x808080FF},
                 {"fill invert128", 0x000000FF, 0x808080FF},
                 {"fill lighten(0)", 0x000000FF, 0xFFFFFFFF},
                 {"nonsense", 0x12345678, 0x12345678}};
  for (const auto &k : colours) {
    // The colour goes through Edr_Style_Color on the way in and out, so the table can be written
    // as 0xRRGGBBAA without depending on how the four bytes are laid out in memory.
    Edr_Style_Color c;
    Edr_Style_Color_setRgba(&c, k.before);
    uint8_t rgba[4];
    memcpy(rgba, &c, 4);
    Vml_parseColor(k.text, rgba);
    memcpy(&c, rgba, 4);
    EXPECT_EQ(Edr_Style_Color_getRgba(&c), k.after) << k.text;
  }

  for (const char *f : {"f", "false", "FALSE", "0"}) EXPECT_EQ(Vml_parseBoolean(f), 0) << f;
  // "off" reads as true: the false words are the ones listed above, and other text is not taken
  // for a denial.
  for (const char *t : {"t", "true", "off", "1"}) EXPECT_EQ(Vml_parseBoolean(t), 1) << t;
}

// Each row gives the values and how many characters were used, since a caller goes on from the end
// pointer. An empty entry counts as 0, so ",,5" has three values and "" has one. "10.5,20" stops
// at the point after 2 characters. In "1 2" the space is consumed but does not separate, which
// leaves one value and an end at 2.
TEST(VmlValues, NumberLists) {
  const struct {
    const char *text;
    std::vector<int32_t> values;
    size_t consumed;
  } cases[] = {{"10.5,20", {10}, 2},
               {",,5", {0, 0, 5}, 3},
               {"1, 15, 0, 2", {1, 15, 0, 2}, 11},
               {"1,2,3,4,5,6,7,8,9,10,11,12", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 26},
               {"@3,4", {0, 4}, 4},
               {"1 2", {1}, 2},
               {"5,", {5, 0}, 2},
               {"", {0}, 0},
               {"99999999999", {INT32_MAX}, 11}};
  for (const auto &k : cases) {
    // The count starts at -1 so that a call which failed to set it could not pass for an empty
    // list. The array comes back owned by the caller.
    int32_t *values = nullptr, count = -1;
    const char *end = nullptr;
    ASSERT_EQ(Vml_parseNumbersList(nullptr, k.text, &end, &values, &count), 0) << k.text;
    EXPECT_EQ(std::vector<int32_t>(values, values + count), k.values) << k.text;
    EXPECT_EQ((size_t)(end - k.text), k.consumed) << k.text;
    Pal_Mem_free(values);
  }
}

/* ---- formulas ---- */

TEST(VmlFormulas, OperationsReferencesAndLimits) {
  const struct {
    const char *eqn;
    int32_t result;
  } cases[] = {{"prod @0 1 0", 0},
               {"if #0 10 20", 20},
               {"if #1 10 20", 10},
               {"sin 100 5898240", 100},
               {"sin 65536 32768", 1144}, // half a degree counts as one: sin 1 degree
               {"sum 2147483647 10 0", INT32_MAX},
               {"abs -2147483648", INT32_MAX},
               {"prod 2147483647 4 2", INT32_MAX},
               {"mod 3 4 0", 5},
               {"mod 2147483647 2147483647 0", INT32_MAX},
               {"tan 100 5898240", INT32_MAX},
               {"cos 100 23592960", 100}, // 360 degrees
               {"mid -3 0", -1},
               {"sumangle 0 1 0", 65536},
               {"ellipse 0 10 7", 7},
               {"sqrt 17", 4},
               {"nonsense 1 2", 0},
               {"val width", 21600},
               {"val xcenter", 10800}};
  for (const auto &k : cases) {
    Vml_Obj *o = nullptr;
    ASSERT_EQ(Vml_Obj_create(Vml_Tag_shape, &o), 0);
    // This gives "val width" its 21600 and "val xcenter" half of that, 10800.
    o->coordWidth = 21600;
    o->adjust = (int32_t *)Pal_Mem_malloc(2 * sizeof(int32_t));
    // #0 is 0 and #1 is 5, so the two "if" rows take different branches: the second operand for a
    // value above zero, the third for zero. The array is allocated with Pal_Mem_malloc because the
    // object's cleanup takes it over.
    o->adjust[0] = 0, o->adjust[1] = 5, o->adjustCount = 2;
    ASSERT_EQ(Vml_createFormulas(o), 0);
    const char *a[] = {"eqn", k.eqn, nullptr};
    ASSERT_EQ(Vml_parseSingleFormula(o, a), 0);
    // The formula under test is number 0, so the @0 in the first "prod" row refers to itself. That
    // row has a zero divisor as well, and the result is still 0.
    EXPECT_EQ(Vml_getFormulaResult(o, 0), k.result) << k.eqn;
    Vml_Obj_cleanup(nullptr, o);
  }
}

TEST(VmlFormulas, CyclesReadZeroAndTheTableHoldsAHundredAndTwentyEight) {
  Vml_Obj *o = nullptr;
  ASSERT_EQ(Vml_Obj_create(Vml_Tag_shape, &o), 0);
  ASSERT_EQ(Vml_createFormulas(o), 0);
  const char *self[] = {"eqn", "sum @0 1 0", nullptr};
  const char *loopA[] = {"eqn", "sum @2 1 0", nullptr};
  const char *loopB[] = {"eqn", "sum @1 1 0", nullptr};
  Vml_parseSingleFormula(o, self);
  Vml_parseSingleFormula(o, loopA);
  Vml_parseSingleFormula(o, loopB);
  // Formula 0 reads itself as 0 while it is being worked out, so 0 + 1 - 0 is 1.
  EXPECT_EQ(Vml_getFormulaResult(o, 0), 1);
  // Formula 1 asks for 2, which asks for 1 again. That inner reference reads 0, so formula 2 gives
  // 1 and formula 1 gives 2.
  EXPECT_EQ(Vml_getFormulaResult(o, 1), 2);
  EXPECT_EQ(Vml_getFormulaResult(o, 3), 0); // outside the table
  const char *v[] = {"eqn", "val 7", nullptr};
  // Three formulas exist already and this adds 126 more, one beyond the limit. The count must stop
  // at 128.
  for (int i = 3; i < 129; i++) Vml_parseSingleFormula(o, v);
  EXPECT_EQ(o->formulaCount, 128);
  Vml_Obj_cleanup(nullptr, o);
}

/* ---- the reader ---- */

TEST_F(Vml, ObjectsTakeTheirAttributes) {
  read("<v:rect style='position:absolute;left:72pt;top:10;width:100;height:50;z-index:-3;rotation:45;"
       "flip:x y;visibility:hidden;mso-position-horizontal-relative:char;mso-wrap-distance-left:1in'"
       " id='r1' o:spid='_x0000_s1' strokecolor='#123456' strokeweight='2pt' filled='f' fillcolor='red'"
       " opacity='32768f'/>"
       "<v:roundrect arcsize='50%'/><v:roundrect arcsize='0.5'/><v:roundrect arcsize='32768f'/>"
       "<v:roundrect arcsize='0.5q'/>"
       "<v:polyline points='1 ,2 3in,4'/>"
       "<v:group style='width:2in;height:2in' coordorigin='-500,-500' coordsize='1000,1000'>"
       "<v:rect style='left:0;width:500;height:250;margin-left:100'/></v:group>"
       "<v:shape><v:textbox inset='0,0,0,0' style='layout-flow:vertical;mso-layout-flow-alt:bottom-to-top'/>"
       "<w10:wrap type='square' side='left' anchorx='char'/><x:ClientData ObjectType='Note'/></v:shape>"
       "<v:shape><v:textbox inset=',5pt'/></v:shape>",
       [](Edr *, Vml_Info *, Vml_Obj *start) {
         ASSERT_NE(start, nullptr);
         ASSERT_EQ(start->group.childCount, 9);
         Vml_Obj *r = child(start, 0);
         EXPECT_EQ(r->position, Edr_StyleV_Absolute);
         // 72pt is one inch, or 65536. The bare top of 10 is pixels, 6826. The stroke weight
         // further down is 2 * 65536 / 72, cut to 1820.
         EXPECT_EQ(r->left, 65536);
         EXPECT_EQ(r->top, 6826);
         EXPECT_EQ(r->width, 68266);
         EXPECT_EQ(r->height, 34133);
         EXPECT_EQ(r->zIndex, -3);
         EXPECT_EQ(r->rotation, 45 * 65536);
         // x and y each set one bit of flip, so both together give 3.
         EXPECT_EQ(r->flip, 3);
         EXPECT_EQ(r->hidden, 1);
         EXPECT_EQ(r->hAnchor, Edr_StyleV_Character);
         EXPECT_EQ(r->wrapLeft, 65536);
         EXPECT_STREQ(r->id, "r1");
         EXPECT_STREQ(r->spid, "_x0000_s1");
         EXPECT_EQ(r->strokeColor[0], 0x12);
         EXPECT_EQ(r->strokeWeight, 1820);
         EXPECT_EQ(r->filled, 0);
         // filled='f' switches the fill off in both places even though a fillcolor is given.
         EXPECT_EQ(r->fill.on, 0);
         EXPECT_EQ(r->opacity, 32768);
         // Half written as a percentage, a fraction and a count of 65536ths ends as the same
         // 32768. The fourth box has an unreadable suffix and gets 13107 instead, a fifth of
         // 65536.
         for (int i = 1; i <= 3; i++) EXPECT_EQ(child(start, i)->arcSize, 32768) << i;
         EXPECT_EQ(child(start, 4)->arcSize, 13107);
         Vml_Obj *poly = child(start, 5);
         // In '1 ,2 3in,4' both the space and the comma separate, so an empty entry stands between
         // 1 and 2 and reads as 0. That makes five values, with 3in at index 3.
         ASSERT_EQ(poly->pointCount, 5);
         EXPECT_EQ(poly->points[0], 682);
         EXPECT_EQ(poly->points[1], 0);
         EXPECT_EQ(poly->points[3], 3 * 65536);
         Vml_Obj *g = child(start, 6);
         Vml_Obj *in = child(g, 0);
         // The group maps 1000 units onto 2 inches, or 131072. Its origin is -500, so left 0 lies
         // 500 units in: 500 * 131072 / 1000 is 65536. Sizes and margins are scaled without the
         // origin, so margin-left 100 gives 13107.
         EXPECT_EQ(in->left, 65536);
         EXPECT_EQ(in->width, 65536);
         EXPECT_EQ(in->height, 32768);
         EXPECT_EQ(in->marginLeft, 13107);
         Vml_Obj *s = child(start, 7);
         EXPECT_EQ(s->insetLeft + s->insetTop + s->insetRight + s->insetBottom, 0);
         EXPECT_EQ(s->layoutFlow, 1);
         EXPECT_EQ(s->bottomToTop, 1);
         EXPECT_EQ(s->wrapType, Edr_StyleV_Square);
         EXPECT_EQ(s->wrapSide, Edr_StyleV_LeftSide);
         // anchorx='char' on the wrap element means the column, while the value char in the style
         // of the first rectangle gave Edr_StyleV_Character. The two spellings must not share one
         // mapping.
         EXPECT_EQ(s->hAnchor, Edr_StyleV_Column);
         // Nothing in the style hides this shape; the ClientData of type Note does.
         EXPECT_EQ(s->hidden, 1);
         Vml_Obj *t = child(start, 8);
         // The left inset is left empty and keeps its default of a tenth of an inch, 6553, while
         // the given 5pt becomes 4551.
         EXPECT_EQ(t->insetLeft, 6553);
         EXPECT_EQ(t->insetTop, 4551);
       });
}

TEST_F(Vml, ShapeTypesFormulasAndText) {
  read("<v:shape type='#later'/>"
       "<v:shapetype id='t' coordsize='21600,21600' path='m0,0l@0,0e' adj='100,200,300' filled='f'>"
       "<v:formulas><v:f eqn='val #0'/><v:f eqn='sum @0 1 0'/></v:formulas><v:f eqn='val 9'/></v:shapetype>"
       "<v:shapetype id='t' path='other'/><v:shapetype id='later'/>"
       "<v:shape type='#t'/>"
       "<v:shape type='#t' adj=',,3000'/>"
       "<v:shape type='#t' adj='7,'/>"
       "<v:shape type='#'/>"
       "<v:shape><v:textbox>words<x/>\n<x/>more words</v:textbox>outside</v:shape>",
       [](Edr *, Vml_Info *vml, Vml_Obj *start) {
         // Shape types are kept apart from the drawn children: six v:shape elements are children
         // here, and the three v:shapetype elements are counted on the root object.
         ASSERT_EQ(start->group.childCount, 6);
         EXPECT_EQ(vml->root->group.shapeTypeCount, 3);
         EXPECT_EQ(child(start, 0)->path, nullptr);
         Vml_Obj *s = child(start, 1);
         // Two types share the id t, and the shape takes the first one's path, not "other".
         EXPECT_STREQ(s->path, "m0,0l@0,0e");
         EXPECT_EQ(s->coordWidth, 21600);
         EXPECT_EQ(s->filled, 0);
         EXPECT_EQ(s->formulaCount, 2); // the v:f outside v:formulas adds nothing
         // Formula 0 is the inherited first adjust value, 100, and formula 1 adds 1 to it.
         EXPECT_EQ(Vml_getFormulaResult(s, 1), 101);
         ASSERT_EQ(s->adjustCount, 3);
         Vml_Obj *a = child(start, 2);
         // Leading empty entries keep the type's values, so ',,3000' changes the third alone. In
         // '7,' below, the empty entry at the end counts as 0 and the third value, not reached,
         // stays 300.
         EXPECT_EQ(std::vector<int32_t>(a->adjust, a->adjust + a->adjustCount), (std::vector<int32_t>{100, 200, 3000}));
         Vml_Obj *b = child(start, 3);
         EXPECT_EQ(std::vector<int32_t>(b->adjust, b->adjust + b->adjustCount), (std::vector<int32_t>{7, 0, 300}));
         EXPECT_EQ(child(start, 4)->path, nullptr);
         Vml_Obj *text = child(start, 5);
         ASSERT_NE(text->textGroup, nullptr);
         // Two texts are expected: the line break between the x elements is dropped as blank, and
         // "outside" is not in the textbox.
         EXPECT_EQ(shape(text->textGroup), "0(t t)");
       });
}

TEST_F(Vml, UnbalancedAndDeepEventsKeepTheRoot) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Vml_Info *vml = nullptr;
    char *prefixes[Ooxml_Slot_Count] = {};
    ASSERT_EQ(Vml_Info_create(ctx, doc, prefixes, &vml), 0);
    Edr_Obj target = group(doc, root, 0);
    EXPECT_EQ(Vml_emitShape(vml, target, nullptr, nullptr, nullptr), 0); // nothing pending
    // End events without a start are accepted and must not pop the entry at the bottom of either
    // stack.
    for (int i = 0; i < 5; i++) EXPECT_EQ(Vml_endElement(vml), 0);
    EXPECT_EQ(vml->objStack.count, 1);
    EXPECT_EQ(vml->typeStack.count, 1);
    ASSERT_EQ(Vml_startObject(vml), 0);
    const char *none[] = {nullptr};
    const char *sized[] = {"style", "width:1in;height:1in", nullptr};
    for (int i = 0; i < 200; i++) ASSERT_EQ(Vml_startElement(vml, Vml_Tag_group, "v:group", sized), 0);
    // Groups beyond the limit are accepted without being pushed, and so is the rectangle that
    // follows. Their end events still have to be matched, or the ends would pop the wrong objects.
    EXPECT_EQ(vml->objStack.count, Vml_MaxNesting);
    ASSERT_EQ(Vml_startElement(vml, Vml_Tag_rect, "v:rect", none), 0);
    // 201 elements were started, so the last 199 of these ends have no partner and must leave the
    // open drawing in place.
    for (int i = 0; i < 400; i++) EXPECT_EQ(Vml_endElement(vml), 0);
    EXPECT_EQ(vml->objStack.count, 2); // root and the open drawing
    EXPECT_EQ(Vml_emitShape(vml, target, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(vml->objStack.count, 1);
    Edr_Obj_releaseHandle(doc, target);
    Vml_Info_destroy(vml);
  });
}

/* ---- drawing ---- */

TEST_F(Vml, ShapesDrawTheirStylesAndOutlines) {
  draw("<v:rect style='width:1in;height:1in' opacity='0.5'/>"
       "<v:line from='0,0' to='0,0' stroked='f'/>"
       "<v:rect id='PowerPlusWaterMarkObject1' style='width:1in;height:1in'/>"
       "<v:shape style='width:1in;height:1in' coordsize='100,100' stroked='f' filled='f' path='m0,0l100,0,100,100xe'/>"
       "<v:shape style='width:1in;height:1in' path='m 0,0 x e'/>"
       "<v:shape style='width:1in;height:1in' path='m 0,0 l 100 100 e'/>"
       "<v:rect style='width:1in;height:1in'><x:ClientData ObjectType='Note'/></v:rect>",
       [](Edr *, Edr_Obj target) {
         Edr_Group *g = Edr_getGroupData(target);
         std::vector<Edr_Obj> shapes;
         for (Edr_Obj c = g->first; c != nullptr; c = c->next) shapes.push_back(c);
         ASSERT_EQ(shapes.size(), 6u); // the text watermark is left out
         auto fill = props(shapes[0], Edr_StyleP_Color);
         ASSERT_EQ(fill.size(), 1u);
         // Half of 255 is 127.5, cut to 127.
         EXPECT_EQ(Edr_Style_getPropertyColor(fill[0])[3], 127);
         EXPECT_EQ(countPaths(shapes[0]), 1);
         // A line from a point to itself draws no path, yet its stroke colour is still written.
         EXPECT_EQ(countPaths(shapes[1]), 0);
         EXPECT_EQ(props(shapes[1], Edr_StyleP_KeldaStrokeColor).size(), 1u);
         // Neither stroked nor filled: still a path, stroked in transparent.
         EXPECT_EQ(countPaths(shapes[2]), 1);
         auto stroke = props(shapes[2], Edr_StyleP_KeldaStrokeColor);
         ASSERT_EQ(stroke.size(), 2u);
         // The second stroke colour is the later one in the tree, and its alpha of 0 is what keeps
         // the outline from showing.
         EXPECT_EQ(Edr_Style_getPropertyColor(stroke[1])[3], 0);
         auto mode = props(shapes[2], Edr_StyleP_KeldaPathStyle);
         ASSERT_EQ(mode.size(), 1u);
         EXPECT_EQ(Edr_Style_getPropertyValue(mode[0]), Edr_StyleV_Stroked);
         EXPECT_EQ(countPaths(shapes[3]), 0);
         // A space does not separate numbers in a list, so 'l 100 100' yields one number and no
         // complete point for a line.
         EXPECT_EQ(countPaths(shapes[4]), 1); // only the move
         // The hidden note.
         Edr_GroupOptional *optional = Edr_getGroupData(shapes[5])->optional;
         ASSERT_NE(optional, nullptr);
         EXPECT_EQ(Edr_StyleRule_getPropertyValue(optional->attributeRule, Edr_StyleP_Display), Edr_StyleV_None);
       });
}

TEST_F(Vml, ArrowsGradientsAndGroups) {
  draw("<v:line from='0,0' to='1in,0' strokeweight='1pt' stroked='t'>"
       "<v:stroke startarrow='block' startarrowlength='medium' startarrowwidth='medium'/></v:line>"
       "<v:rect style='width:1in;height:1in'><v:fill type='gradient' color2='black' focus='-50%'/></v:rect>"
       "<v:rect style='width:1in;height:1in'><v:fill type='gradient' colors='0 red'/></v:rect>"
       "<v:rect style='width:1in;height:1in'><v:fill type='gradient' colors='0 red;.5 bogus;1 blue'/></v:rect>"
       "<v:group style='width:2in;height:2in;rotation:90' coordsize='2,2'>"
       "<v:group style='width:1;height:1;rotation:10' coordsize='1,1'/><v:rect style='width:1;height:1'/></v:group>",
       [](Edr *, Edr_Obj target) {
         std::vector<Edr_Obj> shapes;
         for (Edr_Obj c = Edr_getGroupData(target)->first; c != nullptr; c = c->next) shapes.push_back(c);
         ASSERT_EQ(shapes.size(), 5u);
         auto length = props(shapes[0], Edr_StyleP_KeldaTriangleCapLength);
         auto width = props(shapes[0], Edr_StyleP_KeldaTriangleCapWidth);
         ASSERT_EQ(length.size(), 1u);
         ASSERT_EQ(width.size(), 1u);
         // One point of weight is 910. The medium head is 7.5 times that long, 6825, and half as
         // wide, 3412 after cutting.
         EXPECT_EQ(Edr_Style_getPropertyLength(length[0]), 6825);
         EXPECT_EQ(Edr_Style_getPropertyLength(width[0]), 3412);
         EXPECT_EQ(props(shapes[0], Edr_StyleP_KeldaStartCapStyle).size(), 2u);
         // A reflected two-colour gradient: three stops.
         auto gradient = props(shapes[1], Edr_StyleP_KeldaGradient);
         ASSERT_EQ(gradient.size(), 1u);
         auto *g = (Edr_Style_Gradient *)gradient[0]->value.p;
         EXPECT_EQ(g->count, 3);
         // A focus of -50% puts the turning point in the middle, and 32768 is half of 65536.
         EXPECT_EQ(g->stops[1].position, 32768);
         // One colour stop cannot make a gradient: a plain fill instead.
         EXPECT_EQ(props(shapes[2], Edr_StyleP_KeldaGradient).size(), 0u);
         EXPECT_EQ(countPaths(shapes[2]), 1);
         auto three = props(shapes[3], Edr_StyleP_KeldaGradient);
         ASSERT_EQ(three.size(), 1u);
         g = (Edr_Style_Gradient *)three[0]->value.p;
         ASSERT_EQ(g->count, 3);
         EXPECT_EQ(Edr_Style_Color_getRgba(&g->stops[1].color), 0x000000FFu); // not understood: black
         // The rotated group hands its rotation to the inner group and a
         // transform to the rectangle.
         auto transforms = props(shapes[4], Edr_StyleP_KeldaTransform);
         EXPECT_EQ(transforms.size(), 1u);
       });
}

// The comment shapes of comments.xlsx, fed as the spreadsheet reader feeds
// them: every note is drawn hidden, its box filled with the tooltip colour
// its system colour name gives.
TEST_F(Vml, CorpusCommentNotesStayHidden) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  std::string part;
  // The part is unpacked by a Python child process and read from its output. If that fails,
  // nothing arrives and the check for an empty part below stops the test.
  FILE *p = popen("/usr/bin/python3 -c \"import sys,zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1])"
                  ".read('xl/drawings/vmlDrawing1.vml'))\" " KELDA_CORPUS_DIR "/xlsx/comments.xlsx",
                  "r");
  ASSERT_NE(p, nullptr);
  char b[4096];
  for (size_t n; (n = fread(b, 1, sizeof b, p)) > 0;) part.append(b, n);
  pclose(p);
  ASSERT_FALSE(part.empty());
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Feeder f;
    ASSERT_EQ(Vml_Info_create(ctx, doc, f.prefixes, &f.vml), 0);
    ASSERT_EQ(f.feed(part), 0);
    Edr_Obj target = group(doc, root, 0);
    ASSERT_EQ(Vml_emitShape(f.vml, target, nullptr, nullptr, nullptr), 0);
    int notes = 0;
    for (Edr_Obj c = Edr_getGroupData(target)->first; c != nullptr; c = c->next, notes++) {
      Edr_GroupOptional *o = Edr_getGroupData(c)->optional;
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(Edr_StyleRule_getPropertyValue(o->attributeRule, Edr_StyleP_Display), Edr_StyleV_None);
      EXPECT_EQ(countPaths(c), 1); // the note's box, from its shape type
      auto fill = props(c, Edr_StyleP_Color); // "infoBackground [80]": pale yellow
      // The list must hold an entry before fill[0] is read; the first colour in tree order is the
      // one of the box.
      ASSERT_FALSE(fill.empty());
      const uint8_t *rgb = Edr_Style_getPropertyColor(fill[0]);
      EXPECT_EQ((rgb[0] << 16) | (rgb[1] << 8) | rgb[2], 0xFFFFE1);
    }
    EXPECT_GE(notes, 2);
    Edr_Obj_releaseHandle(doc, target);
    Vml_Info_destroy(f.vml);
  });
}

} // namespace

namespace {

// Returns the first path met depth first, or null if there is none. The pointer leads into the
// document and must not be freed.
const Wasp_Path *firstPath(Edr_Obj obj) {
  if (Edr_getObjectType(obj) == Edr_ObjectType_Path) return (const Wasp_Path *)Edr_getPathData(obj);
  if (Edr_getObjectType(obj) != Edr_ObjectType_Group) return nullptr;
  for (Edr_Obj c = Edr_getGroupData(obj)->first; c != nullptr; c = c->next)
    if (const Wasp_Path *p = firstPath(c)) return p;
  return nullptr;
}

} // namespace

namespace {

// Relative line commands continue from the open subpath's last point (a
// note box's outline "m,l,21600r21600,l21600,xe" is a square, not a
// triangle).
TEST_F(Vml, RelativeLinesFollowTheCurrentPoint) {
  // From (0,50) the relative step of (100,50) ends at (100,100), so the box is the full inch wide
  // and half an inch high. Taken as an absolute point it would end at (100,50) and the height
  // would be 0.
  draw("<v:shape style='width:1in;height:1in' coordsize='100,100' path='m0,50r100,50e'/>",
       [](Edr *, Edr_Obj target) {
         const Wasp_Path *path = firstPath(target);
         ASSERT_NE(path, nullptr);
         BoundingBox box;
         Wasp_Path_getRawBoundingBox(nullptr, path, &box);
         // One operand is widened first so the subtraction is done in 64 bits.
         EXPECT_EQ((int64_t)box.x1 - box.x0, 65536);
         EXPECT_EQ((int64_t)box.y1 - box.y0, 65536 / 2);
       });
}

} // namespace
