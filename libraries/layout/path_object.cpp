#include "libraries/layout/path_object.h"

#include "libraries/images/image.h"
#include "libraries/pixelcores/gradient.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/path.h"

void Layout_PathObject_destroy(Edr_Layout_StaticObject *o) {
  if (o == nullptr) return;
  Layout_PathPart *p = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
  if (o->flags1 & (Layout_Flag1_OwnsData | Layout_Flag1_OwnsResource)) Wasp_Path_destroy(p->path);
  Pal_Mem_free(p->attrs);
  if (p->fillKind == 2) Gradient_Fill_destroy(p->fill.gradient);
  if (p->fillKind == 3 && p->fill.imageFill != nullptr) {
    Layout_ImageFill *f = (Layout_ImageFill *)p->fill.imageFill;
    if (f->ownsImage) Image_destroy(f->image);
    Pal_Mem_free(f);
  }
  Pal_Mem_free(o->transform);
  Pal_Mem_free(o);
}
