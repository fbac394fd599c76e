/*
 * Finds or makes an engine's seam record, keyed by the address of a private constant whose value
 * is not used.
 */
#include "ui/animation/animation_seams.h"

namespace {

const char SeamsKey = 0;

} // namespace

UnidispAnimation_Seams *UnidispAnimation_seams(Kelda_Context *ctx) {
  return (UnidispAnimation_Seams *)Kelda_Seams_find(ctx, &SeamsKey);
}

UnidispAnimation_Seams *UnidispAnimation_makeSeams(Kelda_Context *ctx) {
  return (UnidispAnimation_Seams *)Kelda_Seams_make(ctx, &SeamsKey, sizeof(UnidispAnimation_Seams));
}
