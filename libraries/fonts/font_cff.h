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
// A subroutine set: the subroutines stay in the program's memory.
struct CFF_Subrs {
  CFF_Subr *subrs;
  int count;
};
// Empties a set; finalise frees its array and empties it (null allowed).
void CFF_Subrs_initialise(CFF_Subrs *set);
void CFF_Subrs_finalise(CFF_Subrs *set);

/* ---- the pieces of a font set, read in place from the program's bytes ----------------------- */

// Every piece reads the program (data, its length) at offsets found in it;
// every offset and length is checked against the length. 0 or an error.

// DICT data over start .. end: each operator (0..31, or 0x100 + the byte
// after the escape 12) is handed with the operands before it (at most 48;
// reals as double) to handler, whose error ends the parse.
struct CFF_DictOperand {
  int real;
  int32_t i;
  double r;
};
struct CFF_DictOperands {
  CFF_DictOperand ops[48];
  int count;
};
typedef int (*CFF_Dict_Handler)(void *record, int op, const struct CFF_DictOperands *operands);
struct CFF_Dict {
  const uint8_t *data;
  size_t start, end;
  CFF_Dict_Handler handler;
  void *record;
};
int CFF_Dict_initialise(CFF_Dict *dict, const uint8_t *data, size_t start, size_t end, CFF_Dict_Handler handler,
                        void *record);
int CFF_Dict_process(CFF_Dict *dict);

// An INDEX. Element offsets count from 1 and are added to base.
struct CFF_Index {
  const uint8_t *data;
  size_t start, limit;
  int offSize;    // 1..4; -1 for an empty INDEX
  uint32_t count;
  size_t offsets; // position of the offset array
  size_t base;    // data base
  size_t end;     // position after the last element (start + 2 when empty)
};
// Sets an INDEX up at start; process reads its header and offset bounds.
int CFF_Index_initialise(CFF_Index *index, const uint8_t *data, size_t start, size_t limit);
int CFF_Index_process(CFF_Index *index);
uint32_t CFF_Index_count(const CFF_Index *index);
size_t CFF_Index_end(const CFF_Index *index);
// Positions of element i: start inclusive, end exclusive. An empty or
// reversed element, or one past the INDEX, is Error_CFF_IndexRange.
int CFF_Index_index(const CFF_Index *index, uint32_t i, size_t *start, size_t *end);

// The SID (name-keyed) or CID of every glyph. offset: 0 ISOAdobe, 1 Expert,
// 2 Expert Subset, else the position of a custom charset.
struct CFF_Charset {
  const uint8_t *data;
  size_t length;
  int32_t offset;
  uint32_t glyphCount;
  uint16_t *values;
};
int CFF_Charset_initialise(CFF_Charset *charset, const uint8_t *data, size_t length, int32_t offset);
int CFF_Charset_process(CFF_Charset *charset, uint32_t glyphCount);
int CFF_Charset_index(const CFF_Charset *charset, uint32_t glyph, uint16_t *value);
void CFF_Charset_finalise(CFF_Charset *charset);

// The code of every glyph of a name-keyed font. offset: 0 Standard, 1
// Expert, else the position of a custom encoding (codes then per glyph, 0
// for none; supplements are not read).
struct CFF_Encoding {
  const uint8_t *data;
  size_t length;
  int32_t offset;
  const CFF_Charset *charset;
  uint32_t glyphCount;
  uint8_t *codes;
};
int CFF_Encoding_initialise(CFF_Encoding *encoding, const uint8_t *data, size_t length, int32_t offset);
int CFF_Encoding_process(CFF_Encoding *encoding, const CFF_Charset *charset, uint32_t glyphCount);
// The 256-entry Unicode-by-code table: the predefined encodings' tables, or
// for a custom one the Unicode value of each encoded glyph's name (strings:
// the set's String INDEX; names beyond the standard strings go through the
// registry, which may allocate values).
int CFF_Encoding_fillArray(const CFF_Encoding *encoding, const CFF_Index *strings,
                           struct PDF2UnicodeMap *registry, uint16_t array[256]);
void CFF_Encoding_finalise(CFF_Encoding *encoding);

// The Font DICT of every glyph of a CID-keyed font (formats 0 and 3).
struct CFF_FDSelect {
  const uint8_t *data;
  size_t length;
  int32_t offset;
  uint32_t glyphCount;
  uint8_t *fds;
};
int CFF_FDSelect_initialise(CFF_FDSelect *fdselect, const uint8_t *data, size_t length, int32_t offset);
int CFF_FDSelect_process(CFF_FDSelect *fdselect, uint32_t glyphCount);
int CFF_FDSelect_index(const CFF_FDSelect *fdselect, uint32_t glyph, int *fd);
void CFF_FDSelect_finalise(CFF_FDSelect *fdselect);

// A Private DICT over start .. end: its widths and local Subrs INDEX.
struct CFF_PrivateDict;
int CFF_PrivateDict_create(const uint8_t *data, size_t length, size_t start, size_t end,
                           struct CFF_PrivateDict **dict);
int CFF_PrivateDict_process(struct CFF_PrivateDict *dict);
void CFF_PrivateDict_getWidths(const struct CFF_PrivateDict *dict, int32_t *defaultWidthX,
                               int32_t *nominalWidthX);
// Null without Subrs.
const CFF_Index *CFF_PrivateDict_getSubrs(const struct CFF_PrivateDict *dict);
void CFF_PrivateDict_destroy(struct CFF_PrivateDict *dict);

// A Top DICT, or a Font DICT of an FDArray. process parses it, creates and
// processes its Private DICT, and for a font (one with CharStrings) reads
// its FDSelect, charset (ISOAdobe by default) and, name-keyed, its encoding
// (Standard by default) for the CharStrings count. A FontMatrix sets the
// design size (units per em: 1 ÷ its largest value, rounded) and the matrix
// (the FontMatrix × the design size, taking glyph units to design units);
// without one the design size is defaultDesignSize and the matrix the
// identity.
struct CFF_TopDict;
int CFF_TopDict_create(const uint8_t *data, size_t length, size_t start, size_t end,
                       struct CFF_TopDict **dict, int32_t defaultDesignSize);
int CFF_TopDict_process(struct CFF_TopDict *dict);
// Null allowed.
void CFF_TopDict_destroy(struct CFF_TopDict *dict);
// Each null when absent.
const CFF_Index *CFF_TopDict_getCharStrings(const struct CFF_TopDict *dict);
struct CFF_PrivateDict *CFF_TopDict_getPrivateDict(const struct CFF_TopDict *dict);
const CFF_FDSelect *CFF_TopDict_getFDSelect(const struct CFF_TopDict *dict);
const CFF_Index *CFF_TopDict_getFDArray(const struct CFF_TopDict *dict);
const CFF_Charset *CFF_TopDict_getCharset(const struct CFF_TopDict *dict);
const CFF_Encoding *CFF_TopDict_getEncoding(const struct CFF_TopDict *dict);
// 1 with registry SID, ordering SID and supplement for a CID-keyed font, else 0.
int CFF_TopDict_getROS(const struct CFF_TopDict *dict, int32_t ros[3]);
int32_t CFF_TopDict_getDesignSize(const struct CFF_TopDict *dict);
// The matrix; returns whether the DICT has a FontMatrix.
int CFF_TopDict_getTransformationMatrix(const struct CFF_TopDict *dict, double out[6]);
// A Font DICT's matrix followed by the Top DICT's (topMatrix, from
// getTransformationMatrix, and its design size), normalised to a largest
// value of 1 with the Font DICT's design size scaled to match.
int CFF_TopDict_composeTransformationMatrix(struct CFF_TopDict *fontDict, const double topMatrix[6],
                                            int32_t topDesignSize);
// Rescales a Font DICT's matrix to the Top DICT's design size, which it takes.
int CFF_TopDict_adjustDesignSize(struct CFF_TopDict *fontDict, int32_t topDesignSize);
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
