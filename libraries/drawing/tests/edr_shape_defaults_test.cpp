// Shapes made through the document model's drawing primitive: preset name
// validation by document kind and the defaults every new shape carries.
#include <gtest/gtest.h>

#include <string>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/editing/edr_selection.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// Creates shapes by two routes and checks what ends up in the tree. Edr_Primitive_drawing takes a
// preset name as it stands and accepts or refuses it by the document's kind;
// Edr_Drawing_insertDrawing finds the drawing under a section, adapts the name, and adds a text
// body where the shape has one. Both need a string dictionary, then a registered drawing, and the
// kind set in doc->docType before the call. The results are read from the groups' attribute and
// inline style rules.
class ShapeDefaults : public EdrTest {};

// A registered drawing under root, for shapes to take their ids from.
Edr_Obj makeDrawing(Edr *doc, Edr_Obj root) {
  Edr_Obj drawing = nullptr;
  int32_t type = 0;
  // The drawing information can be created only once per document, so this helper may be called
  // once for each. The dictionary must be installed before it, because the type name is looked up
  // there. The returned handle is the caller's to release.
  EXPECT_EQ(Edr_DrawingInfo_create(doc, nullptr, 0), 0);
  EXPECT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &drawing), 0);
  EXPECT_EQ(Edr_Dict_addCharString(doc, "Drawing", &type), 0);
  EXPECT_EQ(Edr_Obj_setGroupType(doc, drawing, type), 0);
  EXPECT_EQ(Edr_Drawing_registerDrawing(doc, drawing, 1, 0, 0), 0);
  return drawing;
}

TEST_F(ShapeDefaults, NamesAreCheckedByDocumentKind) {
  // The lists differ by kind: Star passes in 301 but not in 311, Star5 passes in both, and TextBox
  // is refused in 311. A null name is refused like an unknown one.
  struct Case {
    int32_t docType;
    const char *name;
    int expected;
  } cases[] = {
      {301, "Star", 0},      {301, "Rect", 0},           {301, "Star5", 0},     {301, "Gear6", Error_NotFound},
      {311, "Star", Error_NotFound}, {311, "Star5", 0}, {311, "gear6", 0},     {311, "TextBox", Error_NotFound},
      {309, "roundRect", 0}, {301, "cloud9", Error_NotFound}, {311, nullptr, Error_NotFound},
  };
  for (const Case &c : cases) {
    // Every case gets a fresh document, so a shape left by one case cannot hide a failure in the
    // next.
    withDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(std::to_string(c.docType) + " " + (c.name ? c.name : "null"));
      ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
      Edr_Obj drawing = makeDrawing(doc, root);
      // The kind decides which names are valid, so it has to be set before the shape is made.
      doc->docType = c.docType;
      Edr_Obj shape = nullptr;
      EXPECT_EQ(c.expected,
                Edr_Primitive_drawing(doc, drawing, Edr_InsertPosition_LastChild, &shape, c.name, nullptr, 0, 0));
      if (c.expected != 0) {
        EXPECT_EQ(nullptr, shape);
        EXPECT_EQ(nullptr, Edr_getFirstObjectInGroup(drawing)) << "a refused shape leaves the document unchanged";
      }
      if (shape != nullptr) Edr_Obj_releaseHandle(doc, shape);
      Edr_Obj_releaseHandle(doc, drawing);
    });
  }
}

TEST_F(ShapeDefaults, NewShapesCarryTheAnchorFlagFillAndLineDefaults) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
    Edr_Obj drawing = makeDrawing(doc, root);
    Edr_Obj shape = nullptr;
    // The style string asks for an arrow at the end of the line, to show that the defaults are
    // added beside the given properties and do not replace them.
    ASSERT_EQ(0, Edr_Primitive_drawing(doc, drawing, Edr_InsertPosition_LastChild, &shape, "Line", "end-decoration:arrow",
                                       0x10000, 0x20000));
    Edr_StyleRule *attr = nullptr, *inl = nullptr;
    // The anchor properties are kept in the attribute rule, fill and line in the inline rule. Both
    // getters return rules that the caller destroys.
    ASSERT_EQ(0, Edr_Obj_getGroupAttrStyleRule(doc, shape, &attr));
    ASSERT_EQ(0, Edr_Obj_getGroupInlineStyleRule(doc, shape, &inl));
    EXPECT_EQ(Edr_StyleV_True, Edr_StyleRule_getPropertyValue(attr, Edr_StyleP_Drawing_fHaveAnchor));
    EXPECT_NE(nullptr, Edr_StyleRule_getProperty(attr, Edr_StyleP_Drawing_ClientAnchorPos)) << "the anchor stays";
    const Edr_Style_Property *fill = Edr_StyleRule_getProperty(inl, Edr_StyleP_Drawing_fillColor);
    // Stops the test before the pointer is followed in the next check.
    ASSERT_NE(nullptr, fill);
    EXPECT_EQ(0x08000004, fill->value.i);
    const Edr_Style_Property *dash = Edr_StyleRule_getProperty(inl, Edr_StyleP_Drawing_fNoLineDrawDash);
    // The property has to be present with the value 0, which is different from being absent, so
    // both are checked.
    ASSERT_NE(nullptr, dash);
    EXPECT_EQ(0, dash->value.i);
    EXPECT_NE(nullptr, Edr_StyleRule_getProperty(inl, Edr_StyleP_Drawing_fNoFillHitTest));
    EXPECT_NE(nullptr, Edr_StyleRule_getProperty(inl, Edr_StyleP_Drawing_lineEndArrowhead)) << "the decoration stays";
    Edr_StyleRule_destroy(attr);
    Edr_StyleRule_destroy(inl);
    Edr_Obj_releaseHandle(doc, shape);
    Edr_Obj_releaseHandle(doc, drawing);
  });
}

// The group type name of a group ("" for none).
std::string typeName(Edr *doc, Edr_Obj g) {
  int32_t type = Edr_getGroupData(g)->type;
  char *text = nullptr;
  // Type 0 means no type and is caught before the dictionary is asked. The tests run left to
  // right, so text is looked at only after a successful lookup.
  if (type == 0 || Edr_Dict_getCharString(doc, type, &text) != 0 || text == nullptr) return "";
  // Copied first, because the text from the dictionary call is a block of its own that is freed
  // here.
  std::string out = text;
  Pal_Mem_free(text);
  return out;
}

TEST_F(ShapeDefaults, InsertedShapesGetTheirNameTextBodyAndSelection) {
  // In kind 311 the inserted names are adapted: Star becomes Star5 and Arrow becomes RightArrow,
  // although Edr_Primitive_drawing refuses Star there. In 305 Star stays as it is. A Line gets no
  // text body, and a TextBox gets one that is not centred.
  struct Case {
    int32_t docType;
    const char *name;
    const char *expectedType;
    bool body;
    bool centred;
  } cases[] = {
      {311, "Star", "Star5", true, true},   {305, "Star", "Star", true, true},
      {305, "TextBox", "TextBox", true, false}, {305, "Line", "Line", false, false},
      {311, "Arrow", "RightArrow", true, true},
  };
  for (const Case &c : cases) {
    withDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(c.docType));
      ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
      doc->docType = c.docType;
      Edr_Obj section = nullptr, patriarch = nullptr;
      ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &section), 0);
      Edr_Obj drawing = makeDrawing(doc, section);
      // The shape is expected inside this first group of the drawing and not directly under the
      // drawing. The tree is section, drawing, patriarch, shape.
      ASSERT_EQ(Edr_Primitive_group(doc, drawing, Edr_InsertPosition_LastChild, 0, &patriarch), 0);
      ASSERT_EQ(Edr_Drawing_insertDrawing(doc, section, c.name, nullptr, 0x10000, -0x10000), 0);
      // Objects obtained this way are not claimed, so only the three groups created above are
      // released at the end.
      Edr_Obj shape = Edr_getFirstObjectInGroup(patriarch);
      ASSERT_NE(shape, nullptr);
      EXPECT_EQ(typeName(doc, shape), c.expectedType);
      Edr_Obj body = Edr_getFirstObjectInGroup(shape);
      EXPECT_EQ(body != nullptr, c.body);
      // Below the shape come the body, a first text level, a run and the text, each the first
      // child of the one before. A Line has no body and skips all of this.
      if (body != nullptr) {
        EXPECT_EQ(typeName(doc, body), "TxOther");
        Edr_Obj level = Edr_getFirstObjectInGroup(body);
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(typeName(doc, level), "TxLevel-1");
        // Reads the rule directly from the group, so the pointer still belongs to the group and
        // must not be destroyed, unlike the result of Edr_Obj_getGroupInlineStyleRule.
        auto inlineRule = [](Edr_Obj g) -> Edr_StyleRule * {
          const Edr_GroupOptional *o = Edr_getGroupData(g)->optional;
          return o != nullptr ? o->inlineStyleRule : nullptr;
        };
        Edr_StyleRule *levelRule = inlineRule(level);
        ASSERT_NE(levelRule, nullptr);
        EXPECT_EQ(Edr_StyleRule_getProperty(levelRule, Edr_StyleP_TextAlign) != nullptr, c.centred);
        // Horizontal centring is set on the text level in every kind, but the vertical anchor is
        // kept on the body in 311 and on the shape otherwise.
        Edr_StyleRule *anchorRule = inlineRule(c.docType == 311 ? body : shape);
        EXPECT_EQ(anchorRule != nullptr && Edr_StyleRule_getProperty(anchorRule, Edr_StyleP_Drawing_anchorText) != nullptr,
                  c.centred);
        // The first run holds "Text" in a text box, the paragraph mark otherwise.
        Edr_Obj run = Edr_getFirstObjectInGroup(level);
        ASSERT_NE(run, nullptr);
        Edr_Obj text = Edr_getFirstObjectInGroup(run);
        ASSERT_NE(text, nullptr);
        const Edr_Text *t = Edr_getTextData(text);
        ASSERT_NE(t, nullptr);
        // 0x2029 is the Unicode paragraph separator; a shape without initial text holds just that
        // mark.
        EXPECT_EQ(t->chars[0], std::string(c.name) == "TextBox" ? 'T' : 0x2029);
      }
      Edr_Obj_releaseHandle(doc, patriarch);
      Edr_Obj_releaseHandle(doc, drawing);
      Edr_Obj_releaseHandle(doc, section);
    });
  }
}

TEST_F(ShapeDefaults, InsertionWithoutADrawingOrWithABadNameChangesNothing) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
    Edr_Obj section = nullptr, plain = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &section), 0);
    ASSERT_EQ(Edr_Primitive_group(doc, section, Edr_InsertPosition_LastChild, 0, &plain), 0);
    // The section contains only a plain group, and the document has no drawing information yet, so
    // a valid name is not enough.
    EXPECT_EQ(Edr_Drawing_insertDrawing(doc, section, "Rect", nullptr, 0, 0), Error_NotFound);
    EXPECT_EQ(Edr_getFirstObjectInGroup(plain), nullptr);
    Edr_Obj other = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &other), 0);
    // Made only now, in a second section, so that the next insertion can fail on the name alone.
    Edr_Obj drawing = makeDrawing(doc, other);
    EXPECT_EQ(Edr_Drawing_insertDrawing(doc, other, "NoSuchShape", nullptr, 0, 0), Error_NotFound);
    EXPECT_EQ(Edr_getFirstObjectInGroup(drawing), nullptr) << "nothing remains of a refused shape";
    Edr_Obj_releaseHandle(doc, drawing);
    Edr_Obj_releaseHandle(doc, other);
    Edr_Obj_releaseHandle(doc, plain);
    Edr_Obj_releaseHandle(doc, section);
  });
}

} // namespace
