/*
 * Ties one Excel_Seams record to each engine context, found by the address of SeamsKey.
 */
#include "libraries/excel/excel_seams.h"

namespace {

const char SeamsKey = 0;

} // namespace

Excel_Seams *Excel_seams(Kelda_Context *ctx) { return (Excel_Seams *)Kelda_Seams_find(ctx, &SeamsKey); }

Excel_Seams *Excel_makeSeams(Kelda_Context *ctx) {
  return (Excel_Seams *)Kelda_Seams_make(ctx, &SeamsKey, sizeof(Excel_Seams));
}
