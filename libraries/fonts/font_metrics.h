// The standard-14 metrics: advance widths and kerning of the fourteen
// standard PDF fonts, for text of documents that use them without embedding
// them. They come from psbase14.bfm in the fonts directory, or from the
// built-in copy (font_base14_data.cpp, made by scripts/gen_psbase14.py)
// when the directory has none. The four Courier fonts need no file: every
// character is 0.6 em.
//
// Widths are looked up by character code (a synthesised font's glyphs are
// the codes). The file is checked as it is read: a damaged or inconsistent
// file gives an error, never a read outside it. Everything here runs with
// the font mutex held.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/fonts/font_object.h"
#include "libraries/platform/alien_types.h"

struct Url;
struct Font_Metrics;
struct Font_CodeRanges;

enum { Font_Metrics_Count = 14 };

// One standard font. The box, underline, ascent and descent are built in
// (font units); the width and kerning indexes come from the file.
struct Font_CoreMetrics {
  int loaded;
  struct Font_Metrics *metrics;
  int refs; // synthesised fonts using it
  int index; // 0-13
  const char *name;
  int32_t box[4];
  int16_t underlinePosition, underlineThickness, ascent, descent;
  uint8_t *widthIndexes;
  uint32_t widthIndexCount;
  uint8_t *kernIndexes;
  uint32_t kernIndexCount;
  const struct Font_CodeRanges *ranges;
  Font_GetWidthsFn getWidths; // null: no widths (no file)
  Font_ApplyKernsFn applyKerns;
};

// The built-in file.
extern const unsigned char Font_builtInBase14[];
extern const unsigned int Font_builtInBase14Size;

// Empty state for the file "psbase14.bfm" of the fonts directory, or the
// built-in copy when the directory has none. 0, or 1 out of memory.
int Font_Metrics_create(Kelda_Context *ctx, struct Font_Metrics **metrics,
                        const struct Url *fontsDirectory);
// The same over a copy of a file image.
int Font_Metrics_createFromImage(const uint8_t *image, size_t size, struct Font_Metrics **metrics);
// The record of one of the 14 names (case-sensitive; "ZapfDingBats" also
// answers to "ZapfDingbats"), loaded on first use; null for other names.
// 0 or an error (1, stream, zlib or Error_Font_BadMetrics).
int Font_Metrics_getCoreMetrics(Kelda_Context *ctx, struct Font_Metrics *metrics, const char *name,
                                Font_CoreMetrics **record);
// Unloads a record's indexes (the file-based ones; Courier stays).
void Font_Metrics_delCoreMetrics(struct Font_Metrics *metrics, Font_CoreMetrics *record);
// Null allowed.
void Font_Metrics_destroy(struct Font_Metrics *metrics);
