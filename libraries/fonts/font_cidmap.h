// CMaps and charsets for CID-keyed text: a CMap turns the byte strings of a
// document's text into character codes (CID + 1) or Unicode; a charset turns
// CIDs (or the codes of a ToUnicode map) into Unicode.
//
// CMaps are read by name from a directory of binary CMaps ("Fonts_Bincmaps",
// default "bincmaps/" beside the font map) or of text CMaps ("Fonts_Cmaps",
// default "cmaps/"), as "<lower-case name>.dat"; names that are not a plain
// file name are refused. A name without a file may stand for a whole text
// encoding (UCS-2, Shift-JIS, EUC-JP, ISO-2022-JP, Big5, GBK, UHC). Text
// CMaps and ToUnicode streams are read with the PostScript tokenizer.
// CMaps and charsets do not change after loading and belong to their caller.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/platform/error.h"

struct EStream;

enum {
  Error_CMap_Truncated = Error_CMap + 0x00,  // text ended before its end keyword, binary before its last count
  Error_CMap_BadBfRange = Error_CMap + 0x01, // bfrange entry that is not three strings
  Error_CMap_BadBfChar = Error_CMap + 0x02,  // bfchar entry that is not two strings
  Error_CMap_Unknown = Error_CMap + 0x04,    // no such CMap; a refused name; a usecmap loop or too deep a chain
  Error_CMap_BadOrdering = Error_CMap + 0x07, // /Ordering not followed by a string of at most 31 bytes
  Error_CMap_CodeLength = Error_CMap + 0x08, // a code longer than 6 bytes
  Error_CMap_BadCidChar = Error_CMap + 0x09, // cidchar entry that is not a string and an integer
  Error_CMap_BadCidRange = Error_CMap + 0x0A, // cidrange entry of the wrong types or lengths
  Error_CMap_BadMagic = Error_CMap + 0x0C,   // binary CMap with an unknown magic
  Error_CMap_BadName = Error_CMap + 0x0D     // binary CMap ordering or usecmap name without its NUL
};

enum {
  Font_CMap_Kind_Table = -1,
  Font_CMap_Kind_Ucs2 = 2
  // 33..38: converted through the text encoding of that number
};

enum { Font_CMap_CodeMode_Code = 0, Font_CMap_CodeMode_Unicode = 1 };

// Entry i: the Unicode value of CID i (or of code i for a ToUnicode map).
struct Font_Charset {
  uint16_t table[65536];
};

// The caller's CIDSystemInfo; only the ordering is used. Either may be null.
struct Font_CIDSystemInfo {
  const char *registry;
  const char *ordering;
};

// A range of codes of 3 to 6 bytes: low padded with 0x00, high with 0xFF.
struct Font_CMap_Range {
  uint8_t low[6];
  uint8_t high[6];
  uint16_t length;
  uint16_t cid;
};

struct Font_CMap {
  int32_t kind;
  int identity;
  char ordering[32];
  Font_Charset *charset; // owned or null
  uint16_t *oneByte;     // 256 CIDs, or null
  uint16_t *twoByte;     // 65536 CIDs by big-endian code, or null
  Font_CMap_Range *ranges;
  int capacity;
  int count;
  char *usecmap;         // owned
  Font_CMap *parent;     // owned
};

// A CMap by name; cidSystemInfo and toUnicodeStream may be null (the stream
// is read only for Identity-H/V without a charset). 0 or an error, and then
// no CMap.
int Font_CMap_load(Kelda_Context *ctx, const Font_CIDSystemInfo *cidSystemInfo, const char *name,
                   struct EStream *toUnicodeStream, Font_CMap **cmap);
// A text CMap read from stream (the caller's).
int Font_CMap_loadFromEStream(Kelda_Context *ctx, const Font_CIDSystemInfo *cidSystemInfo,
                              struct EStream *stream, Font_CMap **cmap);
// Converts bytes into a new NUL-terminated 16-bit string (*codes, caller
// frees): CID + 1 in code mode 0, Unicode in code mode 1. converterContext is
// handed to the text-encoding converters. 0, 1 or a converter's error.
int Font_CMap_toCharacterCode(const Font_CMap *cmap, int codeMode, const uint8_t *bytes, size_t length,
                              uint16_t **codes, Kelda_Context *converterContext);
// The CMap's charset (owned by the CMap), or null.
Font_Charset *Font_CMap_getCharset(const Font_CMap *cmap);
// Null allowed; frees the charset, the tables and the parent chain.
void Font_CMap_destroy(Font_CMap *cmap);

// The charset of an ordering ("Japan1" …); an unknown or absent ordering
// gives null and 0, and so does a file that cannot be read.
int Font_Charset_load(Kelda_Context *ctx, const char *ordering, Font_Charset **charset);
// A charset from the text of a ToUnicode CMap.
int Font_Charset_loadFromEStream(struct EStream *stream, Font_Charset **charset);
// Entry code - 1; without a charset, code - 1. code is at least 1.
uint16_t Font_Charset_toUnicode(const Font_Charset *charset, uint32_t code);
// *copy is a new copy (null for null); 1 when out of memory.
int Font_Charset_copy(Font_Charset **copy, const Font_Charset *charset);
void Font_Charset_destroy(Font_Charset *charset);
