// CFF font sets: the header and INDEXes, Top, Font and Private DICTs,
// charsets, encodings and FDSelect, and the Type 2 charstring interpreter
// that turns one font of the set, name-keyed or CID-keyed, into a forged
// font. The program is read in place from memory; every offset and length
// in it is checked against its size.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/platform/error.h"

struct Font_Object;
struct Font_Outline;
struct PDF2UnicodeMap;

enum {
  Error_CFF_Header = Error_CFF + 0x00,          // header or name bytes could not be read
  Error_CFF_IndexBounds = Error_CFF + 0x02,     // an INDEX starts or ends beyond the data
  Error_CFF_IndexOffSize = Error_CFF + 0x03,    // INDEX offSize outside 1..4
  Error_CFF_IndexOffset = Error_CFF + 0x04,     // an INDEX offset could not be read
  Error_CFF_IndexCount = Error_CFF + 0x05,      // INDEX count or offSize could not be read
  Error_CFF_IndexElement = Error_CFF + 0x06,    // element number out of range
  Error_CFF_IndexRange = Error_CFF + 0x07,      // element empty, reversed or beyond the INDEX
  Error_CFF_DictOperands = Error_CFF + 0x08,    // more than 48 DICT operands
  Error_CFF_DictData = Error_CFF + 0x09,        // DICT data ends inside an operand
  Error_CFF_DictOperator = Error_CFF + 0x0A,    // operands of the wrong number or type
  Error_CFF_TopOperator = Error_CFF + 0x0B,     // unknown Top DICT operator
  Error_CFF_NoCharStrings = Error_CFF + 0x0C,
  Error_CFF_NoCharset = Error_CFF + 0x0D,
  Error_CFF_PrivateOperator = Error_CFF + 0x0F, // unknown Private DICT operator
  Error_CFF_Charstring = Error_CFF + 0x10,      // charstring or subroutine bytes could not be read
  Error_CFF_Operands = Error_CFF + 0x11,        // too few operands, or a count the operator refuses
  Error_CFF_Transient = Error_CFF + 0x12,       // transient array index outside 0..31
  Error_CFF_StackOverflow = Error_CFF + 0x13,   // random or dup on a full stack
  Error_CFF_Roll = Error_CFF + 0x14,            // negative roll count
  Error_CFF_Subr = Error_CFF + 0x15,            // subroutine outside the set, nested too deep, or endless
  Error_CFF_Return = Error_CFF + 0x16,          // return outside a subroutine
  Error_CFF_BadCharstring = Error_CFF + 0x17,   // unknown operator, overflow, number cut off
  Error_CFF_FDSelectRead = Error_CFF + 0x18,
  Error_CFF_FDSelectGlyph = Error_CFF + 0x19,
  Error_CFF_FDSelectRanges = Error_CFF + 0x1A,
  Error_CFF_FDSelectFormat = Error_CFF + 0x1B,
  Error_CFF_FontDictPrivate = Error_CFF + 0x1C, // a Font DICT without Private DICT
  Error_CFF_NoPrivate = Error_CFF + 0x1D,       // a name-keyed font without Private DICT
  Error_CFF_CharsetGlyph = Error_CFF + 0x1E,
  Error_CFF_CharsetFormat = Error_CFF + 0x1F,
  Error_CFF_CharsetRead = Error_CFF + 0x20,
  Error_CFF_StandardString = Error_CFF + 0x21,  // a standard string asked for as a custom one
  Error_CFF_StringIndex = Error_CFF + 0x22,     // SID beyond the String INDEX
  Error_CFF_StringRead = Error_CFF + 0x23,
  Error_CFF_EncodingCodes = Error_CFF + 0x25,   // codes for more glyphs than the font has
  Error_CFF_EncodingFormat = Error_CFF + 0x26,
  Error_CFF_EncodingRead = Error_CFF + 0x27,
  Error_CFF_NoRegistry = Error_CFF + 0x2B,      // a name-keyed font without a name registry
  Error_CFF_Real = Error_CFF + 0x2C             // malformed real number
};

// Unicode by standard string ID (391 entries), and the SIDs of the two
// predefined expert charsets.
extern const uint16_t sid2unicode[391];
extern const uint16_t expert_charset[166];
extern const uint16_t expert_subset_charset[87];
// Unicode by code of the predefined Expert Encoding (unassigned codes map
// to themselves).
extern const uint16_t exp2unicode[256];

struct CFF;

// Reads the header and the four leading INDEXes of a font set held in
// memory (not copied: it must outlive the reader). 0 or an error.
int CFF_create(const uint8_t *data, size_t length, CFF **cff);
// Null allowed.
void CFF_destroy(CFF *cff);
// The font names of the set (owned by the reader).
int CFF_fontList(CFF *cff, const char *const **names, int *count);

enum { CFF_CodeMode_Charset = 0, CFF_CodeMode_Unicode = 1 };
// Forges font fontIndex and installs it. Name-keyed fonts need registry;
// encoding, when not null, receives the 256-entry Unicode-by-code table of
// a name-keyed font (the caller frees it) or null. codeMode: glyphs are
// entered under CID + 1 or the SID (CFF_CodeMode_Charset), or under Unicode
// values (CFF_CodeMode_Unicode). 0 or an error; no font on failure.
int CFF_interpret(CFF *cff, int fontIndex, Kelda_Context *ctx, struct PDF2UnicodeMap *registry,
                  struct Font_Object **font, uint16_t **encoding, int codeMode);

struct CFF_Subr {
  const uint8_t *bytes;
  size_t length;
};
struct CFF_Subrs {
  CFF_Subr *subrs;
  int count;
};
// What a glyph's charstring needs of its Font DICT. matrix maps charstring
// units to the forge's design units.
struct CFF_FontDictInfo {
  int32_t defaultWidthX, nominalWidthX;
  double matrix[6];
  bool identity;
  CFF_Subrs local;
  const CFF_Subrs *global;
};
// Runs one Type 2 charstring into a Bezier outline; the bearing is the
// smallest transformed x (0 for a glyph without points). 0 or an error.
int CFF_Charstring_interpret(struct Font_Outline *outline, const uint8_t *bytes, size_t length,
                             const CFF_FontDictInfo *info, int32_t *leftSideBearing, int32_t *width);
// Reads a DICT real number (the bytes after operator 30) into *value and
// the number of bytes used into *used. 0 or Error_CFF_Real / DictData.
int CFF_readReal(const uint8_t *p, size_t n, double *value, size_t *used);
