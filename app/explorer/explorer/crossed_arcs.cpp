/*
 * Computes the geometry of a carousel whose items lie on two crossing arcs and applies it to a
 * math path. Creation stores the panel and item sizes and fills a property table from the item
 * width; setup later derives the path's child properties from the same stored sizes and attaches
 * that table to the children. Sizes below 0 count as 0, and values are worked out in 64 bits and
 * clamped when they become 32-bit properties. The layout owns its table, which therefore has to
 * outlive its use by the path.
 */
#include "app/explorer/explorer/crossed_arcs.h"

#include <stddef.h>

#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/panels/ue2_mathpath.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/base/ue2_property_function.h"

namespace {

UE2ClientContext *clientOf(UE2Application *app) { return app != nullptr ? app->client : nullptr; }

// What a 32-bit property holds of v.
int32_t held(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v; }
int64_t size(int32_t v) { return v > 0 ? v : 0; }

// The casts in these two wrappers rely on CrossedArcs beginning with the same two function
// pointers, in the same order, as MathpathPath.
void destroyLayout(MathpathPath *record) { CrossedArcs_destroy((CrossedArcs *)record); }
UE2Error *setupLayout(MathpathPath *record, UE2MathPath *path) {
  return CrossedArcs_setupPanel((CrossedArcs *)record, path);
}

UE2Error *fillTable(CrossedArcs *a) {
  // The division comes before the scaling by 65536, so the fraction is dropped: a width of 130
  // gives 360 in 16.16 and half of it, 180, in r2.
  int64_t R = size(a->itemWidth) * 36 / 13 * 65536;
  int32_t r = held(R), r2 = held(R) >> 1;
  static const int32_t columns[CrossedArcs_Columns] = {49, 40, 38, 39, 41, 48};
  // Rows rise in position from -6.5 to 7.5. Two of them stand at 0, where r and r2 change sign, so
  // the table holds the values on both sides of the crossing.
  const int32_t rows[CrossedArcs_Rows][CrossedArcs_Columns] = {
      {-0x68000, -5461, 0, -r, r2, 0},      {-5 * 65536, -5461, 0, -r, r2, 11},
      {-65536, 5461, 0, -r, r2, 15},        {0, 10922, -16383, -r, r2, 16},
      {0, -10922, 5461, r, -r2, 8},         {2 * 65536, -5461, 0, r, -r2, 6},
      {6 * 65536, 5461, 0, r, -r2, 2},      {0x78000, 5461, 0, r, -r2, 0},
  };
  UE2Error *e = UE2PropertyFunctionTable_create(a->application, CrossedArcs_Columns, CrossedArcs_Rows, &a->table);
  for (int c = 0; e == nullptr && c < CrossedArcs_Columns; c++)
    e = UE2PropertyFunctionTable_setColumnPropertyType(a->table, c, columns[c]);
  for (int row = 0; row < CrossedArcs_Rows; row++)
    for (int c = 0; c < CrossedArcs_Columns; c++) {
      a->values[row][c] = rows[row][c];
      // After the first error the table is left alone, while the copy in values is still
      // completed.
      if (e == nullptr) e = UE2PropertyFunctionTable_setElement(a->table, row, c, rows[row][c]);
    }
  return e;
}

} // namespace

int32_t CrossedArcs_baseSize(int32_t W, int32_t H) {
  int64_t w = size(W), h = size(H);
  // Comparing 13h with 10w avoids rounding before the choice. An 800 x 500 panel gives 6500 < 8000
  // and so 650; a 400 x 500 panel gives its width, 400. The result never exceeds w, so it fits 32
  // bits.
  return (int32_t)(13 * h < 10 * w ? 13 * h / 10 : w);
}

void CrossedArcs_getBestDimensions(int32_t W, int32_t H, int32_t *itemWidth, int32_t *itemHeight) {
  int64_t S = CrossedArcs_baseSize(W, H);
  // The factors are 16.16 fractions, about 0.387 and 0.643, and the shift rounds down: a base size
  // of 650 gives items of 251 x 417.
  if (itemWidth != nullptr) *itemWidth = (int32_t)(S * 25361 >> 16);
  if (itemHeight != nullptr) *itemHeight = (int32_t)(S * 42120 >> 16);
}

UE2Error *CrossedArcs_create(UE2Application *application, int32_t W, int32_t H, int32_t iw, int32_t ih,
                             MathpathPath **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return UE2Error_createErrorNum(clientOf(application), UE2Error_BadArgument);
  CrossedArcs *a = (CrossedArcs *)Pal_Mem_calloc(1, sizeof *a);
  if (a == nullptr) return UE2Error_createOutOfMemory(application->client);
  a->destroy = destroyLayout;
  a->setupPanel = setupLayout;
  a->application = application;
  a->width = W;
  a->height = H;
  a->itemWidth = iw;
  a->itemHeight = ih;
  if (UE2Error *e = fillTable(a)) {
    CrossedArcs_destroy(a);
    return e;
  }
  *out = (MathpathPath *)a;
  return nullptr;
}

UE2Error *CrossedArcs_setupPanel(CrossedArcs *a, UE2MathPath *path) {
  if (a == nullptr || path == nullptr)
    return UE2Error_createErrorNum(clientOf(a != nullptr ? a->application : nullptr), UE2Error_BadArgument);
  int64_t S = CrossedArcs_baseSize(a->width, a->height);
  int64_t W = size(a->width), H = size(a->height), iw = size(a->itemWidth), ih = size(a->itemHeight);
  // In 16.16, with the division done first: a base size of 650 gives 577. Items 251 wide then
  // reach 251 * 4.375 - 577 = 521.125, while items 100 wide would fall below 0 and get 0.
  int64_t arc = 8 * S / 9 * 65536;
  // The end of the second arc lies beyond the first: a difference that
  // cannot go below 0 for small or empty panels.
  int64_t reach = iw * 0x46000 - arc;
  // Applied in the order listed, which matters: 28 to 37 are zeroed first and 28 to 35 then get
  // their real values, leaving 36 and 37 at 0.
  const struct {
    int32_t number;
    int64_t value;
  } props[] = {
      {0, S / 10 + W / 2}, {1, S * -53 / 100 + H / 2},
      {28, 0}, {29, 0}, {30, 0}, {31, 0}, {32, 0}, {33, 0}, {34, 0}, {35, 0}, {36, 0}, {37, 0},
      {27, 7}, {25, arc}, {28, 5}, {29, 1}, {30, 5}, {31, 1}, {32, 5}, {42, 5461}, {33, 2},
      {43, ih * -37 / 26 * 65536}, {34, 1}, {44, iw * -2 / 3 * 65536}, {35, 3}, {45, reach > 0 ? reach : 0},
  };
  UE2Error *e = UE2MathPath_setDisplayRange(path, -6, 7);
  for (size_t i = 0; e == nullptr && i < sizeof props / sizeof props[0]; i++)
    e = UE2MathPath_setChildProperty(path, props[i].number, held(props[i].value));
  if (e == nullptr) e = UE2PropertyFunctionTable_attachToChildren(a->table, &path->panel.control);
  if (e == nullptr) e = UE2MathPath_setInputSettings(path, 0, 0x18000);
  return e;
}

void CrossedArcs_destroy(CrossedArcs *a) {
  if (a == nullptr) return;
  UE2PropertyFunctionTable_destroy(a->table);
  Pal_Mem_free(a);
}
