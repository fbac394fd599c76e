// Charts in the document model: the chart object tree, chart references
// and the captured chart model.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include "libraries/drawing/tests/chart_fixture.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/drawing/escher/escher_gradient.h"
#include "libraries/styles/edr_style.h"

using namespace chartfix;

namespace {

// Exercises the chart code against small documents built in memory: first the object tree and its
// property getters, then reference texts, then refreshing values from a workbook, and last the
// captured chart model. A test builds a tree through the fixture's Builder, or a sheet through
// Book, calls one chart function and compares return codes, read-back values and ownership. Return
// code 0 is success, while 8, 16 and 19 are the refusals the tests tell apart. Tree tests run
// inside withChartDoc, which gives the document its string dictionary before the body adds groups.
// Many tables run their rows on one shared tree or record, so row order can matter.
class ChartTree : public EdrTest {
protected:
  // Wraps withDoc and hands the body a plain document pointer. An ASSERT in a lambda returns from
  // that lambda alone, so if the dictionary can't be installed the body is skipped and the test
  // fails here instead of in a later call.
  void withChartDoc(std::function<void(Edr *doc, Edr_Obj root)> body) {
    withDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
      body(doc, root);
    });
  }
};

// Counts direct children of whatever kind, without descending. The placement test takes this
// number before and after each call to show that a refused object leaves no half-made group
// behind.
int childCount(Edr_Obj g) {
  int n = 0;
  for (Edr_Obj c = Edr_getFirstObjectInGroup(g); c != nullptr; c = Edr_getNextObjectInGroup(c)) n++;
  return n;
}

// The rows run in order on one tree, and a row that succeeds changes what the next one sees. The
// setup already holds a plot area, a legend and two axes, which is why one more of each is
// refused. Axis titles start at none, so two rows succeed and the third gives 8. Moving or
// removing a row can therefore change the expected code of another.
TEST_F(ChartTree, PlacementRulesRefuseWithoutCreating) {
  withChartDoc([&](Edr *doc, Edr_Obj root) {
    Builder b(doc);
    Edr_Obj chart = b.chart(root, 100, 100);
    Edr_Obj series = b.add(chart, Edr_Chart_Object_Series);
    Edr_Obj plot = b.add(chart, Edr_Chart_Object_PlotArea);
    b.add(chart, Edr_Chart_Object_Legend);
    b.add(chart, Edr_Chart_Object_Axis);
    b.add(chart, Edr_Chart_Object_Axis);
    Edr_Obj ref = b.add(series, Edr_Chart_Object_Reference);
    Edr_Obj pattern = b.add(root, Edr_Chart_Object_Pattern);
    // A plain group inside the reference. With it as parent, the refused row shows that the search
    // for an enclosing reference climbs past the direct parent.
    Edr_Obj inner = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, ref, Edr_InsertPosition_LastChild, 0, &inner), 0);
    b.held.push_back(inner);
    // An expected value of 0 means the object is created; anything else is the exact refusal code.
    // The types 14 and -1 lie just outside the valid range 0 to 13.
    struct Case {
      const char *what;
      Edr_Obj parent;
      int type;
      int expected;
    } cases[] = {
        {"plot area in a series", series, Edr_Chart_Object_PlotArea, 8},
        {"series name in a chart", chart, Edr_Chart_Object_SeriesName, 8},
        {"second legend", chart, Edr_Chart_Object_Legend, 8},
        {"third axis", chart, Edr_Chart_Object_Axis, 8},
        {"second plot area", chart, Edr_Chart_Object_PlotArea, 8},
        {"chart inside a chart object", plot, Edr_Chart_Object_Chart, 8},
        {"reference inside a reference, at depth", inner, Edr_Chart_Object_Reference, 8},
        {"pattern inside a pattern", pattern, Edr_Chart_Object_Pattern, 8},
        {"type 14", chart, 14, 8},
        {"negative type", chart, -1, 8},
        {"no parent", nullptr, Edr_Chart_Object_Series, 16},
        {"reference under any group", pattern, Edr_Chart_Object_Reference, 0},
        {"pattern under a reference", ref, Edr_Chart_Object_Pattern, 0},
        {"axis title twice", chart, Edr_Chart_Object_AxisTitle, 0},
        {"second axis title", chart, Edr_Chart_Object_AxisTitle, 0},
        {"third axis title", chart, Edr_Chart_Object_AxisTitle, 8},
        {"3D view", chart, Edr_Chart_Object_View3d, 0},
        {"second 3D view", chart, Edr_Chart_Object_View3d, 8},
        {"marker in a series", series, Edr_Chart_Object_Marker, 0},
    };
    for (const Case &c : cases) {
      // A null parent has no children to count, so that row checks the return code and the output
      // handle alone.
      int before = c.parent != nullptr ? childCount(c.parent) : 0;
      Edr_Obj g = nullptr;
      EXPECT_EQ(Edr_Chart_addObject(doc, c.parent, c.type, &g), c.expected) << c.what;
      if (c.parent != nullptr) {
        // The comparison adds 1 when the row expects success and 0 when it expects refusal, so one
        // line checks both outcomes.
        EXPECT_EQ(childCount(c.parent), before + (c.expected == 0)) << c.what;
      }
      // The output handle has to agree with the return code: set on success, still null on
      // refusal. The release below runs in both cases, so it is also called with null.
      EXPECT_EQ(g != nullptr, c.expected == 0) << c.what;
      Edr_Obj_releaseHandle(doc, g);
    }
    EXPECT_EQ(Edr_Chart_addObject(nullptr, chart, 0, nullptr), 16);
  });
}

// Classifies one group of each type from 0 to 13 and two groups that are no chart objects, each
// time without and then with a type cache. Both ways must agree, otherwise a caller's result would
// depend on whether it passes a cache.
TEST_F(ChartTree, ObjectTypesClassifyWithAndWithoutCache) {
  withChartDoc([&](Edr *doc, Edr_Obj root) {
    Builder b(doc);
    Edr_Obj chart = b.chart(root, 100, 100);
    Edr_Obj series = b.add(chart, Edr_Chart_Object_Series);
    // Pairs each group with the type it was created as. The order matters further down: entries 0
    // and 1 are set here, the first loop adds entries 2 to 8, and so objects[8] is the type 13
    // group.
    std::vector<std::pair<Edr_Obj, int>> objects = {{chart, 0}, {series, 6}};
    for (int t : {1, 2, 3, 4, 5, 11, 13}) objects.push_back({b.add(chart, t), t});
    for (int t : {7, 8, 9, 10, 12}) objects.push_back({b.add(series, t), t});
    // Neither of these is a chart object: one group has type 0, the other the dictionary id of an
    // ordinary name. Both must come back as 14, the answer for "no chart type".
    Edr_Obj plain = nullptr, other = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &plain), 0);
    b.held.push_back(plain);
    int32_t id = 0;
    ASSERT_EQ(Edr_Dict_addCharString(doc, "table", &id), 0);
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, id, &other), 0);
    b.held.push_back(other);
    objects.push_back({plain, 14});
    objects.push_back({other, 14});
    // Starts null and is passed by address, so the classifier can create the cache and reuse it in
    // later rounds. The caller owns it afterwards and gives it back through
    // Edr_Chart_destroyTypeCache.
    int32_t *cache = nullptr;
    for (auto &[obj, type] : objects) {
      EXPECT_EQ(Edr_Chart_getObjectType(doc, obj, nullptr), type);
      EXPECT_EQ(Edr_Chart_getObjectType(doc, obj, &cache), type);
    }
    ASSERT_NE(cache, nullptr);
    int32_t empty = 0;
    ASSERT_EQ(Edr_Dict_findCharString(doc, "", &empty), 0);
    // The cache is indexed by object type and holds dictionary ids, so slot 13 must equal the type
    // id stored in the 3D view's own group.
    EXPECT_EQ(cache[13], empty);
    EXPECT_EQ(Edr_getGroupData(objects[8].first)->type, empty); // the 3D view
    Edr_Chart_destroyTypeCache(cache);
    EXPECT_EQ(Edr_Chart_getObjectType(nullptr, chart, nullptr), 14);

    // Indexing lists the groups of a type in reverse document order.
    Edr_Chart_Index *list = nullptr;
    ASSERT_EQ(Edr_Chart_indexGroups(doc, &list, Edr_Chart_Object_Series), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->group, series);
    EXPECT_EQ(list->next, nullptr);
    // Takes the address of the list so that it can free the entries and also clear the caller's
    // pointer, which the next line checks.
    Edr_Chart_destroyIndex(&list);
    EXPECT_EQ(list, nullptr);
    // 14 means "no chart object" as a result, but it is no type one can ask for, so indexing by it
    // is refused with 8.
    EXPECT_EQ(Edr_Chart_indexGroups(doc, &list, 14), 8);
  });
}

// Writes properties through the configure functions into a group's style rule and reads them back
// through the getters. The later sections cover what a getter answers when the rule, the value
// kind or an argument isn't there.
TEST_F(ChartTree, ConfigureThenGetRoundTrips) {
  withChartDoc([&](Edr *doc, Edr_Obj root) {
    Builder b(doc);
    Edr_Obj chart = b.chart(root, 4000, 3000);
    Edr_Obj title = b.add(chart, Edr_Chart_Object_Title);
    Edr_Chart_Box box = {10, 20, 110, 70};
    b.rule(title, [&](Edr_StyleRule *r) {
      // The size is a fixed-point number with 16 fraction bits: 12 * 65536 = 786432 stands for 12.
      // The getters return the same scaled form, so callers must not treat it as a whole number.
      EXPECT_EQ(Edr_Chart_configureObjectAsText(doc, title, r, &box, nullptr, &White, nullptr, nullptr,
                                                Edr_StyleV_Left, Edr_StyleV_Top, 12 * 65536, 45, &Red,
                                                w(u("Sales"))),
                0);
      std::u16string family = u("Arial");
      // The property is cleared before its first use because it is an uninitialised local. It
      // receives a heap copy of the family name and is destroyed after being added. The name is
      // still readable from the title afterwards, so the rule's value must not depend on p.
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyString(&p, Edr_StyleP_FontFamily, ustrdup(w(family)), 5);
      EXPECT_EQ(Edr_StyleRule_addProperty(r, &p), 0);
      Edr_Style_destroyProperty(&p);
    });
    Edr_Chart_Box got;
    ASSERT_EQ(Edr_Chart_getPropertyPosition(doc, title, &got), 0);
    EXPECT_EQ(memcmp(&got, &box, sizeof box), 0);
    int32_t h, v, rot, size, width, height;
    Edr_Style_Color colour;
    ASSERT_EQ(Edr_Chart_getPropertyTextFormatting(doc, title, &h, &v, &rot, &size, &colour), 0);
    EXPECT_EQ(h, Edr_StyleV_Left);
    EXPECT_EQ(v, Edr_StyleV_Top);
    EXPECT_EQ(rot, 45);
    EXPECT_EQ(size, 12 * 65536);
    EXPECT_TRUE(Edr_Style_Color_equal(&colour, &Red));
    EXPECT_EQ(narrow(Edr_Chart_getPropertyString(doc, title, Edr_StyleP_FontFamily)), "Arial");
    // The title's string isn't a style property. It sits in a text object that is the first child
    // of the title group, which is where the captured model's title text comes from as well.
    Edr_Obj text = Edr_getFirstObjectInGroup(title);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(narrow(Edr_getTextData(text)->chars), "Sales");
    ASSERT_EQ(Edr_Chart_getPropertyWidthAndHeight(doc, chart, &width, &height), 0);
    // Folds both sizes into a single comparison: 4000 * 1000 + 3000 = 4003000.
    EXPECT_EQ(width * 1000 + height, 4000 * 1000 + 3000);
    ASSERT_EQ(Edr_Chart_getPropertyFontSize(doc, title, &size), 0);
    EXPECT_EQ(size, 12 * 65536);

    // Boxes spanning more than 32 bits clamp rather than overflow.
    Edr_Obj wide = b.add(chart, Edr_Chart_Object_PlotArea);
    // The true width is 4294967295, which doesn't fit in 32 bits. Clamped to 2147483647 and added
    // to the left edge of -2147483648 it gives a right edge of -1, the value expected below. The
    // left edge itself is kept.
    Edr_Chart_Box huge = {INT32_MIN, 0, INT32_MAX, 10};
    b.rule(wide, [&](Edr_StyleRule *r) {
      EXPECT_EQ(Edr_Chart_configureObjectAsBox(r, &huge, nullptr, nullptr, nullptr, nullptr), 0);
    });
    ASSERT_EQ(Edr_Chart_getPropertyPosition(doc, wide, &got), 0);
    EXPECT_EQ(got.x0, INT32_MIN);
    EXPECT_EQ(got.x1, -1) << "width clamped to INT32_MAX";

    // A group without rule: text formatting keeps its defaults, other getters 19.
    Edr_Obj bare = b.add(chart, Edr_Chart_Object_Legend);
    ASSERT_EQ(Edr_Chart_getPropertyTextFormatting(doc, bare, &h, &v, &rot, &size, &colour), 0);
    EXPECT_EQ(h, Edr_StyleV_Center);
    EXPECT_EQ(v, Edr_StyleV_Center);
    // Rotation and size are both expected to default to 0, checked here through their sum.
    EXPECT_EQ(rot + size, 0);
    EXPECT_TRUE(Edr_Style_Color_equal(&colour, &Black));
    EXPECT_EQ(Edr_Chart_getPropertyPosition(doc, bare, &got), 19);
    // The same group without a rule gives 16 instead of 19 once the output pointer is null, so the
    // argument check comes before the lookup of the rule.
    EXPECT_EQ(Edr_Chart_getPropertyPosition(doc, bare, nullptr), 16);
    EXPECT_EQ(Edr_Chart_getPropertyTextFormatting(doc, bare, nullptr, &v, &rot, &size, &colour), 16);

    // Markers: kind and colour, black by default.
    Edr_Obj series = b.add(chart, Edr_Chart_Object_Series);
    Edr_Obj marker = b.add(series, Edr_Chart_Object_Marker);
    b.rule(marker, [&](Edr_StyleRule *r) { EXPECT_EQ(Edr_Chart_configureObjectAsMarker(r, 3, &Red), 0); });
    int32_t kind = 0;
    Edr_Style_Color *mc = nullptr;
    // The getter hands back a colour that the caller must release with Pal_Mem_free, unlike the
    // text formatting getter, which fills a colour the caller supplies.
    ASSERT_EQ(Edr_Chart_getPropertyMarker(doc, marker, &kind, &mc), 0);
    EXPECT_EQ(kind, 3);
    EXPECT_TRUE(Edr_Style_Color_equal(mc, &Red));
    Pal_Mem_free(mc);
    EXPECT_EQ(Edr_Chart_configureObjectAsMarker(nullptr, 3, &Red), 16);

    // Numbers are read only from Number values.
    int32_t n = 0;
    Edr_Obj pattern = b.add(series, Edr_Chart_Object_Pattern);
    b.rule(pattern, [&](Edr_StyleRule *r) {
      EXPECT_EQ(Edr_Chart_configureObjectAsPattern(r, 4, &Red, nullptr, nullptr, nullptr), 0);
    });
    // This getter's result is a found flag, not an error code: 1 means a number was stored in n, 0
    // that the property isn't a Number value. The title's width is a case of the latter, although
    // the title does have a box.
    EXPECT_EQ(Edr_Chart_getPropertyNumber(doc, pattern, Edr_StyleP_Content, &n), 1);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(Edr_Chart_getPropertyNumber(doc, title, Edr_StyleP_Width, &n), 0);

    // Data children of every kind; a null string appends an empty one.
    Edr_Obj axis = b.add(chart, Edr_Chart_Object_Axis);
    // Each append adds one style object as the last child, so the walk below meets them in exactly
    // this order. Readers of axes and other objects depend on that order, because the children
    // carry no names that tell them apart.
    ASSERT_EQ(Edr_Chart_appendObjectLength(doc, axis, Edr_StyleP_Content, 0x71), 0);
    ASSERT_EQ(Edr_Chart_appendObjectString(doc, axis, Edr_StyleP_Content, nullptr), 0);
    ASSERT_EQ(Edr_Chart_appendObjectEnum(doc, axis, Edr_StyleP_Content, Edr_StyleV_Block), 0);
    ASSERT_EQ(Edr_Chart_appendObjectDouble(doc, axis, Edr_StyleP_Content, 2.5), 0);
    ASSERT_EQ(Edr_Chart_appendObjectNumber(doc, axis, Edr_StyleP_Content, -7), 0);
    Edr_Obj c = Edr_getFirstObjectInGroup(axis);
    EXPECT_EQ(Edr_getStyleData(c)->valueCode, Edr_StyleV__Length);
    EXPECT_EQ(Edr_getStyleData(c)->value.i, 0x71);
    c = Edr_getNextObjectInGroup(c);
    EXPECT_EQ(Edr_getStyleData(c)->valueCode, Edr_StyleV__String);
    EXPECT_EQ(((uint16_t *)Edr_getStyleData(c)->value.p)[0], 0);
    c = Edr_getNextObjectInGroup(c);
    // For an enumerated value the value code is the enumerator itself, so there is no separate
    // kind code to test as there is for lengths and strings.
    EXPECT_EQ(Edr_getStyleData(c)->valueCode, Edr_StyleV_Block);
    c = Edr_getNextObjectInGroup(c);
    EXPECT_EQ(Edr_Style_getPropertyDouble(Edr_getStyleData(c)), 2.5);
    c = Edr_getNextObjectInGroup(c);
    EXPECT_EQ(Edr_getStyleData(c)->value.i, -7);
    // The two append functions disagree about a null parent: the string one reports 8, the double
    // one 16. Callers that compare codes must not expect one shared value.
    EXPECT_EQ(Edr_Chart_appendObjectString(doc, nullptr, Edr_StyleP_Content, nullptr), 8);
    EXPECT_EQ(Edr_Chart_appendObjectDouble(doc, nullptr, Edr_StyleP_Content, 1), 16);
  });
}

// What KeldaPathStyle each stroke/fill combination writes, and what reads back.
TEST_F(ChartTree, StrokeAndFillPathStylesReadBack) {
  withChartDoc([&](Edr *doc, Edr_Obj root) {
    Builder b(doc);
    Edr_Obj chart = b.chart(root, 100, 100);
    Edr_Style_Gradient *g0 = nullptr;
    ASSERT_EQ(Edr_Style_Gradient_create(&g0, 2), 0);
    Edr_Style_Gradient_destroy(g0);
    // The table pairs what goes into the rule with the path style it must produce and with what a
    // reader gets back. A gradient takes the place of a plain fill, so the two gradient rows
    // expect no fill colour.
    struct Case {
      const Edr_Style_Color *stroke, *fill;
      bool gradient;
      int style;
      bool readFill, readStroke;
    } cases[] = {
        {nullptr, nullptr, false, 0, false, false},
        {&Red, nullptr, false, Edr_StyleV_Stroked, false, true},
        {nullptr, &Red, false, Edr_StyleV_Filled, true, false},
        {&Black, &Red, false, Edr_StyleV_FilledAndStroked, true, true},
        {nullptr, nullptr, true, Edr_StyleV_GradientFilled, false, false},
        {&Black, nullptr, true, Edr_StyleV_GradientFilledAndStroked, false, true},
    };
    for (const Case &c : cases) {
      Edr_Obj p = b.add(chart, Edr_Chart_Object_Pattern);
      // Describes a two-stop shade. The fill colour is a palette index and the back colour a
      // direct value whose third byte is blue. Index 10 resolves to slot 2, filled with green
      // below, so the index here lies eight above the slot. Positions run from 0 to 0x10000, which
      // is 1.0 in fixed point.
      Escher_FillDescription d = {};
      d.fillType = Escher_FillType_ShadeScale;
      d.fillColor = 0x08000000u | 10; // palette slot 2
      d.fillBackColor = 0x00FF0000u;  // blue
      d.first.color.a = d.second.color.a = 255;
      d.first.position = 0;
      d.second.position = 0x10000;
      Edr_Style_Palette *palette = nullptr;
      ASSERT_EQ(Edr_Style_Palette_create(&palette, 56), 0);
      Edr_Style_Color green = {0, 200, 0, 255};
      Edr_Style_Palette_fill(palette, 2, &green);
      b.rule(p, [&](Edr_StyleRule *r) {
        EXPECT_EQ(Edr_Chart_configureObjectStrokeAndFill(r, c.stroke, c.fill, c.gradient ? &d : nullptr, palette), 0);
        const Edr_Style_Property *ps = Edr_StyleRule_getProperty(r, Edr_StyleP_KeldaPathStyle);
        ASSERT_NE(ps, nullptr);
        EXPECT_EQ(ps->valueCode, c.style);
        // With neither stroke, fill nor gradient the rule must hold the path style and nothing
        // more. The callback's comma expression adds one to n for each property and returns 0.
        if (c.stroke == nullptr && c.fill == nullptr && !c.gradient) {
          int n = 0;
          Edr_StyleRule_foreachProperty(
              r, [](Edr_Style_Property *, int, void *data, int *) { return ++*(int *)data, 0; }, &n);
          EXPECT_EQ(n, 1) << "nothing but the path style";
        }
      });
      // The palette goes away before anything is read back. The green stop checked below therefore
      // proves that the index was resolved to a real colour while the rule was being written.
      Edr_Style_Palette_destroy(palette);
      Escher_FillDescription_destroy(nullptr);
      // The description itself lives on the stack, so just its array of stops is released.
      Pal_Mem_free(d.stops);
      Edr_Style_Color *fill = nullptr, *stroke = nullptr;
      Edr_Style_Gradient *gradient = nullptr;
      // The three results belong to the caller, who frees the colours with Pal_Mem_free and the
      // gradient with its own destroy function. A null result means that part isn't painted.
      ASSERT_EQ(Edr_Chart_getPropertyStrokeAndFill(doc, p, &fill, &gradient, &stroke), 0);
      EXPECT_EQ(fill != nullptr, c.readFill) << c.style;
      EXPECT_EQ(stroke != nullptr, c.readStroke) << c.style;
      EXPECT_EQ(gradient != nullptr, c.gradient) << c.style;
      if (c.readFill) {
        EXPECT_TRUE(Edr_Style_Color_equal(fill, c.fill));
      }
      if (c.readStroke) {
        EXPECT_TRUE(Edr_Style_Color_equal(stroke, c.stroke));
      }
      if (c.gradient) {
        ASSERT_NE(gradient, nullptr);
        // The order is reversed against the description: the fill colour ends up in the last stop
        // and the back colour in the first.
        EXPECT_EQ(gradient->stops[gradient->count - 1].color.g, 200) << "the palette-indexed fill colour resolved";
        EXPECT_EQ(gradient->stops[0].color.b, 255);
      }
      Pal_Mem_free(fill);
      Pal_Mem_free(stroke);
      Edr_Style_Gradient_destroy(gradient);
    }

    // A gradient style without gradient, stroke equal to fill: the fill is complemented.
    Edr_Obj odd = b.add(chart, Edr_Chart_Object_Pattern);
    // Builds the rule by hand, because the configure function picks the path style from its
    // arguments and so wouldn't announce a gradient that isn't there. Stroke and background are
    // both Red, which would make the outline vanish into the fill.
    b.rule(odd, [&](Edr_StyleRule *r) {
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyType(&p, Edr_StyleP_KeldaPathStyle, Edr_StyleV_GradientFilledAndStroked);
      EXPECT_EQ(Edr_StyleRule_addProperty(r, &p), 0);
      Edr_Style_setPropertyColor(&p, Edr_StyleP_KeldaStrokeColor, &Red.r);
      EXPECT_EQ(Edr_StyleRule_addProperty(r, &p), 0);
      Edr_Style_setPropertyColor(&p, Edr_StyleP_BackgroundColor, &Red.r);
      EXPECT_EQ(Edr_StyleRule_addProperty(r, &p), 0);
    });
    Edr_Style_Color *fill = nullptr, *stroke = nullptr;
    Edr_Style_Gradient *gradient = nullptr;
    ASSERT_EQ(Edr_Chart_getPropertyStrokeAndFill(doc, odd, &fill, &gradient, &stroke), 0);
    ASSERT_NE(fill, nullptr);
    // These channel values are tied to the fixture's Red. If Red changes, this colour has to be
    // worked out again.
    Edr_Style_Color complement = {55, 225, 225, 255};
    EXPECT_TRUE(Edr_Style_Color_equal(fill, &complement));
    EXPECT_TRUE(Edr_Style_Color_equal(stroke, &Red));
    Pal_Mem_free(fill);
    Pal_Mem_free(stroke);

    // Without a path style: 8.
    Edr_Obj none = b.add(chart, Edr_Chart_Object_Pattern);
    b.rule(none, [&](Edr_StyleRule *r) { EXPECT_EQ(Edr_Chart_configureLength(r, Edr_StyleP_Width, 5), 0); });
    // At this point fill still holds the pointer freed above. The null check that follows shows
    // that the getter resets its output even when it fails, so a caller can free it without risk
    // of a double free.
    EXPECT_EQ(Edr_Chart_getPropertyStrokeAndFill(doc, none, &fill, &gradient, &stroke), 8);
    EXPECT_EQ(fill, nullptr);
  });
}

// Covers how a chart gets its surrounding container, how a chart sheet is found by index, and who
// owns the save data attached to a chart.
TEST_F(ChartTree, ContainersSaveDataAndChartSheets) {
  withChartDoc([&](Edr *doc, Edr_Obj root) {
    Builder b(doc);
    // A chart sheet: section, a style object, then the container with the chart.
    Edr_Obj section = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &section), 0);
    b.held.push_back(section);
    Edr_Chart_Box box = {100, 200, 5000, 4000};
    Edr_Obj container = nullptr;
    ASSERT_EQ(Edr_Chart_emitContainer(&container, doc, section, &box, 1), 0);
    b.held.push_back(container);
    // The container call adds two children to the section: first a style object with the position,
    // then the container group. The position therefore has to be the section's first child.
    const Edr_Style_Property *pos = Edr_getStyleData(Edr_getFirstObjectInGroup(section));
    EXPECT_EQ(pos->type, Edr_StyleP_Position);
    EXPECT_EQ(pos->valueCode, Edr_StyleV__PositionedOrigins);
    Edr_StyleRule *inl = nullptr;
    // Hands out a rule that the caller must destroy once it has read the display and alignment
    // values.
    ASSERT_EQ(Edr_Obj_getGroupInlineStyleRule(doc, container, &inl), 0);
    EXPECT_EQ(Edr_StyleRule_getPropertyValue(inl, Edr_StyleP_Display), Edr_StyleV_Block);
    EXPECT_EQ(Edr_StyleRule_getPropertyValue(inl, Edr_StyleP_KeldaTextBoxVerticalAlignment), Edr_StyleV_Top);
    Edr_StyleRule_destroy(inl);
    // The container alone doesn't count as a sheet. Index 0 finds something after a chart object
    // has been added to it, and what it returns is the chart, not the container.
    EXPECT_EQ(Edr_Chart_findSheetAtIndex(doc, 0), nullptr);
    Edr_Obj chart = b.add(container, Edr_Chart_Object_Chart);
    EXPECT_EQ(Edr_Chart_findSheetAtIndex(doc, 0), chart);
    EXPECT_EQ(Edr_Chart_findSheetAtIndex(doc, 5), nullptr);
    EXPECT_EQ(Edr_Chart_emitContainer(&container, doc, nullptr, &box, 0), 8);
    EXPECT_EQ(Edr_Chart_emitContainer(&container, doc, section, nullptr, 0), 16);

    // Save data: owned text freed with the record; copied with the object.
    Edr_Chart_SaveData *sd = Edr_Chart_SaveData_create(1, -1, 0, w(u("chart1.xml")));
    ASSERT_NE(sd, nullptr);
    // After attaching, the test no longer frees the record: it now belongs to the chart object.
    // The record made further down is never attached and has to be destroyed by hand.
    ASSERT_EQ(Edr_Chart_SaveData_attach(doc, chart, sd), 0);
    char *dump = Edr_Obj_getPrivDataDump(doc, chart);
    EXPECT_STREQ(dump, "Edr_Chart_SaveData");
    Pal_Mem_free(dump);
    void *data = nullptr;
    ASSERT_EQ(Edr_Obj_getPrivData(doc, chart, &data), 0);
    EXPECT_EQ(narrow(((Edr_Chart_SaveData *)data)->text), "chart1.xml");
    Edr_Chart_SaveData_destroy(Edr_Chart_SaveData_create(0, 1234, 56, nullptr));
    Edr_Chart_SaveData_destroy(nullptr);
  });
}

/* ---- references ---- */

TEST(ChartReference, ParsesAndPrintsBack) {
  // Rows and columns are zero-based, while the text counts from one. Kinds 1 and 2 are a cell and
  // an area; 3 and 4 are the same with "#", marking deleted cells. Columns count on past Z: Z is
  // 25, AA is 26, ZZ is 26 * 26 + 25 = 701 and AAA is 702. In the flags a set bit means "no dollar
  // sign": A$1:$B2 has a relative first column (2) and a relative last row (4), hence 0x6.
  struct Case {
    const char *text;
    int err;
    int kind;
    int firstRow, firstColumn, lastRow, lastColumn;
    int flags; // firstRowRel, firstColRel, lastRowRel, lastColRel as 4 bits
    const char *printed;
  } cases[] = {
      {"=Sheet1!$A$1", 0, 1, 0, 0, 0, 0, 0x0, "=Sheet1!$A$1"},
      {"=Sheet1!A1:B3", 0, 2, 0, 0, 2, 1, 0xF, "=Sheet1!A1:B3"},
      {"=Sheet1!#$C$5", 0, 3, 4, 2, 0, 0, 0x0, "=Sheet1!#$C$5"},
      {"='My sheet'!$A$1", 0, 1, 0, 0, 0, 0, 0x0, "='My sheet'!$A$1"},
      {"=S!$Z$2:$AA$3", 0, 2, 1, 25, 2, 26, 0x0, "=S!$Z$2:$AA$3"},
      {"=S!ZZ1:AAA1", 0, 2, 0, 701, 0, 702, 0xF, "=S!ZZ1:AAA1"},
      {"=S!$XFD$1048576", 0, 1, 1048575, 16383, 0, 0, 0x0, "=S!$XFD$1048576"},
      {"=S!A$1:$B2", 0, 2, 0, 0, 1, 1, 0x6, "=S!A$1:$B2"},
      {"=S!#A1:B2", 0, 4, 0, 0, 1, 1, 0xF, "=S!#A1:B2"},
      {"=Sheet1!", 0, 1, 0, 0, 0, 0, 0x0, "=Sheet1!$A$1"},
      {"=Sheet1!A1:", 0, 2, 0, 0, 0, 0, 0xF, "=Sheet1!A1:A1"},
      {"=S!A0", 0, 1, 0, 0, 0, 0, 0x3, "=S!A1"},
      {"=S!a1", 0, 1, 0, 32, 0, 0, 0x3, "=S!AG1"}, // letters are not case-folded
      {"Sheet1!A1", 8, 0, 0, 0, 0, 0, 0, nullptr},
      {"=Sheet1A1", 8, 0, 0, 0, 0, 0, 0, nullptr},
      {"=S!ABCD1", 8, 0, 0, 0, 0, 0, 0, nullptr},
      {"=S!AB", 8, 0, 0, 0, 0, 0, 0, nullptr},
      {"=S!A", 8, 0, 0, 0, 0, 0, 0, nullptr},
      {"=S!1", 8, 0, 0, 0, 0, 0, 0, nullptr},
      {"=S!A1B", 8, 0, 0, 0, 0, 0, 0, nullptr},
      {"=S!A1:B2:C3", 8, 0, 0, 0, 0, 0, 0, nullptr},
      {"=S!A1048577", 8, 0, 0, 0, 0, 0, 0, nullptr},
      {"=S!A99999999999999999999", 8, 0, 0, 0, 0, 0, 0, nullptr},
  };
  for (const Case &c : cases) {
    Edr_Chart_Reference r;
    Edr_Chart_Reference_initialise(&r);
    std::u16string t = u(c.text);
    ASSERT_EQ(Edr_Chart_Reference_createFromString(w(t), &r), c.err) << c.text;
    if (c.err != 0) {
      // A text that fails to parse leaves the record in its initial state, with kind 0 and no
      // sheet name. Nothing is owned then, which is why the loop goes on without finalising it.
      EXPECT_EQ(r.kind, 0) << c.text;
      EXPECT_EQ(r.sheetName, nullptr) << c.text;
      continue;
    }
    EXPECT_EQ(r.kind, c.kind) << c.text;
    EXPECT_EQ(r.firstRow, c.firstRow) << c.text;
    EXPECT_EQ(r.firstColumn, c.firstColumn) << c.text;
    if (c.kind == 2 || c.kind == 4) {
      EXPECT_EQ(r.lastRow, c.lastRow) << c.text;
      EXPECT_EQ(r.lastColumn, c.lastColumn) << c.text;
    }
    // The shift binds tighter than the bitwise or, so the first row lands in bit 0 and the first
    // column in bit 1. The bits of the last corner are added for areas alone, since a single cell
    // has no last corner to compare.
    int flags = r.firstRowRelative | r.firstColumnRelative << 1;
    if (c.kind == 2 || c.kind == 4) flags |= r.lastRowRelative << 2 | r.lastColumnRelative << 3;
    EXPECT_EQ(flags, c.flags) << c.text;
    uint16_t *printed = nullptr;
    ASSERT_EQ(Edr_Chart_Reference_convertToString(&r, &printed), 0) << c.text;
    EXPECT_EQ(narrow(printed), c.printed);
    Pal_Mem_free(printed);
    Edr_Chart_Reference_finalise(&r);
  }

  // Printing past the limits, and kinds without cells.
  Edr_Chart_Reference r;
  Edr_Chart_Reference_initialise(&r);
  ASSERT_EQ(Edr_Chart_Reference_createFromString(w(u("=S!$IW$1")), &r), 0);
  r.columnLimit = 255;
  r.rowLimit = 65535;
  uint16_t *text = nullptr;
  EXPECT_EQ(Edr_Chart_Reference_convertToString(&r, &text), 8);
  EXPECT_EQ(text, nullptr);
  r.firstColumn = 255;
  ASSERT_EQ(Edr_Chart_Reference_convertToString(&r, &text), 0);
  EXPECT_EQ(narrow(text), "=S!$IV$1");
  Pal_Mem_free(text);
  r.kind = 0;
  EXPECT_EQ(Edr_Chart_Reference_convertToString(&r, &text), 8);
  Edr_Chart_Reference_finalise(&r);
  Edr_Chart_Reference_finalise(nullptr);
  EXPECT_EQ(Edr_Chart_Reference_createFromString(nullptr, &r), 16);
}

// A reference may name its sheet by position instead of by text. It must first be resolved against
// a workbook, which turns the index into a name; printing and moving then work as for a parsed
// reference.
TEST_F(ChartTree, SheetIndexReferencesResolveToNames) {
  withChartDoc([&](Edr *, Edr_Obj) {
    Book book(ctx, nullptr, "Data", 10, 10);
    CompactTable_Worksheet *second = nullptr;
    ASSERT_EQ(CompactTable_Workbook_addChart(book.wb, w(u("Q1 'north'")), &second), 0);
    struct Case {
      int index;
      int err;
      const char *printed;
    } cases[] = {{0, 0, "=Data!$B$2:$B$4"}, {1, 0, "='Q1 ''north'''!$B$2:$B$4"}, {2, 8, nullptr}};
    for (const Case &c : cases) {
      Edr_Chart_Reference r;
      Edr_Chart_Reference_initialise(&r);
      r.sheetMode = Edr_Chart_RefSheet_Index;
      r.sheetIndex = c.index;
      r.kind = Edr_Chart_RefKind_Area;
      r.firstRow = 1, r.lastRow = 3, r.firstColumn = r.lastColumn = 1;
      uint16_t *text = nullptr;
      EXPECT_EQ(Edr_Chart_Reference_convertToString(&r, &text), 8) << "an index prints only once resolved";
      ASSERT_EQ(Edr_Chart_Reference_resolveSheet(&r, book.wb), c.err);
      if (c.err == 0) {
        ASSERT_EQ(Edr_Chart_Reference_convertToString(&r, &text), 0);
        EXPECT_EQ(narrow(text), c.printed);
        Pal_Mem_free(text);
        // Resolved references move with their sheet.
        Edr_Chart_Limits limits = {65535, 255};
        // Inserts one row at the top of the first sheet. The reference to that sheet moves from
        // row 1 to row 2; the one to the second sheet keeps row 1, since the names differ.
        ASSERT_EQ(Edr_Chart_Reference_updateTableStructure(&r, book.wb->sheets->name, &limits, 0, 0, 1), 0);
        EXPECT_EQ(r.firstRow, c.index == 0 ? 2 : 1);
      }
      Edr_Chart_Reference_finalise(&r);
    }
    // This Book was made without a document, so the test frees the workbook as well as the table.
    // In the tests that pass a document to Book, just the table is destroyed here.
    CompactTable_Workbook_destroy(book.wb);
    CompactTable_destroy(book.table);
  });
}

TEST(ChartReference, MovesForRowAndColumnEdits) {
  // As the rows show, change 0 inserts rows, 2 deletes rows, 3 inserts columns and 5 deletes
  // columns; 1 leaves the cell alone. Positions are zero-based: deleting 3 rows from 2 removes
  // rows 3 to 5, so A3 becomes a deleted reference and A8 moves up to A5. An area shrinks when
  // part of it goes (C1:E1 without D is C1:D1) and is marked deleted when all of it goes. A
  // reference already marked deleted doesn't move.
  struct Case {
    const char *text;
    const char *sheet;
    int change, first, count;
    const char *moved;
  } cases[] = {
      {"=Sheet1!$B$5:$B$9", "Sheet1", 0, 4, 1, "=Sheet1!$B$6:$B$10"},
      {"=Other!$B$5:$B$9", "Sheet1", 0, 4, 1, "=Other!$B$5:$B$9"},
      {"='Sheet1'!$B$5:$B$9", "Sheet1", 0, 4, 1, "='Sheet1'!$B$6:$B$10"},
      {"=Sheet1!$A$3", "Sheet1", 2, 2, 3, "=Sheet1!#$A$3"},
      {"=Sheet1!$A$8", "Sheet1", 2, 2, 3, "=Sheet1!$A$5"},
      {"=Sheet1!$B$2:$B$4", "Sheet1", 2, 1, 3, "=Sheet1!#$B$2:$B$4"},
      {"=Sheet1!$C$1:$E$1", "Sheet1", 3, 0, 2, "=Sheet1!$E$1:$G$1"},
      {"=Sheet1!$C$1:$E$1", "Sheet1", 5, 3, 1, "=Sheet1!$C$1:$D$1"},
      {"=Sheet1!$C$1", "Sheet1", 1, 0, 5, "=Sheet1!$C$1"},
      {"=Sheet1!#$C$1", "Sheet1", 0, 0, 5, "=Sheet1!#$C$1"},
  };
  Edr_Chart_Limits limits = {65535, 255};
  for (const Case &c : cases) {
    Edr_Chart_Reference r;
    Edr_Chart_Reference_initialise(&r);
    ASSERT_EQ(Edr_Chart_Reference_createFromString(w(u(c.text)), &r), 0) << c.text;
    ASSERT_EQ(Edr_Chart_Reference_updateTableStructure(&r, w(u(c.sheet)), &limits, c.change, c.first, c.count), 0)
        << c.text;
    uint16_t *text = nullptr;
    ASSERT_EQ(Edr_Chart_Reference_convertToString(&r, &text), 0);
    EXPECT_EQ(narrow(text), c.moved) << c.text << " change " << c.change;
    Pal_Mem_free(text);
    Edr_Chart_Reference_finalise(&r);
  }
  Edr_Chart_Reference r;
  Edr_Chart_Reference_initialise(&r);
  r.sheetMode = Edr_Chart_RefSheet_Name;
  // Given as a heap copy because finalise is the one place where the record is released. With the
  // name matching but the kind still 0 there are no cells to move, so the update reports 8.
  r.sheetName = ustrdupchar("S");
  EXPECT_EQ(Edr_Chart_Reference_updateTableStructure(&r, w(u("S")), &limits, 0, 0, 1), 8) << "kind 0";
  EXPECT_EQ(Edr_Chart_Reference_updateTableStructure(&r, nullptr, &limits, 0, 0, 1), 8);
  Edr_Chart_Reference_finalise(&r);
}

class ChartRefresh : public ChartTree {};

// Reads B2 to B5, which hold 1.5, -3, a text and nothing. One entry comes back per cell, even for
// the empty one, so an entry's position keeps matching its row. The same checks run on both ways a
// sheet can store its values, which must look alike to a chart.
TEST_F(ChartRefresh, ValuesComeFromTheReferencedCells) {
  withChartDoc([&](Edr *doc, Edr_Obj) {
    Book book(ctx, doc, "Sheet1", 20, 5);
    book.number(1, 1, 1.5, 2);
    book.number(2, 1, -3);
    book.text(3, 1, "n/a");
    struct Case {
      const char *ref;
      int count;
    } cases[] = {{"=Sheet1!$B$2:$B$5", 4}, {"='Sheet1'!B2:B5", 4}, {"=Sheet1!$B$2", 1}};
    // The same again with the values held by their cells, as a sheet read
    // from .xlsx holds them.
    for (int pass = 0; pass < 2; pass++) {
      // The second pass moves values out of the table's list of records and into the cells. The
      // index advances when a record is kept; when one is removed, the next slides into the same
      // position, so advancing there would skip it.
      if (pass == 1)
        for (int i = 0; book.table->cellFormats != nullptr && i < ArrayListPtr_size(book.table->cellFormats);) {
          void *p = nullptr;
          ArrayListPtr_get(book.table->cellFormats, i, &p);
          auto *f = (const CompactTable_CellFormat *)p;
          CompactTable_CellAddress a = {f->row, f->column};
          CompactTable_CellData *cell = CompactTable_getCellAtAddress(book.table, &a, 0);
          // A record stays in the list if there is no cell for it, if the cell can't hold the
          // value, or if its format differs from the one the cell's own index leads to. In those
          // cases moving the value would lose information.
          if (cell == nullptr || !CompactTable_canHoldValue(cell, f) || f->xf != cell->xfIndex ||
              f->ifmt != book.wb->xfs[cell->xfIndex].ifmt) {
            i++;
            continue;
          }
          // The value goes into the cell before its record is removed, because f points at that
          // record.
          CompactTable_holdCellValue(cell, f);
          removeExistingFormat(book.table->cellFormats, &a);
        }
      for (const Case &c : cases) {
        SCOPED_TRACE(pass);
        Edr_Chart_ValuesContainer v;
        Edr_Chart_ValuesContainer_initialise(&v);
        ASSERT_EQ(Edr_Chart_Reference_modifyValues(w(u(c.ref)), book.wb, &v), 0);
        ASSERT_EQ(v.count, c.count) << c.ref;
        EXPECT_EQ(v.entries[0].isNumber, 1);
        EXPECT_EQ(v.entries[0].number, 1.5);
        EXPECT_EQ(narrow(v.entries[0].text), "1.50") << "formatted with the cell's format";
        if (c.count == 4) {
          EXPECT_EQ(v.entries[1].number, -3);
          EXPECT_EQ(v.entries[2].isNumber, 0);
          EXPECT_EQ(narrow(v.entries[2].text), "n/a");
          EXPECT_EQ(v.entries[3].isNumber, 0) << "an empty cell";
          EXPECT_EQ(v.entries[3].text, nullptr);
        }
        Edr_Chart_ValuesContainer_finalise(&v);
      }
    }
    EXPECT_EQ(ArrayListPtr_size(book.table->cellFormats), 1) << "the numbers held, the own text a record";
    // Deleted cells give one "#REF" entry; unknown sheets and bad texts change nothing.
    Edr_Chart_ValuesContainer v;
    Edr_Chart_ValuesContainer_initialise(&v);
    // A deleted reference isn't an error. It yields a single placeholder entry, so the series
    // still has one point.
    ASSERT_EQ(Edr_Chart_Reference_modifyValues(w(u("=Sheet1!#$A$3")), book.wb, &v), 0);
    ASSERT_EQ(v.count, 1);
    EXPECT_EQ(v.entries[0].number, 1.0);
    EXPECT_EQ(narrow(v.entries[0].text), "#REF");
    // These three calls return 0 and must leave the placeholder entry from above in place. That is
    // how a chart keeps its cached values when its reference can't be followed; a missing workbook
    // is the one case here that reports an error.
    ASSERT_EQ(Edr_Chart_Reference_modifyValues(w(u("=Nowhere!$A$1")), book.wb, &v), 0);
    ASSERT_EQ(Edr_Chart_Reference_modifyValues(w(u("=Sheet1")), book.wb, &v), 0);
    ASSERT_EQ(Edr_Chart_Reference_modifyValues(nullptr, book.wb, &v), 0);
    EXPECT_EQ(v.count, 1);
    EXPECT_EQ(Edr_Chart_Reference_modifyValues(w(u("=Sheet1!A1")), nullptr, &v), 16);
    Edr_Chart_ValuesContainer_finalise(&v);
    CompactTable_destroy(book.table);
  });
}

// A reference may span a million rows while the sheet is small. The walk must stop at the table's
// own size, and for big tables at a fixed number of entries, so that neither time nor memory
// follows the size of the reference.
TEST_F(ChartRefresh, WholeColumnsWalkOnlyTheUsedCellsAndStayBounded) {
  withChartDoc([&](Edr *, Edr_Obj) {
    Book small(ctx, nullptr, "S", 6, 3);
    for (int r = 0; r < 6; r++) small.number(r, 0, r);
    // Taken after the small book is built and compared once the container has been finalised, so
    // that a difference can come from the refresh alone.
    size_t before = Pal_Mem_Test_allocatedBytes();
    Edr_Chart_ValuesContainer v;
    Edr_Chart_ValuesContainer_initialise(&v);
    ASSERT_EQ(Edr_Chart_Reference_modifyValues(w(u("=S!$A$1:$XFD$1048576")), small.wb, &v), 0);
    // The table has 6 rows of 3 columns, so 18 cells are visited although just the first column
    // has numbers. Each row takes three entries, which puts row 1, column 0 at index 3.
    EXPECT_EQ(v.count, 18);
    EXPECT_EQ(v.entries[3].number, 1.0) << "row-major walk: row 1, column 0";
    // Refilling the same container replaces its contents: the count drops from 18 to 6 instead of
    // growing to 24.
    ASSERT_EQ(Edr_Chart_Reference_modifyValues(w(u("=S!$A$1:$A$1048576")), small.wb, &v), 0);
    EXPECT_EQ(v.count, 6);
    EXPECT_EQ(v.entries[5].number, 5.0);
    Edr_Chart_ValuesContainer_finalise(&v);
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
    CompactTable_Workbook_destroy(small.wb);
    CompactTable_destroy(small.table);

    Book big(ctx, nullptr, "Big", 100000, 2);
    for (int r = 0; r < 100000; r += 1000) big.number(r, 0, r);
    // The container is used again after finalise without a new initialise, so finalise has to
    // leave it empty and usable. A column without row numbers doesn't parse, and as with other bad
    // texts the call succeeds and changes nothing.
    ASSERT_EQ(Edr_Chart_Reference_modifyValues(w(u("=Big!$A:$A")), big.wb, &v), 0) << "needs a row";
    EXPECT_EQ(v.count, 0);
    // The table offers 100000 * 2 = 200000 cells, 100 of them with a number. The result is cut off
    // at Edr_Chart_MaxRefreshEntries.
    ASSERT_EQ(Edr_Chart_Reference_modifyValues(w(u("=Big!$A$1:$B$1048576")), big.wb, &v), 0);
    EXPECT_EQ(v.count, Edr_Chart_MaxRefreshEntries);
    // This bound of 64 MiB takes in the large book as well, since the base was measured before it
    // existed. The next line bounds the entry array by itself to 2 MiB.
    EXPECT_LT(Pal_Mem_Test_allocatedBytes() - before, (size_t)64 << 20);
    EXPECT_LT((size_t)v.capacity * sizeof(Edr_Chart_ValueEntry), (size_t)2 << 20);
    Edr_Chart_ValuesContainer_finalise(&v);
    CompactTable_Workbook_destroy(big.wb);
    CompactTable_destroy(big.table);
  });
}

// Inserts one row at row index 4 of Sheet1 and checks the reference texts stored in the tree. The
// series on another sheet must stay as it was, and the reference nested in the categories must be
// found although it lies one level deeper.
TEST_F(ChartRefresh, DocumentWideUpdateRewritesEveryReferenceOfTheSheet) {
  withChartDoc([&](Edr *doc, Edr_Obj root) {
    {
      Builder b(doc);
      Edr_Obj chart = b.chart(root, 100, 100);
      Edr_Obj s1 = b.series(chart, 1, {}, nullptr, "=Sheet1!$B$5:$B$9");
      Edr_Obj s2 = b.series(chart, 1, {}, nullptr, "=Other!$B$5:$B$9");
      Edr_Obj cat = b.categories(s1, {}, "=Sheet1!$A$5:$A$9");
      Edr_Chart_Limits limits = {65535, 255};
      ASSERT_EQ(Edr_Chart_updateTableStructure(doc, w(u("Sheet1")), &limits, 0, 4, 1), 0);
      // Finds the parent's first reference object and returns the string of its text child. An
      // empty result means that there was no reference.
      auto refText = [&](Edr_Obj parent) {
        for (Edr_Obj c = Edr_getFirstObjectInGroup(parent); c != nullptr; c = Edr_getNextObjectInGroup(c))
          if (Edr_Chart_getObjectType(doc, c, nullptr) == Edr_Chart_Object_Reference)
            return narrow(Edr_getTextData(Edr_getFirstObjectInGroup(c))->chars);
        return std::string();
      };
      EXPECT_EQ(refText(s1), "=Sheet1!$B$6:$B$10");
      EXPECT_EQ(refText(s2), "=Other!$B$5:$B$9");
      EXPECT_EQ(refText(cat), "=Sheet1!$A$6:$A$10");
      EXPECT_EQ(Edr_Chart_updateTableStructure(doc, nullptr, &limits, 0, 4, 1), 16);
    }
  });
}

/* ---- the chart model ---- */

class ChartModel : public ChartTree {};

// Captures an empty chart first to pin down the defaults, then a full column chart, and follows
// each piece of the tree into its place in the model. The model is a separate structure that the
// caller destroys.
TEST_F(ChartModel, CapturesTreesBuiltWithTheTreeOperations) {
  withChartDoc([&](Edr *doc, Edr_Obj root) {
    Builder b(doc);
    Edr_Obj empty = b.chart(root, 4000, 3000);
    Edr_Chart *chart = nullptr;
    ASSERT_EQ(Edr_Chart_captureFromEdr(doc, empty, nullptr, &chart), 0);
    // The background box comes from the chart's own width and height; a white fill is supplied
    // when the tree gives none.
    EXPECT_EQ(chart->background->box.x1, 4000);
    EXPECT_EQ(chart->background->box.y1, 3000);
    ASSERT_NE(chart->background->pattern, nullptr);
    EXPECT_TRUE(Edr_Style_Color_equal(chart->background->pattern->fillColour, &White));
    EXPECT_EQ(chart->plotArea, nullptr);
    EXPECT_EQ(chart->seriesCollection.count, 0);
    EXPECT_EQ(chart->textLimit, 32768);
    Edr_Chart_destroy(chart);

    Edr_Obj c = b.chart(root, 8000, 6000);
    b.box(b.add(c, Edr_Chart_Object_PlotArea), {500, 400, 7500, 5000});
    Edr_Obj title = b.add(c, Edr_Chart_Object_Title);
    Edr_Chart_Box tb = {0, 0, 8000, 400};
    b.rule(title, [&](Edr_StyleRule *r) {
      EXPECT_EQ(Edr_Chart_configureObjectAsText(doc, title, r, &tb, nullptr, nullptr, nullptr, nullptr,
                                                Edr_StyleV_Center, Edr_StyleV_Center, 14 * 65536, 0, &Black,
                                                w(u("Sales"))),
                0);
    });
    b.typeSpecific(c, Edr_Chart_Kind_Column, 150, 20);
    // The lowest flag bit makes this a category axis. The next axis leaves that bit clear and so
    // becomes the value axis.
    b.axis(c, 0x1 | Edr_Chart_Axis_TicksOutside | Edr_Chart_Axis_LabelsNext);
    // Bit 0x10 is clear, which means that the minimum isn't automatic and is taken from the first
    // value, -5. The two bits that are set keep the maximum and the major unit automatic, so no
    // values are needed for them.
    Edr_Obj va = b.axis(c, 0x20 | 0x40, {-5.0});
    b.rule(b.add(va, Edr_Chart_Object_Pattern), [&](Edr_StyleRule *r) {
      EXPECT_EQ(Edr_Chart_configureObjectAsPattern(r, 1, nullptr, nullptr, &Red, nullptr), 0);
    });
    Edr_Obj s = b.series(c, Edr_Chart_Kind_Column, {1, 2, 3}, "North");
    b.categories(s, {"Jan", "Feb", "Mar"});
    Edr_Obj legend = b.add(c, Edr_Chart_Object_Legend);
    b.box(legend, {7600, 1000, 7990, 2000});
    ASSERT_EQ(Edr_Chart_appendObjectLength(doc, legend, Edr_StyleP_Content, 1), 0);
    Edr_Obj view = b.add(c, Edr_Chart_Object_View3d);
    // The 3D view is read by position, so the numbers must come in this order and in full; a view
    // with one number fails the capture in the next test. The leading 1 switches the view on, and
    // the captured 100 is scaled by 128 to 12800.
    for (int v : {1, 15, 20, 30, 100, 100, 1, 0}) ASSERT_EQ(Edr_Chart_appendObjectNumber(doc, view, 26, v), 0);

    ASSERT_EQ(Edr_Chart_captureFromEdr(doc, c, nullptr, &chart), 0);
    ASSERT_NE(chart->plotArea, nullptr);
    EXPECT_EQ(chart->plotArea->box.x0, 500);
    EXPECT_EQ(chart->plotArea->box.y1, 5000);
    ASSERT_NE(chart->titles, nullptr);
    EXPECT_EQ(narrow(chart->titles->text), "Sales");
    EXPECT_EQ(chart->titles->textProperties->fontSize, 14 * 65536);
    const Edr_Chart_ColumnConfig *col = (const Edr_Chart_ColumnConfig *)chart->types[1].configuration;
    ASSERT_NE(col, nullptr);
    EXPECT_EQ(col->gapWidth, 150);
    EXPECT_EQ(col->overlap, 20);
    ASSERT_NE(chart->categoryAxis, nullptr);
    EXPECT_TRUE(chart->categoryAxis->hasTickMarks && chart->categoryAxis->hasLabels);
    ASSERT_NE(chart->valueAxis, nullptr);
    EXPECT_EQ(chart->valueAxis->autoMinimum, 0);
    EXPECT_EQ(chart->valueAxis->minimum, -5.0);
    EXPECT_EQ(chart->valueAxis->autoMaximum, 1);
    EXPECT_EQ(chart->valueAxis->formatIndex, 1);
    ASSERT_NE(chart->valueAxis->patterns, nullptr);
    EXPECT_EQ(chart->valueAxis->patterns->key, 1);
    ASSERT_EQ(chart->seriesCollection.count, 1);
    const Edr_Chart_Series *s0 = &chart->seriesCollection.series[0];
    EXPECT_EQ(s0->values.count, 3);
    EXPECT_EQ(s0->values.entries[2].number, 3.0);
    EXPECT_EQ(narrow(Edr_Chart_Series_getName(s0)), "North");
    EXPECT_EQ(chart->seriesCollection.perType[1], 1);
    EXPECT_EQ(Edr_Chart_Category_getCount(s0->category), 3);
    // Labels are indexed from zero, so 1 gives the second one. The string returned is the caller's
    // to free.
    uint16_t *label = Edr_Chart_Category_getLabel(s0->category, 1, nullptr, 255, ctx, 1);
    EXPECT_EQ(narrow(label), "Feb");
    Pal_Mem_free(label);
    // Without categories the label is made from the last argument plus one: 4 prints as "5".
    label = Edr_Chart_Category_getLabel(nullptr, 0, nullptr, 255, ctx, 4);
    EXPECT_EQ(narrow(label), "5") << "without categories the number is printed";
    Pal_Mem_free(label);
    ASSERT_NE(chart->legend, nullptr);
    EXPECT_EQ(chart->legend->flags, 1);
    ASSERT_NE(chart->view3d, nullptr);
    EXPECT_EQ(chart->view3d->enabled, 1);
    EXPECT_EQ(chart->view3d->settings[4], 100 * 128);
    EXPECT_TRUE(Edr_Chart_Series_isXyCollection(&chart->seriesCollection));
    EXPECT_FALSE(Edr_Chart_Series_isPieCollection(&chart->seriesCollection));
    const uint16_t *longest = nullptr;
    int32_t length = 0;
    // The name handed out is the series' own string and isn't freed here; it stops being valid
    // when the chart is destroyed.
    ASSERT_EQ(Edr_Chart_SeriesCollection_getLongestName(&chart->seriesCollection, &longest, &length), 0);
    EXPECT_EQ(length, 5);
    Edr_Chart_destroy(chart);
    // The variable still holds the chart destroyed just above. The null check shows that a refused
    // capture clears the output.
    EXPECT_EQ(Edr_Chart_captureFromEdr(doc, s, nullptr, &chart), 8) << "not a chart object";
    EXPECT_EQ(chart, nullptr);
  });
}

// Each row adds one defect to an otherwise sound chart. The capture must report it and return no
// chart at all, so callers never meet a partly filled model.
TEST_F(ChartModel, MalformedTreesFailTheWholeCapture) {
  struct Case {
    const char *what;
    std::function<void(Builder &, Edr_Obj)> make;
    int err;
  } cases[] = {
      {"two value axes", [](Builder &b, Edr_Obj c) { b.axis(c, 0x70), b.axis(c, 0x70); }, 8},
      {"two category axes", [](Builder &b, Edr_Obj c) { b.axis(c, 0x71), b.axis(c, 0x71); }, 8},
      {"axis whose first child is no length",
       [](Builder &b, Edr_Obj c) {
         // An axis starts with its flags, stored as a length. A number in that place fails,
         // because nothing else says which axis it is.
         Edr_Obj a = b.add(c, Edr_Chart_Object_Axis);
         Edr_Chart_appendObjectNumber(b.doc, a, 26, 1);
       },
       8},
      {"type-specific without length",
       [](Builder &b, Edr_Obj c) {
         Edr_Obj t = b.add(c, Edr_Chart_Object_TypeSpecific);
         Edr_Chart_appendObjectDouble(b.doc, t, 26, 1);
       },
       8},
      {"column configuration without overlap",
       [](Builder &b, Edr_Obj c) {
         Edr_Obj t = b.add(c, Edr_Chart_Object_TypeSpecific);
         Edr_Chart_appendObjectLength(b.doc, t, 26, 1);
         Edr_Chart_appendObjectNumber(b.doc, t, 26, 100);
       },
       8},
      {"short 3D view",
       [](Builder &b, Edr_Obj c) {
         Edr_Obj v = b.add(c, Edr_Chart_Object_View3d);
         Edr_Chart_appendObjectNumber(b.doc, v, 26, 1);
       },
       8},
      {"series with a string child",
       [](Builder &b, Edr_Obj c) {
         Edr_Obj s = b.series(c, 4, {1});
         Edr_Chart_appendObjectString(b.doc, s, 26, nullptr);
       },
       8},
      {"series with two value references",
       [](Builder &b, Edr_Obj c) {
         // The series helper adds the first reference and this line a second one. With two there
         // would be no telling which cells hold the values, and the code is 16, not 8.
         Edr_Obj s = b.series(c, 4, {1}, nullptr, "=S!A1");
         b.reference(s, "=S!A2");
       },
       16},
      {"series pattern without a path style",
       [](Builder &b, Edr_Obj c) {
         Edr_Obj s = b.series(c, 4, {1});
         // This first pattern is harmless. The failure comes from the second one, which has a rule
         // but no path style, the case that also gives 8 when stroke and fill are read directly.
         b.add(s, Edr_Chart_Object_Pattern); // a pattern without rule reads no colours
         b.add(s, Edr_Chart_Object_Reference);
         Edr_Obj p = b.add(s, Edr_Chart_Object_Pattern);
         b.rule(p, [](Edr_StyleRule *r) { Edr_Chart_configureLength(r, Edr_StyleP_Width, 1); });
       },
       8},
      {"plot area without rule", [](Builder &b, Edr_Obj c) { b.add(c, Edr_Chart_Object_PlotArea); }, 19},
      {"legend with a non-length child",
       [](Builder &b, Edr_Obj c) {
         Edr_Obj l = b.add(c, Edr_Chart_Object_Legend);
         b.box(l, {0, 0, 10, 10});
         Edr_Chart_appendObjectNumber(b.doc, l, 26, 1);
       },
       8},
  };
  for (const Case &k : cases) {
    withChartDoc([&](Edr *doc, Edr_Obj root) {
      Builder b(doc);
      Edr_Obj c = b.chart(root, 100, 100);
      k.make(b, c);
      // A non-null pointer that is never followed. If the capture failed without writing its
      // output, the null check below would catch it.
      Edr_Chart *chart = (Edr_Chart *)1;
      EXPECT_EQ(Edr_Chart_captureFromEdr(doc, c, nullptr, &chart), k.err) << k.what;
      EXPECT_EQ(chart, nullptr) << k.what;
    });
  }
}

// Flag bits decide which values an axis has as children. An automatic setting has none; the fixed
// ones follow in the order minimum, maximum, major unit, then the divisor. With flags 0 and the
// values 1, 9, 2 all three are fixed. Bit 0x200 announces a divisor and bit 0x100 a logarithmic
// scale.
TEST_F(ChartModel, ValueAxisKeepsWhatItsChildrenGive) {
  withChartDoc([&](Edr *doc, Edr_Obj root) {
    Builder b(doc);
    struct Case {
      uint32_t flags;
      std::vector<double> values;
      int autoMin, autoMax, autoMajor;
      double min, max, major, divisor;
      int units, log;
    } cases[] = {
        {0x60, {}, 0, 1, 1, 0, 0, 0, 0, 0, 0},                       // fixed minimum without child: 0
        {0x00, {1, 9, 2}, 0, 0, 0, 1, 9, 2, 0, 0, 0},
        {0x270, {1000}, 1, 1, 1, 0, 0, 0, 1000, 1, 0},
        {0x270, {0}, 1, 1, 1, 0, 0, 0, 0, 0, 0},                     // divisor 0: no display units
        {0x170, {}, 1, 1, 1, 0, 0, 0, 0, 0, 1},
    };
    for (const Case &k : cases) {
      Edr_Obj c = b.chart(root, 100, 100);
      b.axis(c, k.flags, k.values);
      Edr_Chart *chart = nullptr;
      ASSERT_EQ(Edr_Chart_captureFromEdr(doc, c, nullptr, &chart), 0);
      const Edr_Chart_ValueAxis *a = chart->valueAxis;
      ASSERT_NE(a, nullptr);
      // Packs three switches into the digits of one number: flags 0x60 give 011, which is 11, and
      // flags 0x270 give 111.
      EXPECT_EQ(a->autoMinimum * 100 + a->autoMaximum * 10 + a->autoMajorUnit,
                k.autoMin * 100 + k.autoMax * 10 + k.autoMajor)
          << std::hex << k.flags;
      EXPECT_EQ(a->minimum, k.min);
      EXPECT_EQ(a->maximum, k.max);
      EXPECT_EQ(a->majorUnit, k.major);
      EXPECT_EQ(a->displayUnits, k.units);
      EXPECT_EQ(a->divisor, k.divisor);
      EXPECT_EQ(a->logarithmic, k.log);
      EXPECT_EQ(a->notLaidOut, 1);
      Edr_Chart_destroy(chart);
    }
    // A child of another kind where a double belongs reads as 0.
    Edr_Obj odd = b.chart(root, 100, 100);
    Edr_Obj oddAxis = b.axis(odd, 0x60);
    ASSERT_EQ(Edr_Chart_appendObjectNumber(doc, oddAxis, Edr_StyleP_Content, (int32_t)0xBCBCBCBC), 0);
    Edr_Chart *oddChart = nullptr;
    ASSERT_EQ(Edr_Chart_captureFromEdr(doc, odd, nullptr, &oddChart), 0);
    EXPECT_EQ(oddChart->valueAxis->minimum, 0.0);
    Edr_Chart_destroy(oddChart);

    // A format index child missing: the axis is dropped.
    Edr_Obj c = b.chart(root, 100, 100);
    // Bit 0x02 promises a format index child that isn't there. Unlike the malformed trees of the
    // previous test this doesn't fail the capture; the model simply has no value axis.
    b.axis(c, 0x72);
    Edr_Chart *chart = nullptr;
    ASSERT_EQ(Edr_Chart_captureFromEdr(doc, c, nullptr, &chart), 0);
    EXPECT_EQ(chart->valueAxis, nullptr);
    Edr_Chart_destroy(chart);
  });
}

// Stacked, percent-stacked and logarithmic plotted values.
TEST(ChartModelQueries, PlottedValuesStackAndScale) {
  Edr_Chart_SeriesCollection c;
  Edr_Chart_SeriesCollection_initialise(&c);
  // Appending moves the series record into the collection and leaves the local one empty, so s
  // needs no cleanup. The collection's finalise at the end releases the values.
  auto add = [&](int type, std::vector<double> values) {
    Edr_Chart_Series s = {};
    s.chartType = type;
    ASSERT_EQ(Edr_Chart_ValuesContainer_setSize(&s.values, (int32_t)values.size()), 0);
    for (double v : values) {
      Edr_Chart_ValueEntry e = {1, v, nullptr, 0};
      ASSERT_EQ(Edr_Chart_ValuesContainer_appendValue(&e, &s.values), 0);
    }
    ASSERT_EQ(Edr_Chart_SeriesCollection_appendSeries(&c, &s), 0);
    EXPECT_EQ(s.values.entries, nullptr) << "the record moved";
  };
  add(1, {1, 100, -2});
  add(1, {3, 0.5, 4});
  Edr_Chart_TypeEntry types[Edr_Chart_Kind_Count] = {};
  // Point 0 holds 1 and 3, total 4. The first series spans 0 to 0.25 and the second 0.25 to 1.0:
  // the return value is the far end of the bar and base its near end.
  types[1].typeFlags = 1 | Edr_Chart_Flag_Stacked | Edr_Chart_Flag_Percent;
  double base = -1;
  // Until a stacking mode is set, a stacked type yields 0 and resets base, which is why base
  // starts at -1 here.
  EXPECT_EQ(Edr_Chart_SeriesCollection_getPlottableValue(&c, 0, 0, types, &base), 0.0) << "no stacking mode yet";
  EXPECT_EQ(base, 0.0);
  types[1].stackingMode = 1;
  EXPECT_DOUBLE_EQ(Edr_Chart_SeriesCollection_getPlottableValue(&c, 0, 0, types, &base), 0.25);
  EXPECT_DOUBLE_EQ(base, 0.0);
  EXPECT_DOUBLE_EQ(Edr_Chart_SeriesCollection_getPlottableValue(&c, 1, 0, types, &base), 1.0);
  EXPECT_DOUBLE_EQ(base, 0.25);
  // Point 2 holds -2 and 4: the negative stacks on its own side.
  EXPECT_DOUBLE_EQ(Edr_Chart_SeriesCollection_getPlottableValue(&c, 0, 2, types, &base), -2.0 / 6.0);
  EXPECT_DOUBLE_EQ(Edr_Chart_SeriesCollection_getPlottableValue(&c, 1, 2, types, &base), 4.0 / 6.0);
  EXPECT_DOUBLE_EQ(base, 0.0);

  types[1].typeFlags = 1 | Edr_Chart_Flag_Stacked;
  // Mode 2 keeps one running sum whatever the sign: -2 + 4 ends at 2 and starts at -2. Mode 1
  // below stacks each sign by itself, so the same point ends at 4 and starts at 0.
  types[1].stackingMode = 2;
  EXPECT_DOUBLE_EQ(Edr_Chart_SeriesCollection_getPlottableValue(&c, 1, 2, types, &base), 2.0);
  EXPECT_DOUBLE_EQ(base, -2.0);
  types[1].stackingMode = 1;
  EXPECT_DOUBLE_EQ(Edr_Chart_SeriesCollection_getPlottableValue(&c, 1, 2, types, &base), 4.0);
  EXPECT_DOUBLE_EQ(base, 0.0);

  types[1].typeFlags = 1 | Edr_Chart_Flag_Log;
  // The base-10 logarithm of 100 is 2. A value that isn't positive has no logarithm and is plotted
  // as 0, as is a series or point index out of range, while 0.5 properly gives a negative result.
  EXPECT_DOUBLE_EQ(Edr_Chart_SeriesCollection_getPlottableValue(&c, 0, 1, types, &base), 2.0);
  EXPECT_EQ(Edr_Chart_SeriesCollection_getPlottableValue(&c, 0, 2, types, &base), 0.0);
  EXPECT_EQ(Edr_Chart_SeriesCollection_getPlottableValue(&c, 1, 1, types, &base), log10(0.5));
  EXPECT_EQ(Edr_Chart_SeriesCollection_getPlottableValue(&c, 5, 0, types, &base), 0.0);
  EXPECT_EQ(Edr_Chart_SeriesCollection_getPlottableValue(&c, 0, 3, types, &base), 0.0);

  double lo = 0, hi = 0;
  types[1].typeFlags = 1;
  ASSERT_EQ(Edr_Chart_SeriesCollection_getLimits(&c, 0, types, &lo, &hi), 0);
  EXPECT_EQ(lo, -2.0);
  EXPECT_EQ(hi, 100.0);
  // Two series exist at this point, so index 2 is the first one out of range.
  EXPECT_EQ(Edr_Chart_SeriesCollection_getLimits(&c, 2, types, &lo, &hi), 8);
  EXPECT_EQ(Edr_Chart_SeriesCollection_getMaxCategories(&c), 3);
  for (int i = 0; i < 40; i++) add(4, {});
  EXPECT_EQ(c.count, 42);
  // 42 series leave room for 60, so space is added in blocks and not one series at a time. The
  // exact figure pins the growth policy and must change with it.
  EXPECT_EQ(c.capacity, 60);
  EXPECT_EQ(c.perType[1], 2);
  EXPECT_EQ(c.perType[4], 40);
  Edr_Chart_SeriesCollection_finalise(&c);
}

TEST(ChartModelQueries, DefaultPatternsAndCategoryCounts) {
  // Without a palette the fill is a grey of 51 times the index: 1 gives 51, 2 gives 102 and 5
  // gives 255, which is white. The line is black and the key -1, meaning that the pattern belongs
  // to no particular point.
  Edr_Chart_Pattern *p = Edr_Chart_Pattern_default(5, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(Edr_Style_Color_equal(p->fillColour, &White));
  EXPECT_TRUE(Edr_Style_Color_equal(p->lineColour, &Black));
  EXPECT_EQ(p->key, -1);
  Edr_Chart_Pattern_destroy(p);
  p = Edr_Chart_Pattern_default(2, nullptr);
  EXPECT_EQ(p->fillColour->r, 102);
  Edr_Chart_Pattern_destroy(p);
  Edr_Style_Palette *palette = nullptr;
  ASSERT_EQ(Edr_Style_Palette_create(&palette, 56), 0);
  Edr_Style_Color c16 = {1, 2, 3, 255};
  Edr_Style_Palette_fill(palette, 16, &c16);
  // With a palette, default fills start at slot 16, so index 0 takes that slot's colour; higher
  // indices wrap around at the palette's size.
  p = Edr_Chart_Pattern_default(0, palette);
  EXPECT_TRUE(Edr_Style_Color_equal(p->fillColour, &c16));
  Edr_Chart_Pattern_destroy(p);
  p = Edr_Chart_Pattern_default(40, palette); // (40 + 16) mod 56 = 0
  EXPECT_TRUE(Edr_Style_Color_equal(p->fillColour, &palette->colors[0]));
  Edr_Chart_Pattern_destroy(p);
  Edr_Style_Palette_destroy(palette);
  Edr_Style_Palette empty = {};
  p = Edr_Chart_Pattern_default(1, &empty);
  ASSERT_NE(p, nullptr) << "an empty palette gives the grey levels";
  EXPECT_EQ(p->fillColour->r, 51);
  Edr_Chart_Pattern_destroy(p);
  EXPECT_EQ(Edr_Chart_Pattern_default(-1, nullptr), nullptr);

  // Patterns by key.
  Edr_Chart_Pattern *list = nullptr;
  // New patterns go to the front of the list, so the one added last, key 3, is its head. The
  // pattern with key -1 is in the list but can't be found by that key.
  for (int k : {-1, 0, 3}) {
    Edr_Chart_Pattern *q = Edr_Chart_Pattern_default(1, nullptr);
    q->key = k;
    ASSERT_EQ(Edr_Chart_Pattern_addToList(q, &list), 0);
  }
  EXPECT_EQ(Edr_Chart_Pattern_search(list, 3), list);
  EXPECT_EQ(Edr_Chart_Pattern_search(list, -1), nullptr);
  EXPECT_EQ(Edr_Chart_Pattern_search(list, 7), nullptr);
  EXPECT_EQ(Edr_Chart_Pattern_addToList(nullptr, &list), 8);
  Edr_Chart_Pattern_destroy(list);

  // A usable area decides the count by its longer side, whatever the number of labels: B2:B9 gives
  // 8, and B2:E3, two rows by four columns, gives 4. A single cell falls back on the two labels,
  // an unreadable reference gives 0, and a full column is cut off at 32000.
  struct Case {
    const char *ref;
    int labels;
    int count;
  } cases[] = {{"=S!$B$2:$B$9", 3, 8},      {"=S!$B$2:$E$3", 0, 4},   {"=S!$B$2", 2, 2},
               {"=S!bad", 2, 0},            {"", 2, 2},               {"=S!$A$1:$A$1048576", 0, 32000}};
  for (const Case &k : cases) {
    Edr_Chart_Category cat = {};
    // Kept in a named variable because the category just borrows the pointer. A temporary string
    // would be gone before the count is taken.
    std::u16string r = u(k.ref);
    cat.reference = w(r);
    cat.labels.count = k.labels;
    EXPECT_EQ(Edr_Chart_Category_getCount(&cat), k.count) << k.ref;
  }
  EXPECT_EQ(Edr_Chart_Category_getCount(nullptr), 0);
}

// Gives the series cached data that differs from the sheet, so that the result shows its source.
// The values 7, 7, the name "stale" and the label "x" must all give way to what the references
// point at.
TEST_F(ChartModel, CaptureWithAWorkbookRefreshesSeries) {
  withChartDoc([&](Edr *doc, Edr_Obj root) {
    Book book(ctx, doc, "Sheet1", 10, 3);
    book.text(0, 1, "Revenue");
    for (int r = 1; r <= 3; r++) {
      book.number(r, 1, r * 10);
      book.text(r, 0, r == 1 ? "Jan" : r == 2 ? "Feb" : "Mar");
    }
    {
      // The inner block ends the Builder's life before the table is destroyed below.
      Builder b(doc);
      Edr_Obj c = b.chart(root, 100, 100);
      Edr_Obj s = b.series(c, Edr_Chart_Kind_Line, {7, 7});
      Edr_Obj name = b.add(s, Edr_Chart_Object_SeriesName);
      ASSERT_EQ(Edr_Chart_setSeriesName(doc, name, w(u("stale"))), 0);
      b.reference(name, "=Sheet1!$B$1");
      b.reference(s, "=Sheet1!$B$2:$B$4");
      b.categories(s, {"x"}, "=Sheet1!$A$2:$A$4");
      // This series has no reference, so the capture must keep its cached values even though a
      // workbook is present.
      b.series(c, Edr_Chart_Kind_Line, {1, 2, 3}); // cached values only
      Edr_Chart *chart = nullptr;
      ASSERT_EQ(Edr_Chart_captureFromEdr(doc, c, nullptr, &chart), 0);
      // With a workbook the text limit is 255; the capture without one reported 32768.
      EXPECT_EQ(chart->textLimit, 255);
      const Edr_Chart_Series *s0 = &chart->seriesCollection.series[0];
      ASSERT_EQ(s0->values.count, 3);
      EXPECT_EQ(s0->values.entries[2].number, 30.0);
      EXPECT_EQ(narrow(Edr_Chart_Series_getName(s0)), "Revenue");
      ASSERT_NE(s0->category, nullptr);
      ASSERT_EQ(s0->category->labels.count, 3);
      EXPECT_EQ(narrow(s0->category->labels.entries[1].text), "Feb");
      EXPECT_EQ(chart->seriesCollection.series[1].values.count, 3);
      EXPECT_EQ(chart->seriesCollection.series[1].values.entries[1].number, 2.0);
      Edr_Chart_destroy(chart);
    }
    CompactTable_destroy(book.table);
  });
}

// Every allocation of a capture may fail: the capture reports it and leaks nothing.
TEST_F(ChartModel, CaptureSurvivesEveryAllocationFailure) {
  withChartDoc([&](Edr *doc, Edr_Obj root) {
    Builder b(doc);
    Edr_Obj c = b.chart(root, 8000, 6000);
    b.box(b.add(c, Edr_Chart_Object_PlotArea), {500, 400, 7500, 5000});
    b.typeSpecific(c, Edr_Chart_Kind_Column);
    b.axis(c, 0x71);
    b.axis(c, 0x70);
    Edr_Obj s = b.series(c, Edr_Chart_Kind_Column, {1, 2, 3}, "North");
    b.categories(s, {"a", "b"});
    b.box(b.add(c, Edr_Chart_Object_Legend), {1, 1, 2, 2});
    // The callback below is a plain function pointer, so its lambda can't capture anything. What
    // it needs travels through this struct instead.
    struct Data {
      Edr *doc;
      Edr_Obj c;
    } data = {doc, c};
    Pal_Mem_Test_Report report;
    // Runs the capture again and again with a different allocation failing each time. The tree is
    // built beforehand, so failures hit the capture alone. The callback destroys the chart
    // whatever the outcome, which works because a failed capture leaves the pointer null, and
    // returns the error so that the harness can see it was reported.
    EXPECT_EQ(Pal_Mem_Test_everyFailure(
                  [](void *p) {
                    Data *d = (Data *)p;
                    Edr_Chart *chart = nullptr;
                    int err = Edr_Chart_captureFromEdr(d->doc, d->c, nullptr, &chart);
                    Edr_Chart_destroy(chart);
                    return err;
                  },
                  &data, 0, &report),
              0)
        << "allocation " << report.failedAt << " fault " << report.fault;
  });
}

} // namespace
