// Uconv: conversion between the engine's 16-bit text (UTF-16 code units) and
// the byte encodings it reads and writes.
//
// Two layers share the same cores. Whole-string conversions allocate their
// result (Uconv_toUnicode, Uconv_fromUnicode and their N and buffer forms).
// Streaming filters (Uconv_Filter, looked up per pair with Uconv_getFilter)
// convert one buffer at a time and report what they consumed, so that a
// reader can hand an incomplete sequence back to its stream and offer it
// again with the next buffer. Encodings are named by their Uconv_Encoding
// number; charset names map to numbers through Uconv_checkEncoding. The CJK
// encodings (33-38) need their map in the engine context's Uconv_State
// (uconv_cjk.h); without it they are unsupported.
//
// Sizes given to filters and buffer functions are in bytes; 16-bit output is
// written in native order.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/platform/error.h"

enum Uconv_Encoding {
  Uconv_Encoding_Latin1 = 0,
  Uconv_Encoding_Utf8 = 1,
  Uconv_Encoding_Utf16 = 2,  // least significant byte first
  Uconv_Encoding_Utf16BE = 3,
  Uconv_Encoding_Utf16LE = 4,
  Uconv_Encoding_Cp437 = 6,
  Uconv_Encoding_Cp866 = 7,
  Uconv_Encoding_Cp874 = 8,
  Uconv_Encoding_Cp1250 = 9,  // … through 17, windows-1258
  Uconv_Encoding_Cp1252 = 11,
  Uconv_Encoding_Cp1258 = 17,
  Uconv_Encoding_Iso88592 = 18,
  Uconv_Encoding_Iso88595 = 19,
  Uconv_Encoding_Iso88596 = 20,
  Uconv_Encoding_Iso88597 = 21,
  Uconv_Encoding_Iso88598 = 22,
  Uconv_Encoding_Iso88599 = 23,
  Uconv_Encoding_Tis620 = 24,
  Uconv_Encoding_Koi8r = 25,
  Uconv_Encoding_Koi8u = 26,
  Uconv_Encoding_Iso2022kr = 27,
  Uconv_Encoding_Iso2022cn = 28,
  Uconv_Encoding_Symbol = 29,
  Uconv_Encoding_Wingdings = 30,
  Uconv_Encoding_ZapfDingbats = 31,
  Uconv_Encoding_Cp949 = 33,
  Uconv_Encoding_ShiftJis = 34,
  Uconv_Encoding_Iso2022Jp = 35,
  Uconv_Encoding_EucJp = 36,
  Uconv_Encoding_Big5 = 37,
  Uconv_Encoding_Gb = 38,
  Uconv_Encoding_Last = 38
};

// Status codes of conversions (the Error_Uconv block of error.h).
enum {
  Uconv_Err_Unsupported = Error_Uconv,          // [unsupported] unknown encoding, or CJK map absent
  Uconv_Err_Incomplete = Error_Uconv + 1,  // input ends inside a character
  Uconv_Err_BufferFull = Error_Uconv + 2,
  Uconv_Err_MapAbsent = Error_Uconv + 3     // filters and CJK cores only
};

// Carried between the buffers of one stream: word 0 the ISO-2022-JP shift
// mode (0 ASCII, 1 JIS-Roman, 2 JIS X 0208), word 1 the final-call flag
// (nonzero: an ISO-2022-JP encoder returns to ASCII at the end of the call).
typedef struct Uconv_FilterState {
  uint32_t mode;
  uint32_t final;
} Uconv_FilterState;

// A streaming conversion: 0 or a status above; consumed and produced are
// byte counts, valid for 0, 0x401 and 0x402.
typedef int (*Uconv_Filter)(const void *src, size_t srcLen, void *dst, size_t dstSize,
                            size_t *consumed, size_t *produced,
                            Uconv_FilterState *state, Kelda_Context *ctx);

typedef struct Uconv_Charset {
  char name[16];
  int32_t encoding;
} Uconv_Charset;

typedef struct Uconv_EncodingChoice {
  char charset[14];
  uint16_t display[13];
} Uconv_EncodingChoice;

extern const Uconv_Charset Uconv_charsets[47];
extern const Uconv_EncodingChoice Uconv_encodingChoices[20];

// Creates and frees the context's converter state (CJK maps included).
int Uconv_initialise(Kelda_Context *ctx);
void Uconv_finalise(Kelda_Context *ctx);

// Decodes length bytes into a new 16-bit string (*out, caller frees).
int Uconv_toUnicodeN(const void *bytes, size_t length, uint16_t **out, int encoding,
                     Kelda_Context *ctx);
// The same for a NUL-terminated string; null decodes as empty.
int Uconv_toUnicode(const char *string, uint16_t **out, int encoding, Kelda_Context *ctx);
// Decodes into the caller's buffer of size bytes and terminates the output
// (in the last unit when the output filled the buffer).
int Uconv_toUnicodeNBuf(const void *bytes, size_t length, uint16_t *buffer, size_t size,
                        int encoding, Kelda_Context *ctx);
// Encodes count units into a new NUL-terminated byte string (*out).
int Uconv_fromUnicodeN(const uint16_t *units, size_t count, char **out, int encoding,
                       Kelda_Context *ctx);
int Uconv_fromUnicode(const uint16_t *string, char **out, int encoding, Kelda_Context *ctx);
int Uconv_changeEncodingN(const void *bytes, size_t length, int from, char **out, int to,
                          Kelda_Context *ctx);
int Uconv_changeEncoding(const char *string, int from, char **out, int to,
                         Kelda_Context *ctx);

// Nonzero unless encoding is CJK and its map is absent.
int Uconv_isEncodingSupported(int encoding, Kelda_Context *ctx);
// Charset name (any case) to number: 0, or 0x400 with *number untouched.
int Uconv_checkEncodingChar(const char *name, int *number);
int Uconv_checkEncoding(const uint16_t *name, int *number);
// First charset name of a number, or "unknown".
const char *Uconv_getEncodingName(int number);
// The encoding of a Windows font character set (the charset byte of a font
// record): the code page of a national set (161 Greek, 204 Cyrillic, 238
// Central European …) or the CJK encoding; -1 for ANSI (0), default (1),
// symbol (2) and the sets this engine has no table for (OEM, Mac …).
int Uconv_encodingOfCharset(int charset);
// The display name of the encoding for the user ("WINDOWS-1252" when none).
const uint16_t *Uconv_convertLocaleEncodingToString(int number);

// The filter for the pair: the identity when from equals to, else the
// table's or null. With a state, the state is kept only when the result is
// the non-null current filter, and cleared otherwise.
Uconv_Filter Uconv_getFilter(int from, int to, Uconv_FilterState *state, Uconv_Filter current);
void Uconv_resetFilter(Uconv_FilterState *state, Uconv_Filter filter);
int Uconv_filterIdentity(const void *src, size_t srcLen, void *dst, size_t dstSize,
                         size_t *consumed, size_t *produced, Uconv_FilterState *state,
                         Kelda_Context *ctx);

// Decoder and encoder cores: (source, length, destination, size, consumed,
// produced), all in bytes.
int Uconv_convertLatin1ToUnicode(const void *src, size_t len, void *dst, size_t size,
                                 size_t *consumed, size_t *produced);
int Uconv_convertUtf8ToUnicode(const void *src, size_t len, void *dst, size_t size,
                               size_t *consumed, size_t *produced);
int Uconv_convertUtf16beToUnicode(const void *src, size_t len, void *dst, size_t size,
                                  size_t *consumed, size_t *produced);
int Uconv_convertUtf16leToUnicode(const void *src, size_t len, void *dst, size_t size,
                                  size_t *consumed, size_t *produced);
int Uconv_convert8BitToUnicode(const void *src, size_t len, void *dst, size_t size,
                               size_t *consumed, size_t *produced, int encoding);
int Uconv_convertUnicodeToLatin1(const void *src, size_t len, void *dst, size_t size,
                                 size_t *consumed, size_t *produced);
int Uconv_convertUnicodeToUtf8(const void *src, size_t len, void *dst, size_t size,
                               size_t *consumed, size_t *produced);
int Uconv_convert8BitFromUnicode(const void *src, size_t len, void *dst, size_t size,
                                 size_t *consumed, size_t *produced, int encoding);

#define UCONV_FILTER(name)                                                          \
  int name(const void *src, size_t srcLen, void *dst, size_t dstSize,               \
           size_t *consumed, size_t *produced, Uconv_FilterState *state,            \
           Kelda_Context *ctx)
UCONV_FILTER(Uconv_filterLatin1ToUnicode);
UCONV_FILTER(Uconv_filterUtf8ToUnicode);
UCONV_FILTER(Uconv_filterUtf16beToUnicode);
UCONV_FILTER(Uconv_filterUtf16leToUnicode);
UCONV_FILTER(Uconv_filterWindows437ToUnicode);
UCONV_FILTER(Uconv_filterWindows866ToUnicode);
UCONV_FILTER(Uconv_filterWindows874ToUnicode);
UCONV_FILTER(Uconv_filterWindows1250ToUnicode);
UCONV_FILTER(Uconv_filterWindows1251ToUnicode);
UCONV_FILTER(Uconv_filterWindows1252ToUnicode);
UCONV_FILTER(Uconv_filterWindows1253ToUnicode);
UCONV_FILTER(Uconv_filterWindows1254ToUnicode);
UCONV_FILTER(Uconv_filterWindows1255ToUnicode);
UCONV_FILTER(Uconv_filterWindows1256ToUnicode);
UCONV_FILTER(Uconv_filterWindows1257ToUnicode);
UCONV_FILTER(Uconv_filterWindows1258ToUnicode);
UCONV_FILTER(Uconv_filterSymbolToUnicode);
UCONV_FILTER(Uconv_filterWingdingsToUnicode);
UCONV_FILTER(Uconv_filterIso88592ToUnicode);
UCONV_FILTER(Uconv_filterIso88595ToUnicode);
UCONV_FILTER(Uconv_filterIso88596ToUnicode);
UCONV_FILTER(Uconv_filterIso88597ToUnicode);
UCONV_FILTER(Uconv_filterIso88598ToUnicode);
UCONV_FILTER(Uconv_filterIso88599ToUnicode);
UCONV_FILTER(Uconv_filterTis620ToUnicode);
UCONV_FILTER(Uconv_filterKoi8rToUnicode);
UCONV_FILTER(Uconv_filterKoi8uToUnicode);
UCONV_FILTER(Uconv_filterIso2022krToUnicode);
UCONV_FILTER(Uconv_filterIso2022cnToUnicode);
UCONV_FILTER(Uconv_filterWindows949ToUnicode);
UCONV_FILTER(Uconv_filterShiftJisToUnicode);
UCONV_FILTER(Uconv_filterIso2022JpToUnicode);
UCONV_FILTER(Uconv_filterEucJpToUnicode);
UCONV_FILTER(Uconv_filterBig5ToUnicode);
UCONV_FILTER(Uconv_filterGbToUnicode);
UCONV_FILTER(Uconv_filterUnicodeToLatin1);
UCONV_FILTER(Uconv_filterUnicodeToUtf8);
UCONV_FILTER(Uconv_filterUnicodeToWindows949);
UCONV_FILTER(Uconv_filterUnicodeToShiftJis);
UCONV_FILTER(Uconv_filterUnicodeToIso2022Jp);
UCONV_FILTER(Uconv_filterUnicodeToEucJp);
UCONV_FILTER(Uconv_filterUnicodeToBig5);
UCONV_FILTER(Uconv_filterUnicodeToGb);
