// The single-image view: one screen-sized b5g6r5 bitmap uploaded to a host
// image and drawn as one quad, panned and zoomed, outside the cache.
#include "libraries/core/screen_db.h"
#include "libraries/gpu/gpu_state.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/transform.h"

namespace {

// 1.0 in 16.16 fixed point, the scale of the zoom and of both pans; a zoom of 0x18000 is 1.5.
const int32_t One = 0x10000;

// Derives the rotated pan from panX and panY by quarter turns; values other than 1 to 3 count as
// unrotated. With rotation 1, a pan of (5, 3) becomes (-3, 5). Whatever writes the pan has to call
// this afterwards, because rendering and the screen-filled test read only the rotated pair.
void rotatePan(Gpu_State *state) {
  Gpu_SingleImage *s = &state->singleImage;
  switch (state->screenRotation) {
    case 1:
      s->rotatedPanX = Wasp_wrapNeg(s->panY);
      s->rotatedPanY = s->panX;
      break;
    case 2:
      s->rotatedPanX = Wasp_wrapNeg(s->panX);
      s->rotatedPanY = Wasp_wrapNeg(s->panY);
      break;
    case 3:
      s->rotatedPanX = s->panY;
      s->rotatedPanY = Wasp_wrapNeg(s->panX);
      break;
    default:
      s->rotatedPanX = s->panX;
      s->rotatedPanY = s->panY;
      break;
  }
}

// The state while the view is on; null otherwise.
Gpu_State *enabledState(void) {
  Gpu_State *state = Gpu_getState();
  return state != nullptr && state->singleImage.enabled ? state : nullptr;
}

void screenSize(int *width, int *height) {
  // Zeroed first, so the size reads as 0 x 0 if the host call fills nothing in.
  AlienScreenConfiguration config = {};
  AlienScreen_getConfiguration(Gpu_getHost(), &config);
  *width = config.quarelScreenWidth;
  *height = config.quarelScreenHeight;
}

} // namespace

// Answers 1 for a null record, otherwise 0. The zoom must not stay at the zero the reset gives it,
// because the next zoom change divides by it.
int Gpu_SingleImage_initialise(Kelda_Context *ctx, Gpu_SingleImage *singleImage) {
  (void)ctx;
  if (singleImage == nullptr) return 1;
  *singleImage = {};
  singleImage->zoom = One;
  return 0;
}

// Switches between this view and the ordinary GPU layer, which exclude each other: turning one on
// turns the other off. Neither flag changes while the rendering property is 0.
void Gpu_SingleImage_setActive(int active) {
  Gpu_State *state = Gpu_getState();
  Kelda_Context *ctx = Gpu_getEngineContext();
  // The state is tested first: it is reached through the engine context, so once it is non-null
  // ctx can be dereferenced.
  if (state == nullptr ||
      Pal_Properties_getInt(ctx, ctx->properties, "Quarel_gpuRendering", 0) == 0)
    return;
  state->singleImage.enabled = active;
  state->enabled = active == 0 ? 1 : 0;
}

int Gpu_SingleImage_isEnabled(void) {
  Gpu_State *state = Gpu_getState();
  return state != nullptr ? state->singleImage.enabled : 0;
}

// Uploads the whole width x height bitmap on each accepted call; x, y, w and h only take part in
// the check that accepts or refuses it.
void Gpu_SingleImage_updateImage(const uint16_t *pixels, int width, int height, int stride, int x,
                                 int y, int w, int h) {
  (void)stride;
  Gpu_State *state = enabledState();
  if (state == nullptr || pixels == nullptr || Gpu_areUpdatesBlocked() || width <= 0 ||
      height <= 0 || (unsigned)x + (unsigned)w > (unsigned)width ||
      (unsigned)y + (unsigned)h > (unsigned)height)
    return;
  Gpu_SingleImage *s = &state->singleImage;
  Alien_Context *host = Gpu_getHost();
  Gpu_lockBracket(state);
  AlienGpu_beginImageUpdates(host);
  if (s->image != 0) {
    AlienGpu_updateImage(host, s->image, QuarelScreenFormat_b5g6r5, 0, 0, width, height,
                         (void *)pixels);
  } else {
    // The size is recorded only when the host made an image. After a failure image stays 0, so the
    // next update tries to create it again.
    s->image = AlienGpu_createImage(host, QuarelScreenFormat_b5g6r5, width, height, (void *)pixels);
    if (s->image != 0) {
      s->width = width;
      s->height = height;
    }
  }
  AlienGpu_endImageUpdates(host);
  Gpu_unlockBracket(state);
}

void Gpu_SingleImage_pan(int dx, int dy) {
  Gpu_State *state = enabledState();
  if (state == nullptr) return;
  Gpu_SingleImage *s = &state->singleImage;
  // The shift is done unsigned because left-shifting a negative int is not portable; a dx of -2
  // becomes -131072, which is -2.0.
  s->panX = Wasp_wrapAdd(s->panX, (int32_t)((uint32_t)dx << 16));
  s->panY = Wasp_wrapAdd(s->panY, (int32_t)((uint32_t)dy << 16));
  rotatePan(state);
}

// Zooms about the pixel (px, py): the pan's distance from that point, both measured from the
// screen centre, is scaled by new zoom over old. Going from 1.0 to 2.0 at 100 pixels right of
// centre with no pan gives 100 + (0 - 100) * 2 = -100.
void Gpu_SingleImage_setZoom(int32_t zoom, int px, int py) {
  Gpu_State *state = enabledState();
  // A zoom of 0 or below has no meaning, and the next ratio would divide by it.
  if (state == nullptr || zoom <= 0) return;
  Gpu_SingleImage *s = &state->singleImage;
  // Has to be taken before the new zoom is stored. The product needs 64 bits, and the old zoom is
  // above 0 because it starts at One and only positive values replace it.
  int32_t ratio = Wasp_wrap64(Wasp_div64((int64_t)zoom * 65536, s->zoom));
  int sw, sh;
  screenSize(&sw, &sh);
  int32_t sx = (int32_t)((uint32_t)(px - sw / 2) << 16);
  int32_t sy = (int32_t)((uint32_t)(py - sh / 2) << 16);
  s->panX = Wasp_wrapAdd(sx, fix16_mul(Wasp_wrapSub(s->panX, sx), ratio));
  s->panY = Wasp_wrapAdd(sy, fix16_mul(Wasp_wrapSub(s->panY, sy), ratio));
  s->zoom = zoom;
  rotatePan(state);
}

void Gpu_SingleImage_resetPanAndZoom(void) {
  Gpu_State *state = enabledState();
  if (state == nullptr) return;
  Gpu_SingleImage *s = &state->singleImage;
  s->panX = s->panY = 0;
  s->zoom = One;
  rotatePan(state);
}

// Answers 1 when the scaled extent covers the screen on all four sides. The extent is the host's
// largest image size, not the uploaded width and height. At zoom 1.0 without pan, a screen 1000
// wide and a limit of 2000 give left -500 and right 1500, so the width is covered.
int Gpu_SingleImage_isScreenFilled(void) {
  Gpu_State *state = Gpu_getState();
  if (state == nullptr) return 0;
  const Gpu_SingleImage *s = &state->singleImage;
  int sw, sh;
  screenSize(&sw, &sh);
  unsigned maxW = 0, maxH = 0;
  AlienGpu_getMaxImageSize(Gpu_getHost(), &maxW, &maxH);
  // 32-bit products, wrapping.
  auto mul = [](int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); };
  int32_t left = Wasp_wrapAdd(s->rotatedPanX, mul(s->zoom, (sw - (int32_t)maxW) / 2)) >> 16;
  if (left > 0) return 0;
  int32_t top = Wasp_wrapAdd(s->rotatedPanY, mul(s->zoom, (sh - (int32_t)maxH) / 2)) >> 16;
  if (top > 0) return 0;
  if (sw > Wasp_wrapAdd(left, mul((int32_t)maxW, s->zoom) >> 16)) return 0;
  return sh <= Wasp_wrapAdd(top, mul((int32_t)maxH, s->zoom) >> 16) ? 1 : 0;
}

void Gpu_SingleImage_render(void) {
  Gpu_State *state = enabledState();
  if (state == nullptr || Gpu_areUpdatesBlocked()) return;
  Kelda_Screen *screen = Kelda_Screen_get(Gpu_getEngineContext(), 0);
  // Without a screen 0 the target size of an earlier frame stays in use.
  if (screen != nullptr) {
    state->targetWidth = Kelda_Screen_getNaturalWidth(screen);
    state->targetHeight = Kelda_Screen_getNaturalHeight(screen);
  }
  int64_t W = state->targetWidth, H = state->targetHeight;
  Gpu_SingleImage *s = &state->singleImage;
  Gpu_lockBracket(state);
  // Tested inside the bracket, since uploads create the image under the same mutex. The early
  // return must close the bracket, or the mutex would stay held.
  if (s->image == 0) {
    Gpu_unlockBracket(state);
    return;
  }
  int64_t zoom = s->zoom;
  // Half the zoomed size in 16.16: a width times 32768 is half of it. Width 200 at zoom 1.5 gives
  // 150.0; the product needs 64 bits.
  int64_t halfW = (zoom * ((int64_t)s->width * 32768)) >> 16;
  int64_t halfH = (zoom * ((int64_t)s->height * 32768)) >> 16;
  // Centres the quad on the target, then pans it: a target 320 wide and a half width of 150 give a
  // tx of 10. The vertical pan is subtracted because the quad's y runs against the texture's v, as
  // the uv table shows with v 1 at y 0.
  Wasp_Transform t = {s->zoom, 0, 0, s->zoom,
                      Wasp_wrap64(W * 32768 + s->rotatedPanX - halfW),
                      Wasp_wrap64(H * 32768 - s->rotatedPanY - halfH)};
  // Triangle strip order, matching the uv table entry by entry; changing one order means changing
  // the other.
  Point corners[4] = {{0, 0},
                      {(int32_t)((uint32_t)s->width << 16), 0},
                      {0, (int32_t)((uint32_t)s->height << 16)},
                      {(int32_t)((uint32_t)s->width << 16), (int32_t)((uint32_t)s->height << 16)}};
  Wasp_Transform_transformPoints(corners, 4, corners, &t);
  static const float uv[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  Gpu_TexturedVertex vertices[4];
  for (int i = 0; i < 4; i++)
    vertices[i] = {(float)(corners[i].x / 65536.0), (float)(corners[i].y / 65536.0), 0.0f,
                   uv[i][0], uv[i][1]};
  Alien_Context *host = Gpu_getHost();
  AlienGpu_beginRendering(host);
  AlienGpu_clearScreen(host, 0x808080FF);
  // The buffer lives for this one draw and is destroyed before the frame ends, so repeated frames
  // do not pile up host buffers.
  unsigned buffer = AlienGpu_createVertexBuffer(host, (AlienVertexFormat)Gpu_TexturedVertexFormat,
                                                4, (int)sizeof vertices, vertices);
  AlienGpu_setModelTexture(host, s->image);
  AlienGpu_setModelVertexBuffer(host, buffer, (AlienVertexFormat)Gpu_TexturedVertexFormat, 4);
  AlienGpu_setModelColour(host, 0xFFFFFFFF);
  AlienGpu_drawModel(host, AlienPrimitiveType_TriangleStrip);
  AlienGpu_destroyVertexBuffer(host, buffer);
  AlienGpu_endRendering(host);
  Gpu_unlockBracket(state);
}
