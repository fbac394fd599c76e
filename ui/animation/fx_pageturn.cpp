// The page-curl renderer is not built yet: a renderer cannot be made (8, not
// out of memory, which the host would be told of), so a control asked for a
// page turn keeps showing its plain content.
#include "ui/animation/fx_pageturn.h"

#include <stddef.h>

#include "libraries/platform/error.h"

int Fx_Pageturn_create(int32_t, float, uint32_t, int32_t, int32_t, int32_t, int32_t,
                       Fx_Pageturn **renderer) {
  if (renderer != NULL) *renderer = NULL;
  return Error_BadArgument;
}
void Fx_Pageturn_destroy(Fx_Pageturn *) {}
void Fx_Pageturn_setAngle(Fx_Pageturn *, float) {}
void Fx_Pageturn_setOptions(Fx_Pageturn *, uint32_t, int32_t, int32_t, int32_t, int32_t) {}
int Fx_Pageturn_renderAlpha(Fx_Pageturn *, int32_t, const Wasp_Bitmap *, const Wasp_Bitmap *,
                            Wasp_Bitmap *, Wasp_Bitmap *, const Point *, const BoundingBox *, int) {
  return Error_BadArgument;
}
