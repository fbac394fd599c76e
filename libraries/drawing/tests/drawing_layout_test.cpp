// Drawing layout over documents built through the model's constructors:
// drawings laid out by the flow layout's own walk, each shape in its own
// container in document order, with their fills, lines, groups, text and
// the inheritance and bounds that keep hostile models finite. Pages are
// drawn through the renderer into $KELDA_VIEW_PNG when that is set.
#include <gtest/gtest.h>

#include <png.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/drawing/drawing_layout.h"
#include "libraries/drawing/drawing_layout_internal.h"
#include "libraries/drawing/edr_drawing.h"
#include "libraries/drawing/tests/page_png.h"
#include "libraries/drawing/tests/preset_points.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/layout/page_list.h"
#include "libraries/images/image.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/layout/tests/support/flow_pages.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/time/time_text.h"
#include "libraries/drawing/escher/escher_metadata.h"
#include "libraries/drawing/escher/escher_shapes.h"
#include "libraries/drawing/edr_shape_definitions.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/layout/display_cont.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/renderer.h"
#include "libraries/render/text_path_renderer.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/wmf/tests/wmf_fixture.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// One inch in the 16.16 fixed-point lengths of the model and the layout, so 1.5 inches is 98304.
// Products of inches and In are cut to int32_t by truncation, which is one reason the box checks
// below allow a few units. Shapes are placed with y downwards while layout boxes have y upwards,
// so an expected layout y is the negated drawing y and a box's y1 is its top edge.
const int32_t In = 65536;

// Adds nothing to its base; the tests take fontsReady, ctx and withFlowDoc from there. Each use of
// withFlowDoc below builds its own DrawingDoc, so cases in a loop do not share shapes or ids.
class DrawingLayout : public FlowTest {};
// Used by the tests that turn a Wasp bitmap into an image and store it in the document as a blip.
class DrawingPictures : public FlowImageTest {};

// One extra style property for DrawingDoc::shape, which picks the setter by kind. Positions and
// sizes do not fit this form and go through the anchor arguments or addPosition.
struct Prop {
  int32_t id;
  int kind; // 0 number, 1 keyword
  // The unit depends on the property: line widths and text insets are in EMUs (12700 to the point,
  // 914400 to the inch), rotations are 16.16 degrees, crops and tile scales 16.16 fractions,
  // colours 0x00BBGGRR. For kind 1 the value is cut to 16 bits.
  int32_t value;
};

// Builds a drawing in a section of its own.
struct DrawingDoc {
  FlowDoc b;
  // Parent of the shapes made with a null parent, and the drawing from which shape() takes ids,
  // even for shapes that are put under another drawing.
  Edr_Obj drawing = nullptr;
  // The string dictionary and the drawing info come first, because the type name and the drawing
  // registered further down need them. The default page has no margin, so inches given to shape()
  // are also inches from the page's corner. The checks are EXPECT because ASSERT returns from the
  // function, which GoogleTest does not allow in a constructor.
  DrawingDoc(Edr *doc, Edr_Obj root, const char *page = "width:8in;height:6in;margin:0") : b(doc, root) {
    EXPECT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
    EXPECT_EQ(Edr_DrawingInfo_create(doc, nullptr, 0), 0);
    Edr_Obj section = b.section(page);
    drawing = b.block(section);
    int32_t type = 0;
    EXPECT_EQ(Edr_Dict_addCharString(doc, "Drawing", &type), 0);
    EXPECT_EQ(Edr_Obj_setGroupType(doc, drawing, type), 0);
    EXPECT_EQ(Edr_Drawing_registerDrawing(doc, drawing, 1, 0, 0), 0);
  }
  // A shape of preset name (null: a shape group) at (x, y) sized w x h
  // (inches, y downwards) under parent (null: the drawing).
  Edr_Obj shape(Edr_Obj parent, const char *name, double x, double y, double w, double h,
                std::vector<Prop> props = {}, bool child = false) {
    // Makes a group, names its type, gives it an id and then attaches one style rule holding the
    // anchor and the extra properties. Failures are reported by EXPECT, since ASSERT cannot be
    // used in a function that returns a value, so after a failed step the shape is still returned.
    Edr *doc = b.doc;
    Edr_Obj g = nullptr;
    EXPECT_EQ(Edr_Primitive_group(doc, parent != nullptr ? parent : drawing, 2, 0, &g), 0);
    // Without a type the group acts as a shape group, whose children are then made with child set
    // to true.
    if (name != nullptr) {
      int32_t type = 0;
      EXPECT_EQ(Edr_Dict_addCharString(doc, name, &type), 0);
      EXPECT_EQ(Edr_Obj_setGroupType(doc, g, type), 0);
    }
    // The id is what another shape's hspMaster refers to; the inheritance test reads it back with
    // Edr_Drawing_getShapeId.
    EXPECT_EQ(Edr_Drawing_assignShapeId(doc, drawing, g), 0);
    Edr_StyleRule *rule = nullptr;
    EXPECT_EQ(Edr_StyleRule_create(&rule), 0);
    Edr_Style_Property p;
    // p has no initialiser, so it is cleared before the first setter fills it and again before
    // each extra property.
    Edr_Style_clearProperty(&p);
    // A client anchor places the shape in the drawing, a child anchor in the coordinate space of
    // its parent group. Position and size have to be of the same sort, hence the same choice on
    // child for both.
    Edr_Style_setPropertyPosition(&p, child ? Edr_StyleP_Drawing_ChildAnchorPos : Edr_StyleP_Drawing_ClientAnchorPos,
                                  Edr_StyleV__PositionedOrigins, (int32_t)(x * In), (int32_t)(y * In));
    EXPECT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
    Edr_Style_setPropertyPosition(&p, child ? Edr_StyleP_Drawing_ChildAnchorSize : Edr_StyleP_Drawing_ClientAnchorSize,
                                  Edr_StyleV__PositionedOrigins, (int32_t)(w * In), (int32_t)(h * In));
    EXPECT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
    // The extra properties go into the same rule as the anchor, in the order given.
    for (const Prop &q : props) {
      Edr_Style_clearProperty(&p);
      if (q.kind == 0)
        Edr_Style_setPropertyNumber(&p, q.id, q.value);
      else
        Edr_Style_setPropertyType(&p, q.id, (uint16_t)q.value);
      EXPECT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
    }
    EXPECT_EQ(Edr_Obj_setGroupAttrStyleRule(doc, g, rule), 0);
    return g;
  }
  // Adds a position property to a shape that already has its rule: the rule is fetched, extended
  // and set again. Unlike in shape(), x and y are stored as given, without the factor In, because
  // a group's child space has units of its own.
  void addPosition(Edr_Obj g, int32_t id, int32_t x, int32_t y) {
    Edr_StyleRule *rule = nullptr;
    // ASSERT is possible here as the function returns nothing, and it is needed since the steps
    // after it would write through a null rule.
    ASSERT_EQ(Edr_Obj_getGroupAttrStyleRule(b.doc, g, &rule), 0);
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyPosition(&p, id, Edr_StyleV__PositionedOrigins, x, y);
    EXPECT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
    EXPECT_EQ(Edr_Obj_setGroupAttrStyleRule(b.doc, g, rule), 0);
  }
  // A text body as readers make it: the body, its first level, the text.
  void text(Edr_Obj shape, const char *utf8) {
    // The font size is set on the outer block, and the level and its text inside take it from
    // there.
    Edr_Obj body = b.block(shape, "font-size:18pt");
    Edr_Obj level = b.block(body);
    b.text(level, utf8);
  }
};

// One static object of the first page, in drawing order, with whether it
// lies in a clipped container.
struct Placed {
  // Compared by address with the operation tables such as LayoutObject_Path and LayoutObject_Text,
  // which is how the tests tell object types apart.
  const LayoutObject_Ops *kind;
  // The object's box with its offset dx, dy already added, in layout space with y upwards.
  BoundingBox box;
  // The document object that gave rise to this one. A shape's fill and line paths carry the shape
  // itself, which lets pathsOf find them.
  Edr_Obj source;
  Layout_Colour colour;
  // Stays -1 for objects that are not paths, so these match neither a fill nor a stroke.
  int32_t attrsKind; // path objects: 0 fill, 1 stroke
  int32_t strokeWidth;
  // Bit 0 marks a hairline, bits 3 and 4 hold the cap at the start and bits 5 and 6 the cap at the
  // end, as the line tests read them.
  uint32_t strokeFlags;
  // True when the object has a transform of its own. An outline whose points were turned directly
  // leaves this false.
  bool transformed;
  // Number of the container in the order of the walk. A smaller number means drawn earlier, which
  // is how the tests compare the stacking of shapes.
  int containerIndex;
  bool dashed;
  Edr_Layout_StaticObject *object;
};

// Walks siblings in a loop and nested containers by recursion. The index is shared by reference
// through the whole walk, so containers are numbered parents first: a nested container 0 holding
// two object containers gives them 1 and 2, and its next sibling gets 3.
void collect(const Layout_Container *c, std::vector<Placed> &out, int &index) {
  for (; c != nullptr; c = c->next) {
    int mine = index++;
    if (c->kind == Layout_Container_Nested) {
      collect((const Layout_Container *)c->content, out, index);
      continue;
    }
    // Content is a list of static objects for this kind alone, so other kinds must be passed over
    // before the cast. They have still used up a number, which leaves the order intact.
    if (c->kind != Layout_Container_Objects) continue;
    for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next) {
      // The stored box is shifted by the object's own offset, so that boxes from different
      // containers can be compared with page positions.
      Placed p = {o->kind, {o->box.x0 + o->dx, o->box.y0 + o->dy, o->box.x1 + o->dx, o->box.y1 + o->dy},
                  o->source, {}, -1, 0, 0, o->transform != nullptr, mine, false, o};
      // The part behind an object depends on its kind; reading it as a Layout_PathPart is right
      // for path objects alone. The others keep the neutral values set above.
      if (o->kind == LayoutObject_Path) {
        auto *part = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
        p.colour = part->fill.colour;
        auto *attrs = (Renderer_PathStyle *)part->attrs;
        p.attrsKind = attrs->kind;
        p.strokeWidth = attrs->stroke.width;
        p.strokeFlags = attrs->stroke.flags;
        // The dash pattern belongs to the stroke, so it is looked at only after the kind says the
        // path is one.
        p.dashed = attrs->kind == 1 && attrs->stroke.dashPattern != nullptr;
      }
      out.push_back(p);
    }
  }
}

// Reads page 0 under a read lock and gives it back before returning. When the page cannot be had
// the list is empty, so the size checks in the tests fail instead of a null page being followed.
std::vector<Placed> pageObjects(Edr *doc) {
  std::vector<Placed> out;
  Edr_Layout_Page *page = nullptr;
  if (Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read) != 0) return out;
  int index = 0;
  collect(page->root, out, index);
  Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  return out;
}

// Keeps the drawing order, so for a filled and outlined shape element 0 is the fill and the next
// one the line.
std::vector<Placed> pathsOf(const std::vector<Placed> &all, Edr_Obj shape) {
  std::vector<Placed> out;
  for (const Placed &p : all)
    if (p.source == shape && p.kind == LayoutObject_Path) out.push_back(p);
  return out;
}

// Narrows pathsOf to lines, for shapes such as Line where the number of strokes is what counts.
std::vector<Placed> strokesOf(const std::vector<Placed> &all, Edr_Obj shape) {
  std::vector<Placed> out;
  for (const Placed &p : pathsOf(all, shape))
    if (p.attrsKind == 1) out.push_back(p);
  return out;
}

// Five shapes in one drawing, each for a different rule: colours and line width, container order,
// rotation, arrowheads and an unknown preset. The layout runs once, after the last shape and the
// text are in place.
TEST_F(DrawingLayout, ShapesLayOutInDocumentOrderWithTheirFillsAndLines) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    DrawingDoc d(doc, root);
    Edr_Obj rect = d.shape(nullptr, "Rect", 1, 1, 2, 1,
                           {{Edr_StyleP_Drawing_fillColor, 0, 0x0000FF}, {Edr_StyleP_Drawing_lineColor, 0, 0xFF0000},
                            {Edr_StyleP_Drawing_lineWidth, 0, 38100}});
    Edr_Obj ellipse = d.shape(nullptr, "Ellipse", 4, 1, 2, 2, {{Edr_StyleP_Drawing_fillColor, 0, 0x00FF00}});
    Edr_Obj star = d.shape(nullptr, "Star", 1, 3, 2, 2, {{Edr_StyleP_Drawing_fillColor, 0, 0x00FFFF},
                                                          {Edr_StyleP_Drawing_rotation, 0, 30 << 16}});
    Edr_Obj line = d.shape(nullptr, "Line", 4, 4, 3, 1,
                           {{Edr_StyleP_Drawing_lineEndArrowhead, 0, 1}, {Edr_StyleP_Drawing_lineWidth, 0, 6350}});
    // The name is added to the dictionary like the others, but no shape definition goes with it.
    // The layout must still succeed and draw the remaining shapes.
    Edr_Obj nothing = d.shape(nullptr, "NoSuchPreset", 0, 0, 1, 1);
    d.text(rect, "Hello");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    drawPage(ctx, doc, "drawing_shapes");
    std::vector<Placed> all = pageObjects(doc);
    auto r = pathsOf(all, rect);
    ASSERT_EQ(r.size(), 2u) << "fill then line";
    EXPECT_EQ(r[0].attrsKind, 0);
    EXPECT_EQ(r[1].attrsKind, 1);
    // The fill word 0x0000FF has its low byte set, which is red; the line word 0xFF0000 has its
    // high byte set, which is blue. Reading the words as RGB would swap the two.
    EXPECT_EQ(r[0].colour.r, 255) << "colour words are 0x00BBGGRR";
    EXPECT_EQ(r[1].colour.b, 255);
    // 38100 EMUs at 12700 to the point are 3 points; 3 * 65536 / 72 is 2730.67, rounded to 2731.
    EXPECT_EQ(r[1].strokeWidth, 2731) << "3 pt";
    // Drawing (1, 1)-(3, 2) is layout (1, -2)-(3, -1).
    EXPECT_NEAR(r[0].box.x0, 1 * In, 2);
    EXPECT_NEAR(r[0].box.x1, 3 * In, 2);
    EXPECT_NEAR(r[0].box.y0, -2 * In, 2);
    EXPECT_NEAR(r[0].box.y1, -1 * In, 2);
    auto e = pathsOf(all, ellipse);
    ASSERT_EQ(e.size(), 2u);
    // The ellipse was made after the rectangle, so even its fill has to lie in a later container
    // than the rectangle's line. Otherwise overlapping shapes would be stacked wrongly.
    EXPECT_GT(e[0].containerIndex, r[1].containerIndex) << "each shape in a later container";
    auto s = pathsOf(all, star);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_FALSE(s[0].transformed) << "a plain outline is turned, not given a transform";
    auto l = strokesOf(all, line);
    ASSERT_EQ(l.size(), 1u);
    // A cap value of 3 in bits 5 and 6 is the triangle. The start cap in bits 3 and 4 must stay 0,
    // since an arrowhead was asked for at the end alone.
    EXPECT_EQ((l[0].strokeFlags >> 5) & 3, 3u) << "the end arrowhead is a triangle cap";
    EXPECT_EQ((l[0].strokeFlags >> 3) & 3, 0u);
    EXPECT_TRUE(pathsOf(all, nothing).empty()) << "a shape without a definition draws nothing";
    // The flag makes sure that a text object was seen at all; without it the bounds checks in the
    // loop would pass on a page with no text.
    bool hello = false;
    for (const Placed &p : all)
      if (p.kind == LayoutObject_Text) {
        hello = true;
        EXPECT_GE(p.box.x0, 1 * In);
        EXPECT_LE(p.box.y1, -1 * In);
        EXPECT_GE(p.box.y0, -2 * In);
      }
    EXPECT_TRUE(hello) << "the shape's text is laid out inside it";
  });
}

// The group's box runs from 2 to 6 inches across and from 1 to 3 down, and its children are placed
// in a space of their own that is stretched over that box. The second case gives the space no
// width, where a plain scale of box by space would divide by zero.
TEST_F(DrawingLayout, GroupChildrenMapFromTheChildSpaceIntoTheGroupBox) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  struct Case {
    double spaceWidth;
    double childX;
    // In the first case a child from 450 to 550 of 1000 units starts at 2 + 4 * 0.45 = 3.8 inches
    // and ends at 4.2, so its centre is the group's centre at 4.
    double expectedX0; // inches
  } cases[] = {
      {1000, 450, 2 + 4 * 0.45}, // child at the centre lands at the centre
      {0, 450, 2},               // zero-width child space: the group's left edge
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      DrawingDoc d(doc, root);
      Edr_Obj group = d.shape(nullptr, nullptr, 2, 1, 4, 2);
      // Origin and extent of the child space, in raw units. They have to be set on the group
      // before the layout, as the child's anchor means nothing without them.
      d.addPosition(group, Edr_StyleP_Drawing_GroupPos, 0, 0);
      d.addPosition(group, Edr_StyleP_Drawing_GroupExtent, (int32_t)c.spaceWidth, 1000);
      // Dividing by In cancels the multiplication in shape(), so the child's anchor holds the raw
      // numbers 450, 100 and 1000 rather than inches. Powers of two divide exactly, so nothing is
      // lost in the round trip.
      Edr_Obj child = d.shape(group, "Rect", c.childX / In, 0, 100.0 / In, 1000.0 / In,
                              {{Edr_StyleP_Drawing_fillColor, 0, 0x00FF00}}, true);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      auto p = pathsOf(pageObjects(doc), child);
      ASSERT_FALSE(p.empty());
      EXPECT_NEAR(p[0].box.x0, c.expectedX0 * In, 16);
      // The child is as high as the child space, 0 to 1000, so it takes the group's full height: 1
      // to 3 inches down, which is -1 to -3 in layout space.
      EXPECT_NEAR(p[0].box.y1, -1 * In, 16);
      EXPECT_NEAR(p[0].box.y0, -3 * In, 16);
    });
  }
}

// Each case draws one Line shape and looks at its single stroke. Widths are given in EMUs and come
// out in layout units.
TEST_F(DrawingLayout, LineWidthsArrowheadsAndDashes) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  struct Case {
    const char *what;
    std::vector<Prop> props;
    // 6350 EMUs are half a point, 65536 / 144 = 455. The dashed cases give no width and get the
    // default of one point, 65536 / 72 = 910.
    int32_t width;
    // Expected value of flag bit 0. A line of 2000 EMUs, about 0.16 point, is thin enough to be
    // stroked as a hairline, and its width is then stored as 0.
    uint32_t hairline;
    bool dashed;
  } cases[] = {
      {"hairline", {{Edr_StyleP_Drawing_lineWidth, 0, 2000}}, 0, 1, false},
      {"half point with arrows", {{Edr_StyleP_Drawing_lineWidth, 0, 6350},
                                  {Edr_StyleP_Drawing_lineStartArrowhead, 0, 1},
                                  {Edr_StyleP_Drawing_lineEndArrowhead, 0, 1},
                                  {Edr_StyleP_Drawing_lineEndArrowWidth, 0, 1},
                                  {Edr_StyleP_Drawing_lineEndArrowLength, 0, 1}}, 455, 0, false},
      {"dashed", {{Edr_StyleP_Drawing_lineDashing, 0, 1}}, 910, 0, true},
      {"dashed with an arrow stays solid", {{Edr_StyleP_Drawing_lineDashing, 0, 1},
                                            {Edr_StyleP_Drawing_lineEndArrowhead, 0, 1}}, 910, 0, false},
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(c.what);
      DrawingDoc d(doc, root);
      Edr_Obj line = d.shape(nullptr, "Line", 1, 1, 2, 1, c.props);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      Edr_Layout_Page *page = nullptr;
      ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
      std::vector<Placed> all;
      int index = 0;
      collect(page->root, all, index);
      auto l = strokesOf(all, line);
      ASSERT_EQ(l.size(), 1u);
      EXPECT_EQ(l[0].strokeWidth, c.width);
      EXPECT_EQ(l[0].strokeFlags & 1, c.hairline);
      EXPECT_EQ(l[0].dashed, c.dashed);
      Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
      // Arrow sizes: base max(w, 683) + 1365, medium length 3x, width 3x half.
      if (std::string(c.what) == "half point with arrows") {
        ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
        // Read the attributes again for the triangle sizes.
        std::function<const Renderer_PathStyle *(const Layout_Container *)> find =
            [&](const Layout_Container *k) -> const Renderer_PathStyle * {
          for (; k != nullptr; k = k->next) {
            if (k->kind == Layout_Container_Nested) {
              if (auto *r = find((const Layout_Container *)k->content)) return r;
              continue;
            }
            // The test of the kind stands in the loop condition, so the content of a container of
            // another kind is never stepped through as objects.
            for (auto *o = (Edr_Layout_StaticObject *)k->content; k->kind == 0 && o != nullptr; o = o->next)
              if (o->source == line && o->kind == LayoutObject_Path) {
                auto *a = (const Renderer_PathStyle *)((Layout_PathPart *)Edr_Layout_StaticObject_part(o))->attrs;
                // Fill paths are passed over, as the triangle sizes belong to the stroke.
                if (a->kind == 1) return a;
              }
          }
          return nullptr;
        };
        const Renderer_PathStyle *a = find(page->root);
        ASSERT_NE(a, nullptr);
        // The line is 455 wide, below the floor of 683, so the base is 683 + 1365 = 2048. Three
        // times that is the length, and three times its half, 1024, is half the triangle's base.
        EXPECT_EQ(a->stroke.triangleLength, 2048 * 3);
        EXPECT_EQ(a->stroke.triangleHalfBase, 1024 * 3);
        // The style found lies inside the page's layout, so the lock is kept until its values have
        // been compared.
        Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
      }
    });
  }
}

// Two inputs that could run without end or too deep: a loop in the master chain and a very long
// nesting of groups. That the layout returns 0 is the main check; the fill of the first shape then
// shows that one step of inheritance was still taken.
TEST_F(DrawingLayout, HostileInheritanceAndDeepGroupsStayBounded) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    DrawingDoc d(doc, root);
    // Two shapes naming each other as masters: the chain is cut, and the
    // master's fill booleans are ORed into the shape's own.
    Edr_Obj a = d.shape(nullptr, "Rect", 1, 1, 1, 1, {{Edr_StyleP_Drawing_fNoFillHitTest, 0, 1 << 20}});
    // Neither shape has both fill bits. Only the union of a's 1 << 20 and b's 1 << 4, which is
    // 0x100010, makes a filled, so the result proves that the master was read.
    Edr_Obj b = d.shape(nullptr, "Rect", 3, 1, 1, 1, {{Edr_StyleP_Drawing_fNoFillHitTest, 0, 1 << 4}});
    uint32_t ida = 0, idb = 0;
    ASSERT_EQ(Edr_Drawing_getShapeId(doc, a, &ida), 0);
    ASSERT_EQ(Edr_Drawing_getShapeId(doc, b, &idb), 0);
    Edr_StyleRule *rule = nullptr;
    Edr_Style_Property p;
    // The ids are crossed: a names b and b names a. Both shapes must exist before either id is
    // known, which is why the masters are added to the finished rules in a second pass.
    for (auto [shape, master] : {std::pair{a, idb}, std::pair{b, ida}}) {
      ASSERT_EQ(Edr_Obj_getGroupAttrStyleRule(doc, shape, &rule), 0);
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyNumber(&p, Edr_StyleP_Drawing_hspMaster, (int32_t)master);
      ASSERT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
      ASSERT_EQ(Edr_Obj_setGroupAttrStyleRule(doc, shape, rule), 0);
    }
    // A 100-deep chain of groups, a rectangle at the bottom.
    Edr_Obj parent = nullptr;
    // Each group becomes the parent of the next. The outermost has the drawing as its parent and
    // so takes a client anchor; from i = 1 on the parent is a group and the anchor is a child
    // anchor.
    for (int i = 0; i < 100; i++) parent = d.shape(parent, nullptr, 5, 1, 1, 1, {}, i > 0);
    d.shape(parent, "Rect", 5, 1, 1, 1, {}, true);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    auto all = pageObjects(doc);
    auto pa = pathsOf(all, a);
    // Two paths mean fill and line. Without the inherited bit the fill would be missing and the
    // line alone would remain.
    ASSERT_EQ(pa.size(), 2u) << "bit 20 with bit 4 inherited: filled";
    EXPECT_EQ(pa[0].attrsKind, 0);
  });
}

// Calls the colour conversion directly, with two zeroed contexts and a palette, so no document or
// layout is needed.
TEST_F(DrawingLayout, ColourWordsOutsideThePaletteTakeTheDefault) {
  ShapeContext sc = {};
  Layout_DrawingContext dc = {};
  sc.dc = &dc;
  Edr_Style_Palette *pal = nullptr;
  ASSERT_EQ(Edr_Style_Palette_create(&pal, 4), 0);
  // The one entry with a recognisable colour, also the last valid index of the four. Its 1, 2, 3
  // differs from the default black, so a hit cannot be mistaken for a miss.
  pal->colors[3] = Edr_Style_Color{1, 2, 3, 255};
  dc.palette = pal;
  struct Case {
    // The top byte selects the form. With 0 the word is the colour itself, red lowest; with 0x08
    // the low byte is a palette index, taken as signed; with 0x01 the lower 24 bits are the index,
    // so 0x011170 is 70000. Both index forms have to be checked against the palette's size before
    // it is read.
    int32_t word;
    Layout_Colour expected;
  } cases[] = {
      {0x00332211, {0x11, 0x22, 0x33, 255}},
      {0x08000003, {1, 2, 3, 255}},
      {0x080000FF, {0, 0, 0, 255}}, // index -1 as a signed byte
      {0x01000003, {1, 2, 3, 255}},
      {0x01011170, {0, 0, 0, 255}}, // 70,000 is past the palette
  };
  for (const Case &c : cases) {
    Layout_Colour out;
    Layout_Drawing_getEdrColour(&sc, c.word, &out);
    EXPECT_EQ(out.r, c.expected.r) << std::hex << c.word;
    EXPECT_EQ(out.g, c.expected.g);
    EXPECT_EQ(out.b, c.expected.b);
  }
  // The same word that found entry 3 above must now give the default, so the missing palette has
  // to be noticed before the index is used.
  dc.palette = nullptr;
  Layout_Colour out;
  Layout_Drawing_getEdrColour(&sc, 0x08000003, &out);
  EXPECT_EQ(out.r, 0) << "no palette";
  // The palette was made by this test and is destroyed by it, after the context has let go of it.
  Edr_Style_Palette_destroy(pal);
}

// A tiled picture fill repeats one tile of the picture's own size times
// the tile scale, its corner offset from the outline's top left.
TEST_F(DrawingPictures, TiledFillsRepeatATileOfTheirScaleFromTheirOffset) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    DrawingDoc d(doc, root);
    Wasp_Bitmap *bitmap = nullptr;
    // 48 by 24 pixels at 96 to the inch, so the picture's own size is half an inch by a quarter.
    // The tile sizes checked at the end come from these numbers.
    ASSERT_EQ(Wasp_Bitmap_create(&bitmap, 48, 24, 5, 96), 0);
    // Paints four quarters in turn, red where x < 24 and y < 12 agree and blue where they differ,
    // so that repeats and offsets can be seen in the drawn page. Pixels are 16-bit 5-6-5 words;
    // the stride counts bytes, so the row is found before the cast.
    for (int y = 0; y < 24; y++)
      for (int x = 0; x < 48; x++)
        ((uint16_t *)(bitmap->pixels + (ptrdiff_t)y * bitmap->stride))[x] =
            (uint16_t)((x < 24) == (y < 12) ? 0xF800 : 0x001F);
    Image_Handle *image = nullptr;
    ASSERT_EQ(Image_createFromWaspBitmap(ctx, bitmap, nullptr, nullptr, nullptr, &image), 0);
    // The image is stored at index 0 while the fillBlip property below says 1: blip numbers in
    // properties count from one.
    ASSERT_EQ(Edr_Drawing_addBlipImage(doc, 0, image), 0);
    // The test gives up its own handle before the layout, and the fill is still drawn from the
    // blip afterwards, so the document does not depend on this handle.
    Image_destroy(image);
    // The scales of 0x8000 are one half in 16.16, and the horizontal offset is a quarter inch. No
    // vertical offset is set, so the tile's top has to meet the outline's top.
    Edr_Obj shape = d.shape(nullptr, "Rect", 1, 1, 3, 2,
                            {{Edr_StyleP_Drawing_fillType, 0, 2},
                             {Edr_StyleP_Drawing_fillBlip, 0, 1},
                             {Edr_StyleP_Drawing_fillTileEnable, 0, 1},
                             {Edr_StyleP_Drawing_fillTileSx, 0, 0x8000},
                             {Edr_StyleP_Drawing_fillTileSy, 0, 0x8000},
                             {Edr_StyleP_Drawing_fillTileTx, 0, In / 4}});
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    drawPage(ctx, doc, "drawing_tiled_fill");
    const Placed *fill = nullptr;
    auto all = pageObjects(doc);
    // Fill kinds from Layout_Fill_Stretched on carry an image, so this picks the shape's picture
    // fill and passes over its line.
    for (const Placed &p : all)
      if (p.source == shape && p.kind == LayoutObject_Path &&
          ((Layout_PathPart *)Edr_Layout_StaticObject_part(p.object))->fillKind >= Layout_Fill_Stretched)
        fill = &p;
    ASSERT_NE(fill, nullptr);
    auto *part = (Layout_PathPart *)Edr_Layout_StaticObject_part(fill->object);
    EXPECT_EQ(part->fillKind, Layout_Fill_ImageTiled);
    const BoundingBox &tile = ((Layout_ImageFill *)part->fill.imageFill)->imageBox;
    // Half of 48 by 24 pixels at 96 to the inch; a quarter inch in from the
    // outline's left edge, level with its top.
    EXPECT_NEAR(tile.x1 - tile.x0, In / 4, 64);
    EXPECT_NEAR(tile.y1 - tile.y0, In / 8, 64);
    BoundingBox outline;
    // The outline is measured from the path itself, not from Placed::box, because the tile's box
    // is in the path's own coordinates, without the object's offset.
    Wasp_Path_getRawBoundingBox(nullptr, part->path, &outline);
    EXPECT_NEAR(tile.x0 - outline.x0, In / 4, 64);
    // With y upwards the top edges are the y1 values, so these are compared and not y0.
    EXPECT_NEAR(tile.y1, outline.y1, 64);
  });
}

// The frame is 2 by 1 inches. An upright picture becomes an image object larger than the frame,
// clipped to it; a turned one becomes a path with an image fill and a transform, because a clip to
// an upright box would not follow the turn.
TEST_F(DrawingPictures, CropsExpandTheImageInsideAClipAndTurnedPicturesBecomeImageFills) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  struct Case {
    const char *what;
    int32_t rotation;
    int32_t brightness;
    // 6554 is a tenth in 16.16, so cropping left and right leaves 0.8 of the picture for the 2
    // inches of the frame, and the whole picture is 2 / 0.8 = 2.5 inches wide. The 0 in the second
    // case is not checked.
    double expectedWidth; // inches, of the image object's box
    bool asFill;
    uint8_t tintAlpha;
    // Left out, it equals the other three crops. A negative value moves the edge outwards: -16384
    // is -0.25, so the visible part is 1 - 0.1 + 0.25 = 1.15 picture heights, and one picture
    // height is 1 / 1.15 of the frame's inch.
    int32_t bottomCrop = 6554;
  } cases[] = {
      {"10 % crop on every side", 0, 0, 2 / 0.8, false, 255},
      {"turned by 30 degrees", 30 << 16, 0, 0, true, 255},
      {"washout", 0, 22938, 2 / 0.8, false, 25},
      // Cut 25 % beyond its bottom edge: the whole picture (2.5 by 1 / 1.15
      // inches) lies at the outline's top, the outline's bottom left empty.
      {"turned, cut beyond its bottom", 30 << 16, 0, 2 / 0.8, true, 255, -16384},
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(c.what);
      DrawingDoc d(doc, root);
      Wasp_Bitmap *bitmap = nullptr;
      ASSERT_EQ(Wasp_Bitmap_create(&bitmap, 40, 30, 5, 96), 0);
      Image_Handle *image = nullptr;
      ASSERT_EQ(Image_createFromWaspBitmap(ctx, bitmap, nullptr, nullptr, nullptr, &image), 0);
      ASSERT_EQ(Edr_Drawing_addBlipImage(doc, 0, image), 0);
      Image_destroy(image);
      std::vector<Prop> props = {{Edr_StyleP_Drawing_pib, 0, 1},
                                 {Edr_StyleP_Drawing_cropFromLeft, 0, 6554},
                                 {Edr_StyleP_Drawing_cropFromRight, 0, 6554},
                                 {Edr_StyleP_Drawing_cropFromTop, 0, 6554},
                                 {Edr_StyleP_Drawing_cropFromBottom, 0, c.bottomCrop},
                                 {Edr_StyleP_Drawing_rotation, 0, c.rotation}};
      // The washout case sets brightness and contrast together, about 0.35 and 0.3 in 16.16. The
      // expected effect is a tint with alpha 25 in place of the full 255.
      if (c.brightness != 0) {
        props.push_back({Edr_StyleP_Drawing_pictureBrightness, 0, 22938});
        props.push_back({Edr_StyleP_Drawing_pictureContrast, 0, 19661});
      }
      Edr_Obj frame = d.shape(nullptr, "PictureFrame", 1, 1, 2, 1, props);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      Edr_Layout_Page *page = nullptr;
      ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
      const Edr_Layout_StaticObject *found = nullptr;
      bool clipped = false;
      // Searches nested containers for the frame's image or path object. The last match wins, and
      // whether its container clips is noted with it, since the clip belongs to the container and
      // not to the object.
      std::function<void(const Layout_Container *)> walk = [&](const Layout_Container *k) {
        for (; k != nullptr; k = k->next) {
          if (k->kind == Layout_Container_Nested) {
            walk((const Layout_Container *)k->content);
            continue;
          }
          for (auto *o = (Edr_Layout_StaticObject *)k->content; k->kind == 0 && o != nullptr; o = o->next)
            if (o->source == frame && (o->kind == LayoutObject_ImageUrl || o->kind == LayoutObject_Path)) {
              found = o;
              clipped = k->clips != nullptr;
            }
        }
      };
      walk(page->root);
      ASSERT_NE(found, nullptr);
      if (c.asFill) {
        EXPECT_EQ(found->kind, LayoutObject_Path);
        auto *part = (Layout_PathPart *)Edr_Layout_StaticObject_part((Edr_Layout_StaticObject *)found);
        auto *fill = (Layout_ImageFill *)part->fill.imageFill;
        // With crops of zero or more the outline lies within the picture, so the fill is stretched
        // and carries the crop. With a negative crop part of the outline has no picture, so the
        // fill instead holds the box where the whole picture goes.
        if (c.bottomCrop >= 0) {
          EXPECT_EQ(part->fillKind, Layout_Fill_Stretched);
          EXPECT_EQ(fill->crop[0], 6554) << "the crop travels with the fill";
        } else {
          EXPECT_EQ(part->fillKind, Layout_Fill_Image);
          const BoundingBox &at = fill->imageBox;
          EXPECT_NEAR(at.x1 - at.x0, c.expectedWidth * In, 64);
          EXPECT_NEAR(at.y1 - at.y0, In / 1.15, 64);
          BoundingBox outline;
          Wasp_Path_getRawBoundingBox(nullptr, part->path, &outline);
          // The top crop is a tenth of the picture's height, 1 / 1.15 / 10 or about 0.087 inch,
          // and that strip reaches above the outline's top edge.
          EXPECT_NEAR(at.y1, outline.y1 + In / 1.15 / 10, 64) << "a tenth of it cut off above";
          // The left and right crops are equal, so the picture sticks out by the same amount on
          // both sides and the centres agree.
          EXPECT_NEAR((at.x0 + at.x1) / 2, (outline.x0 + outline.x1) / 2, 64);
        }
        // The path and its image box stay upright and the object's transform turns them together,
        // which is why the boxes above could be compared without regard to the 30 degrees.
        EXPECT_NE(found->transform, nullptr) << "the turn is the object's own";
        EXPECT_FALSE(clipped);
      } else {
        EXPECT_EQ(found->kind, LayoutObject_ImageUrl);
        // The box of the image object covers the whole picture, including what the container's
        // clip hides, hence 2.5 inches and not 2.
        int32_t w = found->box.x1 - found->box.x0;
        EXPECT_NEAR(w, c.expectedWidth * In, 64);
        EXPECT_TRUE(clipped) << "the expanded image is clipped to the outline";
        auto *part = (Layout_ImageUrlPart *)Edr_Layout_StaticObject_part((Edr_Layout_StaticObject *)found);
        EXPECT_EQ(part->tint.a, c.tintAlpha);
      }
      Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    });
  }
}

// The end points of every element of the paths a shape drew, in layout
// space.
std::vector<std::pair<int32_t, int32_t>> endPoints(const std::vector<Placed> &all, Edr_Obj shape) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (const Placed &p : all) {
    if (p.source != shape || p.kind != LayoutObject_Path) continue;
    const Wasp_Path *path = ((Layout_PathPart *)Edr_Layout_StaticObject_part(p.object))->path;
    // The path is a run of words: an element's first word has its number of points in the low two
    // bits, followed by an x and a y for each point. The last of these points is where the element
    // ends.
    const int32_t *w = Wasp_Path_getInternalData(path);
    size_t n = Wasp_Path_getInternalDataSize(path);
    // The loop advances inside its body, as elements differ in length: one with no points takes
    // one word, a curve with three points takes seven.
    for (size_t i = 0; i < n;) {
      int points = w[i++] & 3;
      // For three points, i is just past the first word and the end point is at i + 4 and i + 5.
      // Elements without points add nothing, and the comparison with n keeps a cut-off last
      // element from being read past the data.
      if (points > 0 && i + 2 * points <= n) out.push_back({w[i + 2 * points - 2], w[i + 2 * points - 1]});
      i += 2 * (size_t)points;
    }
  }
  return out;
}


// Compares the drawn outlines with points computed by a separate evaluator of the same presets, so
// that a mistake in the layout's own evaluation does not confirm itself.
TEST_F(DrawingLayout, EveryDrawingmlPresetDrawsAsTheIndependentEvaluatorSays) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  // Two sizes, neither of them square, because preset formulas depend on width, height and the
  // shorter side. An error that happens to vanish at one size should show at the other.
  for (double size : {0.6, 1.3}) {
    const int32_t w = (int32_t)(size * In), h = (int32_t)(size * 0.8 * In);
    auto expected = PresetPoints_expected(w, h);
    // The expected points come from a Python script; when that cannot be run the list is empty and
    // the test is skipped, not failed.
    if (expected.empty()) GTEST_SKIP() << "no python3";
    ASSERT_EQ(expected.size(), (size_t)Escher_Metadata_PresetCount);
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(size);
      DrawingDoc d(doc, root, "width:15in;height:15in;margin:0");
      // Set before the shapes are laid out, so that their names are looked up among the DrawingML
      // presets.
      doc->drawingInfo->drawingml = 1;
      struct Drawn {
        std::string name;
        Edr_Obj shape;
        int32_t x, y;
      };
      std::vector<Drawn> shapes;
      for (int i = 0; i < Escher_Metadata_PresetCount; i++) {
        std::string name = Escher_Metadata_shapeName(i);
        // Turns the metadata's capital first letter into the small one that the evaluator's names
        // and the preset resource use, for example Star5 into star5.
        name[0] = (char)(name[0] - 'A' + 'a');
        // A grid of 14 columns, 1.05 inches apart: number 15 is in column 1 of row 1, at 1.15 by
        // 1.15 inches. At the larger size neighbours overlap, which does no harm because paths are
        // told apart by their source.
        double x = 0.1 + (i % 14) * 1.05, y = 0.1 + (i / 14) * 1.05;
        Edr_Obj shape = d.shape(nullptr, name.c_str(), x, y, size, size * 0.8,
                                {{Edr_StyleP_Drawing_fillColor, 0, 0xE0A040}, {Edr_StyleP_Drawing_lineColor, 0, 0x402000}});
        // The position is kept with the same truncation that shape() applies, so that it equals
        // the anchor in the document to the unit.
        shapes.push_back({name, shape, (int32_t)(x * In), (int32_t)(y * In)});
      }
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      drawPage(ctx, doc, size < 1 ? "drawingml_presets_small" : "drawingml_presets");
      auto all = pageObjects(doc);
      for (const Drawn &s : shapes) {
        // These two presets have no drawing to compare. The check after it works both ways: they
        // must draw nothing, and every other preset must draw something.
        bool over = s.name == "gear9" || s.name == "leftRightCircularArrow";
        auto drawn = endPoints(all, s.shape);
        EXPECT_EQ(drawn.empty(), over) << s.name;
        if (over) continue;
        ASSERT_TRUE(expected.count(s.name)) << s.name;
        int missing = 0;
        for (auto [px, py] : expected[s.name]) {
          // Expected points are relative to the shape's top left with y downwards, so the position
          // is added first and the sum of the y values is then negated.
          int32_t lx = s.x + px, ly = -(s.y + py);
          bool found = false;
          // Any drawn end point within 4 units on both axes will do, whatever the order. Points
          // that were drawn but not expected are not counted.
          for (auto [dx, dy] : drawn)
            if (abs(dx - lx) <= 4 && abs(dy - ly) <= 4) found = true;
          if (!found) missing++;
        }
        EXPECT_EQ(missing, 0) << s.name << ": " << missing << " of " << expected[s.name].size();
      }
      // Every name now has its record or its remembered miss: another lookup
      // reads nothing.
      uint32_t count = doc->drawingInfo->shapeDefinitionCount;
      const Edr_ShapeDefinition *def = nullptr;
      int32_t gear9 = 0;
      ASSERT_EQ(Edr_Dict_findCharString(doc, "gear9", &gear9), 0);
      EXPECT_EQ(Edr_ShapeDefinition_find(doc, gear9, &def), 0);
      EXPECT_EQ(def, nullptr);
      EXPECT_EQ(doc->drawingInfo->shapeDefinitionCount, count);
    });
  }
}

// The preset resource is read once per document, and not at all for a
// document naming only the rectangle: a preset whose name the
// document gains only after the read (a shape read later names it) is
// found all the same, compiled as it is for a name known before the read,
// and a name that is no preset stays a miss without another read.
TEST_F(DrawingLayout, PresetsAreReadOncePerDocumentForNamesAddedLater) {
  // Spelt as in the preset resource. The second document adds the first two before the read and
  // the others after it.
  const char *const later[] = {"ellipse", "star5", "wedgeRoundRectCallout", "flowChartMagneticDisk"};
  // The records' bytes after the name, as compiled with every name known
  // before the read.
  std::map<std::string, std::vector<uint8_t>> known;
  auto bytes = [](const Edr_ShapeDefinition *d) {
    const uint8_t *b = (const uint8_t *)d;
    // The constants are the last part of a record, and offsets count words of 4 bytes. A
    // constantOffset of 100 with 5 constants makes 420 bytes; a record that would come out shorter
    // than the struct is taken at the struct's size.
    size_t size = std::max(sizeof(Edr_ShapeDefinition), 4 * (size_t)(d->constantOffset + d->constantCount));
    // The first 4 bytes hold the name's id, which depends on the order in which a document's
    // dictionary was filled, so they are left out to make records of different documents
    // comparable.
    return std::vector<uint8_t>(b + 4, b + size);
  };
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    DrawingDoc d(doc, root);
    doc->drawingInfo->drawingml = 1;
    int32_t ids[4] = {}, rect = 0;
    // All five names are in the dictionary before the first lookup, so the one read meets every
    // one of them and gives the reference records.
    for (int i = 0; i < 4; i++) ASSERT_EQ(Edr_Dict_addCharString(doc, later[i], &ids[i]), 0);
    ASSERT_EQ(Edr_Dict_addCharString(doc, "rect", &rect), 0);
    for (int i = 0; i < 4; i++) {
      const Edr_ShapeDefinition *def = nullptr;
      ASSERT_EQ(Edr_ShapeDefinition_find(doc, ids[i], &def), 0);
      ASSERT_NE(def, nullptr) << later[i];
      known[later[i]] = bytes(def);
    }
    // The rectangle came with the read, from the resource's own element.
    const Edr_ShapeDefinition *def = nullptr;
    ASSERT_EQ(Edr_ShapeDefinition_find(doc, rect, &def), 0);
    ASSERT_NE(def, nullptr);
    known["rect"] = bytes(def);
    // Five lookups, one read: the first lookup of a name other than the rectangle brings in the
    // rest.
    EXPECT_EQ(doc->drawingInfo->presetReads, 1u);
    // Five presets were named by this document when the read took place, and the count covers the
    // remaining ones.
    EXPECT_EQ(doc->drawingInfo->namedPresetCount + 5u, (uint32_t)Escher_Metadata_PresetCount);
  });
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    DrawingDoc d(doc, root);
    doc->drawingInfo->drawingml = 1;
    int32_t rect = 0;
    ASSERT_EQ(Edr_Dict_addCharString(doc, "rect", &rect), 0);
    const Edr_ShapeDefinition *def = nullptr;
    ASSERT_EQ(Edr_ShapeDefinition_find(doc, rect, &def), 0);
    ASSERT_NE(def, nullptr);
    // The rectangle alone is compiled without reading the resource, as the
    // read compiles it.
    EXPECT_EQ(doc->drawingInfo->presetReads, 0u);
    EXPECT_EQ(def->type, 0);
    EXPECT_EQ(bytes(def), known["rect"]);
    // The first two names come together, the others one by one.
    int32_t ids[4] = {};
    for (int i = 0; i < 2; i++) ASSERT_EQ(Edr_Dict_addCharString(doc, later[i], &ids[i]), 0);
    for (int i = 0; i < 4; i++) {
      const char *name = later[i];
      int32_t id = ids[i];
      // From the third name on, the name enters the dictionary after the read has happened, so its
      // record must come from what the read left behind.
      if (i >= 2) ASSERT_EQ(Edr_Dict_addCharString(doc, name, &id), 0);
      def = nullptr;
      ASSERT_EQ(Edr_ShapeDefinition_find(doc, id, &def), 0);
      ASSERT_NE(def, nullptr) << name;
      // The record carries this document's id for the name, the one part that bytes() leaves out
      // of the comparison.
      EXPECT_EQ(def->name, id) << name;
      EXPECT_EQ(def->type, 0) << name;
      EXPECT_EQ(bytes(def), known[name]) << name;
    }
    // No preset, and one beyond the record limits: misses.
    for (const char *name : {"noSuchPreset", "gear9"}) {
      int32_t id = 0;
      ASSERT_EQ(Edr_Dict_addCharString(doc, name, &id), 0);
      ASSERT_EQ(Edr_ShapeDefinition_find(doc, id, &def), 0);
      EXPECT_EQ(def, nullptr) << name;
    }
    EXPECT_EQ(doc->drawingInfo->presetReads, 1u);
  });
  // An inserted shape names its preset as the document model spells it
  // ("Star5" for the resource's "star5"), after the read: the dictionary's
  // comparison finds its element all the same.
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    DrawingDoc d(doc, root);
    doc->drawingInfo->drawingml = 1;
    int32_t rect = 0;
    ASSERT_EQ(Edr_Dict_addCharString(doc, "rect", &rect), 0);
    const Edr_ShapeDefinition *def = nullptr;
    ASSERT_EQ(Edr_ShapeDefinition_find(doc, rect, &def), 0);
    for (const char *name : later) {
      std::string spelt = name;
      // Raises the first letter, so star5 becomes Star5. The dictionary id belongs to this
      // spelling, and the record found must carry that id while the rest equals the record of the
      // small spelling.
      spelt[0] = (char)(spelt[0] - 'a' + 'A');
      int32_t id = 0;
      ASSERT_EQ(Edr_Dict_addCharString(doc, spelt.c_str(), &id), 0);
      def = nullptr;
      ASSERT_EQ(Edr_ShapeDefinition_find(doc, id, &def), 0);
      ASSERT_NE(def, nullptr) << spelt;
      EXPECT_EQ(def->name, id) << spelt;
      EXPECT_EQ(bytes(def), known[name]) << spelt;
    }
    EXPECT_EQ(doc->drawingInfo->presetReads, 1u);
  });
}

// An Office metafile blip: the 34-byte header, then the metafile, stored
// (compression 0xFE) or deflated with a declared size.
std::vector<uint8_t> officeBlip(const std::vector<uint8_t> &wmf, bool deflatedEmpty) {
  std::vector<uint8_t> b;
  // With deflatedEmpty the header declares an unpacked size of 0 and marks the data as compressed,
  // though the bytes that follow are the same in both forms. The header adds up to 34 bytes: seven
  // words for the blip size, rectangle, extent and stored size, 28 bytes, would leave six; the
  // fields written here are eight words and two single bytes.
  wmftest::put32(b, deflatedEmpty ? 0 : (int64_t)wmf.size());
  for (int v : {0, 0, 1000, 1000}) wmftest::put32(b, v);
  wmftest::put32(b, 0);
  wmftest::put32(b, 0);
  wmftest::put32(b, (int64_t)wmf.size());
  b.push_back(deflatedEmpty ? 0 : 0xFE);
  b.push_back(0xFE);
  b.insert(b.end(), wmf.begin(), wmf.end());
  return b;
}

TEST_F(DrawingLayout, MetafilePicturesPlayIntoTheShapeAsPaths) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  // Coordinates are stored y before x, so {500, 100} is the point (100, 500). The picture space is
  // 1000 units square, which makes the numbers below thousandths of the frame.
  wmftest::Wmf w;
  w.rec(0x020B, {0, 0});
  w.rec(0x020C, {1000, 1000});
  w.rec(0x02FC, {0, 0x00FF, 0x0000, 0}); // solid red brush
  // Objects are numbered in the order they are made: the brush is entry 0 and the pen made later
  // is entry 1. Each must be selected before the shape that is to use it.
  w.rec(0x012D, {0});
  w.rec(0x0418, {900, 900, 100, 100}); // ellipse
  w.rec(0x02FA, {2, 0, 0, 0, 0});       // dotted pen of no width, entry 1
  w.rec(0x012D, {1});
  w.rec(0x0214, {500, 100});            // move to (100, 500)
  w.rec(0x0213, {500, 900});            // line to (900, 500)
  std::vector<uint8_t> wmf = w.placeable(0, 0, 1000, 1000);
  for (bool empty : {false, true}) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(empty ? "deflated with size 0" : "stored");
      DrawingDoc d(doc, root);
      std::vector<uint8_t> blip = officeBlip(wmf, empty);
      ASSERT_EQ(Edr_Drawing_addBlipMetaFile(doc, 0, blip.data(), (uint32_t)blip.size()), 0);
      Edr_Obj frame = d.shape(nullptr, "PictureFrame", 1, 1, 3, 3, {{Edr_StyleP_Drawing_pib, 0, 1}});
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      if (!empty) drawPage(ctx, doc, "drawing_metafile");
      auto p = pathsOf(pageObjects(doc), frame);
      // The layout has to succeed for the empty blip as well; the shape is simply left without
      // paths.
      if (empty) {
        EXPECT_TRUE(p.empty()) << "a deflated blip of size 0 draws nothing";
        return;
      }
      ASSERT_FALSE(p.empty());
      EXPECT_EQ(p[0].colour.r, 255);
      // The ellipse fills the middle 80 % of the 3-inch frame.
      EXPECT_NEAR(p[0].box.x0, (int32_t)(1.3 * In), In / 20);
      EXPECT_NEAR(p[0].box.x1, (int32_t)(3.7 * In), In / 20);
      EXPECT_NEAR(p[0].box.y1, (int32_t)(-1.3 * In), In / 20);
      // The line strokes at one device pixel at least.
      ASSERT_GE(p.size(), 2u);
      // The line is the last record drawn, so it is the last path. Its pen has no width, and the
      // stroke is therefore a hairline with flag bit 0 set.
      EXPECT_EQ(p.back().attrsKind, Renderer_PathStyle_Stroke);
      EXPECT_EQ(p.back().strokeFlags & 1, 1u);
    });
  }
}

// An EMF blip is fitted by its own box, never the blip header's rectangle
// (0 to 1000 here, missing a drawing at 2000 to 3000): the EMF's frame, in
// hundredths of a millimetre on a device of 10 pixels a millimetre, when
// it has one (its bounds then hug the ellipse alone); else its bounds.
TEST_F(DrawingLayout, EmfPicturesFillTheFrameByTheirOwnBox) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  for (bool framed : {false, true}) {
    SCOPED_TRACE(framed ? "framed" : "bounds only");
    wmftest::Emf e;
    // Without a frame the bounds are the full 2000 to 3000 square. With a frame they are just the
    // ellipse's 2100 to 2900: fitting by them would stretch the ellipse over the whole frame and
    // start it at 1 inch instead of 1.3.
    e.bounds[0] = e.bounds[1] = framed ? 2100 : 2000;
    e.bounds[2] = e.bounds[3] = framed ? 2900 : 3000;
    e.rec(39, {1, 0, 0x0000FF, 0}); // solid red brush
    e.rec(37, {1});
    e.rec(42, {2100, 2100, 2900, 2900}); // ellipse
    std::vector<uint8_t> emf = e.build();
    if (framed) {
      // Patches the finished header: the frame is 20000 to 30000 hundredths of a millimetre, or
      // 200 to 300 mm. At 1000 pixels to 100 mm that is 2000 to 3000 pixels, the same square as in
      // the case without a frame, so both cases share the checks below.
      for (size_t at : {24, 28}) wmftest::set32(emf, at, 20000);
      for (size_t at : {32, 36}) wmftest::set32(emf, at, 30000);
      for (size_t at : {72, 76}) wmftest::set32(emf, at, 1000); // pixels
      for (size_t at : {80, 84}) wmftest::set32(emf, at, 100);  // millimetres
    }
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      DrawingDoc d(doc, root);
      std::vector<uint8_t> blip = officeBlip(emf, false);
      ASSERT_EQ(Edr_Drawing_addBlipMetaFile(doc, 0, blip.data(), (uint32_t)blip.size()), 0);
      Edr_Obj frame = d.shape(nullptr, "PictureFrame", 1, 1, 3, 3, {{Edr_StyleP_Drawing_pib, 0, 1}});
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      drawPage(ctx, doc, framed ? "drawing_metafile_emf_frame" : "drawing_metafile_emf");
      auto p = pathsOf(pageObjects(doc), frame);
      ASSERT_FALSE(p.empty());
      EXPECT_EQ(p[0].colour.r, 255);
      // The ellipse fills the middle 80 % of the 3-inch frame.
      EXPECT_NEAR(p[0].box.x0, (int32_t)(1.3 * In), In / 20);
      EXPECT_NEAR(p[0].box.x1, (int32_t)(3.7 * In), In / 20);
      EXPECT_NEAR(p[0].box.y1, (int32_t)(-1.3 * In), In / 20);
      EXPECT_NEAR(p[0].box.y0, (int32_t)(-3.7 * In), In / 20);
    });
  }
}

// Text of a metafile picture: a run in the font the metafile names, its
// top at the reference point, scaled with the picture.
TEST_F(DrawingLayout, MetafileTextIsDrawnWhereTheMetafilePutsIt) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  wmftest::Wmf w;
  w.rec(0x020B, {0, 0});
  w.rec(0x020C, {1000, 1000});
  // A font 100 units high, bold, named "Arial" (LOGFONT: height, width,
  // escapement, orientation, weight, italic and underline, strike-out and
  // character set, four precision and pitch bytes, the face name).
  std::vector<int> font = {-100, 0, 0, 0, 700, 0, 0, 0, 0, 'A' | 'r' << 8, 'i' | 'a' << 8, 'l'};
  // Nine words hold the numeric fields and sixteen the face name, 32 bytes. The name is packed two
  // characters to a word, low byte first, and the added zeros end it.
  font.resize(9 + 16, 0);
  w.rec(0x02FB, font);
  w.rec(0x012D, {0});
  w.rec(0x0209, {0x00FF, 0x0000}); // red text
  // The character count, the characters packed like the font's name, then y before x.
  w.rec(0x0521, {2, 'H' | 'i' << 8, 500, 100}); // "Hi" at (100, 500)
  std::vector<uint8_t> wmf = w.placeable(0, 0, 1000, 1000);
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    DrawingDoc d(doc, root);
    std::vector<uint8_t> blip = officeBlip(wmf, false);
    ASSERT_EQ(Edr_Drawing_addBlipMetaFile(doc, 0, blip.data(), (uint32_t)blip.size()), 0);
    Edr_Obj frame = d.shape(nullptr, "PictureFrame", 1, 1, 3, 3, {{Edr_StyleP_Drawing_pib, 0, 1}});
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    drawPage(ctx, doc, "drawing_metafile_text");
    const Placed *text = nullptr;
    auto all = pageObjects(doc);
    // The run's source is the picture's shape, so text drawn from a metafile is found in the same
    // way as its paths.
    for (const Placed &p : all)
      if (p.source == frame && p.kind == LayoutObject_Text) text = &p;
    ASSERT_NE(text, nullptr);
    auto *part = (Layout_TextPart *)Edr_Layout_StaticObject_part(text->object);
    EXPECT_EQ(std::u16string((const char16_t *)part->text, part->length), u"Hi");
    EXPECT_EQ(part->colour.r, 255);
    EXPECT_EQ(part->colour.g, 0);
    ASSERT_NE(part->attrs, nullptr);
    // The low four bits of fontStyle hold the weight, in which 6 stands for bold.
    EXPECT_EQ(part->attrs->fontStyle & 0xF, 6u) << "weight 700 is bold";
    // 100 of 1000 units of a 3-inch picture: 0.3 inch, 21.6 points.
    EXPECT_NEAR(part->attrs->fontSize, (int32_t)(21.6 * 65536), 65536);
    // (100, 500) is 1.3 inches across and 2.5 down; the text hangs below.
    EXPECT_NEAR(text->box.x0, (int32_t)(1.3 * In), In / 20);
    EXPECT_NEAR(text->box.y1, (int32_t)(-2.5 * In), In / 20);
  });
}

TEST_F(DrawingLayout, EveryOfficePresetThatHasAnOutlineDrawsIt) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    DrawingDoc d(doc, root, "width:15in;height:15in;margin:0");
    std::vector<std::pair<int, Edr_Obj>> shapes;
    // Type 0 is left out, so type - 1 gives the grid cell: type 16 is in column 1 of row 1. The
    // fill word 0x100010 sets both bits that the inheritance test needs for a fill, so a fill is
    // asked for in all the shapes.
    for (int type = 1; type < Escher_ShapeTypeCount; type++) {
      double x = 0.15 + ((type - 1) % 14) * 1.05, y = 0.15 + ((type - 1) / 14) * 1.05;
      shapes.push_back({type, d.shape(nullptr, Escher_shape_name(type), x, y, 0.7, 0.6,
                                      {{Edr_StyleP_Drawing_fillColor, 0, 0xE0A040},
                                       {Edr_StyleP_Drawing_lineColor, 0, 0x402000},
                                       {Edr_StyleP_Drawing_fNoFillHitTest, 0, 0x100010}})});
    }
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    drawPage(ctx, doc, "office_presets");
    auto all = pageObjects(doc);
    for (auto &[type, shape] : shapes) {
      bool drawn = !pathsOf(all, shape).empty();
      // An equality, not a one-way check: a preset that should draw nothing fails the test when it
      // draws, just as one that should draw fails when it does not.
      EXPECT_EQ(drawn, !Escher_Shape_drawsNothing(type)) << type << " " << Escher_shape_name(type);
    }
  });
}

TEST_F(DrawingLayout, TextBoxesKeepTheirInsetsAnchoringAndTurn) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    DrawingDoc d(doc, root);
    // Anchored at the bottom of a 2 x 1.5 inch box.
    Edr_Obj bottom = d.shape(nullptr, "Rect", 0.5, 0.5, 2, 1.5,
                             {{Edr_StyleP_Drawing_fillColor, 0, 0xC0FFC0}, {Edr_StyleP_Drawing_anchorText, 0, 2}});
    d.text(bottom, "Bottom");
    // Insets of 0.6 inch each side of a 1 inch wide shape are ignored across.
    Edr_Obj narrow = d.shape(nullptr, "Rect", 3, 0.5, 1, 1.5,
                             {{Edr_StyleP_Drawing_fillColor, 0, 0xFFC0C0},
                              {Edr_StyleP_Drawing_dxTextLeft, 0, 548640},
                              {Edr_StyleP_Drawing_dxTextRight, 0, 548640}});
    d.text(narrow, "N");
    // Vertical text, and a shape turned a quarter with its text.
    Edr_Obj vertical = d.shape(nullptr, "Rect", 4.5, 0.5, 2, 1,
                               {{Edr_StyleP_Drawing_fillColor, 0, 0xC0C0FF}, {Edr_StyleP_Drawing_cdirFont, 0, 1}});
    d.text(vertical, "Up");
    Edr_Obj turned = d.shape(nullptr, "Arrow", 1, 3, 3, 1,
                             {{Edr_StyleP_Drawing_fillColor, 0, 0x80E0FF}, {Edr_StyleP_Drawing_rotation, 0, 30 << 16}});
    d.text(turned, "Turned");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    drawPage(ctx, doc, "drawing_text");
    auto all = pageObjects(doc);
    // Matches text that starts with the word, as rfind at position 0 does, and gives the first
    // such object or null. The result points into all, which must therefore outlive it.
    auto textOf = [&](const char *word) -> const Placed * {
      for (const Placed &p : all)
        if (p.kind == LayoutObject_Text && FlowPages_text(p.object).rfind(word, 0) == 0) return &p;
      return nullptr;
    };
    const Placed *b = textOf("Bottom");
    ASSERT_NE(b, nullptr);
    // The box's bottom is 2 inches down. Text of 18 points is a quarter inch high, so its lower
    // edge must lie between 1.6 and 2 inches; text anchored at the top would end far above that.
    EXPECT_LT(b->box.y0, -(0.5 + 1.5 - 0.4) * In) << "near the bottom edge";
    EXPECT_GE(b->box.y0, -(0.5 + 1.5) * In);
    const Placed *n = textOf("N");
    ASSERT_NE(n, nullptr);
    // The text starts at the shape's own left edge, 3 inches, within a fiftieth of an inch. With
    // the left inset applied it would start at 3.6.
    EXPECT_NEAR(n->box.x0, 3 * In, In / 50) << "the insets were not applied across";
    const Placed *u = textOf("Up");
    ASSERT_NE(u, nullptr);
    // Unlike a plain outline, whose points can be turned directly, turned text needs a transform
    // on the object, both for a vertical direction and for a rotated shape.
    EXPECT_TRUE(u->transformed) << "vertical text turns";
    const Placed *t = textOf("Turned");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->transformed);
  });
}

// Runs the same slide and master under two document types. The order of the shapes must be the
// same in both, while the master's placeholder is drawn for 305 and left out for 311.
TEST_F(DrawingLayout, MasterObjectsComeBeforeTheSlidesOwnAndPlaceholdersFollowTheDocumentKind) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  for (int32_t docType : {305, 311}) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(docType);
      DrawingDoc d(doc, root);
      doc->docType = docType;
      // Sets a group's style names as a list of dictionary ids, sorted and ended by a zero. The
      // zero is added after the sort, as it would otherwise move to the front, and it is counted
      // in the length passed on.
      auto styles = [&](Edr_Obj g, std::vector<const char *> names) {
        std::vector<int32_t> ids;
        for (const char *n : names) {
          int32_t id = 0;
          ASSERT_EQ(Edr_Dict_addCharString(doc, n, &id), 0);
          ids.push_back(id);
        }
        std::sort(ids.begin(), ids.end());
        ids.push_back(0);
        ASSERT_EQ(Edr_Obj_setGroupStyles(doc, g, ids.data(), (int)ids.size()), 0);
      };
      // Makes a group of the named type as the last child of its parent. Nested calls build the
      // path from the master page over its slide to its drawing.
      auto typed = [&](Edr_Obj parent, const char *type) {
        int32_t id = 0;
        EXPECT_EQ(Edr_Dict_addCharString(doc, type, &id), 0);
        Edr_Obj g = nullptr;
        EXPECT_EQ(Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, id, &g), 0);
        return g;
      };
      Edr_Obj page = nullptr;
      ASSERT_EQ(Edr_getMasterPageGroup(doc, 1, 2, &page), 0);
      Edr_Obj masterDrawing = typed(typed(page, "Slide"), "Drawing");
      // Placed under the master's drawing through the parent argument, while its id still comes
      // from the slide's drawing, so ids stay distinct across both.
      Edr_Obj masterShape = d.shape(masterDrawing, "Rect", 0.5, 0.5, 7, 1, {{Edr_StyleP_Drawing_fillColor, 0, 0x00C000}});
      Edr_Obj placeholder = d.shape(masterDrawing, "Rect", 0.5, 4, 7, 1, {{Edr_StyleP_Drawing_fillColor, 0, 0xC0C0C0}});
      // Property names and values are 16-bit strings that must end in 0. This property alone makes
      // the second master shape a placeholder; in all else it is like the first.
      std::vector<uint16_t> name = {'P', 'l', 'a', 'c', 'e', 'h', 'o', 'l', 'd', 'e', 'r', 'T', 'y', 'p', 'e', 0};
      std::vector<uint16_t> value = {'b', 'o', 'd', 'y', 0};
      ASSERT_EQ(Edr_Obj_setW3CPropertyString(doc, placeholder, name.data(), value.data()), 0);
      // Ties the slide's drawing to master page 1 and asks for that master's objects to be shown.
      // The master's own content was already built above.
      styles(d.drawing, {"MasterObjects", "MasterID-1"});
      Edr_Obj own = d.shape(nullptr, "Ellipse", 2, 2, 2, 2, {{Edr_StyleP_Drawing_fillColor, 0, 0x0000C0}});
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      drawPage(ctx, doc, docType == 305 ? "drawing_master_ppt" : "drawing_master_pptx");
      auto all = pageObjects(doc);
      auto m = pathsOf(all, masterShape), o = pathsOf(all, own), ph = pathsOf(all, placeholder);
      ASSERT_FALSE(m.empty());
      ASSERT_FALSE(o.empty());
      // The last container of the master's shape must come before the first of the slide's own, so
      // the slide's shapes are painted on top.
      EXPECT_LT(m.back().containerIndex, o.front().containerIndex) << "the master's shapes first";
      EXPECT_EQ(ph.empty(), docType == 311) << "a PresentationML master's placeholders are not drawn for a slide";
    });
  }
}

// The master's date and footer placeholders show the drawing's own values:
// a date format number becomes today's date in that format, a footer its
// text; the field character itself is never drawn.
TEST_F(DrawingLayout, MasterFieldsShowTheDrawingsDateAndFooter) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    DrawingDoc d(doc, root);
    auto w3c = [&](Edr_Obj g, const char *name, const char *value) {
      // Widens plain ASCII character by character; c_str then supplies the ending zero that the
      // property call relies on.
      std::u16string n(name, name + strlen(name)), v(value, value + strlen(value));
      ASSERT_EQ(Edr_Obj_setW3CPropertyString(doc, g, (const uint16_t *)n.c_str(), (const uint16_t *)v.c_str()), 0);
    };
    w3c(d.drawing, "Date", "3");
    w3c(d.drawing, "Footer", "Foot");
    // Builds a placeholder with the same body and level nesting as DrawingDoc::text, but with a
    // span marked as a drawing placeholder. The asterisk is the field character that the layout
    // has to replace.
    auto field = [&](const char *id, double y) {
      Edr_Obj g = d.shape(nullptr, "Rect", 0.5, y, 6, 0.6);
      w3c(g, "PlaceholderID", id);
      Edr_Obj level = d.b.block(d.b.block(g, "font-size:18pt"));
      Edr_Obj span = d.b.span(level);
      d.b.keyword(span, Edr_StyleP_Display, Edr_StyleV_DrawingPlaceholder);
      d.b.text(span, "*");
    };
    field("MasterDate", 0.5);
    field("MasterFooter", 1.5);
    // Formats the current date with the same formatter and the same format number, 3, as the
    // field. A clock failure gives an empty string, which the test refuses below, since an empty
    // string would be found in any text.
    auto today = [] {
      uint32_t now = 0;
      Pal_tm tm = {};
      std::string text;
      if (Pal_time(&now) == 0 || Pal_localtime(&tm, &now) == nullptr) return text;
      uint16_t *date = Time_formatMsDate(&tm, 3);
      for (uint16_t *c = date; c != nullptr && *c != 0; c++) text += (char)*c;
      // The formatter's result belongs to the caller and is freed here, after its characters were
      // copied; the loop above stops at once if it is null.
      Pal_Mem_free(date);
      return text;
    };
    std::string before = today();
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    // The date is taken before and after the layout, and either one is accepted, so the test does
    // not fail when midnight falls between the two.
    std::string after = today();
    std::string texts;
    for (const Placed &p : pageObjects(doc))
      if (p.kind == LayoutObject_Text) texts += FlowPages_text(p.object) + "|";
    EXPECT_TRUE(texts.find(before) != std::string::npos || texts.find(after) != std::string::npos) << texts;
    EXPECT_NE(texts.find("Foot"), std::string::npos) << texts;
    EXPECT_EQ(texts.find('*'), std::string::npos) << texts;
    EXPECT_EQ(texts.find("3|"), std::string::npos) << "the format number is not the date: " << texts;
  });
}

} // namespace
