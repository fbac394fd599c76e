// Control bitmaps: each input becomes a data blob, opened as a bitmap in
// each decode mode (its dimensions, orientation, status and JPEG data
// asked for), copied, and drawn as the stretched and tiled background of a
// control on an in-memory screen. Nothing may read outside the input, hang,
// or leave engine memory behind. Seeds: the corpus's image folders.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/component/comp_lock.h"
#include "ui/component/iunknown.h"
#include "ui/controls/graphics/bitmap.h"
#include "ui/controls/graphics/data_blob.h"
#include "ui/controls/panels/panel.h"
#include "ui/controls/graphics/shape.h"
#include "libraries/images/images_slot.h"
#include "libraries/rasteriser/rasteriser_slot.h"

namespace {

// The size is shared by the pixel buffer, the display and the panel. hostLock hands out the buffer
// without its size, so the three have to change together.
const int W = 64, H = 48;
std::vector<uint16_t> pixels(W *H);
// Built once by LLVMFuzzerInitialize and kept for the whole process; each input only adds its own
// control to panel and takes it off again.
UnidispClient *root = nullptr;
UIControlContext *uc = nullptr;
UIControl_Panel *panel = nullptr;

// The display draws straight into pixels, one uint16_t for each of the 3072 positions. The buffer
// is never resized, so the pointer stays valid, and unlocking and updating have nothing to do
// because no window shows the result.
void *hostLock(void *) { return pixels.data(); }
void hostUnlock(void *, UnidispDisplay *) {}
void hostUpdate(void *, int, int, int, int) {}
void *noBuffer(void *) { return nullptr; }
int makeDispEng(Kelda_Context *ctx, DispEng **out) { return DispEng_initialise(ctx, out); }

// Builds a bare interactive control by hand, starting from zeroed memory. The pointer returned is
// to the control embedded in the allocation; the caller owns it and ends it with
// UIControl_Object_destroy.
UIControl_Control *makeControl() {
  UIControl_Interactive *i = (UIControl_Interactive *)Pal_Mem_calloc(1, sizeof(UIControl_Interactive));
  if (i == nullptr)
    return nullptr;
  UIControl_Control *c = &i->control;
  // Until the vtable is set the object can't be destroyed through it, so this failure frees the
  // raw memory. Later failures go through UIControl_Object_destroy.
  if (UIControl_Object_Internal_setVtable(&c->object, uc, 0, 40) != 0) {
    Pal_Mem_free(i);
    return nullptr;
  }
  UIControl_Interactive_Internal_create(uc, c);
  // Has to come before UIControl_Control_init, whose failure path already destroys the object
  // through this entry.
  c->object.vtable->destroy = UIControl_Interactive_Internal_destroy;
  if (UIControl_Control_init(c, uc) != 0) {
    UIControl_Object_destroy(&c->object);
    return nullptr;
  }
  return c;
}

} // namespace

// Only a failed engine start is returned as an error. Each later failure aborts, since without a
// display and a panel the inputs would exercise nothing.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  if (err != 0)
    return err;
  Kelda_Context *ctx = KeldaTest_context();
  // The rasteriser and the image system are skipped if their slots are already filled.
  if ((!Rasteriser_slot(ctx)->edgeTuning && Wasp_initialise(ctx) != 0) || VTableManager_initialise(ctx) != 0 ||
      Comp_initialise(ctx) != 0 ||
      (Images_slot(ctx)->images == nullptr && (Image_initialise(ctx, nullptr, Image_Start_NoWorkers, 5) != 0 ||
                                  Image_Formats_initialise(ctx) != 0))) {
    fprintf(stderr, "control_bitmap: no component layer or image system\n");
    abort();
  }
  // The component lock is held while the display, the context and the panel are built, as it is
  // for the whole of each input.
  Comp_lock(ctx);
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr;
  // UnidispManager_displayAttach reports success as 1, unlike its neighbours, which return 0.
  if (UnidispDisplay_create(ctx, W, H, 96, hostLock, hostUnlock, hostUpdate, noBuffer, noBuffer, nullptr, 0,
                            &display) != 0 ||
      UnidispManagerDefaultConstructor_create(0, 0, &constructor) != 0 ||
      UnidispClientDisplay_create(ctx, constructor, &root) != 0 || UnidispManager_displayAttach(root, display) != 1) {
    fprintf(stderr, "control_bitmap: no display\n");
    abort();
  }
  UIControlContext_Features features = {};
  features.dispEngInitialise = makeDispEng;
  err = UIControlContext_initialise(ctx, root, &features, 0, &uc);
  if (err == 0)
    err = UIControl_Panel_create(uc, &panel);
  if (err == 0)
    err = UIControl_Control_init((UIControl_Control *)panel, uc);
  if (err != 0) {
    fprintf(stderr, "control_bitmap: no control context (%d)\n", err);
    abort();
  }
  UIControl_Control_setDimensions((UIControl_Control *)panel, W, H);
  UIControl_Panel_setRoot(panel);
  if (UIControl_Panel_show(panel, 1) != 0)
    abort();
  Comp_unlock(ctx);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 20)
    return 0;
  Kelda_Context *ctx = KeldaTest_context();
  Comp_lock(ctx);
  // Both heap readings are taken under the component lock, this one before the control exists and
  // the other after it is gone.
  size_t before = Pal_Mem_Test_allocatedBytes();
  UIControl_Control *c = makeControl();
  // A control that the panel refuses still belongs to this function. Clearing c afterwards skips
  // the loop and the removal, but the heap check still runs.
  if (c != nullptr && UIControl_Container_add((UIControl_Control *)panel, c) != 0) {
    UIControl_Object_destroy(&c->object);
    c = nullptr;
  }
  // Each mode has its own look: 0 is stretched at 40 by 30, 1 is tiled at 47 by 25, and 2 is
  // fitted at 54 by 20 with orientation 8 in place of 0.
  for (int mode = 0; c != nullptr && mode < 3; mode++) {
    // Each round needs a new copy, because after UIControl_DataBlob_setBlob the bytes are no
    // longer freed here. The block has the input's exact size, so reading past it can be noticed;
    // an empty input gets one byte, which keeps null as the sign of a failed allocation.
    uint8_t *bytes = (uint8_t *)Pal_Mem_malloc(size ? size : 1);
    UIControl_DataBlob *blob = nullptr;
    UIControl_Bitmap *b = nullptr;
    if (bytes == nullptr || UIControl_DataBlob_create(uc, &blob) != 0) {
      Pal_Mem_free(bytes);
      break;
    }
    memcpy(bytes, data, size);
    UIControl_DataBlob_setBlob(blob, bytes, (uint32_t)size);
    if (UIControl_Bitmap_create(uc, &b) != 0) {
      // The blob is destroyed here only because no bitmap exists to take it; after
      // UIControl_Bitmap_setDataBlob this function leaves it alone.
      UIControl_DataBlob_destroy(&blob);
      break;
    }
    UIControl_Bitmap_init(b, ctx);
    UIControl_Bitmap_setMode(b, mode);
    UIControl_Bitmap_setOrientation(b, mode == 2 ? 8 : 0);
    UIControl_Bitmap_setDataBlob(b, blob);
    int32_t w = 0, h = 0, o = 0, effective = 0;
    int known = 0;
    UIControl_Bitmap_getDimensions(b, &w, &h, &known, &o);
    UIControl_Bitmap_getOrientation(b, nullptr, &effective);
    uint32_t status = 0;
    int32_t error = 0;
    UIControl_Bitmap_getStatus(b, &status, &error);
    // JPEG data is asked for once per input and only up to 1048576 pixels, so that a small file
    // claiming huge dimensions can't stall the run: 1024 by 1024 passes, 1025 by 1024 doesn't. The
    // product is taken in 64 bits because 65536 by 65536 would wrap to 0 in 32.
    if (mode == 0 && w > 0 && h > 0 && (int64_t)w * h <= 1 << 20) {
      uint32_t length = 0;
      uint8_t *jpeg = nullptr;
      if (UIControl_Bitmap_getJpegData(b, &length, &jpeg) == 0)
        Pal_Mem_free(jpeg);
    }
    UIControl_Shape *s = nullptr;
    if (UIControl_Control_getShape(c, 1, &s) == 0) {
      UIControl_Control_setDimensions(c, 40 + mode * 7, 30 - mode * 5);
      UIControl_Shape_setBgColourFill(s, 0);
      UIControl_Shape_addBackground(s, b);
      UIControl_Shape_setBackgroundStyle(s, mode == 1 ? UIControl_Shape_Tile : mode == 2 ? UIControl_Shape_Fit
                                                                                         : UIControl_Shape_Stretch);
      // Setting the background only records it; the commit makes the display draw, so it must come
      // before the bitmap is destroyed.
      UnidispManager_commitUpdates(root);
    }
    UIControl_Object_destroy(&b->object);
  }
  if (c != nullptr) {
    // The control leaves the panel first, so that the long-lived panel doesn't keep a pointer to a
    // destroyed child.
    UIControl_Container_remove((UIControl_Control *)panel, c);
    UIControl_Object_destroy(&c->object);
  }
  size_t after = Pal_Mem_Test_allocatedBytes();
  Comp_unlock(ctx);
  // Growth of up to 65536 bytes in one run is accepted and only more than that aborts, so a small
  // leak does not show up here.
  if (after > before + 65536) {
    fprintf(stderr, "engine heap: %zu bytes before the run, %zu after\n", before, after);
    abort();
  }
  return 0;
}
