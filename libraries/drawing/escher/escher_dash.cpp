#include "libraries/drawing/escher/escher_dash.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/dash.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/transform.h"

int32_t *Escher_makeDashPattern(int style, int cap, int32_t width) {
  // Multiples of the width, on and off alternating, 0 ending.
  static const uint8_t patterns[][7] = {
      {3, 1, 0},                // any other style
      {1, 1, 0},                // 2 system dot
      {3, 1, 1, 1, 0},          // 3 dash dot (system)
      {3, 1, 1, 1, 1, 1, 0},    // 4 dash dot dot (system)
      {1, 3, 0},                // 5 dot
      {4, 3, 0},                // 6 dash
      {8, 3, 0},                // 7 long dash
      {4, 3, 1, 3, 0},          // 8 dash dot
      {8, 3, 1, 3, 0},          // 9 long dash dot
      {8, 3, 1, 3, 1, 3, 0}};   // 10 long dash dot dot
  const uint8_t *p = patterns[style >= 2 && style <= 10 ? style - 1 : 0];
  int32_t *out = (int32_t *)Pal_Mem_malloc(7 * sizeof(int32_t));
  if (out == nullptr) return nullptr;
  int n = 0;
  for (; p[n] != 0; n++) {
    int64_t v = (int64_t)p[n] * width;
    out[n] = v > INT32_MAX ? INT32_MAX : v < 1 ? 1 : (int32_t)v;
  }
  out[n] = -1;
  if (cap < Escher_Cap_Flat) {
    // The stroker adds a cap at both ends of each dash: shorten the dash by
    // the width (to no less than 65) and lengthen the gap as much.
    for (int i = 0; i + 1 < n; i += 2) {
      int64_t g = out[i];
      int64_t shortened = g - width <= 64 ? 65 : g - width;
      int64_t gap = (int64_t)out[i + 1] + (g - shortened);
      out[i] = (int32_t)shortened;
      out[i + 1] = gap < 1 ? 1 : gap > INT32_MAX ? INT32_MAX : (int32_t)gap;
    }
  }
  return out;
}

int Escher_dashPath(void *context, const Wasp_Path *path, int style, int cap, int32_t width, Wasp_Path **dashed) {
  *dashed = nullptr;
  int32_t *pattern = Escher_makeDashPattern(style, cap, width);
  if (pattern == nullptr) return Error_OutOfMemory;
  Wasp_Path *out = nullptr;
  int err = Wasp_Path_create(&out, 0x10000);
  if (err == 0) {
    // Dashes shorter than a unit would multiply without bound: a line
    // thinner than that is left whole.
    if (width < 1)
      err = Wasp_Path_copyInto(path, out);
    else
      err = Wasp_Path_dash(context, path, out, Wasp_Transform_getId(), pattern, 0x10000);
  }
  Pal_Mem_free(pattern);
  if (err != 0) {
    Wasp_Path_destroy(out);
    return err;
  }
  *dashed = out;
  return 0;
}
