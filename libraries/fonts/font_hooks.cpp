// The ROM font registration hooks the host calls while it configures the
// engine. They live apart from the rest of the engine so that a host test
// can put its own recording versions in their place.
#include "libraries/core/quarel_api.h"
#include "libraries/fonts/font_cmap.h"
#include "libraries/fonts/font_context.h"
#include "libraries/fonts/font_stroke.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"

void Quarel_Font_Register_latin(Quarel_Context *core) { (void)core; }
void Quarel_Font_Register_wgl4(Quarel_Context *core) { (void)core; }

int Quarel_Font_Register_cjk(Quarel_Context *core) {
  Font_Context *fc = core && core->keldaContext ? Fonts_slot(core->keldaContext)->fonts : nullptr;
  if (fc == nullptr) return Error_BadArgument;
  (void)Font_Cmap_Format9999_register(fc->cmap);
  return Font_Stroke_register(&fc->stroke) ? 0 : Error_OutOfMemory;
}
