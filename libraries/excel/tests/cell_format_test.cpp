// Cell formats: XF sharing, the sorted list of typed values and the display
// text a value gives its cell.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "libraries/excel/cell_format.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/excel/cell_fills.h"

namespace {

std::string narrow(const uint16_t *s) {
  std::string out;
  for (; s != nullptr && *s != 0; s++) out += (char)*s;
  return out;
}

// Any non-null context: the engine reads no language record yet.
Kelda_Context *const ctx = (Kelda_Context *)&narrow;

struct Sheet {
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  Sheet() {
    EXPECT_EQ(CompactTable_Workbook_create(0, &wb), 0);
    CompactTable_TableSizes *sizes = CompactTable_createTableSizes(50, 10, 7000);
    EXPECT_EQ(CompactTable_create(&sizes, &t), 0);
    EXPECT_EQ(CompactTable_Workbook_addTable(wb, t, nullptr, nullptr), 0);
    CompactTable_XF xf = {};
    for (int i = 0; i < 16; i++) {
      xf.font = (uint16_t)i;
      CompactTable_Workbook_XF_getIndex(wb, &xf, 0);
    }
    CompactTable_Workbook_setFormatString(wb, 2, ustrdupchar("0.00"));
  }
  ~Sheet() {
    CompactTable_destroy(t);
    CompactTable_Workbook_destroy(wb);
  }
  CompactTable_CellData *cell(int r, int c) {
    CompactTable_CellAddress a = {r, c};
    return CompactTable_getCellAtAddress(t, &a, 0);
  }
  int setNumber(int r, int c, double v, uint16_t ifmt, int *changed = nullptr, uint16_t xf = 15) {
    CompactTable_CellFormat *f = CompactTable_createCellFormat(CompactTable_Value_Double, r, c, nullptr);
    f->value.number = v;
    f->ifmt = ifmt;
    f->xf = xf;
    return CompactTable_setCellFormat(ctx, t, f, 0, changed, 0);
  }
};

} // namespace

TEST(CellFormat, CellsShareXfsAndAnOnlyUserChangesItsXfInPlace) {
  Sheet s;
  int changed = 0;
  ASSERT_EQ(s.setNumber(1, 1, 1.5, 11, &changed), 0);
  EXPECT_EQ(changed, 1);
  ASSERT_EQ(s.setNumber(2, 1, 2.5, 11), 0);
  // Both left the default XF 15 for one XF with format 11, shared.
  uint16_t shared = s.cell(1, 1)->xfIndex;
  EXPECT_NE(shared, 15);
  EXPECT_EQ(s.cell(2, 1)->xfIndex, shared);
  EXPECT_EQ(s.wb->xfs[shared].ifmt, 11);
  EXPECT_EQ(narrow(s.cell(1, 1)->text), "1.50E+00");
  EXPECT_EQ(s.cell(1, 1)->type, CompactTable_CellType_Unicode);

  // A third cell gets an XF of its own; changing its format changes that XF.
  ASSERT_EQ(s.setNumber(3, 1, 0.25, 10), 0);
  uint16_t own = s.cell(3, 1)->xfIndex;
  int count = s.wb->xfCount;
  ASSERT_EQ(s.setNumber(3, 1, 0.25, 2), 0);
  EXPECT_EQ(s.cell(3, 1)->xfIndex, own);
  EXPECT_EQ(s.wb->xfCount, count);
  EXPECT_EQ(s.wb->xfs[own].ifmt, 2);
  EXPECT_EQ(narrow(s.wb->xfs[own].pfmt), "0.00");
  // The lookup index follows the change: an equal image finds that XF.
  CompactTable_XF image = s.wb->xfs[own];
  image.pfmt = nullptr;
  int index = -1;
  ASSERT_EQ(getOrCreateXFi(s.t, &image, &index), 0);
  EXPECT_EQ(index, own);
  // The same record again reports no change.
  CompactTable_CellAddress at = {3, 1};
  CompactTable_CellFormat *same = CompactTable_createCellFormat(CompactTable_Value_Double, 3, 1, nullptr);
  *same = *CompactTable_findCellFormat(s.t->cellFormats, &at);
  ASSERT_EQ(CompactTable_setCellFormat(ctx, s.t, same, 0, &changed, 0), 0);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(ArrayListPtr_size(s.t->cellFormats), 3);
}

TEST(CellFormat, PaletteColoursIgnoreTheirOwnBytes) {
  Sheet s;
  CompactTable_XF a = {};
  a.icvFore = 12;
  a.rgbFore[0] = 1;
  int first = -1, second = -1;
  ASSERT_EQ(getOrCreateXFi(s.t, &a, &first), 0);
  a.rgbFore[0] = 200;
  a.pfmt = (uint16_t *)u"ignored";
  ASSERT_EQ(getOrCreateXFi(s.t, &a, &second), 0);
  EXPECT_EQ(first, second);
  a.icvFore = CompactTable_OwnColour;
  ASSERT_EQ(getOrCreateXFi(s.t, &a, &second), 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(getOrCreateXFi(nullptr, &a, &second), 16);
}

TEST(CellFormat, StringsAndTheirReferences) {
  Sheet s;
  CompactTable_SharedString offer = {};
  offer.text = ustrdupchar("shared");
  int32_t index = -1;
  ASSERT_EQ(CompactTable_SharedStrings_addString(s.wb, &offer, &index), 0);
  CompactTable_CellFormat *f = CompactTable_createCellFormat(CompactTable_Value_String, 4, 4, nullptr);
  f->sharedString = index;
  f->value.string.text = s.wb->sharedStrings[index].text;
  ASSERT_EQ(CompactTable_setCellFormat(ctx, s.t, f, 0, nullptr, 0), 0);
  EXPECT_EQ(s.cell(4, 4)->type, CompactTable_CellType_SharedString);
  EXPECT_EQ(s.cell(4, 4)->text, s.wb->sharedStrings[index].text);
  EXPECT_EQ(s.wb->sharedStrings[index].references, 2u);

  // An own string replaces it: the shared string loses the cell's reference,
  // and the position holds one record.
  const uint16_t own[] = {'m', 'i', 'n', 'e', 0};
  f = CompactTable_createCellFormat(CompactTable_Value_String, 4, 4, own);
  int changed = 0;
  ASSERT_EQ(CompactTable_setCellFormat(ctx, s.t, f, 0, &changed, 0), 0);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(s.wb->sharedStrings[index].references, 1u);
  EXPECT_EQ(narrow(s.cell(4, 4)->text), "mine");
  EXPECT_EQ(ArrayListPtr_size(s.t->cellFormats), 1);
  // And another own string again replaces it, its text freed with the record.
  const uint16_t longer[] = {'l', 'o', 'n', 'g', 'e', 'r', 0};
  f = CompactTable_createCellFormat(CompactTable_Value_String, 4, 4, longer);
  ASSERT_EQ(CompactTable_setCellFormat(ctx, s.t, f, 0, &changed, 0), 0);
  ASSERT_EQ(ArrayListPtr_size(s.t->cellFormats), 1);
  CompactTable_CellAddress at = {4, 4};
  EXPECT_EQ(narrow(CompactTable_findCellFormat(s.t->cellFormats, &at)->value.string.text), "longer");
  // The cell's replaced texts went to the deleted strings.
  ASSERT_NE(s.wb->deletedStrings, nullptr);
  EXPECT_EQ(narrow(s.wb->deletedStrings->text), "mine");

  removeExistingFormat(s.t->cellFormats, &at);
  EXPECT_EQ(ArrayListPtr_size(s.t->cellFormats), 0);
}

TEST(CellFormat, ErrorsLeaveNothingBehind) {
  Sheet s;
  CompactTable_CellFormat *f = CompactTable_createCellFormat(CompactTable_Value_Double, 1, 1, nullptr);
  EXPECT_EQ(CompactTable_setCellFormat(nullptr, s.t, f, 0, nullptr, 0), 16); // no context
  f = CompactTable_createCellFormat(CompactTable_Value_Array, 1, 1, nullptr);
  EXPECT_EQ(CompactTable_setCellFormat(ctx, s.t, f, 0, nullptr, 0), 8);
  EXPECT_EQ(s.t->cellFormats, nullptr);
  f = CompactTable_createCellFormat(CompactTable_Value_Empty, 1, 1, nullptr);
  EXPECT_EQ(CompactTable_setCellFormat(nullptr, s.t, f, 0, nullptr, 0), 0); // empty needs no context
  EXPECT_EQ(s.cell(1, 1)->type, CompactTable_CellType_Empty);
}

TEST(CellFormat, ModesKeepTheExistingFormat) {
  struct {
    int mode;
    uint16_t existing;
    uint16_t want;
  } cases[] = {{0, 11, 10}, {1, 11, 11}, {1, 0, 10}, {2, 0, 0}, {2, 11, 11}};
  for (auto &c : cases) {
    Sheet s;
    ASSERT_EQ(s.setNumber(0, 0, 5, c.existing), 0);
    CompactTable_CellFormat *f = CompactTable_createCellFormat(CompactTable_Value_Double, 0, 0, nullptr);
    f->value.number = 6;
    f->ifmt = 10;
    ASSERT_EQ(CompactTable_setCellFormat(ctx, s.t, f, c.mode, nullptr, 0), 0);
    CompactTable_CellAddress at = {0, 0};
    EXPECT_EQ(CompactTable_findCellFormat(s.t->cellFormats, &at)->ifmt, c.want) << "mode " << c.mode;
  }
}

namespace {
// A workbook of one rows x columns sheet and 16 XFs, for workloads that
// run under failing allocations (the caller frees both whatever failed).
int makeBook(int32_t rows, int32_t columns, CompactTable_Workbook **wb, CompactTable **t) {
  int err = CompactTable_Workbook_create(0, wb);
  CompactTable_TableSizes *sizes = err == 0 ? CompactTable_createTableSizes(rows, columns, 7000) : nullptr;
  if (err == 0) err = sizes == nullptr ? 1 : CompactTable_create(&sizes, t);
  if (err == 0) err = CompactTable_Workbook_addTable(*wb, *t, nullptr, nullptr);
  CompactTable_XF xf = {};
  for (int i = 0; err == 0 && i < 16; i++) {
    xf.font = (uint16_t)i;
    if (CompactTable_Workbook_XF_getIndex(*wb, &xf, 0) < 0) err = 1;
  }
  return err;
}

int formatMany(void *) {
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  int err = makeBook(20, 5, &wb, &t);
  for (int i = 0; err == 0 && i < 12; i++) {
    CompactTable_CellFormat *f = CompactTable_createCellFormat(CompactTable_Value_Double, i % 5, i % 3, nullptr);
    if (f == nullptr) {
      err = 1;
      break;
    }
    f->value.number = i * 1.5;
    f->ifmt = (uint16_t)(i % 4 == 0 ? 10 : 11);
    f->xf = 15;
    err = CompactTable_setCellFormat(ctx, t, f, 0, nullptr, 0);
  }
  CompactTable_CellFormat *f =
      err == 0 ? CompactTable_createCellFormat(CompactTable_Value_String, 9, 4, (const uint16_t *)u"t") : nullptr;
  if (err == 0 && f == nullptr) err = 1;
  if (err == 0) err = CompactTable_setCellFormat(ctx, t, f, 0, nullptr, 0);
  CompactTable_destroy(t);
  CompactTable_Workbook_destroy(wb);
  return err;
}
} // namespace

TEST(CellFormat, EveryAllocationFailureIsCleanAndLeakFree) {
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(formatMany, nullptr, Pal_Mem_Test_AllowRecovery, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
  EXPECT_GT(r.runs, 10u);
}

// The kept per-XF counts decide "only user" exactly as a scan of the cells
// would, whatever callers wrote through the cells handed out in between.
TEST(CellFormat, OnlyUsersAreFoundAsAScanFindsThem) {
  Sheet s;
  CompactTable_XF extra = {};
  for (int i = 0; i < 6; i++) {
    extra.font = (uint16_t)(100 + i);
    CompactTable_Workbook_XF_getIndex(s.wb, &extra, 0);
  }
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int step = 0; step < 3000; step++) {
    int r = (int)next(40), c = (int)next(8);
    if (next(3) == 0) {
      CompactTable_CellAddress a = {r, c};
      CompactTable_CellData *d = CompactTable_getCellAtAddress(s.t, &a, 1);
      ASSERT_NE(d, nullptr);
      d->xfIndex = (uint16_t)(16 + next(6));
      continue;
    }
    CompactTable_CellData *d = s.cell(r, c);
    uint16_t before = d != nullptr ? d->xfIndex : 15;
    int users = 0;
    for (int32_t i = 0; i < s.t->store->count; i++) users += CompactTable_CellStore_copy(s.t->store, i).xfIndex == before;
    bool only = d != nullptr && before != s.wb->defaultXf && users == 1;
    uint16_t ifmt = (uint16_t)(1 + next(4));
    uint16_t oldFormat = s.wb->xfs[before].ifmt;
    ASSERT_EQ(s.setNumber(r, c, step, ifmt, nullptr, before), 0);
    d = s.cell(r, c);
    if (only) {
      EXPECT_EQ(d->xfIndex, before) << step;
      EXPECT_EQ(s.wb->xfs[before].ifmt, ifmt) << step;
    } else {
      EXPECT_EQ(s.wb->xfs[before].ifmt, oldFormat) << step;
    }
  }
}

namespace {

Edr_StyleRule *ruleWith(std::initializer_list<std::pair<int32_t, uint16_t>> keywords, const uint8_t *background) {
  Edr_StyleRule *r = nullptr;
  EXPECT_EQ(Edr_StyleRule_create(&r), 0);
  Edr_Style_Property p;
  for (auto &k : keywords) {
    Edr_Style_initialiseProperty(&p);
    Edr_Style_setPropertyType(&p, k.first, k.second);
    EXPECT_EQ(Edr_StyleRule_addProperty(r, &p), 0);
  }
  if (background != nullptr) {
    Edr_Style_initialiseProperty(&p);
    Edr_Style_setPropertyColor(&p, Edr_StyleP_BackgroundColor, background);
    EXPECT_EQ(Edr_StyleRule_addProperty(r, &p), 0);
  }
  return r;
}

Edr_StyleRule *fontRule(int32_t size) {
  Edr_StyleRule *r = nullptr;
  EXPECT_EQ(Edr_StyleRule_create(&r), 0);
  Edr_Style_Property p;
  Edr_Style_initialiseProperty(&p);
  Edr_Style_setPropertyLength(&p, Edr_StyleP_FontSize, size);
  EXPECT_EQ(Edr_StyleRule_addProperty(r, &p), 0);
  return r;
}

} // namespace

TEST(CellAttributes, RulesBecomeSharedXfsAndComeBack) {
  Sheet s;
  ASSERT_EQ(s.wb->defaultXf, 15); // a binary workbook
  const uint8_t red[4] = {255, 0, 0, 255};
  for (int c = 0; c < 2; c++) {
    CompactTable_CellAddress a = {2, c};
    Edr_StyleRule *r = ruleWith({{Edr_StyleP_TextAlign, Edr_StyleV_Right}, {Edr_StyleP_WhiteSpace, Edr_StyleV_Wrap}}, red);
    ASSERT_EQ(CompactTable_setCellAttributes(ctx, s.t, &a, &r, nullptr), 0);
    EXPECT_EQ(r, nullptr);
  }
  CompactTable_CellData *a = s.cell(2, 0), *b = s.cell(2, 1);
  EXPECT_EQ(a->xfIndex, b->xfIndex); // one XF serves both
  EXPECT_EQ(a->ruleIndex, b->ruleIndex);
  const CompactTable_XF &xf = s.wb->xfs[a->xfIndex];
  EXPECT_EQ(xf.grbit2 & 0xF, 3 | 8);
  EXPECT_EQ(xf.fls, 1u);
  EXPECT_EQ(xf.icvFore, CompactTable_OwnColour);

  // A background alone changes the fill, not the cell's rule.
  uint16_t rule = a->ruleIndex;
  const uint8_t green[4] = {0, 255, 0, 255};
  CompactTable_CellAddress at = {2, 0};
  Edr_StyleRule *r = ruleWith({}, green);
  ASSERT_EQ(CompactTable_setCellAttributes(ctx, s.t, &at, &r, nullptr), 0);
  EXPECT_EQ(s.cell(2, 0)->ruleIndex, rule);
  EXPECT_NE(s.cell(2, 0)->xfIndex, s.cell(2, 1)->xfIndex);

  // Read back: the rule with the fill's colour; with fonts, no fill is None.
  Edr_StyleRule *back = nullptr;
  ASSERT_EQ(CompactTable_getCellAttributes(s.t, &at, &back, 1), 0);
  const Edr_Style_Property *bg = Edr_StyleRule_getProperty(back, Edr_StyleP_BackgroundColor);
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(Edr_Style_getPropertyColor(bg)[1], 255);
  EXPECT_NE(Edr_StyleRule_getProperty(back, Edr_StyleP_TextAlign), nullptr);
  Edr_StyleRule_destroy(back);
  CompactTable_CellAddress plain = {9, 9};
  ASSERT_EQ(CompactTable_getCellAttributes(s.t, &plain, &back, 1), 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Edr_StyleRule_getPropertyValue(back, Edr_StyleP_BackgroundColor), Edr_StyleV_None);
  Edr_StyleRule_destroy(back);
  ASSERT_EQ(CompactTable_getCellAttributes(s.t, &plain, &back, 0), 0);
  EXPECT_EQ(back, nullptr);

  // Refusals: the rule is always taken.
  r = ruleWith({}, red);
  EXPECT_EQ(CompactTable_setCellAttributes(ctx, nullptr, &at, &r, nullptr), 16);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(CompactTable_setCellAttributes(ctx, s.t, &at, &r, nullptr), 16);
}

TEST(CellAttributes, FontsOfBinaryWorkbooksSkipNumberFour) {
  Sheet s;
  for (int i = 0; i < 6; i++) {
    CompactTable_CellData *d = s.cell(0, 0);
    if (d == nullptr) {
      CompactTable_CellAddress a = {0, 0};
      d = CompactTable_getCellAtAddress(s.t, &a, 1);
    }
    Edr_StyleRule *f = fontRule(65536 * (10 + i));
    ASSERT_EQ(CompactTable_setCellXF(d, f, nullptr, s.t, nullptr), 0);
    Edr_StyleRule_destroy(f);
    uint16_t font = s.wb->xfs[d->xfIndex].font;
    EXPECT_EQ(font, i < 4 ? i : i + 1) << i; // list index 4 is stored as 5
  }
  EXPECT_EQ(s.wb->fontRuleCount, 6);
  // Stored 5 reads back as list index 4: the same font finds that rule.
  Edr_StyleRule *f = fontRule(65536 * 14);
  CompactTable_CellData *d = s.cell(0, 0);
  ASSERT_EQ(CompactTable_setCellXF(d, f, nullptr, s.t, nullptr), 0);
  Edr_StyleRule_destroy(f);
  EXPECT_EQ(s.wb->xfs[d->xfIndex].font, 5);
  EXPECT_EQ(s.wb->fontRuleCount, 6);
}

TEST(CellAttributes, AMergeAreaTakesTheFillAndKeepsEachCellsBorders) {
  Sheet s;
  CompactTable_MergeArea m = {1, 3, 2, 4}; // columns 1-2, rows 3-4
  ASSERT_EQ(CompactTable_addMergeArea(s.t, &m), 0);
  CompactTable_CellBorder thick = {};
  thick.style[CompactTable_Border_Right] = CompactTable_Line_Thick;
  CompactTable_CellAddress corner = {4, 2};
  ASSERT_EQ(CompactTable_setCellBorder(ctx, s.t, &corner, &thick, 1), 0);
  for (int r = 3; r <= 4; r++)
    for (int c = 1; c <= 2; c++) {
      CompactTable_CellAddress a = {r, c};
      ASSERT_NE(CompactTable_getCellAtAddress(s.t, &a, 1), nullptr);
    }
  CompactTable_Fill fill = {};
  fill.firstRow = 3;
  fill.firstColumn = 1;
  fill.pattern = 1;
  fill.foregroundIndex = 10;
  ASSERT_EQ(CompactTable_setCellFillColour(s.t, &fill), 0);
  for (int r = 3; r <= 4; r++)
    for (int c = 1; c <= 2; c++) {
      const CompactTable_XF &xf = s.wb->xfs[s.cell(r, c)->xfIndex];
      EXPECT_EQ(xf.fls, 1u) << r << "," << c;
      EXPECT_EQ(xf.icvFore, 10) << r << "," << c;
      EXPECT_EQ(xf.borderStyle[CompactTable_Border_Right], r == 4 && c == 2 ? (uint32_t)CompactTable_Line_Thick : 0u);
    }
  EXPECT_EQ(CompactTable_setCellFillColour(s.t, nullptr), 16);
}

// A format whose section for the value names a colour gives the cell's
// rule that colour; another value, or another format, takes it away.
TEST(CellFormat, TheColourANumberFormatNamesFollowsTheValue) {
  Sheet s;
  ASSERT_EQ(CompactTable_Workbook_setFormatString(s.wb, 164, ustrdupchar("0;[Red]-0")), 0);
  ASSERT_EQ(CompactTable_Workbook_setFormatString(s.wb, 165, ustrdupchar("[Blue]@")), 0);
  auto alt = [&](int r, int c) -> std::string {
    CompactTable_CellData *cell = s.cell(r, c);
    if (cell == nullptr || s.wb->cellRules == nullptr || cell->ruleIndex >= s.wb->cellRules->count) return "none";
    const Edr_StyleRule *rule = s.wb->cellRules->rules[cell->ruleIndex];
    const Edr_Style_Property *p = rule != nullptr ? Edr_StyleRule_getProperty(rule, Edr_StyleP_KeldaAltColor) : nullptr;
    if (p == nullptr) return "none";
    const uint8_t *c4 = Edr_Style_getPropertyColor(p);
    return std::to_string(c4[0]) + "," + std::to_string(c4[1]) + "," + std::to_string(c4[2]);
  };
  int changed = 0;
  ASSERT_EQ(s.setNumber(1, 1, -5, 164, &changed), 0);
  EXPECT_EQ(alt(1, 1), "255,0,0");
  EXPECT_EQ(changed, 1);
  ASSERT_EQ(s.setNumber(1, 1, 5, 164, &changed), 0);
  EXPECT_EQ(alt(1, 1), "none");
  ASSERT_EQ(s.setNumber(1, 2, 5, 165), 0); // one section serves every number
  EXPECT_EQ(alt(1, 2), "0,0,255");
  CompactTable_CellAddress a = {1, 2};
  EXPECT_EQ(CompactTable_updateCellColor(ctx, s.t, &a, &changed), 0);
  EXPECT_EQ(changed, 0); // already so
  EXPECT_EQ(CompactTable_updateCellColor(ctx, nullptr, &a, &changed), 16);
}

// Typed values taken from a pool share a block; each record is freed on its
// own, and the block goes with the last of its records once the pool lets go.
TEST(CellFormat, PooledValuesShareABlockThatGoesWithItsLastRecord) {
  size_t before = Pal_Mem_Test_allocatedBytes();
  CompactTable_CellFormatPool pool = {nullptr, 3};
  CompactTable_CellFormat *r[4];
  for (int i = 0; i < 4; i++) {
    r[i] = CompactTable_CellFormatPool_take(&pool, CompactTable_Value_Int, 7, i);
    ASSERT_NE(r[i], nullptr);
    EXPECT_EQ(r[i]->sharedString, -1);
    EXPECT_EQ(r[i]->column, i);
  }
  EXPECT_EQ(r[1], r[0] + 1);
  EXPECT_EQ(r[2], r[0] + 2);
  size_t held = Pal_Mem_Test_allocatedBytes();
  // The first block (three records) goes with its last record; the pool
  // still carves the second.
  CompactTable_CellFormat_destroy(r[1]);
  CompactTable_CellFormat_destroy(r[0]);
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), held);
  CompactTable_CellFormat_destroy(r[2]);
  EXPECT_LT(Pal_Mem_Test_allocatedBytes(), held);
  CompactTable_CellFormat_destroy(r[3]);
  EXPECT_GT(Pal_Mem_Test_allocatedBytes(), before);
  CompactTable_CellFormatPool_finish(&pool);
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  CompactTable_CellFormat_destroy(nullptr);
}

namespace {

// A sheet as a reader leaves it: cells with texts of their own and pooled
// values, texts packed; then edited (typed over, a string over a pooled
// number, a row and a column inserted and deleted) and destroyed. Returns
// the first error; *check (may be null) gets the texts and values seen.
struct PackedRun {
  std::string text[4];
  double value[2];
  int32_t values;
  int32_t packed; // cells whose text was packed
};

int packedSheet(void *data) {
  auto *check = (PackedRun *)data;
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  int err = makeBook(40, 12, &wb, &t);
  CompactTable_CellFormatPool pool = {nullptr, 30};
  for (int i = 0; err == 0 && i < 30; i++) {
    CompactTable_CellAddress a = {i / 3, i % 3};
    CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &a, 1);
    if (cell == nullptr) {
      err = 1;
      break;
    }
    cell->xfIndex = 15;
    char digits[16];
    snprintf(digits, sizeof digits, "%d", i * 11);
    cell->text = ustrdupchar(digits);
    if (cell->text == nullptr) {
      err = 1;
      break;
    }
    cell->type = CompactTable_CellType_Unicode;
    CompactTable_CellFormat *f = CompactTable_CellFormatPool_take(&pool, CompactTable_Value_Int, a.row, a.column);
    if (f == nullptr) {
      err = 1;
      break;
    }
    f->value.integer = i * 11;
    f->xf = 15;
    err = CompactTable_appendFormat(&t->cellFormats, f, nullptr);
  }
  CompactTable_CellFormatPool_finish(&pool);
  if (err == 0) {
    CompactTable_packCellTexts(t);
    CompactTable_packCellTexts(t); // once only
    for (int32_t i = 0; check != nullptr && i < t->store->count; i++)
      check->packed += CompactTable_isPackedText(t, CompactTable_CellStore_copy(t->store, i).text) &&
                       CompactTable_Workbook_isPackedText(wb, CompactTable_CellStore_copy(t->store, i).text);
  }
  Kelda_Context *c = (Kelda_Context *)&narrow;
  CompactTable_CellFormat *f = nullptr;
  if (err == 0) {
    f = CompactTable_createCellFormat(CompactTable_Value_Double, 1, 1, nullptr);
    if (f == nullptr) err = 1;
  }
  if (err == 0) {
    f->value.number = 2.5;
    f->xf = 15;
    err = CompactTable_setCellFormat(c, t, f, 0, nullptr, 0);
  }
  f = nullptr;
  if (err == 0) {
    f = CompactTable_createCellFormat(CompactTable_Value_String, 2, 0, (const uint16_t *)u"words");
    if (f == nullptr) err = 1;
  }
  if (err == 0) {
    f->xf = 15;
    err = CompactTable_setCellFormat(c, t, f, 0, nullptr, 0);
  }
  if (err == 0) err = CompactTable_deleteRowAt(nullptr, t, 0, 1);
  if (err == 0) err = CompactTable_insertRowAt(nullptr, t, 3, 1);
  if (err == 0) err = CompactTable_deleteColumnAt(nullptr, t, 2, 1);
  if (err == 0) err = CompactTable_insertColumnAt(nullptr, t, 0, 1);
  if (err == 0 && check != nullptr) {
    // Row 0 went, a row came at 3, column 2 went and a column came at 0:
    // (1, 1) is now (0, 2), (2, 0) is (1, 1), (1, 0) is (0, 1) and (5, 1)
    // is (5, 2).
    const int32_t at[4][2] = {{0, 2}, {1, 1}, {0, 1}, {5, 2}};
    for (int i = 0; i < 4; i++) {
      CompactTable_CellAddress a = {at[i][0], at[i][1]};
      CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &a, 0);
      check->text[i] = cell != nullptr ? narrow(cell->text) : "<none>";
    }
    CompactTable_CellAddress a = {0, 2}, b = {5, 2};
    const CompactTable_CellFormat *x = CompactTable_findCellFormat(t->cellFormats, &a);
    const CompactTable_CellFormat *y = CompactTable_findCellFormat(t->cellFormats, &b);
    check->value[0] = x != nullptr ? x->value.number : -1;
    check->value[1] = y != nullptr ? y->value.integer : -1;
    check->values = ArrayListPtr_size(t->cellFormats);
  }
  CompactTable_destroy(t);
  CompactTable_Workbook_destroy(wb);
  return err;
}

} // namespace

// Pooled values and packed texts take edits as values and texts of their own
// do, and the table frees them whatever allocation fails.
TEST(CellFormat, PooledValuesAndPackedTextsTakeEditsAndGoWithTheTable) {
  PackedRun run = {};
  ASSERT_EQ(packedSheet(&run), 0);
  EXPECT_EQ(run.packed, 30);
  EXPECT_EQ(run.text[0], "2.5");
  EXPECT_EQ(run.text[1], "words");
  EXPECT_EQ(run.text[2], "33");
  EXPECT_EQ(run.text[3], "176");
  EXPECT_EQ(run.value[0], 2.5);
  EXPECT_EQ(run.value[1], 176);
  EXPECT_EQ(run.values, 18); // 30, less row 0 (3) and column 2 of the rows left (9)
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(packedSheet, nullptr, Pal_Mem_Test_AllowRecovery, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
}

namespace {

// Texts a reader packs before its table exists, given to a table with the
// cells that hold them; *holds (may be null) counts the texts the table
// finds in its blocks.
int readerTexts(void *data) {
  int *found = (int *)data;
  CompactTable_TextBlock *list = nullptr;
  uint16_t *text[3] = {};
  const char *utf8[3] = {"12.625", "caf\xc3\xa9", ""};
  int err = 0;
  // Enough texts to fill the first block and start a second.
  for (int i = 0; err == 0 && i < 1200; i++) err = CompactTable_TextBlock_addUtf8(&list, utf8[i % 3], strlen(utf8[i % 3]), &text[i % 3]);
  uint16_t *none = nullptr;
  std::string long_(65, '7');
  if (err == 0 && CompactTable_TextBlock_addUtf8(&list, long_.c_str(), long_.size(), &none) != 8) err = 99;
  CompactTable_TableSizes *sizes = err == 0 ? CompactTable_createTableSizes(5, 5, 7000) : nullptr;
  CompactTable *t = nullptr;
  if (err == 0) err = sizes == nullptr ? 1 : CompactTable_create(&sizes, &t);
  for (int i = 0; err == 0 && i < 3; i++) {
    CompactTable_CellAddress a = {i, 0};
    CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &a, 1);
    if (cell == nullptr) {
      err = 1;
      break;
    }
    cell->type = CompactTable_CellType_Unicode;
    cell->text = text[i];
  }
  if (err == 0) {
    CompactTable_adoptPackedTexts(t, &list);
    if (list != nullptr) err = 98;
  }
  if (err == 0 && found != nullptr) {
    found[0] = 0;
    for (int i = 0; i < 3; i++) found[0] += CompactTable_isPackedText(t, text[i]);
    found[1] = narrow(text[0]) == "12.625" && text[1][3] == 0xE9 && text[1][4] == 0 && text[2][0] == 0;
    found[2] = CompactTable_isPackedText(t, (const uint16_t *)u"12.625");
  }
  // With the cells still holding their texts when the table is destroyed,
  // or when the list is freed on its own.
  CompactTable_destroy(t);
  CompactTable_TextBlock_destroyList(&list);
  return err;
}

} // namespace

TEST(CellFormat, TextsPackedByAReaderGoWithTheTable) {
  int found[3] = {};
  ASSERT_EQ(readerTexts(found), 0);
  EXPECT_EQ(found[0], 3);
  EXPECT_EQ(found[1], 1);
  EXPECT_EQ(found[2], 0);
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(readerTexts, nullptr, 0, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
}
