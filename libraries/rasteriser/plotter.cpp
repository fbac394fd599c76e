// The plotter families: one template per destination family, instantiated
// for each colour and alpha source; the plotter table and its look-up.
#include "libraries/rasteriser/plotter.h"

#include <string.h>

#include "libraries/rasteriser/plotter_spread.h"
#include "libraries/rasteriser/wasp_cpu.h"

namespace {

// Solid has no entry in the plotter table. The setups choose it when a Value alpha turns out to be
// 255, which lets on_run copy or fill without reading the destination.
enum Alpha { Solid, Value, Mask };
enum Colour { ConstRgb, Const565, ConstG8, Bitmap };

/* ---- g8 destination ------------------------------------------------------------- */

template <Colour C, Alpha A> struct PlotG8 {
  static constexpr bool Bmp = C == Bitmap;

  static void on_run(void **cur, Wasp_PlotWord *colour, Wasp_PlotWord *alpha, int n) {
    if (n <= 0) return;
    uint8_t *d = (uint8_t *)cur[0];
    const uint8_t *src = Bmp ? (const uint8_t *)*colour : nullptr;
    const uint8_t *mask = A == Mask ? (const uint8_t *)*alpha : nullptr;
    uint32_t s = Bmp ? 0 : (uint32_t)(*colour & 0xFF);
    if constexpr (A == Solid) {
      if (Bmp)
        memcpy(d, src, (size_t)n);
      else
        memset(d, (int)s, (size_t)n);
    } else if constexpr (A == Value) {
      uint32_t v = (uint32_t)*alpha;
      // Wasp_blend8 adds two separately divided products: 200 over 100 at alpha 128 gives 100 + 49
      // = 149. The sum fits a byte, since even 255 over 255 yields a + (255 - a).
      for (int i = 0; i < n; i++) d[i] = (uint8_t)Wasp_blend8(Bmp ? src[i] : s, d[i], v);
    } else {
      for (int i = 0; i < n; i++) d[i] = (uint8_t)Wasp_blend8(Bmp ? src[i] : s, d[i], mask[i]);
    }
    advance(cur, colour, alpha, n);
  }

  static void off_run(void **cur, Wasp_PlotWord *colour, Wasp_PlotWord *alpha, int n) {
    if (n <= 0) return;
    advance(cur, colour, alpha, n);
  }

  static void edge_run(void **cur, Wasp_PlotWord *colour, Wasp_PlotWord *alpha, int n,
                       const uint8_t **coverage) {
    if (n <= 0) return;
    uint8_t *d = (uint8_t *)cur[0];
    const uint8_t *cov = *coverage;
    const uint8_t *src = Bmp ? (const uint8_t *)*colour : nullptr;
    const uint8_t *mask = A == Mask ? (const uint8_t *)*alpha : nullptr;
    uint32_t s = Bmp ? 0 : (uint32_t)(*colour & 0xFF);
    for (int i = 0; i < n; i++) {
      // Coverage is scaled by the alpha first, so that one blend does for both: alpha 128 at
      // coverage 128 blends at 16384 / 255, which is 64.
      uint32_t a = cov[i];
      if (A == Value) a = Wasp_mul255((uint32_t)*alpha * a);
      if (A == Mask) a = Wasp_mul255(mask[i] * a);
      d[i] = (uint8_t)Wasp_blend8(Bmp ? src[i] : s, d[i], a);
    }
    *coverage = cov + n;
    advance(cur, colour, alpha, n);
  }

  static void edge_pixel(void **cur, Wasp_PlotWord *colour, Wasp_PlotWord *alpha, int coverage) {
    uint8_t c = (uint8_t)coverage;
    const uint8_t *p = &c;
    edge_run(cur, colour, alpha, 1, &p);
  }

  // Moves just the words that hold addresses. A constant's word holds the value itself, and adding
  // n to it would change the colour or alpha of the next run. The painting spans call this last,
  // after copying the old positions into locals.
  static void advance(void **cur, Wasp_PlotWord *colour, Wasp_PlotWord *alpha, int n) {
    cur[0] = (uint8_t *)cur[0] + n;
    if (Bmp) *colour += (Wasp_PlotWord)n;
    if (A == Mask) *alpha += (Wasp_PlotWord)n;
  }

  static constexpr Wasp_PlotterSpans spans = {on_run, off_run, edge_run, edge_pixel, nullptr};
};

/* ---- b5g6r5 destination, with or without a g8 alpha plane --------------------------- */

template <Colour C, Alpha A, bool Plane> struct Plot565 {
  static constexpr bool Bmp = C == Bitmap;

  // The word stays unpacked between runs and is packed on each call: 0x000000FF, full red, becomes
  // 0xF800. Callers skip this for a Bitmap, whose word is an address.
  static uint32_t constant(Wasp_PlotWord w) {
    return C == ConstRgb ? Wasp_pack565((uint32_t)w) : (uint32_t)(w & 0xFFFF);
  }

  static void on_run(void **cur, Wasp_PlotWord *colour, Wasp_PlotWord *alpha, int n) {
    if (n <= 0) return;
    uint16_t *d = (uint16_t *)cur[0];
    const uint16_t *src = Bmp ? (const uint16_t *)*colour : nullptr;
    const uint8_t *mask = A == Mask ? (const uint8_t *)*alpha : nullptr;
    uint32_t s = Bmp ? 0 : constant(*colour);
    if constexpr (!Plane) {
      if constexpr (A == Solid) {
        if (Bmp)
          memcpy(d, src, (size_t)n * 2);
        else
          Wasp_pixelCores->fill16(d, s, (size_t)n);
      } else if constexpr (A == Value) {
        // One weight serves the whole run: alpha 128 gives (128 + 1) >> 3 = 16, an even mix.
        // Alphas below 8 give weight 0 and leave the pixels as they were.
        uint32_t k = Wasp_weight32((uint32_t)*alpha);
        for (int i = 0; i < n; i++) d[i] = (uint16_t)Wasp_blend565(Bmp ? src[i] : s, d[i], k);
      } else {
        // k from each mask byte: the coverage path with an opaque alpha.
        if (Bmp)
          Wasp_pixelCores->blend565b(d, src, mask, (size_t)n, 255);
        else
          Wasp_pixelCores->blend565c(d, s, mask, (size_t)n, 255);
      }
    } else {
      // cur[1] is read in the Plane instantiations alone, as without an alpha plane the cursor may
      // be a single pointer rather than an array of two.
      uint8_t *da = (uint8_t *)cur[1];
      for (int i = 0; i < n; i++) {
        uint32_t si = Bmp ? src[i] : s;
        if (A == Solid) {
          d[i] = (uint16_t)si;
          da[i] = 255;
        } else {
          Wasp_blend_565_8(&d[i], &da[i], si, A == Value ? (uint32_t)*alpha : mask[i]);
        }
      }
    }
    advance(cur, colour, alpha, n);
  }

  static void off_run(void **cur, Wasp_PlotWord *colour, Wasp_PlotWord *alpha, int n) {
    if (n <= 0) return;
    advance(cur, colour, alpha, n);
  }

  static void edge_run(void **cur, Wasp_PlotWord *colour, Wasp_PlotWord *alpha, int n,
                       const uint8_t **coverage) {
    if (n <= 0) return;
    uint16_t *d = (uint16_t *)cur[0];
    const uint8_t *cov = *coverage;
    const uint16_t *src = Bmp ? (const uint16_t *)*colour : nullptr;
    const uint8_t *mask = A == Mask ? (const uint8_t *)*alpha : nullptr;
    uint32_t s = Bmp ? 0 : constant(*colour);
    // The one alpha for the run. The 0 for Mask goes unused, because those branches read mask[i]
    // instead.
    uint32_t v = A == Solid ? 255 : A == Value ? (uint32_t)*alpha : 0;
    if constexpr (!Plane) {
      if constexpr (A != Mask) {
        if (Bmp)
          Wasp_pixelCores->blend565b(d, src, cov, (size_t)n, v);
        else
          Wasp_pixelCores->blend565c(d, s, cov, (size_t)n, v);
      } else if constexpr (!Bmp) {
        Wasp_pixelCores->blend565cm(d, s, mask, cov, (size_t)n);
      } else {
        for (int i = 0; i < n; i++)
          d[i] = (uint16_t)Wasp_blend565(
              src[i], d[i], Wasp_weight32(Wasp_alphaTimesCoverage(mask[i], cov[i])));
      }
    } else {
      uint8_t *da = (uint8_t *)cur[1];
      for (int i = 0; i < n; i++) {
        // Solid can pass the coverage straight on: an alpha of 255 would scale to 256 and give
        // (256 × c) >> 8 = c, the same number.
        uint32_t a = A == Solid ? cov[i]
                                : Wasp_alphaTimesCoverage(A == Mask ? mask[i] : v, cov[i]);
        Wasp_blend_565_8(&d[i], &da[i], Bmp ? src[i] : s, a);
      }
    }
    *coverage = cov + n;
    advance(cur, colour, alpha, n);
  }

  static void edge_pixel(void **cur, Wasp_PlotWord *colour, Wasp_PlotWord *alpha, int coverage) {
    uint8_t c = (uint8_t)coverage;
    const uint8_t *p = &c;
    edge_run(cur, colour, alpha, 1, &p);
  }

  static void advance(void **cur, Wasp_PlotWord *colour, Wasp_PlotWord *alpha, int n) {
    cur[0] = (uint16_t *)cur[0] + n;
    if (Plane) cur[1] = (uint8_t *)cur[1] + n;
    if (Bmp) *colour += (Wasp_PlotWord)n * 2;
    if (A == Mask) *alpha += (Wasp_PlotWord)n;
  }

  // Run-length image slots: one alpha m for the run, overall alpha g.
  static void alphaRun(void **cur, Wasp_PlotWord *colour, uint32_t g, int n, uint32_t m) {
    if (n <= 0) return;
    uint16_t *d = (uint16_t *)cur[0];
    uint8_t *da = Plane ? (uint8_t *)cur[1] : nullptr;
    const uint16_t *src = Bmp ? (const uint16_t *)*colour : nullptr;
    // The colour is taken as b5g6r5 without going through constant(), so it must be packed
    // already; setupSquim pairs this function with Bitmap and Const565.
    uint32_t s = Bmp ? 0 : (uint32_t)(*colour & 0xFFFF);
    // p is the product of both alphas with 8 extra bits, at most 255 × 256 = 0xFF00. From 0xF800
    // up, a combined alpha of 248 or more, the run is written as opaque. With g 255, m 247 still
    // blends at weight 31, while m 248 copies or fills.
    uint32_t p = m * (g + (g >> 7));
    if (p < 0xF800) {
      uint32_t a = p >> 8;
      for (int i = 0; i < n; i++) {
        uint32_t si = Bmp ? src[i] : s;
        if (Plane)
          Wasp_blend_565_8(&d[i], &da[i], si, a);
        else
          d[i] = (uint16_t)Wasp_blend565(si, d[i], Wasp_weight32(a));
      }
    } else {
      if (Bmp)
        memcpy(d, src, (size_t)n * 2);
      else
        Wasp_pixelCores->fill16(d, s, (size_t)n);
      if (Plane) memset(da, 255, (size_t)n);
    }
    cur[0] = d + n;
    if (Plane) cur[1] = da + n;
    if (Bmp) *colour += (Wasp_PlotWord)n * 2;
  }

  static constexpr Wasp_PlotterSpans spans = {on_run, off_run, edge_run, edge_pixel,
                                               A == Solid && !Plane ? on_run : nullptr};
};

/* ---- setups ------------------------------------------------------------------------ */

// Replaces constant words by their values and picks the opaque spans for a
// constant alpha of 255.
template <Colour C, Alpha A>
void setupG8(Wasp_PlotterSpans *spans, Wasp_PlotWord *colour, Wasp_PlotWord *alpha) {
  // Setup must run once per pair of words. It overwrites the address with the value, and a second
  // run would take that value for an address. A Bitmap's word stays the source address.
  if (C != Bitmap) *colour = *(const uint8_t *)*colour;
  if (A == Value) {
    *alpha = *(const uint8_t *)*alpha;
    *spans = *alpha == 255 ? PlotG8<C, Solid>::spans : PlotG8<C, Value>::spans;
  } else {
    *spans = PlotG8<C, A>::spans;
  }
}

template <Colour C, Alpha A, bool Plane>
void setup565(Wasp_PlotterSpans *spans, Wasp_PlotWord *colour, Wasp_PlotWord *alpha) {
  // Const565 has no case here because the plotters below don't use it; such a colour reaches
  // Plot565 through setupSquim, with the value already in the word.
  if (C == ConstRgb) *colour = *(const uint32_t *)*colour;
  if (A == Value) {
    *alpha = *(const uint8_t *)*alpha;
    *spans = *alpha == 255 ? Plot565<C, Solid, Plane>::spans : Plot565<C, Value, Plane>::spans;
  } else {
    *spans = Plot565<C, A, Plane>::spans;
  }
}

// Unlike the other setups this one reads no words: the caller's alpha word must already hold g as
// a number, which the two edge_run slots use as their Value alpha. off comes from the ConstRgb
// version, so skipped pixels move the destination and leave the source cursor where it is.
template <bool Plane> void setupSquim(Wasp_SquimPlotterSpans *spans) {
  spans->verbatim = Plot565<Bitmap, Value, Plane>::edge_run;
  spans->off = Plot565<ConstRgb, Value, Plane>::off_run;
  spans->alphaVerbatim = Plot565<Bitmap, Value, Plane>::alphaRun;
  spans->repeatedColour = Plot565<Const565, Value, Plane>::alphaRun;
  spans->colourRun = Plot565<Const565, Value, Plane>::edge_run;
}


// A mixed-radix number: p is the last digit, a and m share a range of 20, k doubles it and f has
// ten steps of 40. (5, 8, 1, 0, 0, 0) gives (2000 + 320 + 2) × 10 = 23220. Keys are unique while
// d, f, a and p are 0-9 and k and m are 0 or 1.
constexpr int plotterKey(int d, int f, int a, int k, int m, int p) {
  return (d * 400 + f * 40 + k * 20 + a * 2 + m) * 10 + p;
}

} // namespace

const Wasp_Plotter Wasp_Plotter_g8_g8_c_g8_v = {setupG8<ConstG8, Value>};
const Wasp_Plotter Wasp_Plotter_g8_g8_c_g8_m = {setupG8<ConstG8, Mask>};
const Wasp_Plotter Wasp_Plotter_g8_g8_b_g8_v = {setupG8<Bitmap, Value>};
const Wasp_Plotter Wasp_Plotter_g8_g8_b_g8_m = {setupG8<Bitmap, Mask>};
const Wasp_Plotter Wasp_Plotter_b5g6r5_b5g6r5_b_g8_v = {setup565<Bitmap, Value, false>};
const Wasp_Plotter Wasp_Plotter_b5g6r5_b5g6r5_b_g8_v_g8 = {setup565<Bitmap, Value, true>};
const Wasp_Plotter Wasp_Plotter_b5g6r5_b5g6r5_b_g8_m = {setup565<Bitmap, Mask, false>};
const Wasp_Plotter Wasp_Plotter_b5g6r5_b5g6r5_b_g8_m_g8 = {setup565<Bitmap, Mask, true>};
const Wasp_Plotter Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_v = {setup565<ConstRgb, Value, false>};
const Wasp_Plotter Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_v_g8 = {setup565<ConstRgb, Value, true>};
const Wasp_Plotter Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_m = {setup565<ConstRgb, Mask, false>};
const Wasp_Plotter Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_m_g8 = {setup565<ConstRgb, Mask, true>};
const Wasp_SquimPlotter Wasp_SquimPlotter_b5g6r5_b5g6r5_g8 = {setupSquim<false>};
const Wasp_SquimPlotter Wasp_SquimPlotter_b5g6r5_g8_b5g6r5_g8 = {setupSquim<true>};

namespace {

struct PlotterEntry {
  int key;
  const Wasp_Plotter *plotter;
};

// A new plotter needs its object above, an extern declaration in plotter.h, a row here and a
// larger array size.
const PlotterEntry plotters[12] = {
    {plotterKey(1, 1, 1, 0, 0, 0), &Wasp_Plotter_g8_g8_c_g8_v},
    {plotterKey(1, 1, 1, 0, 1, 0), &Wasp_Plotter_g8_g8_c_g8_m},
    {plotterKey(1, 1, 1, 1, 0, 0), &Wasp_Plotter_g8_g8_b_g8_v},
    {plotterKey(1, 1, 1, 1, 1, 0), &Wasp_Plotter_g8_g8_b_g8_m},
    {plotterKey(5, 5, 1, 1, 0, 0), &Wasp_Plotter_b5g6r5_b5g6r5_b_g8_v},
    {plotterKey(5, 5, 1, 1, 0, 1), &Wasp_Plotter_b5g6r5_b5g6r5_b_g8_v_g8},
    {plotterKey(5, 5, 1, 1, 1, 0), &Wasp_Plotter_b5g6r5_b5g6r5_b_g8_m},
    {plotterKey(5, 5, 1, 1, 1, 1), &Wasp_Plotter_b5g6r5_b5g6r5_b_g8_m_g8},
    {plotterKey(5, 8, 1, 0, 0, 0), &Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_v},
    {plotterKey(5, 8, 1, 0, 0, 1), &Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_v_g8},
    {plotterKey(5, 8, 1, 0, 1, 0), &Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_m},
    {plotterKey(5, 8, 1, 0, 1, 1), &Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_m_g8},
};
static_assert(plotterKey(1, 1, 1, 0, 0, 0) == 4420 && plotterKey(5, 5, 1, 1, 1, 1) == 22231 &&
              plotterKey(5, 8, 1, 0, 0, 0) == 23220);

} // namespace

// Compares keys one by one. Arguments out of range can meet another entry's key: f 4 with k 3 adds
// 220, just as f 5 with k 1 does.
const Wasp_Plotter *Wasp_getPlotter(int d, int f, int a, int k, int m, int p) {
  int key = plotterKey(d, f, a, k, m, p);
  for (const PlotterEntry &e : plotters)
    if (e.key == key) return e.plotter;
  return nullptr;
}

const Wasp_SquimPlotter *Wasp_getSquimPlotter(int s, int p, int i, int a) {
  switch (((s * 10 + p) * 10 + i) * 10 + a) {
  case 5051: return &Wasp_SquimPlotter_b5g6r5_b5g6r5_g8;
  case 5151: return &Wasp_SquimPlotter_b5g6r5_g8_b5g6r5_g8;
  default: return nullptr;
  }
}

// Both alphas must be 0-255. 255 leaves the other one unchanged, and 128 with 128 gives 64.
uint32_t Wasp_Blend_alphaCombine(uint32_t a, uint32_t b) { return Wasp_mul255(a * b); }

// With a in 0-255 no scaled byte spills into its neighbour: 0x00FF8040 at 128 gives 0x00804020.
uint32_t Wasp_Blend_alphaCol(uint32_t colour, uint32_t a) {
  return Wasp_mul255((colour & 0xFF) * a) | Wasp_mul255(((colour >> 8) & 0xFF) * a) << 8 |
         Wasp_mul255(((colour >> 16) & 0xFF) * a) << 16;
}
