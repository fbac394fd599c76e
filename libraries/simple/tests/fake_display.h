// A display for the framework's tests: the facade the framework creates
// through its display configuration, whose document views are made by the
// test's own function. A test sets the hooks before it creates a handle
// (they are shared by every test of the program) and passes
// FakeDisplay::config as the handle's display configuration.
#pragma once

#include <string.h>

#include "libraries/fonts/fonts_slot.h"
#include "libraries/images/images_slot.h"
#include "libraries/simple/simple_internal.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/images/image.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/start/kelda_start.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/core/tests/support/test_fonts.h"

namespace FakeDisplay {

typedef int (*CreateViewFn)(CommonDispman *facade, Edr *doc, UnidispDocView **out);
typedef void (*SetFocusFn)(CommonDispman *facade, const BoundingBox *box);
typedef void (*FinishFn)(CommonDispman *facade);

inline CreateViewFn createView = nullptr;
inline SetFocusFn setFocus = nullptr; // null: the facade has no focus rectangle
inline FinishFn finish = nullptr;     // adds what a test's views need to a new facade

// Sets the hooks in one call; each test's handle set-up calls it.
inline void use(CreateViewFn views, SetFocusFn focus = nullptr, FinishFn finishing = nullptr) {
  createView = views;
  setFocus = focus;
  finish = finishing;
}

inline void destroy(CommonDispman *f) { Pal_Mem_free(f); }

inline int create(Kelda_Context *ctx, const CommonDispman_SharedConfig *, Kelda_Screen *screen, uint32_t colour,
                  CommonDispman **out) {
  auto *f = (CommonDispman *)Pal_Mem_calloc(1, sizeof(CommonDispman));
  if (f == nullptr) return Error_OutOfMemory;
  f->context = ctx;
  f->screen = screen;
  f->colour = colour;
  f->ops.destroy = destroy;
  f->ops.createDocView = createView;
  f->ops.setFocusRectangle = setFocus;
  if (finish != nullptr) finish(f);
  *out = f;
  return 0;
}

inline void config(void *record) {
  auto *c = (SimpleApp_DisplayConfig *)record;
  memset(c, 0, sizeof *c);
  c->create = create;
}

// A 480 x 800 screen at 160 dpi.
inline Kelda_Screen screen() {
  Kelda_Screen s = {};
  s.width = 480;
  s.height = 800;
  s.resolution = 160;
  return s;
}

// On the core thread: the installed fonts (standing in for fonts a file
// does not embed) and the image framework (the start list's image subset),
// for laying documents out, each started only when the engine has none;
// *ownsFonts and *ownsImages say which the caller is to stop (the images
// with Kelda_Stop_subset). 0 or the first failing start's code.
inline int startLayoutServices(Kelda_Context *ctx, bool *ownsFonts, bool *ownsImages) {
  if (Fonts_slot(ctx)->fonts == nullptr) {
    uint16_t *wide = ustrdupchar(KeldaTest_fontFolderUrl("liberation2").c_str());
    Url *fonts = Url_createPrivate(wide);
    Pal_Mem_free(wide);
    int err = Font_initialise(ctx, fonts);
    Url_destroy(fonts);
    if (err != 0) return err;
    *ownsFonts = true;
  }
  if (Images_slot(ctx)->images == nullptr) {
    Kelda_StartOptions options = {};
    options.imageFlags = Image_Start_NoWorkers;
    int err = Kelda_Start_subsetWith(ctx, Kelda_StartSubset_Images, &options);
    if (err != 0) return err;
    *ownsImages = true;
  }
  return 0;
}

} // namespace FakeDisplay
