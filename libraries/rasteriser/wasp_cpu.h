// CPU variants of the hottest pixel loops.
//
// Each hot loop has a portable version, written straight from the pixel
// arithmetic, which is the fallback and the oracle of the tests; where a
// benchmark shows a gain there are also versions built for wider vector
// units (functions compiled with a target attribute, no per-file flags).
// The variant is chosen once per process from what the CPU supports, into a
// table of function pointers that the named functions call. Tests and
// benchmarks may force a variant through the seam at the end.
//
// Later pixel modules follow the same shape: a table type of their own, one
// table per variant, and Wasp_Cpu_best() to choose.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum Wasp_Cpu_Variant {
  Wasp_Cpu_Portable = 0,
  Wasp_Cpu_Avx2 = 1,
  Wasp_Cpu_VariantCount = 2
};

// Nonzero when this CPU can run the variant.
int Wasp_Cpu_supports(int variant);
// The widest variant this CPU supports (decided once).
int Wasp_Cpu_best(void);
// A short name of the variant, for benchmark and test labels.
const char *Wasp_Cpu_name(int variant);

// The plotters' inner loops. Counts are pixels; a count of 0 does nothing.
struct Wasp_PixelCores {
  // d[i] = v.
  void (*fill16)(uint16_t *d, uint32_t v, size_t n);
  // Constant b5g6r5 colour s at alpha v × coverage cov[i].
  void (*blend565c)(uint16_t *d, uint32_t s, const uint8_t *cov, size_t n, uint32_t v);
  // Constant colour s at alpha mask[i] × coverage cov[i].
  void (*blend565cm)(uint16_t *d, uint32_t s, const uint8_t *mask, const uint8_t *cov,
                     size_t n);
  // Source pixels s[i] at alpha v × coverage cov[i].
  void (*blend565b)(uint16_t *d, const uint16_t *s, const uint8_t *cov, size_t n, uint32_t v);
};

// The table in use; never null.
extern const Wasp_PixelCores *Wasp_pixelCores;
// The table of a variant, or null when this CPU cannot run it.
const Wasp_PixelCores *Wasp_PixelCores_get(int variant);

/* ---- test seam ------------------------------------------------------------------ */

// Makes the plotters use variant (when supported; 0 otherwise), or the best
// one again for a negative value. Not for engine code.
int Wasp_Cpu_Test_force(int variant);
