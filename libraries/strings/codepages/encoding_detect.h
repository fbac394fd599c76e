// Encoding detection: a guess at the encoding of text bytes that come with
// no usable charset.
//
// Nine family detectors (ASCII, UTF-8, EUC, Big5, Shift-JIS, ISO-2022, code
// page 949, UTF-16, GBK) each keep, per candidate encoding they know, a flag
// that stays nonzero while the bytes are still possible in it. Detection is
// elimination only: no scores. The choice walks the candidates in a fixed
// order of preference, first restricted to the family of the caller's
// default encoding, and falls back to the default; plain ASCII text keeps
// the default.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/strings/codepages/uconv.h"


// A default no encoding has: detection then tells whether anything was found.
enum { EncodingDetector_NoEncoding = 39 };

typedef struct EncodingDetector EncodingDetector;

// 0, or 1 when out of memory (nothing left behind).
int EncodingDetector_create(Kelda_Context *ctx, EncodingDetector **detector);
// Feeds more bytes; the families keep their state between feeds.
void EncodingDetector_feed(EncodingDetector *detector, const unsigned char *bytes, size_t length);
// The chosen Uconv_Encoding, or def; *found (optional) 1 when something was
// chosen.
int EncodingDetector_bestEncoding(EncodingDetector *detector, int def, int *found);
void EncodingDetector_destroy(EncodingDetector *detector);
// One detection over bytes: *encoding = the choice (def when nothing was
// chosen or on failure). 0, or 1 when out of memory.
int EncodingDetector_getBestEncoding(Kelda_Context *ctx, const unsigned char *bytes, size_t length,
                                     int def, int *encoding, int *found);
// The decoding filter to 16-bit text for a file's bytes: from the charset
// the file reports (charset, may be null) when Uconv knows it, else from the
// detected encoding (def as the detector's default); the identity for
// EncodingDetector_NoEncoding. Null when no filter exists for the encoding.
Uconv_Filter EncodingDetect_getBestFilter(Kelda_Context *ctx, const uint16_t *charset,
                                          const unsigned char *bytes, size_t length, int def);
