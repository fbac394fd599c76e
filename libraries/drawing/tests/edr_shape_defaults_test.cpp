// Shapes made through the document model's drawing primitive: preset name
// validation by document kind and the defaults every new shape carries.
#include <gtest/gtest.h>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/edr/edr_dict.h"
#include "libraries/edr/edr_groupstyle.h"
#include "libraries/edr/edr_primitive.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

class ShapeDefaults : public EdrTest {};

// A registered drawing under root, for shapes to take their ids from.
Edr_Obj makeDrawing(Edr *doc, Edr_Obj root) {
  Edr_Obj drawing = nullptr;
  int32_t type = 0;
  EXPECT_EQ(Edr_DrawingInfo_create(doc, nullptr, 0), 0);
  EXPECT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &drawing), 0);
  EXPECT_EQ(Edr_Dict_addCharString(doc, "Drawing", &type), 0);
  EXPECT_EQ(Edr_Obj_setGroupType(doc, drawing, type), 0);
  EXPECT_EQ(Edr_Drawing_registerDrawing(doc, drawing, 1, 0, 0), 0);
  return drawing;
}

TEST_F(ShapeDefaults, NamesAreCheckedByDocumentKind) {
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
    withDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(std::to_string(c.docType) + " " + (c.name ? c.name : "null"));
      ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
      Edr_Obj drawing = makeDrawing(doc, root);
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
    ASSERT_EQ(0, Edr_Primitive_drawing(doc, drawing, Edr_InsertPosition_LastChild, &shape, "Line", "end-decoration:arrow",
                                       0x10000, 0x20000));
    Edr_StyleRule *attr = nullptr, *inl = nullptr;
    ASSERT_EQ(0, Edr_Obj_getGroupAttrStyleRule(doc, shape, &attr));
    ASSERT_EQ(0, Edr_Obj_getGroupInlineStyleRule(doc, shape, &inl));
    EXPECT_EQ(Edr_StyleV_True, Edr_StyleRule_getPropertyValue(attr, Edr_StyleP_Drawing_fHaveAnchor));
    EXPECT_NE(nullptr, Edr_StyleRule_getProperty(attr, Edr_StyleP_Drawing_ClientAnchorPos)) << "the anchor stays";
    const Edr_Style_Property *fill = Edr_StyleRule_getProperty(inl, Edr_StyleP_Drawing_fillColor);
    ASSERT_NE(nullptr, fill);
    EXPECT_EQ(0x08000004, fill->value.i);
    const Edr_Style_Property *dash = Edr_StyleRule_getProperty(inl, Edr_StyleP_Drawing_fNoLineDrawDash);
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

} // namespace
