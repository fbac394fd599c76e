// Variant choice and the portable pixel cores.
#include "libraries/rasteriser/wasp_cpu.h"

#include "libraries/rasteriser/plotter_spread.h"

extern const Wasp_PixelCores Wasp_pixelCoresAvx2;

int Wasp_Cpu_supports(int variant) {
  switch (variant) {
  case Wasp_Cpu_Portable: return 1;
#if defined(__x86_64__) || defined(__i386__)
  case Wasp_Cpu_Avx2: return __builtin_cpu_supports("avx2");
#endif
  default: return 0;
  }
}

static int detectBest(void) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init(); // the feature tests may run before the library's own start-up
#endif
  int b = Wasp_Cpu_Portable;
  for (int v = 1; v < Wasp_Cpu_VariantCount; v++)
    if (Wasp_Cpu_supports(v)) b = v;
  return b;
}

// Decided once at start-up, before any thread is started, and never written
// after that; a caller from another module's start-up, before this one has
// run, gets the answer worked out afresh.
static int bestVariant = -1;
static const int bestDecided = (bestVariant = detectBest(), 1);

int Wasp_Cpu_best(void) {
  int b = bestVariant;
  return b >= 0 ? b : detectBest();
}

const char *Wasp_Cpu_name(int variant) {
  switch (variant) {
  case Wasp_Cpu_Portable: return "portable";
  case Wasp_Cpu_Avx2: return "avx2";
  default: return "?";
  }
}

static void fill16(uint16_t *d, uint32_t v, size_t n) {
  for (size_t i = 0; i < n; i++) d[i] = (uint16_t)v;
}

static void blend565c(uint16_t *d, uint32_t s, const uint8_t *cov, size_t n, uint32_t v) {
  for (size_t i = 0; i < n; i++)
    d[i] = (uint16_t)Wasp_blend565(s, d[i], Wasp_weight32(Wasp_alphaTimesCoverage(v, cov[i])));
}

static void blend565cm(uint16_t *d, uint32_t s, const uint8_t *mask, const uint8_t *cov,
                       size_t n) {
  for (size_t i = 0; i < n; i++)
    d[i] = (uint16_t)Wasp_blend565(s, d[i],
                                   Wasp_weight32(Wasp_alphaTimesCoverage(mask[i], cov[i])));
}

static void blend565b(uint16_t *d, const uint16_t *s, const uint8_t *cov, size_t n, uint32_t v) {
  for (size_t i = 0; i < n; i++)
    d[i] = (uint16_t)Wasp_blend565(s[i], d[i],
                                   Wasp_weight32(Wasp_alphaTimesCoverage(v, cov[i])));
}

static const Wasp_PixelCores portable = {
    .fill16 = fill16,
    .blend565c = blend565c,
    .blend565cm = blend565cm,
    .blend565b = blend565b,
};

const Wasp_PixelCores *Wasp_PixelCores_get(int variant) {
  if (!Wasp_Cpu_supports(variant)) return nullptr;
  switch (variant) {
  case Wasp_Cpu_Portable: return &portable;
#if defined(__x86_64__)
  case Wasp_Cpu_Avx2: return &Wasp_pixelCoresAvx2;
#endif
  default: return nullptr;
  }
}

static const Wasp_PixelCores *chooseCores(void) {
  const Wasp_PixelCores *c = Wasp_PixelCores_get(Wasp_Cpu_best());
  return c != nullptr ? c : &portable;
}

const Wasp_PixelCores *Wasp_pixelCores = &portable;
// Chosen once, before main; the portable table serves until then.
static const int chosen = (Wasp_pixelCores = chooseCores(), 1);

int Wasp_Cpu_Test_force(int variant) {
  const Wasp_PixelCores *c = variant < 0 ? chooseCores() : Wasp_PixelCores_get(variant);
  if (c == nullptr) return 0;
  Wasp_pixelCores = c;
  return 1;
}
