// The CJK code-page converters of Uconv and the converter state they read.
//
// One decoder and one encoder serve the six CJK encodings (33 Korean, 34
// Shift-JIS, 35 ISO-2022-JP, 36 EUC-JP, 37 Big5, 38 GBK with the GB18030
// four-byte sequences), driven by compact maps from double-byte codes (lead
// * 256 + trail) to Unicode. The three Japanese encodings share one map keyed
// by Shift-JIS codes and reach it through byte-pair callbacks. Maps and
// callbacks are installed into Uconv_State by a map provider
// (UconvCjk_installMaps); Uconv_finalise frees the four map records, while
// the arrays they point to stay the provider's.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/strings/codepages/uconv.h"

typedef struct Uconv_ShiftRange {
  uint16_t code;   // first code of the range
  uint16_t index;  // first table index
} Uconv_ShiftRange;

typedef struct Uconv_DirectRange {
  uint16_t code;     // first code of the range
  uint16_t unicode;  // Unicode value of that code
} Uconv_DirectRange;

// A map. Shift range i covers codes code_i … code_i + (index_{i+1} -
// index_i) - 1, so the shift array carries a closing entry whose index is the
// table count; the direct array carries a closing entry whose code bounds the
// last range. Each direct range maps directLengths[i] (at most 255) codes.
// A map may also index its two-byte codes directly: leadRows[lead] is the
// offset in rows of the lead byte's row (0xFFFF when it has none), whose
// units stand for trail bytes rowFirst … 0xFE, 0 where the map has no code;
// null leadRows when the map has no such index.
typedef struct Uconv_HardCodedMap {
  const uint16_t *table;
  uint32_t tableCount;
  const Uconv_ShiftRange *shifts;
  uint32_t shiftCount;
  const Uconv_DirectRange *direct;
  const uint8_t *directLengths;
  uint32_t directCount;
  const uint16_t *leadRows;
  const uint16_t *rows;
  uint32_t rowFirst;
} Uconv_HardCodedMap;

// GB18030 four-byte ranges: linear indices from this entry's up to the
// next's decode to linear + delta (modulo 65536).
typedef struct Uconv_Gb18030Range {
  uint16_t linear;
  uint16_t delta;
} Uconv_Gb18030Range;

typedef struct Uconv_State Uconv_State;

typedef int (*Uconv_HardCodedFn)(const void *src, size_t len, void *dst, size_t size,
                                 size_t *consumed, size_t *produced, int encoding,
                                 Uconv_FilterState *state, Kelda_Context *ctx);

struct Uconv_State {
  Uconv_HardCodedMap *japanese;  // 34, 35, 36
  Uconv_HardCodedMap *big5;      // 37
  Uconv_HardCodedMap *korean;    // 33
  Uconv_HardCodedMap *gb;        // 38
  Uconv_HardCodedFn decoder;
  Uconv_HardCodedFn encoder;
  // Rewrites a Shift-JIS pair in place as its JIS X 0208 pair.
  void (*iso2022JpOut)(unsigned char *first, unsigned char *second);
  // The Shift-JIS code of a JIS X 0208 pair of 7-bit bytes.
  unsigned (*jisIn)(unsigned first, unsigned second, Uconv_State *state);
  // Rewrites a Shift-JIS pair in place as its EUC-JP pair.
  void (*eucJpOut)(unsigned char *first, unsigned char *second, Uconv_State *state);
  // A unit for a code that no range covers.
  uint16_t (*fallback)(unsigned code, const Uconv_HardCodedMap *map);
  const Uconv_Gb18030Range *gbRanges;
  uint32_t gbRangeCount;  // entries including the closing one
  // Compares a code point with the Unicode span of a range entry (which is
  // followed by at least one more entry): negative, 0 inside, positive.
  int (*gbCompare)(uint32_t codePoint, const Uconv_Gb18030Range *entry);
};

// Dispatch through the state's entry points, installing the built-in
// converters on first use. Sizes in bytes; statuses as for filters.
int Uconv_convertHardCodedToUnicode(const void *src, size_t len, void *dst, size_t size,
                                    size_t *consumed, size_t *produced, int encoding,
                                    Uconv_FilterState *state, Kelda_Context *ctx);
int Uconv_convertHardCodedFromUnicode(const void *src, size_t len, void *dst, size_t size,
                                      size_t *consumed, size_t *produced, int encoding,
                                      Uconv_FilterState *state, Kelda_Context *ctx);
int Uconv_convertHardCodedToUnicodeInternal(const void *src, size_t len, void *dst,
                                            size_t size, size_t *consumed, size_t *produced,
                                            int encoding, Uconv_FilterState *state,
                                            Kelda_Context *ctx);
int Uconv_convertHardCodedFromUnicodeInternal(const void *src, size_t len, void *dst,
                                              size_t size, size_t *consumed,
                                              size_t *produced, int encoding,
                                              Uconv_FilterState *state, Kelda_Context *ctx);

// Code to Unicode through the map, then the fallback, else U+FFFD.
uint16_t uconv_search(unsigned code, const Uconv_HardCodedMap *map, const Uconv_State *state);

// Installs the built-in maps (code pages 949, 932, 950 and GBK with the
// GB18030 ranges) and the Japanese callbacks into the context's state.
// 0, 8 without a state, 1 when memory fails (nothing installed then).
int UconvCjk_installMaps(Kelda_Context *ctx);
