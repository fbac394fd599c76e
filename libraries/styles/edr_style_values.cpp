/*
 * Implements the value records as plain structs in single heap blocks, each with its own create,
 * copy, compare and destroy. Variable-length records put their array at the end of the block, so
 * sizes are worked out with offsetof. Copies duplicate the lists and names a record points to, so
 * original and copy can be destroyed independently. Comparisons give -1, 0 or 1, with null first
 * and the entry count checked before any array is read. Colour transforms work on the stored
 * bytes, in fixed-point HSL or in linear light, depending on the kind. The setters at the end move
 * a finished record into a property.
 */
#include "libraries/styles/edr_style_values.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"

namespace {

// Takes 64 bits so that callers can widen one operand first: the difference of two int32_t values
// may not fit in 32 bits.
int sign(int64_t d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

// Orders by memory bytes, not by numeric value: on a little-endian machine 256 (00 01 00 00) sorts
// before 1 (01 00 00 00). That is enough for equality and a stable order, but not for sorting by
// size. Every byte counts, so it suits only data without indeterminate padding or owned pointers.
int bytesCompare(const void *a, const void *b, size_t n) {
  int r = memcmp(a, b, n);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int32_t clampChannel(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : (int32_t)v; }

// Limits a 16.16 fraction to 0..1; the upper end 0x10000 is itself allowed, unlike for a hue.
int32_t clampUnit(int64_t v) { return v < 0 ? 0 : v > 0x10000 ? 0x10000 : (int32_t)v; }

// Hue wraps round the circle; saturation and lightness are limited.
int32_t wrapHue(int64_t v) {
  // The remainder keeps the sign of v, so a negative hue needs one more turn: -0x4000 stays
  // -0x4000 here and becomes 0xC000 below. A full turn, 0x10000, becomes 0.
  v %= 0x10000;
  return (int32_t)(v < 0 ? v + 0x10000 : v);
}

// The row number is the standard colour number, so rows cannot be reordered. Each row is r, g, b,
// a in the field order of Edr_Style_Color, because Edr_Style_getStandardColor compares the raw
// bytes.
const uint8_t standard[20][4] = {
    {0, 255, 255, 255}, {0, 0, 0, 255},     {0, 0, 255, 255},     {255, 0, 255, 255}, {128, 128, 128, 255},
    {0, 128, 0, 255},   {0, 255, 0, 255},   {128, 0, 0, 255},     {0, 0, 128, 255},   {128, 128, 0, 255},
    {255, 165, 0, 255}, {128, 0, 128, 255}, {255, 0, 0, 255},     {192, 192, 192, 255}, {0, 128, 128, 255},
    {255, 255, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 0},       {165, 42, 42, 255}, {0, 169, 169, 255}};

// Indexed by transform kind, so the order must follow the enum exactly. A kind added to the enum
// without a name here would leave a null pointer at the end of the table.
const char *const transformNames[Edr_Style_CT_Count] = {
    "Alpha", "AlphaMod", "AlphaOff", "Blue",    "BlueMod",      "BlueOff", "Complement", "Gamma", "Gray", "Green",
    "GreenMod", "GreenOff", "Hue",   "HueMod",  "HueOff",       "Inverse", "InverseGamma", "Lum", "LumMod", "LumOff",
    "Red",   "RedMod",   "RedOff",   "Sat",     "SatMod",       "SatOff",  "Shade",      "Tint"};

// Hue, saturation and lightness, each 16.16 in 0..0x10000.
void toHsl(const Edr_Style_Color *c, int32_t hsl[3]) {
  // Works on int32_t copies: the largest product below, 510 * 65536, still fits. Pure red (255, 0,
  // 0) gives hue 0, saturation 0x10000 and lightness 0x8000.
  int32_t r = c->r, g = c->g, b = c->b;
  int32_t mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
  int32_t mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
  // Greys have no hue, and d would be 0 as a divisor below. Past this point mx + mn lies between 1
  // and 509, so both saturation divisors are nonzero too.
  if (mx == mn) {
    hsl[0] = hsl[1] = 0;
    hsl[2] = mn * 65536 / 255;
    return;
  }
  int32_t l = (mx + mn) * 65536 / 510;
  int32_t d = mx - mn;
  hsl[1] = l <= 0x8000 ? d * 65536 / (mx + mn) : d * 65536 / (510 - mx - mn);
  int32_t h;
  // The largest channel picks the third of the circle, and the difference of the other two moves
  // up to a sixth of a turn either way. Ties go to blue, then green: yellow (255, 255, 0) takes
  // the green case, -10922 + 0x5555 = 0x2AAB, a sixth of a turn. In the red case a negative result
  // is lifted by a full turn.
  if (mx == b)
    h = (r - g) * 65536 / (6 * d) + 0xAAAA;
  else if (mx == g)
    h = (b - r) * 65536 / (6 * d) + 0x5555;
  else
    h = (g - b) * 65536 / (6 * d) + (g < b ? 0x10000 : 0);
  hsl[0] = h;
  hsl[2] = l;
}

// Gives one channel from its position t on the hue circle: rising from p to q over the first
// sixth, q up to the half, falling back to p by two thirds, then p. The callers shift t by a third
// of a turn at most, so one correction in either direction brings it back into range.
int32_t hueChannel(int32_t p, int32_t q, int32_t t) {
  if (t < 0) t += 0x10000;
  if (t > 0x10000) t -= 0x10000;
  int64_t v;
  if (t < 0x2AAA)
    v = p + ((int64_t)6 * (q - p) * t >> 16);
  else if (t <= 0x7FFF)
    v = q;
  else if (t < 0xAAAA)
    v = p + ((int64_t)6 * (q - p) * (0xAAAA - t) >> 16);
  else
    v = p;
  return clampChannel(v * 255 >> 16);
}

// Inverse of toHsl; alpha is left alone. q is the highest and p the lowest channel level, and the
// channels read the same curve a third of a turn apart. For pure red q = 0x10000 and p = 0: red
// looks up 0x5555 and gets 255, green looks up 0 and gets 0, blue wraps to 0xAAAB and gets 0.
void fromHsl(Edr_Style_Color *c, const int32_t hsl[3]) {
  int64_t h = hsl[0], s = hsl[1], l = hsl[2];
  int64_t q = l < 0x8000 ? l * (0x10000 + s) >> 16 : l + s - (l * s >> 16);
  int64_t p = 2 * l - q;
  c->r = (uint8_t)hueChannel((int32_t)p, (int32_t)q, (int32_t)(h + 0x5555));
  c->g = (uint8_t)hueChannel((int32_t)p, (int32_t)q, (int32_t)h);
  c->b = (uint8_t)hueChannel((int32_t)p, (int32_t)q, (int32_t)(h - 0x5555));
}

// component is 0 hue, 1 saturation, 2 lightness; op is 0 set, 1 multiply, 2 add. Multiplying the
// lightness of pure red by 75000 gives 0x8000 * 0xC000 >> 16 = 0x6000, which comes back as (191,
// 0, 0).
void hslTransform(Edr_Style_Color *c, int component, int op, int32_t amount) {
  int32_t hsl[3];
  toHsl(c, hsl);
  // Hue values are fractions of a turn (21,600,000ths); a hue modulation is
  // a percentage like every other modulation.
  int64_t v = component == 0 && op != 1 ? (int64_t)amount * 65536 / 21600000 : (int64_t)amount * 65536 / 100000;
  // Held in 64 bits, since the product or sum with a large amount can exceed 32 bits before it is
  // limited. A hue of 7200000 (120 degrees) gives v = 0x5555; a percentage of 50000 gives 0x8000.
  int64_t x = hsl[component];
  x = op == 0 ? v : op == 1 ? (x * v) >> 16 : x + v;
  hsl[component] = component == 0 ? wrapHue(x) : clampUnit(x);
  fromHsl(c, hsl);
}

// Only the set, Mod and Off kinds of the four channels are passed in, so the default stands for
// the alpha kinds.
uint8_t *channelOf(Edr_Style_Color *c, int32_t kind) {
  switch (kind) {
  case Edr_Style_CT_Red: case Edr_Style_CT_RedMod: case Edr_Style_CT_RedOff: return &c->r;
  case Edr_Style_CT_Green: case Edr_Style_CT_GreenMod: case Edr_Style_CT_GreenOff: return &c->g;
  case Edr_Style_CT_Blue: case Edr_Style_CT_BlueMod: case Edr_Style_CT_BlueOff: return &c->b;
  default: return &c->a;
  }
}

} // namespace

/* ---- colours ------------------------------------------------------------------------------ */

void Edr_Style_Color_setRgba(Edr_Style_Color *c, uint32_t rgba) {
  // 0xFF8000FF becomes r 255, g 128, b 0, a 255; the casts drop the higher bits.
  c->r = (uint8_t)(rgba >> 24), c->g = (uint8_t)(rgba >> 16), c->b = (uint8_t)(rgba >> 8), c->a = (uint8_t)rgba;
}

uint32_t Edr_Style_Color_getRgba(const Edr_Style_Color *c) {
  // The channels are widened to uint32_t before the shift; as promoted ints, a red of 128 or more
  // would be shifted into the sign bit.
  return (uint32_t)c->r << 24 | (uint32_t)c->g << 16 | (uint32_t)c->b << 8 | c->a;
}

void Edr_Style_Color_setAlpha(Edr_Style_Color *c, uint8_t alpha) { c->a = alpha; }

int Edr_Style_Color_equal(const Edr_Style_Color *a, const Edr_Style_Color *b) {
  return a->r == b->r && a->g == b->g && a->b == b->b && a->a == b->a;
}

// Alpha lands in the top byte and the value is read as signed, so colours with alpha 128 or more
// are negative and sort before the more transparent ones. Only the sign of the difference is
// returned.
int Edr_Style_Color_compare(const Edr_Style_Color *a, const Edr_Style_Color *b) {
  int32_t x = (int32_t)((uint32_t)a->r | (uint32_t)a->g << 8 | (uint32_t)a->b << 16 | (uint32_t)a->a << 24);
  int32_t y = (int32_t)((uint32_t)b->r | (uint32_t)b->g << 8 | (uint32_t)b->b << 16 | (uint32_t)b->a << 24);
  return sign((int64_t)x - y);
}

void Edr_Style_setStandardColor(Edr_Style_Color *c, int n) {
  if (c == nullptr || n < 0 || n >= 20) return;
  c->r = standard[n][0], c->g = standard[n][1], c->b = standard[n][2], c->a = standard[n][3];
}

int Edr_Style_getStandardColor(const Edr_Style_Color *c) {
  // 17 is also the number of a real table entry, the all-zero colour, so the result alone does not
  // tell "not found" from that colour.
  if (c == nullptr) return 17;
  for (int n = 0; n < 20; n++)
    if (memcmp(standard[n], c, 4) == 0) return n;
  return 17;
}

const char *Edr_Style_ColorTransform_name(int32_t kind) {
  return kind < 0 || kind >= Edr_Style_CT_Count ? "Unknown" : transformNames[kind];
}

namespace {

// The sRGB transfer curve, both ways.
double toLinear(uint8_t v) {
  // The curve is a straight line near black and a power above it; fromLinear uses the matching
  // threshold on the linear side.
  const double x = v / 255.0;
  return x <= 0.04045 ? x / 12.92 : pow((x + 0.055) / 1.055, 2.4);
}

// Limits v to 0..1 first, so the result fits a byte, and adds 0.5 to round to the nearest value
// instead of down.
uint8_t fromLinear(double v) {
  v = v < 0 ? 0 : v > 1 ? 1 : v;
  const double x = v <= 0.0031308 ? v * 12.92 : 1.055 * pow(v, 1 / 2.4) - 0.055;
  return (uint8_t)(x * 255 + 0.5);
}

} // namespace

void Edr_Style_Color_transform(Edr_Style_Color *c, int32_t kind, int32_t amount) {
  if (c == nullptr) return;
  // Widened so that amount * 255 cannot overflow for any 32-bit amount.
  int64_t a = amount;
  switch (kind) {
  // Sets the channel to a share of 255, whatever it was before: 50000 gives 127, as the division
  // drops the fraction.
  case Edr_Style_CT_Red: case Edr_Style_CT_Green: case Edr_Style_CT_Blue: case Edr_Style_CT_Alpha:
    *channelOf(c, kind) = (uint8_t)clampChannel(a * 255 / 100000);
    break;
  // Scales the present value; amounts above 100000 brighten until the limit. 200 at 150000 would
  // be 300 and is stored as 255.
  case Edr_Style_CT_RedMod: case Edr_Style_CT_GreenMod: case Edr_Style_CT_BlueMod: case Edr_Style_CT_AlphaMod: {
    uint8_t *ch = channelOf(c, kind);
    *ch = (uint8_t)clampChannel(*ch * a / 100000);
    break;
  }
  // Adds a share of 255, not of the present value. 100 with -50000 is 100 - 127 and ends at 0.
  case Edr_Style_CT_RedOff: case Edr_Style_CT_GreenOff: case Edr_Style_CT_BlueOff: case Edr_Style_CT_AlphaOff: {
    uint8_t *ch = channelOf(c, kind);
    *ch = (uint8_t)clampChannel(*ch + a * 255 / 100000);
    break;
  }
  case Edr_Style_CT_Shade:
  case Edr_Style_CT_Tint: {
    // Mixed with black (shade) or white (tint) in linear light, as the
    // files' own applications draw them: a 75 % tint of black is a mid
    // grey, not a dark one.
    const double f = a < 0 ? 0 : a > 100000 ? 1 : (double)a / 100000;
    // Alpha is not in the list, so a shade or tint keeps the colour's opacity.
    uint8_t *channels[3] = {&c->r, &c->g, &c->b};
    for (uint8_t *ch : channels) {
      double v = toLinear(*ch) * f;
      // f is the share of the original colour that stays and 1 - f the share of white. Black at
      // 75000 gives 0.25 in linear light, stored as 137. An amount of 0 gives white here and black
      // for a shade; 100000 keeps the colour.
      if (kind == Edr_Style_CT_Tint) v += 1 - f;
      *ch = fromLinear(v);
    }
    break;
  }
  case Edr_Style_CT_Complement: {
    // Each channel is taken from the largest one, so the largest becomes 0: (100, 50, 0) turns
    // into (0, 50, 100). m is fixed before any channel is overwritten.
    uint8_t m = c->r > c->g ? (c->r > c->b ? c->r : c->b) : (c->g > c->b ? c->g : c->b);
    c->r = (uint8_t)(m - c->r), c->g = (uint8_t)(m - c->g), c->b = (uint8_t)(m - c->b);
    break;
  }
  case Edr_Style_CT_Gray:
    // A plain mean without weights for brightness, rounded down: pure red becomes 85 in all three
    // channels.
    c->r = c->g = c->b = (uint8_t)((c->r + c->g + c->b) / 3);
    break;
  case Edr_Style_CT_Inverse:
    c->r = (uint8_t)(255 - c->r), c->g = (uint8_t)(255 - c->g), c->b = (uint8_t)(255 - c->b);
    break;
  // The two numbers are the component and the operation of hslTransform.
  case Edr_Style_CT_Hue: hslTransform(c, 0, 0, amount); break;
  case Edr_Style_CT_HueMod: hslTransform(c, 0, 1, amount); break;
  case Edr_Style_CT_HueOff: hslTransform(c, 0, 2, amount); break;
  case Edr_Style_CT_Sat: hslTransform(c, 1, 0, amount); break;
  case Edr_Style_CT_SatMod: hslTransform(c, 1, 1, amount); break;
  case Edr_Style_CT_SatOff: hslTransform(c, 1, 2, amount); break;
  case Edr_Style_CT_Lum: hslTransform(c, 2, 0, amount); break;
  case Edr_Style_CT_LumMod: hslTransform(c, 2, 1, amount); break;
  case Edr_Style_CT_LumOff: hslTransform(c, 2, 2, amount); break;
  default: // Gamma, InverseGamma and unknown kinds change nothing
    break;
  }
}

/* ---- colour indices ------------------------------------------------------------------------ */

int Edr_Style_ColorIndex_copy(Edr_Style_ColorIndex *dst, const Edr_Style_ColorIndex *src) {
  dst->index = src->index;
  dst->alpha = src->alpha;
  // dst is treated as uninitialised: a transform list it already holds is not freed, so an old one
  // must be destroyed beforehand.
  dst->transforms = nullptr;
  // tail points at the link to fill next, which keeps the transforms in their order; they are
  // applied in sequence, so order matters.
  Edr_Style_ColorTransform **tail = &dst->transforms;
  for (const Edr_Style_ColorTransform *t = src->transforms; t != nullptr; t = t->next) {
    Edr_Style_ColorTransform *c = (Edr_Style_ColorTransform *)Pal_Mem_malloc(sizeof *c);
    if (c == nullptr) {
      // The links made so far end in null, so the partial list can be freed like a complete one.
      // dst is left with an empty list.
      Edr_Style_ColorIndex_destroy(dst);
      return Error_OutOfMemory;
    }
    c->kind = t->kind, c->amount = t->amount, c->next = nullptr;
    *tail = c;
    tail = &c->next;
  }
  return 0;
}

void Edr_Style_ColorIndex_destroy(Edr_Style_ColorIndex *ci) {
  if (ci == nullptr) return;
  for (Edr_Style_ColorTransform *t = ci->transforms; t != nullptr;) {
    // Read before the node is freed, as the link lies inside it.
    Edr_Style_ColorTransform *next = t->next;
    Pal_Mem_free(t);
    t = next;
  }
  ci->transforms = nullptr;
}

// Index decides first, then alpha, then the transforms pair by pair in list order. The same
// transforms in another order therefore compare as different.
int Edr_Style_ColorIndex_compare(const Edr_Style_ColorIndex *a, const Edr_Style_ColorIndex *b) {
  if (a->index != b->index) return sign((int)a->index - b->index);
  if (a->alpha != b->alpha) return sign((int)a->alpha - b->alpha);
  const Edr_Style_ColorTransform *x = a->transforms, *y = b->transforms;
  for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
    if (x->kind != y->kind) return sign((int64_t)x->kind - y->kind);
    if (x->amount != y->amount) return sign((int64_t)x->amount - y->amount);
  }
  // At least one list has ended here; x == y only if both have. A list that is a prefix of the
  // other sorts first.
  return x == y ? 0 : x == nullptr ? -1 : 1;
}

/* ---- palettes ------------------------------------------------------------------------------ */

int Edr_Style_Palette_create(Edr_Style_Palette **pal, int32_t count) {
  *pal = nullptr;
  // The limit keeps count + 1 and the block size far from overflow. The block has room for one
  // entry more than count and is zeroed, so there is no name and unfilled entries have alpha 0.
  if (count < 0 || count > 0x100000) return Error_BadArgument;
  *pal = (Edr_Style_Palette *)Pal_Mem_calloc(1, offsetof(Edr_Style_Palette, colors) + (size_t)(count + 1) * 4);
  if (*pal == nullptr) return Error_OutOfMemory;
  (*pal)->count = count;
  return 0;
}

void Edr_Style_Palette_fill(Edr_Style_Palette *pal, int32_t i, const Edr_Style_Color *color) {
  if (pal == nullptr || i < 0 || i >= pal->count) return;
  pal->colors[i] = *color;
  // Palette entries are stored opaque, whatever alpha the caller's colour had.
  pal->colors[i].a = 255;
}

int Edr_Style_Palette_SetName(Edr_Style_Palette **pal, const char *name) {
  if (name == nullptr || *pal == nullptr) return 0;
  // The new name is made before the old one is released, so running out of memory leaves the
  // palette with its old name.
  uint16_t *copy = ustrdupchar(name);
  if (copy == nullptr) return Error_OutOfMemory;
  Pal_Mem_free((*pal)->name);
  (*pal)->name = copy;
  return 0;
}

int Edr_Style_Palette_copy(Edr_Style_Palette **dst, const Edr_Style_Palette *pal) {
  *dst = nullptr;
  if (pal == nullptr) return 0;
  int err = Edr_Style_Palette_create(dst, pal->count);
  if (err != 0) return err;
  // Only the colours are copied as bytes; copying the whole block would leave both palettes owning
  // the same name.
  memcpy((*dst)->colors, pal->colors, (size_t)pal->count * 4);
  if (pal->name != nullptr) (*dst)->name = ustrdup(pal->name); // a failed name copy leaves it unnamed
  return 0;
}

void Edr_Style_Palette_destroy(Edr_Style_Palette *pal) {
  if (pal == nullptr) return;
  Pal_Mem_free(pal->name);
  Pal_Mem_free(pal);
}

int Edr_Style_Palette_compare(const Edr_Style_Palette *a, const Edr_Style_Palette *b) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : a == nullptr ? -1 : 1;
  if (a->count != b->count) return sign((int64_t)a->count - b->count);
  if (a->name == nullptr || b->name == nullptr) {
    // A palette without a name sorts before a named one; with neither named, the colours decide.
    if (a->name != b->name) return a->name == nullptr ? -1 : 1;
  } else {
    int r = ustrcmp(a->name, b->name);
    if (r != 0) return sign(r);
  }
  // The counts are equal by now, so both arrays hold the bytes read. This is byte order starting
  // with red, not the order of Edr_Style_Color_compare.
  return bytesCompare(a->colors, b->colors, (size_t)a->count * 4);
}

int Edr_Style_Palette_equal(const Edr_Style_Palette *a, const Edr_Style_Palette *b) {
  return Edr_Style_Palette_compare(a, b) == 0;
}

/* ---- gradients ----------------------------------------------------------------------------- */

static size_t gradientBytes(int32_t count) {
  // The struct already declares one stop, so the size starts from the offset of the array; sizeof
  // would count that stop twice.
  return offsetof(Edr_Style_Gradient, stops) + (size_t)count * sizeof(Edr_Style_GradientStop);
}

int Edr_Style_Gradient_create(Edr_Style_Gradient **g, int32_t count) {
  *g = nullptr;
  // A null *g goes with this error too. In a gradient that is created, the zeroed stops have kind
  // 0, so one that is only partly filled can be destroyed or copied.
  if (count < 2 || count > 20) return Edr_Style_Error_GradientStops;
  *g = (Edr_Style_Gradient *)Pal_Mem_calloc(1, gradientBytes(count));
  if (*g == nullptr) return Error_OutOfMemory;
  (*g)->count = count;
  return 0;
}

int Edr_Style_GradientStop_copy(Edr_Style_GradientStop *dst, const Edr_Style_GradientStop *src) {
  *dst = *src;
  // The struct assignment also brought over the source's list pointer. It is cleared so that two
  // stops do not own one list; an index stop then gets its own copy below, and a plain stop
  // ignores the index part.
  dst->index.transforms = nullptr;
  if (src->kind == 0) return 0;
  return Edr_Style_ColorIndex_copy(&dst->index, &src->index);
}

void Edr_Style_GradientStop_finalise(Edr_Style_GradientStop *stop) {
  // A plain stop's index part is not looked at, so callers may leave it unset.
  if (stop != nullptr && stop->kind != 0) Edr_Style_ColorIndex_destroy(&stop->index);
}

int Edr_Style_GradientStops_fill(Edr_Style_Gradient *g, int32_t i, const Edr_Style_GradientStop *stop) {
  if (g == nullptr || i < 0 || i >= g->count) return Edr_Style_Error_GradientIndex;
  // The copy is completed before the old stop is released. A failure thus leaves the gradient
  // unchanged, and stop may even point at the entry being replaced.
  Edr_Style_GradientStop copy;
  int err = Edr_Style_GradientStop_copy(&copy, stop);
  if (err != 0) return err;
  Edr_Style_GradientStop_finalise(&g->stops[i]);
  copy.position = copy.position < 0 ? 0 : copy.position > 0x10000 ? 0x10000 : copy.position;
  g->stops[i] = copy;
  return 0;
}

int Edr_Style_Gradient_copy(Edr_Style_Gradient **dst, const Edr_Style_Gradient *g) {
  *dst = nullptr;
  if (g == nullptr) return 0;
  Edr_Style_Gradient *c = (Edr_Style_Gradient *)Pal_Mem_malloc(gradientBytes(g->count));
  if (c == nullptr) return Error_OutOfMemory;
  // Takes everything ahead of the stops, count included. The stops follow one at a time because
  // index stops own lists.
  memcpy(c, g, offsetof(Edr_Style_Gradient, stops));
  for (int32_t i = 0; i < g->count; i++) {
    if (Edr_Style_GradientStop_copy(&c->stops[i], &g->stops[i]) != 0) {
      // The block was not zeroed, so Edr_Style_Gradient_destroy would walk into unset stops. Only
      // those before i are released; the failed stop has already freed its own partial list.
      for (int32_t j = 0; j < i; j++) Edr_Style_GradientStop_finalise(&c->stops[j]);
      Pal_Mem_free(c);
      return Error_OutOfMemory;
    }
  }
  *dst = c;
  return 0;
}

void Edr_Style_Gradient_destroy(Edr_Style_Gradient *g) {
  if (g == nullptr) return;
  for (int32_t i = 0; i < g->count; i++) Edr_Style_GradientStop_finalise(&g->stops[i]);
  Pal_Mem_free(g);
}

int Edr_Style_Gradient_compare(const Edr_Style_Gradient *a, const Edr_Style_Gradient *b) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : a == nullptr ? -1 : 1;
  if (a->count != b->count) return sign((int64_t)a->count - b->count);
  // Covers the fields ahead of count, which are all int32_t and so have no padding between them.
  // The reserved words take part as well.
  int r = bytesCompare(a, b, offsetof(Edr_Style_Gradient, count));
  if (r != 0) return r;
  for (int32_t i = 0; i < a->count; i++) {
    const Edr_Style_GradientStop *x = &a->stops[i], *y = &b->stops[i];
    if (x->position != y->position) return sign((int64_t)x->position - y->position);
    // Only zero or nonzero matters: two index stops with different nonzero kinds are still
    // compared by their index. Plain stops come first.
    if ((x->kind != 0) != (y->kind != 0)) return x->kind == 0 ? -1 : 1;
    // Compares just the part in use, so leftovers in the other one cannot make equal stops differ.
    r = x->kind == 0 ? Edr_Style_Color_compare(&x->color, &y->color) : Edr_Style_ColorIndex_compare(&x->index, &y->index);
    if (r != 0) return r;
  }
  return 0;
}

/* ---- tab stops ----------------------------------------------------------------------------- */

int Edr_Style_Tabstops_create(Edr_Style_Tabstops **list, int32_t count) {
  *list = nullptr;
  // As with palettes, the limit keeps the size calculation in range and one spare entry is
  // allocated.
  if (count < 0 || count > 0x100000) return Error_BadArgument;
  *list = (Edr_Style_Tabstops *)Pal_Mem_calloc(1, offsetof(Edr_Style_Tabstops, stops) +
                                                      (size_t)(count + 1) * sizeof(Edr_Style_Tabstop));
  if (*list == nullptr) return Error_OutOfMemory;
  (*list)->count = count;
  return 0;
}

void Edr_Style_Tabstops_fill(Edr_Style_Tabstops *list, int32_t i, const Edr_Style_Tabstop *entry) {
  Edr_Style_Tabstop *t = &list->stops[i];
  t->position = entry->position;
  uint8_t bits = Edr_Style_Tab_AlignMask | Edr_Style_Tab_LeaderMask;
  // Bits 6 and 7 of the entry's flags are dropped and the slot's own are kept: 0xFF written to a
  // new slot is stored as 0x3F. The pad bytes are not written either, so they stay zero from
  // creation and do not disturb the byte comparison.
  t->flags = (uint8_t)((t->flags & ~bits) | (entry->flags & bits));
}

static size_t tabBytes(const Edr_Style_Tabstops *l) {
  return offsetof(Edr_Style_Tabstops, stops) + (size_t)l->count * sizeof(Edr_Style_Tabstop);
}

int Edr_Style_Tabstops_copy(Edr_Style_Tabstops **dst, const Edr_Style_Tabstops *list) {
  *dst = nullptr;
  if (list == nullptr) return 0;
  int err = Edr_Style_Tabstops_create(dst, list->count);
  // The records own no pointers, so the whole used part, count included, can be copied as bytes.
  if (err == 0) memcpy(*dst, list, tabBytes(list));
  return err;
}

void Edr_Style_Tabstops_destroy(Edr_Style_Tabstops *list) { Pal_Mem_free(list); }

int Edr_Style_Tabstops_compare(const Edr_Style_Tabstops *a, const Edr_Style_Tabstops *b) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : a == nullptr ? -1 : 1;
  if (a->count != b->count) return sign((int64_t)a->count - b->count);
  // The pad bytes are compared too, so equal lists need equal padding; lists built with create and
  // fill have zeros there.
  return bytesCompare(a->stops, b->stops, (size_t)a->count * sizeof(Edr_Style_Tabstop));
}

int Edr_Style_Tabstops_equal(const Edr_Style_Tabstops *a, const Edr_Style_Tabstops *b) {
  return Edr_Style_Tabstops_compare(a, b) == 0;
}

/* ---- columns ------------------------------------------------------------------------------- */

static size_t columnBytes(int32_t count) {
  return offsetof(Edr_Style_Columns, columns) + (size_t)count * sizeof(Edr_Style_Column);
}

int Edr_Style_Columns_create(Edr_Style_Columns **cols, int32_t count, int32_t flags, int32_t width) {
  *cols = nullptr;
  if (count < 0 || count > 0x10000) return Error_BadArgument;
  *cols = (Edr_Style_Columns *)Pal_Mem_calloc(1, columnBytes(count + 1));
  if (*cols == nullptr) return Error_OutOfMemory;
  (*cols)->count = count, (*cols)->flags = flags, (*cols)->width = width;
  return 0;
}

void Edr_Style_Columns_fill(Edr_Style_Columns *cols, int32_t i, const Edr_Style_Column *column) {
  if (cols != nullptr && i >= 0 && i < cols->count) cols->columns[i] = *column;
}

// Each output may be null if it is not wanted, but cols must not be.
void Edr_Style_Columns_getParams(const Edr_Style_Columns *cols, int32_t *count, int32_t *flags, int32_t *width) {
  if (count != nullptr) *count = cols->count;
  if (flags != nullptr) *flags = cols->flags;
  if (width != nullptr) *width = cols->width;
}

void Edr_Style_Columns_getColumn(const Edr_Style_Columns *cols, int32_t i, Edr_Style_Column *column) {
  if (i >= 0 && i < cols->count)
    *column = cols->columns[i];
  else
    column->width = column->spacing = 0;
}

int Edr_Style_Columns_copy(Edr_Style_Columns **dst, const Edr_Style_Columns *cols) {
  *dst = nullptr;
  if (cols == nullptr) return 0;
  int err = Edr_Style_Columns_create(dst, cols->count, cols->flags, cols->width);
  // Rewrites the header with the same values and adds the columns.
  if (err == 0) memcpy(*dst, cols, columnBytes(cols->count));
  return err;
}

void Edr_Style_Columns_destroy(Edr_Style_Columns *cols) { Pal_Mem_free(cols); }

int Edr_Style_Columns_compare(const Edr_Style_Columns *a, const Edr_Style_Columns *b) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : a == nullptr ? -1 : 1;
  if (a->count != b->count) return sign((int64_t)a->count - b->count);
  // The header and the columns are all int32_t, so there is no padding, and flags and width count
  // towards the result.
  return bytesCompare(a, b, columnBytes(a->count));
}

int Edr_Style_Columns_equal(const Edr_Style_Columns *a, const Edr_Style_Columns *b) {
  return Edr_Style_Columns_compare(a, b) == 0;
}

/* ---- line heights and marquees ------------------------------------------------------------- */

int Edr_Style_LineHeight_create(Edr_Style_LineHeight **lh, int32_t kind, int32_t value, int32_t leading) {
  *lh = (Edr_Style_LineHeight *)Pal_Mem_malloc(sizeof **lh);
  if (*lh == nullptr) return Error_OutOfMemory;
  (*lh)->kind = kind, (*lh)->value = value, (*lh)->leading = leading;
  return 0;
}

int Edr_Style_LineHeight_copy(Edr_Style_LineHeight **dst, const Edr_Style_LineHeight *lh) {
  *dst = nullptr;
  return lh == nullptr ? 0 : Edr_Style_LineHeight_create(dst, lh->kind, lh->value, lh->leading);
}

void Edr_Style_LineHeight_destroy(Edr_Style_LineHeight *lh) { Pal_Mem_free(lh); }

int Edr_Style_LineHeight_equal(const Edr_Style_LineHeight *a, const Edr_Style_LineHeight *b) {
  return Edr_Style_LineHeight_compare(a, b) == 0;
}

int Edr_Style_LineHeight_compare(const Edr_Style_LineHeight *a, const Edr_Style_LineHeight *b) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : a == nullptr ? -1 : 1;
  // Three int32_t fields without padding, so the bytes decide; kind, which comes first, has
  // priority.
  return bytesCompare(a, b, sizeof *a);
}

void Edr_Style_Marquee_setDefaults(Edr_Style_Marquee *m) {
  m->behaviour = 0, m->direction = 0, m->scrollAmount = 6, m->scrollDelay = 85, m->loop = 0;
}

int Edr_Style_Marquee_create(Edr_Style_Marquee **m) {
  *m = (Edr_Style_Marquee *)Pal_Mem_malloc(sizeof **m);
  if (*m == nullptr) return Error_OutOfMemory;
  // The block comes back unset, so each field gets its default before the caller sees it.
  Edr_Style_Marquee_setDefaults(*m);
  return 0;
}

int Edr_Style_Marquee_copy(Edr_Style_Marquee **dst, const Edr_Style_Marquee *m) {
  *dst = nullptr;
  if (m == nullptr) return 0;
  *dst = (Edr_Style_Marquee *)Pal_Mem_malloc(sizeof **dst);
  if (*dst == nullptr) return Error_OutOfMemory;
  **dst = *m;
  return 0;
}

void Edr_Style_Marquee_destroy(Edr_Style_Marquee *m) { Pal_Mem_free(m); }

int Edr_Style_Marquee_compare(const Edr_Style_Marquee *a, const Edr_Style_Marquee *b) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : a == nullptr ? -1 : 1;
  return bytesCompare(a, b, sizeof *a);
}

/* ---- properties carrying the records ------------------------------------------------------- */

static void setRecord(Edr_Style_Property *p, int32_t type, uint16_t code, void *record) {
  p->type = type;
  p->valueCode = code;
  p->flags = 0;
  p->value.p = record;
}

void Edr_Style_setPropertyTabstops(Edr_Style_Property *p, Edr_Style_Tabstops *list) {
  setRecord(p, Edr_StyleP_KeldaTabstopArray, Edr_StyleV__Tabstops, list);
}
void Edr_Style_setPropertyPalette(Edr_Style_Property *p, Edr_Style_Palette *pal) {
  setRecord(p, Edr_StyleP_KeldaPalette, Edr_StyleV__Palette, pal);
}
void Edr_Style_setPropertyGradient(Edr_Style_Property *p, Edr_Style_Gradient *g) {
  setRecord(p, Edr_StyleP_KeldaGradient, Edr_StyleV__Gradient, g);
}
void Edr_Style_setPropertyColumns(Edr_Style_Property *p, Edr_Style_Columns *cols) {
  setRecord(p, Edr_StyleP_KeldaColumns, Edr_StyleV__Columns, cols);
}
// Unlike the other setters, this one takes the property type from the caller, so one record kind
// can serve several properties.
void Edr_Style_setPropertyLineHeight(Edr_Style_Property *p, int32_t type, Edr_Style_LineHeight *lh) {
  setRecord(p, type, Edr_StyleV__LineHeight, lh);
}
void Edr_Style_setPropertyMarquee(Edr_Style_Property *p, Edr_Style_Marquee *m) {
  setRecord(p, Edr_StyleP_KeldaMarquee, Edr_StyleV__Marquee, m);
}
// These getters cast without checking type or value code, so the caller must know which record the
// property holds. The record still belongs to the property.
Edr_Style_Palette *Edr_Style_getPropertyPalette(const Edr_Style_Property *p) { return (Edr_Style_Palette *)p->value.p; }
Edr_Style_Columns *Edr_Style_getPropertyColumns(const Edr_Style_Property *p) { return (Edr_Style_Columns *)p->value.p; }
Edr_Style_Tabstops *Edr_Style_getPropertyTabstops(const Edr_Style_Property *p) {
  return (Edr_Style_Tabstops *)p->value.p;
}
Edr_Style_LineHeight *Edr_Style_getPropertyLineHeight(const Edr_Style_Property *p) {
  return (Edr_Style_LineHeight *)p->value.p;
}
