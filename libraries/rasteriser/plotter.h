// Plotters: the span writers that blend runs of pixels into screens.
//
// A plotter serves one combination of destination format (g8 or b5g6r5,
// with or without a g8 alpha plane), colour source (a constant or a bitmap)
// and alpha source (a constant or a g8 mask). Its setup fills four span
// functions that the shape walkers call per run: on_run (fully covered),
// off_run (skipped), edge_run (a coverage byte per pixel) and edge_pixel.
//
// The caller holds a colour word and an alpha word and passes their
// addresses. For a constant colour or alpha the word holds the address of
// the value before setup, which replaces it with the value; for a bitmap or
// mask it holds the address of the next source pixel or mask byte, which the
// spans advance. The destination cursor is the address of the next pixel,
// or with an alpha plane an array of two: the colour pixel and the alpha
// byte. Span functions advance everything past the pixels they handled; a
// count ≤ 0 does nothing.
//
// Run-length images use squim plotters with five slots of their own.
#pragma once

#include <stdint.h>

typedef uintptr_t Wasp_PlotWord;

typedef void (*Wasp_OnRunFn)(void **cursor, Wasp_PlotWord *colour, Wasp_PlotWord *alpha, int n);
typedef void (*Wasp_EdgeRunFn)(void **cursor, Wasp_PlotWord *colour, Wasp_PlotWord *alpha,
                               int n, const uint8_t **coverage);
typedef void (*Wasp_EdgePixelFn)(void **cursor, Wasp_PlotWord *colour, Wasp_PlotWord *alpha,
                                 int coverage);

struct Wasp_PlotterSpans {
  Wasp_OnRunFn on_run;
  Wasp_OnRunFn off_run;
  Wasp_EdgeRunFn edge_run;
  Wasp_EdgePixelFn edge_pixel;
  // A run of pixels at full coverage, where that paints what edge_run paints
  // at coverage 255 (an opaque constant alpha, no alpha plane); null where
  // only edge_run does.
  Wasp_OnRunFn full_run;
};

// Run-length image spans: colour is the source cursor or a b5g6r5 colour,
// the alpha word the image's overall alpha g; per-pixel alphas come through
// the coverage argument, a run's own alpha m by value.
typedef void (*Wasp_SquimRunFn)(void **cursor, Wasp_PlotWord *colour, uint32_t g, int n,
                                uint32_t m);
struct Wasp_SquimPlotterSpans {
  Wasp_EdgeRunFn verbatim;        // source pixels, each with its own alpha
  Wasp_OnRunFn off;               // pixels to skip
  Wasp_SquimRunFn alphaVerbatim;  // source pixels sharing one alpha
  Wasp_SquimRunFn repeatedColour; // one colour, one alpha
  Wasp_EdgeRunFn colourRun;       // one colour, an alpha per pixel
};

typedef void (*Wasp_PlotterSetupFn)(Wasp_PlotterSpans *spans, Wasp_PlotWord *colour,
                                    Wasp_PlotWord *alpha);
typedef void (*Wasp_SquimPlotterSetupFn)(Wasp_SquimPlotterSpans *spans);

struct Wasp_Plotter {
  Wasp_PlotterSetupFn setup;
};
struct Wasp_SquimPlotter {
  Wasp_SquimPlotterSetupFn setup;
};

// Looks the plotter up by key ((D × 400 + F × 40 + K × 20 + A × 2 + M) × 10) + P:
// destination format D, colour format F, alpha format A, K 1 for a bitmap
// colour, M 1 for a mask alpha, destination alpha-plane format P. Null when
// there is none.
const Wasp_Plotter *Wasp_getPlotter(int d, int f, int a, int k, int m, int p);
// By key ((S × 10 + P) × 10 + I) × 10 + A; null when there is none.
const Wasp_SquimPlotter *Wasp_getSquimPlotter(int s, int p, int i, int a);

// mul255(a × b).
uint32_t Wasp_Blend_alphaCombine(uint32_t a, uint32_t b);
// The three low bytes of colour each scaled by a; top byte 0.
uint32_t Wasp_Blend_alphaCol(uint32_t colour, uint32_t a);

extern const Wasp_Plotter Wasp_Plotter_g8_g8_c_g8_v;
extern const Wasp_Plotter Wasp_Plotter_g8_g8_c_g8_m;
extern const Wasp_Plotter Wasp_Plotter_g8_g8_b_g8_v;
extern const Wasp_Plotter Wasp_Plotter_g8_g8_b_g8_m;
extern const Wasp_Plotter Wasp_Plotter_b5g6r5_b5g6r5_b_g8_v;
extern const Wasp_Plotter Wasp_Plotter_b5g6r5_b5g6r5_b_g8_v_g8;
extern const Wasp_Plotter Wasp_Plotter_b5g6r5_b5g6r5_b_g8_m;
extern const Wasp_Plotter Wasp_Plotter_b5g6r5_b5g6r5_b_g8_m_g8;
extern const Wasp_Plotter Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_v;
extern const Wasp_Plotter Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_v_g8;
extern const Wasp_Plotter Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_m;
extern const Wasp_Plotter Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_m_g8;
extern const Wasp_SquimPlotter Wasp_SquimPlotter_b5g6r5_b5g6r5_g8;
extern const Wasp_SquimPlotter Wasp_SquimPlotter_b5g6r5_g8_b5g6r5_g8;
