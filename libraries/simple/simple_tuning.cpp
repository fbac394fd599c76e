// Feature tuning and feature access.
#include "libraries/simple/simple_tuning.h"

#include <string.h>

#include "libraries/simple/simple_internal.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"

// Steps for up and right are negative, for down and left positive, and a repeat moves half as far.
// The zoom-out factors are fractions here (0.6); AppSimple_FeatureTuning_update rewrites them as
// divisors (1.4), so a record means something different before and after that call.
const SimpleApp_FeatureTuning AlienFeatureTuning = {
    .zoomInAmount = 1.4, .zoomOutAmount = 0.6, .zoomInRepeatAmount = 1.4, .zoomOutRepeatAmount = 0.6,
    .tessalinInAmount = 1.2, .tessalinOutAmount = 0.8, .tessalinInRepeatAmount = 1.2, .tessalinOutRepeatAmount = 0.8,
    .zoomLimitMin = 0.05, .zoomLimitMax = 8.0,
    .panUpAmount = -32, .panDownAmount = 32, .panLeftAmount = 32, .panRightAmount = -32,
    .panUpRepeatAmount = -16, .panDownRepeatAmount = 16, .panLeftRepeatAmount = 16, .panRightRepeatAmount = -16,
    .panToPageEnable = 0, .panToPageLeftRight = 0, .panBorderWidth = 0, .panIterations = 1,
    .zoomIterations = 3, .tessalinPanIterations = 1, .tessalinIterations = 1,
    .panVertMin = 0, .panVertMax = 0x7FFFFFFF, .alwaysCentreSearchResult = 0,
    .panLimitsReporting = 0x10001, .flowModeKeepZoom = 1, .fitSmallImages = 0, .fitZoomAsFloor = 0,
    .panFocusObjsOnscreen = 0, .enableSmartScrolling = 1, .afterSmartScrolling = {0, 0, 1, 0}};

// A flat copy is enough because the record holds nothing but numbers, as the size check in the
// header confirms.
SimpleApp_FeatureTuning *SimpleApp_FeatureTuning_createDefaults(const SimpleApp_FeatureTuning *source) {
  SimpleApp_FeatureTuning *t = (SimpleApp_FeatureTuning *)Pal_Mem_malloc(sizeof *t);
  if (t != nullptr) memcpy(t, source != nullptr ? source : &AlienFeatureTuning, sizeof *t);
  return t;
}

namespace {

// Properties are read unsigned. Callers cast back to int32_t, which lets negative values survive
// the trip: a fallback of -32 goes in as 0xFFFFFFE0 and comes out as -32.
uint32_t readInt(Kelda_Context *ctx, const char *key, uint32_t fallback) {
  return Pal_Properties_getInt(ctx, ctx->properties, key, fallback);
}

// A percentage property over a factor: 140 means 1.4.
double getZoomInProperty(Kelda_Context *ctx, const char *key, double value) {
  // The fallback goes through the same integer, so a factor keeps two decimals at most even when
  // no property is set: 1.255 becomes 125 and then 1.25.
  return (int32_t)readInt(ctx, key, (uint32_t)(int32_t)(value * 100)) / 100.0;
}

// A zoom-out property stored as a fraction (60 means 0.6) and turned into a
// divisor; 100 or more takes the zoom-in partner.
double getZoomOutProperty(Kelda_Context *ctx, const char *key, double value, double partner) {
  // The fraction is mirrored around 1: 60 gives (200 - 60) / 100 = 1.4 and 80 gives 1.2. The
  // conversion must not run twice on one record: with no property set, a stored 1.5 would be read
  // as 150 and replaced by the partner.
  int32_t read = (int32_t)readInt(ctx, key, (uint32_t)(int32_t)(value * 100));
  return read < 100 ? (200 - read) / 100.0 : partner;
}

// The field is both fallback and destination, so a property that is not set leaves it as it was.
void getTuningProperty(Kelda_Context *ctx, const char *key, int32_t *field) {
  *field = (int32_t)readInt(ctx, key, (uint32_t)*field);
}

} // namespace

// Rewrites the record in place. The result is 1 on each path, so it does not tell a caller whether
// anything was applied.
int AppSimple_FeatureTuning_update(SimpleLib *lib, SimpleApp_FeatureTuning *t) {
  if (lib == nullptr || t == nullptr || !lib->tuningPending) return 1;
  Kelda_Context *ctx = lib->ctx;
  // Leaves tuningPending set, so a later call can still apply the properties once they exist.
  if (ctx == nullptr || ctx->properties == nullptr) return 1;
  t->zoomLimitMin = getZoomInProperty(ctx, "FV_ZoomLimitMin", t->zoomLimitMin);
  t->zoomLimitMax = getZoomInProperty(ctx, "FV_ZoomLimitMax", t->zoomLimitMax);
  t->zoomInAmount = getZoomInProperty(ctx, "FV_zoomInAmount", t->zoomInAmount);
  // Each zoom-in factor must be read before its zoom-out partner, which may take it over: with
  // FV_zoomInAmount at 150 and FV_zoomOutAmount at 100, both end up as 1.5.
  t->zoomOutAmount = getZoomOutProperty(ctx, "FV_zoomOutAmount", t->zoomOutAmount, t->zoomInAmount);
  t->zoomInRepeatAmount = getZoomInProperty(ctx, "FV_zoomInRepeatAmount", t->zoomInRepeatAmount);
  t->zoomOutRepeatAmount = getZoomOutProperty(ctx, "FV_zoomOutRepeatAmount", t->zoomOutRepeatAmount, t->zoomInRepeatAmount);
  t->tessalinInAmount = getZoomInProperty(ctx, "FV_tessalinInAmount", t->tessalinInAmount);
  t->tessalinOutAmount = getZoomOutProperty(ctx, "FV_tessalinOutAmount", t->tessalinOutAmount, t->tessalinInAmount);
  t->tessalinInRepeatAmount = getZoomInProperty(ctx, "FV_tessalinInRepeatAmount", t->tessalinInRepeatAmount);
  t->tessalinOutRepeatAmount =
      getZoomOutProperty(ctx, "FV_tessalinOutRepeatAmount", t->tessalinOutRepeatAmount, t->tessalinInRepeatAmount);
  // Maps property names to integer fields. A row may name nothing but a 32-bit integer field,
  // because the loop writes through an int32_t pointer made from the offset. fitZoomAsFloor and
  // afterSmartScrolling have no property and keep the values they came with.
  static const struct {
    const char *key;
    size_t offset;
  } ints[] = {
      {"FV_panUpAmount", offsetof(SimpleApp_FeatureTuning, panUpAmount)},
      {"FV_panDownAmount", offsetof(SimpleApp_FeatureTuning, panDownAmount)},
      {"FV_panLeftAmount", offsetof(SimpleApp_FeatureTuning, panLeftAmount)},
      {"FV_panRightAmount", offsetof(SimpleApp_FeatureTuning, panRightAmount)},
      {"FV_panUpRepeatAmount", offsetof(SimpleApp_FeatureTuning, panUpRepeatAmount)},
      {"FV_panDownRepeatAmount", offsetof(SimpleApp_FeatureTuning, panDownRepeatAmount)},
      {"FV_panLeftRepeatAmount", offsetof(SimpleApp_FeatureTuning, panLeftRepeatAmount)},
      {"FV_panRightRepeatAmount", offsetof(SimpleApp_FeatureTuning, panRightRepeatAmount)},
      {"FV_panToPageEnable", offsetof(SimpleApp_FeatureTuning, panToPageEnable)},
      {"FV_panToPageLeftRight", offsetof(SimpleApp_FeatureTuning, panToPageLeftRight)},
      {"FV_panBorderWidth", offsetof(SimpleApp_FeatureTuning, panBorderWidth)},
      {"FV_panIterations", offsetof(SimpleApp_FeatureTuning, panIterations)},
      {"FV_tessalinPanIterations", offsetof(SimpleApp_FeatureTuning, tessalinPanIterations)},
      {"FV_zoomIterations", offsetof(SimpleApp_FeatureTuning, zoomIterations)},
      {"FV_tessalinIterations", offsetof(SimpleApp_FeatureTuning, tessalinIterations)},
      {"FV_panVertMin", offsetof(SimpleApp_FeatureTuning, panVertMin)},
      {"FV_panVertMax", offsetof(SimpleApp_FeatureTuning, panVertMax)},
      {"FV_alwaysCentreSearchResult", offsetof(SimpleApp_FeatureTuning, alwaysCentreSearchResult)},
      {"FV_panLimitsReporting", offsetof(SimpleApp_FeatureTuning, panLimitsReporting)},
      {"Quarel_flowModeKeepZoom", offsetof(SimpleApp_FeatureTuning, flowModeKeepZoom)},
  };
  for (const auto &row : ints) getTuningProperty(ctx, row.key, (int32_t *)((char *)t + row.offset));
  // The value supplied in the record is discarded. With images disabled it stays 0; otherwise
  // FitSmallImages decides and defaults to 1, so the built-in 0 becomes 1 when neither property is
  // set.
  t->fitSmallImages = 0;
  if (readInt(ctx, "EnableImages", 1) != 0) t->fitSmallImages = readInt(ctx, "FitSmallImages", 1) != 0;
  getTuningProperty(ctx, "FV_panFocusObjsOnscreen", &t->panFocusObjsOnscreen);
  // The library configuration has the last word: with smart scrolling off there, the property is
  // not even read. Otherwise the result is reduced to 0 or 1.
  if (lib->config.smartScrolling == 0)
    t->enableSmartScrolling = 0;
  else
    t->enableSmartScrolling = readInt(ctx, "Quarel_enableSmartScrolling", t->enableSmartScrolling != 0) != 0;
  // Cleared last, which makes later calls return early and protects the divisors from a second
  // conversion.
  lib->tuningPending = 0;
  return 1;
}

/* ---- feature access -------------------------------------------------------------------- */

int FeatureAccess_initialise(SimpleLib *lib) {
  FeatureAccess *f = (FeatureAccess *)Pal_Mem_calloc(1, sizeof *f);
  if (f == nullptr) return Error_OutOfMemory;
  // Attached before the features are made, since they are handed nothing but lib. The zeroed
  // allocation means a slot that is not filled reads as null.
  lib->features = f;
  // A feature that cannot be made leaves its slot empty: the plain
  // behaviour applies.
  Quarel_Feature_flowMode(lib);
  Quarel_Feature_inertialScrolling(lib);
  Quarel_Feature_state(lib);
  return 0;
}

// Can be called twice, or after a failed initialise, since it returns when no record is attached.
// The record stays attached until the end because the search and inertial hooks receive only lib.
void FeatureAccess_finalise(SimpleLib *lib) {
  if (lib == nullptr || lib->features == nullptr) return;
  FeatureAccess *f = lib->features;
  // Slots 0 to 2 are plain allocations; the later ones own more and are taken apart one by one.
  for (int i = 0; i <= 2; i++) Pal_Mem_free(f->slot[i]);
  auto *state = (ViewState_Feature *)f->slot[FeatureAccess_ViewState];
  // A view state still waiting to be applied belongs to the feature and goes before the feature's
  // own memory.
  if (state != nullptr) AppSimple_freeViewState(lib, state->pending);
  Pal_Mem_free(state);
  auto *search = (SimpleSearch_Feature *)f->slot[FeatureAccess_Search];
  if (search != nullptr && search->finalise != nullptr) search->finalise(lib);
  Pal_Mem_free(f->slot[FeatureAccess_Search]);
  Pal_Mem_free(f->slot[FeatureAccess_ContScroll]);
  auto *inertial = (Simple_InertialOps *)f->slot[FeatureAccess_Inertial];
  if (inertial != nullptr && inertial->destroy != nullptr) inertial->destroy(lib);
  Pal_Mem_free(f);
  lib->features = nullptr;
}

// Valid slots are 0 to 6. A missing handle, a missing record, a bad index and an empty slot all
// give null, so callers need one test to fall back to the plain behaviour.
void *FeatureAccess_get(SimpleLib *lib, int slot) {
  return lib != nullptr && lib->features != nullptr && slot >= 0 && slot < 7 ? lib->features->slot[slot]
                                                                               : nullptr;
}
