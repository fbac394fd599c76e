// Flux settings: the transition's properties, the module and parameter word
// chosen from them, and the capture of both panels.
#include "ui/animation/flux_settings.h"

#include <string.h>

#include "libraries/display/animatee.h"
#include "libraries/display/client.h"
#include "libraries/display/snapshot.h"
#include "libraries/gpu/gpu.h"
#include "libraries/pixelcores/scalers.h"
#include "libraries/platform/error.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"

namespace {

/* ---- parameter words --------------------------------------------------------------------- */

// Base parameter words by rotation 0, 1, 2, -1.
struct Row {
  uint16_t code;
  uint32_t word[4];
};

const Row FlipRows[] = {
    {0x1000, {0x0, 0x10, 0x20, 0x30}},  {0x1001, {0x20, 0x30, 0x0, 0x10}},
    {0x1002, {0x10, 0x0, 0x30, 0x20}},  {0x1003, {0x30, 0x20, 0x10, 0x0}},
    {0x2000, {0x0, 0x10, 0x20, 0x30}},  {0x2001, {0x10, 0x0, 0x30, 0x20}},
};
// 0x1004-0x100F repeat 0x1000-0x1003 with these added, four codes each.
const uint32_t FlipGroups[] = {0x0, 0x40, 0x80, 0x100};

// The low four bits of each word here and in FlipRows are clear, because selectModule ORs the
// repeat nibble into them.
const Row WipeRows[] = {
    {0x3000, {0x100, 0x800, 0x200, 0x400}},
    {0x3001, {0x200, 0x400, 0x100, 0x800}},
    {0x3002, {0x400, 0x100, 0x800, 0x200}},
    {0x3003, {0x800, 0x200, 0x400, 0x100}},
    {0x3004, {0xF10, 0xF10, 0xF10, 0xF10}},
    {0x3005, {0x5F00, 0x5F00, 0x5F00, 0x5F00}},
    {0x3006, {0x500, 0x900, 0xA00, 0x600}},
    {0x3007, {0x600, 0x500, 0x900, 0xA00}},
    {0x3008, {0x900, 0xA00, 0x600, 0x500}},
    {0x3009, {0xA00, 0x600, 0x500, 0x900}},
    {0x300A, {0x5B00, 0x5E00, 0x5700, 0x5D00}},
    {0x300B, {0x5700, 0x5D00, 0x5B00, 0x5E00}},
    {0x300C, {0x5E00, 0x5700, 0x5D00, 0x5B00}},
    {0x300D, {0x5D00, 0x5B00, 0x5E00, 0x5700}},
    {0x300E, {0x300, 0xC00, 0x300, 0xC00}},
    {0x300F, {0xC00, 0x300, 0xC00, 0x300}},
    {0x3010, {0xF00, 0xF00, 0xF00, 0xF00}},
    {0x3011, {0x130, 0x830, 0x230, 0x430}},
    {0x3012, {0x430, 0x130, 0x830, 0x230}},
    {0x3013, {0x830, 0x230, 0x430, 0x130}},
    {0x3014, {0x230, 0x830, 0x130, 0x430}},
    {0x3015, {0x330, 0xC30, 0x330, 0xC30}},
    {0x3016, {0xC30, 0x330, 0xC30, 0x330}},
    {0x3017, {0x1F30, 0x1F30, 0x1F30, 0x1F30}},
    {0x3018, {0x120, 0x420, 0x220, 0x820}},
    {0x3019, {0x220, 0x820, 0x120, 0x420}},
    {0x301A, {0x420, 0x120, 0x820, 0x220}},
    {0x301B, {0x820, 0x220, 0x420, 0x120}},
    {0x301C, {0x320, 0xC20, 0x320, 0xC20}},
    {0x301D, {0xC20, 0x320, 0xC20, 0x320}},
    {0x301E, {0xF20, 0xF20, 0xF20, 0xF20}},
    {0x301F, {0xF50F40, 0xF50F40, 0xF50F40, 0xF50F40}},
    {0x3020, {0x4C50F40, 0x4C50F40, 0x4C50F40, 0x4C50F40}},
    {0x3021, {0x82F0F40, 0x82F0F40, 0x82F0F40, 0x82F0F40}},
    {0x3022, {0x2F30F40, 0x2F30F40, 0x2F30F40, 0x2F30F40}},
    {0x3023, {0x8C50F40, 0x8C50F40, 0x8C50F40, 0x8C50F40}},
    {0x3024, {0xF51F40, 0xF51F40, 0xF51F40, 0xF51F40}},
    {0x3025, {0x430F40, 0x430F40, 0x430F40, 0x430F40}},
    {0x3026, {0x30F40, 0x30F40, 0x30F40, 0x30F40}},
};

// Slide: the normal word and the reversed one, by rotation.
struct SlideRow {
  uint16_t code;
  // The first index is the rotation column, the second the reverse bit, so reversing picks the
  // other word of a pair instead of toggling a bit as the other tables' words do.
  uint8_t word[4][2];
};
const SlideRow SlideRows[] = {
    {0x4000, {{0x10, 0x40}, {0x13, 0x43}, {0x11, 0x41}, {0x12, 0x42}}},
    {0x4001, {{0x11, 0x41}, {0x12, 0x42}, {0x10, 0x40}, {0x13, 0x43}}},
    {0x4002, {{0x12, 0x42}, {0x10, 0x40}, {0x13, 0x43}, {0x11, 0x41}}},
    {0x4003, {{0x13, 0x43}, {0x11, 0x41}, {0x12, 0x42}, {0x10, 0x40}}},
    {0x4004, {{0x14, 0x44}, {0x17, 0x47}, {0x15, 0x45}, {0x16, 0x46}}},
    {0x4005, {{0x16, 0x46}, {0x14, 0x44}, {0x17, 0x47}, {0x15, 0x45}}},
    {0x4006, {{0x17, 0x47}, {0x15, 0x45}, {0x16, 0x46}, {0x14, 0x44}}},
    {0x4007, {{0x15, 0x45}, {0x16, 0x46}, {0x14, 0x44}, {0x17, 0x47}}},
    {0x4008, {{0x28, 0x88}, {0x28, 0x88}, {0x28, 0x88}, {0x28, 0x88}}},
    {0x4009, {{0x24, 0x85}, {0x27, 0x86}, {0x25, 0x84}, {0x26, 0x87}}},
    {0x400A, {{0x26, 0x87}, {0x24, 0x85}, {0x27, 0x86}, {0x25, 0x84}}},
    {0x400B, {{0x27, 0x86}, {0x25, 0x84}, {0x26, 0x87}, {0x24, 0x85}}},
    {0x400C, {{0x25, 0x84}, {0x26, 0x87}, {0x24, 0x85}, {0x27, 0x86}}},
    {0x5000, {{0x50, 0x51}, {0x53, 0x52}, {0x51, 0x50}, {0x52, 0x53}}},
    {0x5001, {{0x52, 0x53}, {0x50, 0x51}, {0x53, 0x52}, {0x51, 0x50}}},
    {0x5002, {{0x51, 0x50}, {0x52, 0x53}, {0x50, 0x51}, {0x53, 0x52}}},
    {0x5003, {{0x53, 0x52}, {0x51, 0x50}, {0x52, 0x53}, {0x50, 0x51}}},
};

// All words are even: bit 0 is left free for selectModule to toggle when the turn is reversed.
const Row PageTurnRows[] = {
    {0x6000, {0x0, 0xA, 0x6, 0xC}},
    {0x6001, {0x4, 0xE, 0x2, 0x8}},
    {0x6002, {0x2, 0x8, 0x4, 0xE}},
    {0x6003, {0x6, 0xC, 0x0, 0xA}},
};

const Row FlyRows[] = {{0x8000, {0x0, 0x0, 0x0, 0x0}}};

// The high-quality page turn: an angle in degrees by code 0x7000-0x7007.
const int32_t PageTurnHQAngles[] = {270, 225, 180, 135, 90, 45, 0, 315};

// Scans the table for an exact code; the array length is deduced from the argument, so tables can
// grow without a count to maintain. Null means the code has no row, which selectModule turns into
// a bad argument.
template <size_t N> const Row *findRow(const Row (&rows)[N], uint32_t code) {
  for (const Row &r : rows)
    if (r.code == code) return &r;
  return nullptr;
}

// Column of a rotation in the tables; -1 for a rotation that counts as 0.
int column(int rotation) {
  switch (rotation) {
  case 1: return 1;
  case 2: return 2;
  case -1: return 3;
  // Anything but 1, 2 or -1 lands in the first column, 3 included, so the result stays within 0-3
  // and can index the four-entry rows unchecked.
  default: return 0;
  }
}

/* ---- captures ------------------------------------------------------------------------------- */

void freeBitmap(Wasp_Bitmap **b) {
  // Callers also pass slots that hold null. Clearing the slot afterwards keeps a later release
  // from destroying the same bitmap twice.
  Wasp_Bitmap_destroy(*b);
  *b = nullptr;
}

// Covers the bitmaps only. Textures are replaced by captureTexture and destroyed in
// EffectFluxSettings_finalise.
void freeCaptures(EffectFluxSettings *s) {
  freeBitmap(&s->incomingBitmap);
  freeBitmap(&s->incomingMask);
  freeBitmap(&s->outgoingBitmap);
  freeBitmap(&s->outgoingMask);
}

// One panel captured at a size (stored, unrotated dimensions) for a screen.
struct Capture {
  Kelda_Context *ctx;
  Wasp_Screen *screen;
  Unidisp_WaspContext *dc;
  // As read from the screen: 1 and -1 are the quarter turns, for which stored width and height are
  // swapped.
  int rotation;
};

// Renders the panel into a render-target texture of w x h, or takes a
// texture snapshot when none can be made. *texture is replaced.
int captureTexture(const Capture *c, IUnidispDisplayable *d, const Point *origin,
                   const BoundingBox *area, const BoundingBox *clip, int w, int h, int opacity,
                   Gpu_Texture **texture) {
  // The old texture goes first, so after a failed render the caller's slot holds null and not a
  // stale capture.
  Gpu_destroyTexture(*texture);
  *texture = nullptr;
  Gpu_Texture *t = Gpu_createRenderTargetTexture(w, h);
  if (t == nullptr)
    return Unidisp_gpuSnapshot(c->ctx, d, c->dc, c->screen, origin, area, clip, c->rotation, texture);
  Wasp_Screen *s = nullptr;
  // A temporary screen with the colour layout of the real one serves as the drawing surface; it
  // lives just for this one render.
  int err = Wasp_Screen_create(c->ctx, &s, w, h, c->screen->colour.format, c->screen->colour.resolution,
                               c->screen->colour.pixels);
  if (err == 0) {
    Gpu_setRenderTarget(t);
    Wasp_Screen_setUsingGpu(s, 1);
    Wasp_Screen_setRotation(s, c->rotation);
    err = IUnidispDisplayable_render(d, c->dc, s, origin, area, clip, nullptr, opacity);
    Wasp_Screen_destroy(s);
    // Reset after a failed render too, otherwise later drawing would still go into this texture.
    Gpu_setRenderTarget(nullptr);
  }
  if (err != 0) {
    // The new texture is handed to the caller only on success; until then it belongs to this
    // function, which has to destroy it on every error.
    Gpu_destroyTexture(t);
    return err;
  }
  *texture = t;
  return 0;
}

// Snapshots the panel at w x h; a mask only when the panel is transparent
// and some pixel is not opaque.
int captureBitmap(const Capture *c, IUnidispDisplayable *d, const Point *origin, int w, int h,
                  int opacity, Wasp_Bitmap **colour, Wasp_Bitmap **mask) {
  *colour = nullptr;
  *mask = nullptr;
  // An opaque panel gets no mask requested at all, so *mask stays null for it.
  int transparent = IUnidispDisplayable_isTransparent(d);
  int err = Unidisp_snapshotDisplayable(c->ctx, c->dc, c->rotation, c->screen->colour.format,
                                        c->screen->colour.resolution, origin, w, h, d, opacity,
                                        colour, transparent ? mask : nullptr, 0);
  if (err != 0) return err;
  // A panel may call itself transparent and still have drawn every pixel opaque. Dropping such a
  // mask lets a null mask mean opaque for the code that follows.
  if (*mask != nullptr && !Unidisp_isMaskNeeded(*mask)) freeBitmap(mask);
  return 0;
}

// Scales a capture into new bitmaps of w x h (stored dimensions).
int scaleCapture(const Capture *c, Wasp_Bitmap *colour, Wasp_Bitmap *mask, int w, int h,
                 Wasp_Bitmap **colourOut, Wasp_Bitmap **maskOut) {
  *colourOut = nullptr;
  *maskOut = nullptr;
  // Difference between the two rotations as 0-3 quarter turns. Masking with 3 folds negatives: a
  // bitmap at 0 for a screen at 1 gives -1, which becomes 3, and -1 against 1 gives -2, which
  // becomes 2.
  uint32_t turns = (uint32_t)(Wasp_Bitmap_getRotation(colour) - c->rotation) & 3;
  // The bitmap is created with stored dimensions, but the scaler is given the rotated width and
  // height read back from it.
  int err = Wasp_Bitmap_createRot(colourOut, w, h, colour->format, colour->resolution, c->rotation);
  if (err == 0)
    err = Wasp_Bitmap_scaleRot(c->ctx, colour, Wasp_Bitmap_getRotWidth(*colourOut),
                               Wasp_Bitmap_getRotHeight(*colourOut), *colourOut, 0, 0, turns);
  if (err == 0 && mask != nullptr) {
    // The mask gets the same size and the same turns as the colour bitmap, so the two stay aligned
    // pixel for pixel.
    err = Wasp_Bitmap_createRot(maskOut, w, h, Pixel_Format_g8, mask->resolution, c->rotation);
    if (err == 0)
      err = Wasp_Bitmap_scaleRot(c->ctx, mask, Wasp_Bitmap_getRotWidth(*maskOut),
                                 Wasp_Bitmap_getRotHeight(*maskOut), *maskOut, 0, 0, turns);
  }
  // Both outputs or neither: if the mask fails after the colour bitmap succeeded, the finished
  // colour bitmap is released as well.
  if (err != 0) {
    freeBitmap(colourOut);
    freeBitmap(maskOut);
  }
  return err;
}

// The right and bottom edges are exclusive, so equal edges already mean empty; inverted boxes
// count as empty too.
int isEmpty(const BoundingBox *b) { return b->x0 >= b->x1 || b->y0 >= b->y1; }

int32_t clampAdd(int64_t a, int64_t b) {
  // Added in 64 bits so that two 32-bit inputs cannot overflow before the clamp. For example
  // 0x40000000 + 0x40000000 is 0x80000000, which is returned as 0x7FFFFFFF.
  int64_t v = a + b;
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

} // namespace

void EffectFluxSettings_initialise(EffectFluxSettings *settings) {
  // Needed before the first capture, since capturing releases whatever the bitmap and texture
  // pointers hold. It frees nothing itself, so settings that still own captures have to go through
  // EffectFluxSettings_finalise first.
  if (settings != nullptr) memset(settings, 0, sizeof *settings);
}

int EffectFluxSettings_updateSettings(EffectFluxSettings *s, uint32_t message, intptr_t value,
                                      int32_t size) {
  if (s == nullptr) return 0;
  uint32_t property = message & Animatee_PropertyMask;
  // Points at the 32-bit field the message names. It stays null for the partner alone, which is
  // how the set and get branches below tell that pointer from the integer fields.
  int32_t *word = nullptr;
  switch (property) {
  case EffectFlux_Type: word = (int32_t *)&s->type; break;
  case EffectFlux_Flags: word = (int32_t *)&s->flags; break;
  case EffectFlux_Width: word = &s->width; break;
  case EffectFlux_Height: word = &s->height; break;
  case EffectFlux_X: word = &s->x; break;
  case EffectFlux_Y: word = &s->y; break;
  case EffectFlux_Repeats: word = &s->repeats; break;
  case EffectFlux_InnerShadow1: word = &s->page.innerShadow[0]; break;
  case EffectFlux_InnerShadow2: word = &s->page.innerShadow[1]; break;
  case EffectFlux_OuterShadow: word = &s->page.outerShadow; break;
  case EffectFlux_ReverseColour: word = (int32_t *)&s->page.reverseColour; break;
  case EffectFlux_Darkening: word = &s->page.darkening; break;
  case EffectFlux_Partner: break;
  default: return 0;
  }
  int get = (message & Animatee_Get) != 0;
  // A set carries the value in the message itself, hence size 0; integer fields keep its low 32
  // bits. A set with any other size falls through to the 0 at the end.
  if (!get && size == 0) {
    if (word != nullptr)
      *word = (int32_t)value;
    else
      s->partner = (UnidispClient *)value;
    return 1;
  }
  // The partner is a pointer: it does not fit the 32-bit word of a get.
  if (get && size == 4 && word != nullptr && value != 0) {
    *(int32_t *)value = *word;
    return 1;
  }
  return 0;
}

void EffectFluxSettings_sendSettings(EffectFluxSettings *s, Animatee *animatee) {
  if (s == nullptr || animatee == nullptr) return;
  // Runs parallel to the properties array below: entry i here is the value for property i there,
  // so an addition or a reordering has to be made in both.
  const int32_t words[] = {(int32_t)s->type,        (int32_t)s->flags,         s->repeats,
                           s->page.innerShadow[0], s->page.innerShadow[1],   s->page.outerShadow,
                           (int32_t)s->page.reverseColour, s->page.darkening};
  const uint32_t properties[] = {EffectFlux_Type,         EffectFlux_Flags,
                                 EffectFlux_Repeats,      EffectFlux_InnerShadow1,
                                 EffectFlux_InnerShadow2, EffectFlux_OuterShadow,
                                 EffectFlux_ReverseColour, EffectFlux_Darkening};
  for (size_t i = 0; i < sizeof properties / sizeof properties[0]; i++)
    Animatee_sendMessage(animatee, properties[i], (intptr_t)words[i], 0);
  // The partner is sent apart from the loop because its reply matters: if the animatee refuses it,
  // the pointer stays here. Replies to the other messages are ignored.
  if (Animatee_sendMessage(animatee, EffectFlux_Partner, (intptr_t)s->partner, 0))
    s->partner = nullptr;
  Animatee_sendMessage(animatee, EffectFlux_Width, s->width, 0);
  Animatee_sendMessage(animatee, EffectFlux_Height, s->height, 0);
  Animatee_sendMessage(animatee, EffectFlux_X, s->x, 0);
  Animatee_sendMessage(animatee, EffectFlux_Y, s->y, 0);
}

int EffectFluxSettings_gpuSupported(const EffectFluxSettings *s) {
  if (s == nullptr) return 0;
  // Just the 16-bit code decides; the repeat, reverse and alternative bits above it play no part.
  uint32_t code = s->type & 0xFFFF;
  if (code == 1) return 1;
  if (code < 0x1000) return 0;
  // These are range tests, not table lookups, so 1 does not promise that the code exists: 0x2FFF
  // passes here, yet selectModule rejects it.
  if (code <= 0x2FFF) return 1;
  // Wipes up to 0x301E qualify except 0x3010; the later ones, 0x301F onwards, fall to the next
  // test and do not.
  if (code <= 0x301E) return code != 0x3010;
  if (code <= 0x3FFF) return 0;
  if (code <= 0x5FFF) return 1;
  if (code <= 0x7FFF) return 0;
  return 1;
}

int EffectFluxSettings_selectModule(const EffectFluxSettings *s, int rotation, int *module,
                                    uint32_t *parameter) {
  // The low four bits of repeats are ORed into bits 16-19 of the type, so the two sources combine
  // and neither overrides the other. Type 0x113000 with repeats 2 gives nibble 1 | 2 = 3 and
  // reverse 1; at rotation 0 with no flags the wipe word is then 0x100 ^ 0x1000 | 3 = 0x1103.
  uint32_t d = s->type | ((uint32_t)(s->repeats & 0xF) << 16);
  uint32_t code = d & 0xFFFF, nibble = (d >> 16) & 0xF;
  int reverse = (d >> 20) & 1, alternative = (d >> 21) & 1;
  int q = column(rotation);
  uint32_t p = 0;
  const Row *row = nullptr;
  if (code == 1) {
    *module = FluxModule_Dissolve;
    *parameter = (alternative || (s->flags & 1)) ? 1 : 0;
    return 0;
  }
  // Neither output has been written at this point. Failures further down may leave *module set,
  // but *parameter is written on success only.
  if (code < 0x1000) return Error_BadArgument;
  if (code <= 0x2FFF) {
    *module = FluxModule_Flip;
    if (code >= 0x1000 && code <= 0x100F) {
      // The low two bits pick one of the four base rows, which always exist, so the result needs
      // no null check. The upper two pick the group: 0x1006 takes row 0x1002 and group 1, giving
      // 0x10 + 0x40 = 0x50 at rotation 0.
      row = findRow(FlipRows, 0x1000 + (code & 3));
      p = row->word[q] + FlipGroups[(code - 0x1000) >> 2];
    } else if ((row = findRow(FlipRows, code)) != nullptr) {
      p = row->word[q];
    } else {
      return Error_BadArgument;
    }
    // Toggled, not set, because half of the base words already contain this bit: 0x50 becomes
    // 0x70, while 0x20 becomes 0x0.
    if (reverse) p ^= 0x20;
    if (s->flags & 2) p |= 0x200;
    if (s->flags & 4) p |= 0x400;
    // These two codes fall back to 7 when neither the type nor repeats supplies a value.
    if ((code == 0x2000 || code == 0x2001) && nibble == 0) nibble = 7;
    *parameter = p | nibble;
    return 0;
  }
  if (code <= 0x3FFF) {
    *module = FluxModule_Wipe;
    if ((row = findRow(WipeRows, code)) == nullptr) return Error_BadArgument;
    p = row->word[q];
    // Some words, such as 0x5F00, already have this bit, and reversing clears it there: 0x5F00
    // becomes 0x4F00.
    if (reverse) p ^= 0x1000;
    // The alternative form is honoured up to 0x3010 and silently ignored for later wipes.
    if ((alternative || (s->flags & 1)) && code <= 0x3010) p |= 0x2000;
    // This wipe ignores the requested repeats and uses a fixed value.
    if (code == 0x3023) nibble = 2;
    *parameter = p | nibble;
    return 0;
  }
  if (code <= 0x5FFF) {
    *module = FluxModule_Slide;
    // The pair entry is the whole parameter: repeats, flags and the alternative bit have no effect
    // on slides.
    for (const SlideRow &r : SlideRows)
      if (r.code == code) {
        *parameter = r.word[q][reverse];
        return 0;
      }
    return Error_BadArgument;
  }
  if (code <= 0x6FFF) {
    *module = FluxModule_PageTurn;
    if ((row = findRow(PageTurnRows, code)) == nullptr) return Error_BadArgument;
    p = row->word[q];
    // Since the words are even, this sets bit 0: 0x6000 at rotation 1 is 0xA, reversed 0xB.
    if (reverse) p ^= 1;
    *parameter = p | nibble;
    return 0;
  }
  if (code <= 0x7FFF) {
    *module = FluxModule_PageTurnHQ;
    // Keeps the index below inside the eight-entry angle table.
    if (code > 0x7007) return Error_BadArgument;
    int32_t a = PageTurnHQAngles[code - 0x7000];
    int turns = rotation == 1 ? 1 : rotation == 2 ? 2 : rotation == -1 ? 3 : 0;
    // The screen rotation is added in quarter turns and wrapped to 0-359: code 0x7001 is 225
    // degrees, and at rotation 2 that is 405, so 45. The angle fits nine bits, which leaves 0x200
    // free for the reverse toggle.
    p = (uint32_t)((a + 90 * turns) % 360) & 0x1FF;
    if (reverse) p ^= 0x200;
    *parameter = p | nibble;
    return 0;
  }
  *module = FluxModule_Fly;
  // Every code from 0x8000 up arrives here, but the table holds just 0x8000.
  if ((row = findRow(FlyRows, code)) == nullptr) return Error_BadArgument;
  p = row->word[q];
  if (s->flags & 2) p |= 0x200;
  if (s->flags & 8) p |= 0x400;
  *parameter = p | nibble;
  return 0;
}

int EffectFluxSettings_fluxCreate(Kelda_Context *ctx, EffectFluxSettings *s, int width, int height,
                                  Wasp_Screen *screen, Unidisp_WaspContext *dc,
                                  UnidispClient *content, int opacity, FluxInstance **instance) {
  // Tested by itself first, so that *instance can be cleared before any other check; each later
  // failure then leaves the caller a null instance.
  if (instance == nullptr) return Error_MissingArgument;
  *instance = nullptr;
  if (ctx == nullptr || s == nullptr || screen == nullptr || content == nullptr)
    return Error_MissingArgument;
  IUnidispDisplayable *in = s->partner != nullptr
                                ? (IUnidispDisplayable *)UnidispClient_queryInterface(
                                      s->partner, iidUnidispDisplayable)
                                : nullptr;
  IUnidispDisplayable *out =
      (IUnidispDisplayable *)UnidispClient_queryInterface(content, iidUnidispDisplayable);
  // A missing partner ends up here as well, so from this point on s->partner is known to be
  // non-null.
  if (in == nullptr || out == nullptr) return Error_BadArgument;

  Capture c = {ctx, screen, dc, Wasp_Screen_getRotation(screen)};
  int gpu = Wasp_Screen_getUsingGpu(screen);
  int quarter = c.rotation == 1 || c.rotation == -1;
  // Stored sizes swap at a quarter turn: a 320 x 480 panel is captured as 480 x 320 at rotation 1
  // or -1.
  int inW = quarter ? s->height : s->width, inH = quarter ? s->width : s->height;
  int outW = quarter ? height : width, outH = quarter ? width : height;

  // The partner's full extent; a partner that is not shown is placed off
  // screen for the capture.
  Point origin = {0, 0};
  BoundingBox box = {0, 0, s->width, s->height};
  int showing = UnidispClient_queryInterface(s->partner, iidUnidispShowing) != nullptr;
  if (showing) UnidispClient_getFullExtent(s->partner, &origin, &box);
  // Remembers the extent from before any move, to be given back once the capture is done.
  BoundingBox hidden = box;
  int moved = 0;
  // A partner that is showing but has an empty extent has no area to draw into, so it is given one
  // of the settings' size far to the right.
  if (showing && isEmpty(&box)) {
    const int32_t far = 0x40000000;
    // The width is held between 0 and 0x3FFFFFFF so that far + w cannot exceed INT32_MAX.
    int32_t w = s->width < 0 ? 0 : s->width > INT32_MAX - far ? INT32_MAX - far : s->width;
    // Origin and extent shift by the same amount, so the origin keeps its place inside the extent:
    // x = 10 becomes 0x4000000A against a left edge of 0x40000000, still 10 apart unless the sum
    // was clamped.
    Point o = {clampAdd(s->x, far), s->y};
    BoundingBox e = {far, 0, far + w, s->height};
    int err = UnidispClient_Extent_moveWithOrigin(s->partner, &o, &e);
    // A failed move does not end the creation: the capture goes on with the extent read back
    // below, and the move back is still attempted.
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    moved = 1;
    UnidispClient_getFullExtent(s->partner, &origin, &box);
  }
  // Both are made relative to the extent's top left corner: an origin of (110, 60) in a box
  // starting at (100, 50) becomes (10, 10), and the area then starts at (0, 0).
  Point inOrigin = {origin.x - box.x0, origin.y - box.y0};
  BoundingBox inArea = {0, 0, box.x1 - box.x0, box.y1 - box.y0};
  BoundingBox inClip = {0, 0, s->width, s->height};

  int err = 0;
  Wasp_Bitmap *colour = nullptr, *mask = nullptr;
  if (gpu) {
    // The incoming panel is captured at full opacity; the opacity argument applies to the outgoing
    // one alone. Textures keep their own size, as Flux_createForGpu is told both sizes.
    err = captureTexture(&c, in, &inOrigin, &inArea, &inClip, inW, inH, 255, &s->incomingTexture);
  } else {
    freeBitmap(&s->incomingBitmap);
    freeBitmap(&s->incomingMask);
    err = captureBitmap(&c, in, &inOrigin, inW, inH, 255, &colour, &mask);
    // Flux_create receives no sizes, so both bitmap captures are brought to the outgoing panel's
    // stored size. When they already agree, the capture is used directly.
    if (err == 0 && inW == outW && inH == outH) {
      s->incomingBitmap = colour;
      s->incomingMask = mask;
      // Ownership has moved to the settings; without clearing the locals, the releases below would
      // destroy the bitmaps just stored.
      colour = mask = nullptr;
    } else if (err == 0) {
      // Makes new bitmaps and leaves the full-size capture in the locals, which are released below
      // on success and failure alike.
      err = scaleCapture(&c, colour, mask, outW, outH, &s->incomingBitmap, &s->incomingMask);
    }
    freeBitmap(&colour);
    freeBitmap(&mask);
  }
  // The partner goes back to where it was, whatever the capture did.
  if (moved) {
    Point zero = {0, 0};
    UnidispClient_Extent_moveWithOrigin(s->partner, &zero, &hidden);
  }
  // Checked only after the partner has been moved back, so a failed capture does not leave it off
  // screen.
  if (err != 0) return err;

  // The outgoing panel: the content as it is shown.
  Point outOrigin = {0, 0};
  BoundingBox outBox = {0, 0, width, height};
  // Content that is not showing has no extent to ask for and keeps the defaults above: origin zero
  // and a box of width x height.
  if (UnidispClient_queryInterface(content, iidUnidispShowing) != nullptr) {
    Point o;
    BoundingBox b;
    UnidispClient_getFullExtent(content, &o, &b);
    outOrigin = {o.x - b.x0, o.y - b.y0};
    outBox = {0, 0, b.x1 - b.x0, b.y1 - b.y0};
  }
  BoundingBox outClip = {0, 0, width, height};
  if (gpu) {
    err = captureTexture(&c, out, &outOrigin, &outBox, &outClip, outW, outH, opacity,
                         &s->outgoingTexture);
  } else {
    freeBitmap(&s->outgoingBitmap);
    freeBitmap(&s->outgoingMask);
    err = captureBitmap(&c, out, &outOrigin, outW, outH, opacity, &s->outgoingBitmap,
                        &s->outgoingMask);
  }
  if (err != 0) return err;

  int module = 0;
  uint32_t parameter = 0;
  // The rotation given here is the one both captures were made with, so the direction in the
  // parameter word matches their stored layout.
  err = EffectFluxSettings_selectModule(s, c.rotation, &module, &parameter);
  if (err != 0) return err;
  // The shading values mean something to the high-quality page turn alone; the other modules get
  // null.
  const void *moduleSettings = module == FluxModule_PageTurnHQ ? &s->page : nullptr;
  if (!Flux_checkParameters(module, parameter, nullptr, ctx)) return Error_BadArgument;
  if (gpu)
    return Flux_createForGpu(instance, module, parameter, moduleSettings, s->incomingTexture,
                             s->outgoingTexture, inW, inH, outW, outH, ctx);
  // A null mask is passed on as it is for a panel captured as opaque.
  return Flux_create(instance, module, parameter, 60, moduleSettings, s->incomingBitmap,
                     s->incomingMask, s->outgoingBitmap, s->outgoingMask, ctx);
}

void EffectFluxSettings_fluxDestroy(Kelda_Context *ctx, EffectFluxSettings *s, FluxInstance *instance) {
  // The module lets go of the captures before they are freed.
  if (instance != nullptr) Flux_destroy(instance, ctx);
  // The textures survive this call; the next captureTexture destroys and replaces them.
  if (s != nullptr) freeCaptures(s);
}

void EffectFluxSettings_finalise(EffectFluxSettings *s) {
  if (s == nullptr) return;
  // An instance still using these captures has to be destroyed beforehand, as this function knows
  // of none and leaves it alone.
  freeCaptures(s);
  s->repeats = 0;
  // With type 0, selectModule answers with a bad argument, so no transition can be created until a
  // type is set again.
  s->type = 0;
  Gpu_destroyTexture(s->incomingTexture);
  Gpu_destroyTexture(s->outgoingTexture);
  // Cleared because captureTexture begins by destroying whatever the slot holds; a stale pointer
  // would be destroyed twice if the settings were reused.
  s->incomingTexture = nullptr;
  s->outgoingTexture = nullptr;
}
