// The document model's and layout's hooks into the subsystems above them:
// the start list fills them with the document model, and a document works
// without them (a fixture that starts no editing, drawing or sheet code).
#include <gtest/gtest.h>

#include <string>

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/layout/layout_hooks.h"
#include "libraries/layout/layout_slot.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

class Hooks : public EdrTest {};

TEST_F(Hooks, TheDocumentEngineRowsFillAndClearThem) {
  EXPECT_NE(Edr_slot(ctx)->edrHooks, nullptr);
  EXPECT_NE(Layout_slot(ctx)->layoutHooks, nullptr);
  EXPECT_NE(Layout_compactTableKind(ctx), nullptr);
  EXPECT_NE(Layout_sheetCellsKind(ctx), Layout_compactTableKind(ctx));
  run([this] { Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine); });
  EXPECT_EQ(Edr_slot(ctx)->edrHooks, nullptr);
  EXPECT_EQ(Layout_slot(ctx)->layoutHooks, nullptr);
  EXPECT_EQ(Layout_compactTableKind(ctx), nullptr);
  run([this] { ASSERT_EQ(Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr), 0); });
  EXPECT_NE(Edr_slot(ctx)->edrHooks, nullptr);
}

// Without the upper parts a document is made, edited and destroyed, records
// nothing, and the calls that need those parts answer their own errors.
TEST_F(Hooks, ADocumentWorksWithoutTheUpperParts) {
  const Edr_Hooks *edrHooks = Edr_slot(ctx)->edrHooks;
  const Layout_Hooks *layoutHooks = Layout_slot(ctx)->layoutHooks;
  Edr_slot(ctx)->edrHooks = nullptr;
  Layout_slot(ctx)->layoutHooks = nullptr;
  withDoc([&](Edr *&doc, Edr_Obj root) {
    const uint16_t abc[] = {'a', 'b', 'c'};
    Edr_Obj text = nullptr;
    ASSERT_EQ(Edr_Primitive_text(doc, root, Edr_InsertPosition_LastChild, &text, abc, 3), 0);
    const uint16_t xy[] = {'x', 'y'};
    EXPECT_EQ(Edr_Obj_editText(doc, text, 1, 1, xy, 2), 0);
    uint16_t *now = nullptr;
    ASSERT_EQ(Edr_Obj_getText(doc, text, &now), 0);
    EXPECT_EQ(std::u16string((const char16_t *)now), u"axyc");
    Pal_Mem_free(now);
    Edr_Obj shape = nullptr;
    EXPECT_EQ(Edr_Primitive_drawing(doc, root, Edr_InsertPosition_LastChild, &shape, "rect", nullptr, 0, 0),
              Error_NotFound);
    EXPECT_EQ(shape, nullptr);
    EXPECT_EQ(Edr_exportAs(ctx, doc, nullptr, 0, 0, 0), (int)Edr_Hooks_Error_NoExport);
    Edr_Obj_releaseHandle(doc, text);
  });
  Edr_slot(ctx)->edrHooks = edrHooks;
  Layout_slot(ctx)->layoutHooks = layoutHooks;
}

} // namespace
