// Effect inputs from the bytes: an effect list of parameter blocks (any
// kind, any words) added, changed and applied to a small picture, and a 3D
// effect client given a child extent, a transform, perspective distance,
// pivot and reflection, then drawn into a small screen and hit-tested.
// Transforms may be singular, points may fall behind the eye, extents may
// be empty or inverted. Then a canvas command sequence: any command numbers
// with any arguments, colour and gradient styles with stops, saved states,
// and a context detached from its canvas part way.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzz/fuzz_bytes.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/client.h"
#include "libraries/display/effect_list.h"
#include "libraries/gpu/canvas/canvas.h"
#include "libraries/gpu/canvas/canvas2d.h"
#include "libraries/images/image_cache.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_rotate.h"
#include "ui/animation/effects/effect_3d.h"

// Reads the input as one stream: a single FuzzBytes is passed by reference to effectList, effect3d
// and canvasCommands in that order, so what one stage takes decides where the next begins. Each
// stage makes its own objects, drives them with values from the stream and destroys them before it
// returns; only the pixel buffer in effect3d outlives a call. The image cache is started only once
// the engine has come up without error.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  if (!err) err = ImageCache_initialise(KeldaTest_context());
  return err;
}

namespace {

const int W = 48, H = 32;

void effectList(FuzzBytes &in) {
  Wasp_Bitmap *a = nullptr, *b = nullptr;
  if (Wasp_Bitmap_create(&a, W, H, Pixel_Format_b5g6r5, 96) || Wasp_Bitmap_create(&b, W, H, Pixel_Format_b5g6r5, 96)) {
    Wasp_Bitmap_destroy(a);
    return;
  }
  // A pattern in which neighbours differ; the largest value, 47 * 997 + 31 * 31 = 47820, fits the
  // 16-bit pixel.
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) *(uint16_t *)(void *)Wasp_Bitmap_pixelAt(a, x, y) = (uint16_t)(x * 997 + y * 31);
  EffectList *list = EffectList_create();
  int items = in.byte() % 6;
  for (int i = 0; i < items && list; i++) {
    int32_t block[EffectList_BlockBytes / 4];
    block[0] = in.byte() % 9 - 1;
    if (block[0] == EffectList_Kind_Convolution) block[1] = in.byte() % 5 - 1;
    for (int k = 1; k < EffectList_BlockBytes / 4; k++) block[k] = block[0] == 3 && k == 1 ? block[1] : in.coord();
    if (block[0] == EffectList_Kind_SolidFill) block[1] = in.byte() % 12;
    int32_t index = -1;
    EffectList_add(list, block, &index);
    // The list holds at most five blocks while the index runs from -1 to 6, so places before the
    // start and past the end are tried too.
    if (in.byte() & 1) EffectList_set(list, (int32_t)(in.byte() % 8) - 1, block);
  }
  // When getInfo gives nonzero, a stands in both places and the list is applied with one bitmap;
  // otherwise b is the second.
  Wasp_Bitmap *pair[2] = {a, EffectList_getInfo(list) ? a : b};
  EffectList_apply(KeldaTest_context(), list, pair, 2);
  EffectList *copy = EffectList_copy(list);
  EffectList_apply(KeldaTest_context(), copy, pair, 2);
  EffectList_destroy(copy);
  EffectList_destroy(list);
  Wasp_Bitmap_destroy(a);
  Wasp_Bitmap_destroy(b);
}

struct Child {
  UnidispClient base;
  IUnidispDisplayable displayable;
};

// Fills a 20 by 12 box at the origin, cut to clip, when there is one, and to the screen's rotated
// size before it is converted to upright coordinates. At origin (50, 40) with a rotated size of 64
// by 48, 14 by 8 pixels remain. An empty or inverted remainder counts as success with nothing
// drawn.
int childRender(void *, Unidisp_WaspContext *, Wasp_Screen *screen, const Point *origin, const BoundingBox *,
                const BoundingBox *clip, const UnidispChange *, int) {
  BoundingBox r = {origin->x, origin->y, origin->x + 20, origin->y + 12};
  if (clip) BoundingBox_intersect(&r, clip);
  BoundingBox s = {0, 0, Wasp_Screen_getRotWidth(screen), Wasp_Screen_getRotHeight(screen)};
  BoundingBox_intersect(&r, &s);
  if (r.x0 >= r.x1 || r.y0 >= r.y1) return 0;
  BoundingBox up;
  Wasp_Rotate_displayBoxToScreenUp(&r, &up, screen);
  return Wasp_Screen_clearRect(screen, Pixel_Format_r8g8b8x8, 0x3366CC, 200, &up);
}

void *childQuery(void *o, UnidispIid iid) { return iid == iidUnidispDisplayable ? &((Child *)o)->displayable : nullptr; }

void effect3d(FuzzBytes &in) {
  Kelda_Context *ctx = KeldaTest_context();
  Child child;
  memset(&child, 0, sizeof child);
  UnidispClient_initialise(&child.base, childQuery, [](void *) {});
  child.base.object = &child;
  IUnidispDisplayable_defaultInit(&child.displayable, &child, childRender, in.byte() & 1);
  UnidispClient *client = nullptr;
  if (UnidispEffect3D_create(ctx, &child.base, &child.base, nullptr, &client)) return;
  Animatee *a = (Animatee *)UnidispClient_queryInterface(client, iidUnidispAnimatee);
  Matrix m;
  for (int i = 0; i < 16; i++) m.m[i] = in.coord();
  // An odd byte replaces the sixteen drawn elements with the identity, in which only element 14 is
  // then arbitrary.
  if (in.byte() & 1) {
    Matrix_setIdentityMatrix(&m);
    m.m[14] = in.coord();
  }
  Animatee_sendMessage(a, Effect3D_Transform, (intptr_t)&m, (int32_t)sizeof m);
  // Place the child through the client, as its manager would.
  Point o = {(int8_t)in.byte(), (int8_t)in.byte()};
  // The width runs from -8 to 71 and the height from -8 to 51: a width byte of 3 gives -5, an
  // inverted box, and 8 gives an empty one.
  BoundingBox e = {o.x, o.y, o.x + in.byte() % 80 - 8, o.y + in.byte() % 60 - 8};
  UnidispManager_moveClient(client, &child.base, &o, &e);
  Animatee_sendMessage(a, Effect3D_Perspective, in.word(), 0);
  Animatee_sendMessage(a, Effect3D_Alignment, in.byte() % 12, 0);
  Animatee_sendMessage(a, Effect3D_Reflection, in.byte(), 0);
  UnidispEffect3D_transformedExtent((UnidispEffect3D *)client->object);
  Wasp_Screen *screen = nullptr;
  static uint16_t pixels[64 * 48];
  if (Wasp_Screen_create(ctx, &screen, 64, 48, Pixel_Format_b5g6r5, 96, pixels) == 0) {
    Wasp_Screen_setRotation(screen, (int)(in.byte() % 4) - 1);
    IUnidispDisplayable *d = (IUnidispDisplayable *)UnidispClient_queryInterface(client, iidUnidispDisplayable);
    Unidisp_WaspContext dc = {};
    // 64 both ways, which covers the 64 by 48 screen also when it is turned to 48 by 64.
    BoundingBox all = {0, 0, 64, 64};
    IUnidispDisplayable_render(d, &dc, screen, &o, &all, &all, nullptr, in.byte());
    BoundingBox part = {(int8_t)in.byte(), (int8_t)in.byte(), in.byte(), in.byte()};
    UnidispManager_updateClientArea(client, &child.base, &part, nullptr);
    IUnidispDisplayable_render(d, &dc, screen, &o, &all, &all, nullptr, 255);
    UnidispHitData *hits = nullptr;
    if (UnidispHitData_create(&hits) == 0) {
      for (int i = 0; i < 4; i++) IUnidispDisplayable_hitTest(d, (int8_t)in.byte(), (int8_t)in.byte(), 0, hits);
      UnidispHitData_destroy(hits);
    }
    Wasp_Screen_destroy(screen);
  }
  // The client was made on child.base, which lives in this stack frame, so it has to go before the
  // function returns.
  UnidispClient_destroy(client);
}

void canvasCommands(FuzzBytes &in) {
  Kelda_Context *ctx = KeldaTest_context();
  Canvas *canvas = nullptr;
  Canvas2D *c = nullptr;
  if (Canvas_create(ctx, 1 + in.byte() % 48, 1 + in.byte() % 32, Pixel_Format_b5g6r5, 96 << 16, &canvas)) return;
  if (Canvas2D_create(ctx, canvas, nullptr, &c)) {
    Canvas_destroy(canvas);
    return;
  }
  CanvasGradient *gradient = nullptr;
  int32_t geometry[6];
  for (int32_t &g : geometry) g = (int8_t)in.byte();
  // A failed create leaves gradient null, and the style commands below then use a colour.
  if (in.byte() & 1 ? CanvasGradient_createLinear(geometry, &gradient) : CanvasGradient_createRadial(geometry, &gradient))
    gradient = nullptr;
  for (int i = in.byte() % 4; i > 0 && gradient; i--) {
    CanvasGradient_Stop stop = {in.coord(), (uint32_t)in.word()};
    CanvasGradient_addColourStop(gradient, &stop);
  }
  // detachAt may lie past the last command, and then the context stays attached. With 10 commands
  // and detachAt 4, commands 4 to 9 run on a detached context.
  int commands = in.byte() % 40, detachAt = in.byte() % 64;
  for (int i = 0; i < commands; i++) {
    if (i == detachAt) Canvas2D_detach(c);
    Canvas2D_Command cmd = {};
    cmd.word[0] = in.byte() % 36;
    // A byte that, taken as signed, divides by three brings a coord(); otherwise a further byte
    // gives a small value from -128 to 127.
    for (int k = 1; k < 11; k++) cmd.word[k] = (int8_t)in.byte() % 3 == 0 ? in.coord() : (int8_t)in.byte();
    if (cmd.word[0] == Canvas2D_SetFillStyle || cmd.word[0] == Canvas2D_SetStrokeStyle) {
      // Styles carry a gradient or a colour, never a made-up pointer.
      cmd.word[1] = gradient != nullptr && (in.byte() & 1) ? Canvas2D_Style_Gradient : Canvas2D_Style_Colour;
      cmd.word[2] = cmd.word[1] == Canvas2D_Style_Gradient ? (intptr_t)gradient : (intptr_t)in.word();
    }
    Canvas2D_cmd(c, &cmd);
    Canvas2D_Command q = {};
    q.word[0] = in.byte() % 9;
    Canvas2D_get(c, &q);
  }
  // The context was made on the canvas and may have been given the gradient's address as a style,
  // so it is destroyed before both.
  Canvas2D_destroy(c);
  CanvasGradient_destroy(gradient);
  Canvas_destroy(canvas);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzBytes in = {data, size};
  effectList(in);
  effect3d(in);
  canvasCommands(in);
  return 0;
}
