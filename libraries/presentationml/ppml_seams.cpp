/*
 * Finds or makes the presentation library's record on an engine context, keyed by SeamsKey's
 * address.
 */
#include "libraries/presentationml/ppml_seams.h"

namespace {

const char SeamsKey = 0;

} // namespace

Ppml_Seams *Ppml_seams(Kelda_Context *ctx) { return (Ppml_Seams *)Kelda_Seams_find(ctx, &SeamsKey); }

Ppml_Seams *Ppml_makeSeams(Kelda_Context *ctx) {
  return (Ppml_Seams *)Kelda_Seams_make(ctx, &SeamsKey, sizeof(Ppml_Seams));
}
