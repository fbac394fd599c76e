// Type 1 font programs: a PFA or PFB program read as PostScript tokens,
// its eexec part decrypted, and each glyph's charstring run into an outline
// of a forged font. Only FontName, lenIV, FontMatrix, Encoding, Subrs and
// CharStrings are understood; every other token is skipped.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/platform/error.h"

struct Font_Object;
struct Font_Outline;
struct PDF2UnicodeMap;
typedef struct EStream EStream;

enum {
  Error_PSType1_Eexec = Error_PSType1 + 0x01,          // a second eexec, or the encrypted part is too short
  Error_PSType1_DupCharStrings = Error_PSType1 + 0x02, // a second /CharStrings
  Error_PSType1_BadCharStrings = Error_PSType1 + 0x03, // malformed CharStrings, or data ends in one
  Error_PSType1_DupSubrs = Error_PSType1 + 0x04,       // a second /Subrs
  Error_PSType1_BadSubrs = Error_PSType1 + 0x05,       // malformed /Subrs
  Error_PSType1_BadFontName = Error_PSType1 + 0x06,    // /FontName without a literal name
  Error_PSType1_NoEncoding = Error_PSType1 + 0x07,
  Error_PSType1_NoCharStrings = Error_PSType1 + 0x08,
  Error_PSType1_StackUnderflow = Error_PSType1 + 0x09, // too few operands for an operator
  Error_PSType1_NoSideBearing = Error_PSType1 + 0x0A,  // no hsbw or sbw
  Error_PSType1_NoWidth = Error_PSType1 + 0x0B,
  Error_PSType1_DupEncoding = Error_PSType1 + 0x0C,
  Error_PSType1_BadEncoding = Error_PSType1 + 0x0D,
  Error_PSType1_BadCharstring = Error_PSType1 + 0x0E, // short, bad number, overflow, unknown operator
  Error_PSType1_BadReturn = Error_PSType1 + 0x0F,     // return outside a subroutine
  Error_PSType1_BadSubr = Error_PSType1 + 0x10,       // callsubr outside the table
  Error_PSType1_BadOtherSubr = Error_PSType1 + 0x11,  // othersubr 0 or 2 outside flex
  Error_PSType1_SubrDepth = Error_PSType1 + 0x12,     // subroutines nested 20 deep, or a glyph without end
  Error_PSType1_BadLexer = Error_PSType1 + 0x13       // a token the lexer cannot read
};

struct PSType1_Subr {
  const uint8_t *bytes;
  size_t length;
};

// Reads the program (PFA text or PFB segments) and forges and installs its
// font. encoding, when not null, receives a new 256-entry table of the codes
// under which the glyphs of the program's Encoding array were forged (the
// caller frees it with Pal_Mem_free), or null for StandardEncoding. On
// failure returns the code and no font.
int PSType1_interpret(Kelda_Context *ctx, const uint8_t *data, size_t length,
                      struct PDF2UnicodeMap *registry, struct Font_Object **font, uint16_t **encoding);

// The same over a stream, read to its end (the stream stays the caller's).
int PSType1_interpretEStream(EStream *stream, Kelda_Context *ctx, struct PDF2UnicodeMap *registry,
                             struct Font_Object **font, uint16_t **encoding);

// A program's glyph table: glyph names with their charstrings (both copied),
// each new entry in front, so that enumeration gives the last defined glyph
// first. Null when out of memory.
struct PSType1_Mapping;
struct PSType1_Mapping *PSType1_Mapping_create(void);
// 0 or 1.
int PSType1_Mapping_set(struct PSType1_Mapping *table, const char *name, const uint8_t *bytes, size_t length);
// The charstring of entry n counted from the front, with its name and length
// (owned by the table), or null past the end. Asking for n + 1 after n steps
// on from the last entry found.
const uint8_t *PSType1_Mapping_enumerate(struct PSType1_Mapping *table, int n, const char **name,
                                         size_t *length);
// Null allowed.
void PSType1_Mapping_destroy(struct PSType1_Mapping *table);

// The eexec decryption filter over source (not owned): white space first
// is skipped; hexadecimal data when the first four bytes are hexadecimal
// digits (white space between digits skipped, any other byte ends a fill,
// a fill without a byte ends the data), else binary data, a PFB segment
// header first being skipped. The first four plain bytes are dropped. A
// source that ends within the first four bytes fails with its own error or
// Error_PSType1_Eexec. Null when out of memory.
EStream *EStream_createEexec(EStream *source);

// Runs one encrypted charstring into a Bezier outline. sideBearing and width
// may be null. subrs may be null with count 0. accented glyphs (seac)
// become a composite of two standard-encoded characters. 0 or an error.
int PSType1_Charstring_interpret(struct Font_Outline *outline, const PSType1_Subr *subrs, int count,
                                 const uint8_t *bytes, size_t length, int32_t *sideBearing,
                                 int32_t *width, int lenIV);

// Decrypts eexec data (binary when binary is set, else hexadecimal or
// binary as its first four bytes after white space say) and drops the
// first four plain bytes. *out is a new buffer the caller frees. 0, 1 or
// Error_PSType1_Eexec.
int PSType1_decryptEexec(const uint8_t *data, size_t length, int binary, uint8_t **out, size_t *outLength);
