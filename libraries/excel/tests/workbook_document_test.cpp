// A workbook kept on a document: found again by its owner, not confused with
// other private data, and freed with the document together with its tables.
#include <gtest/gtest.h>

#include <string>

#include "libraries/edr/edr_primitive.h"
#include "libraries/edr/edr_privdata.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/excel/compact_table.h"
#include "libraries/strings/text/ustring.h"

namespace {
std::u16string str16(const uint16_t *s) {
  std::u16string out;
  for (; s != nullptr && *s != 0; s++) out += (char16_t)*s;
  return out;
}
void freeOther(void *data, Edr_Obj, uint32_t) { Pal_Mem_free(data); }
} // namespace

TEST_F(EdrTest, AWorkbookIsKeptOnItsDocumentAndFreedWithIt) {
  size_t before = Pal_Mem_Test_allocatedBytes();
  withDoc([&](Edr *&doc, Edr_Obj root) {
    EXPECT_EQ(CompactTable_Workbook_retrieveFromEdr(doc), nullptr);
    EXPECT_EQ(CompactTable_Workbook_retrieveFromEdr(nullptr), nullptr);
    // Private data of another owner is no workbook.
    ASSERT_EQ(Edr_Obj_setPrivData(doc, root, Pal_Mem_malloc(8), nullptr, nullptr, freeOther), 0);
    EXPECT_EQ(CompactTable_Workbook_retrieveFromEdr(doc), nullptr);

    CompactTable_Workbook *wb = nullptr;
    ASSERT_EQ(CompactTable_Workbook_create(0, &wb), 0);
    EXPECT_EQ(CompactTable_Workbook_addToEdr(wb, nullptr), 16);
    ASSERT_EQ(CompactTable_Workbook_addToEdr(wb, doc), 0);
    EXPECT_EQ(CompactTable_Workbook_retrieveFromEdr(doc), wb);
    char *dump = Edr_Obj_getPrivDataDump(doc, root);
    EXPECT_STREQ(dump, "CompactTable_Workbook");
    Pal_Mem_free(dump);

    // Two sheets with strings, XFs and cells, their tables held by objects.
    for (int i = 0; i < 2; i++) {
      CompactTable_TableSizes *sizes = CompactTable_createTableSizes(20, 5, 7000);
      CompactTable *t = nullptr;
      ASSERT_EQ(CompactTable_create(&sizes, &t), 0);
      uint16_t *name = CompactTable_Workbook_getUniqueNewSheetName(wb);
      ASSERT_EQ(CompactTable_Workbook_addTable(wb, t, name, nullptr), 0);
      Pal_Mem_free(name);
      CompactTable_SharedString s = {};
      s.text = ustrdupchar("shared");
      int32_t index = -1;
      ASSERT_EQ(CompactTable_SharedStrings_addString(wb, &s, &index), 0);
      CompactTable_CellAddress a = {3, 1};
      CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &a, 1);
      cell->type = CompactTable_CellType_SharedString;
      cell->sharedString = index;
      cell->text = wb->sharedStrings[index].text;
      CompactTable_XF xf = {};
      xf.font = (uint16_t)i;
      EXPECT_GE(CompactTable_Workbook_XF_getIndex(wb, &xf, 1), 0);
      ASSERT_EQ(Edr_Primitive_compactTable(doc, root, 2, nullptr, t), 0);
    }
    EXPECT_EQ(str16(CompactTable_Worksheet_getName(CompactTable_Workbook_getWorksheetByIndex(wb, 1))), u"Sheet1");
    EXPECT_EQ(wb->sharedStrings[0].references, 2u);
  });
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
}
