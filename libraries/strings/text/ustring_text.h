// Text utilities shared across the engine: percent and backslash escapes,
// white-space trimming, collapsing and counting, extraction between markers,
// substring counting and replacement, CSS declaration lookup, line-end
// normalisation, lists of NUL-separated strings and display strings for
// formatting marks.
//
// Names follow the string module: Ustring_str… and Ustring_char… take 8-bit
// text, the others 16-bit text. New strings are engine allocations owned by
// the caller; a null result means allocation failure unless a comment says
// otherwise. White space is the ASCII space class (space, tab, line feed,
// vertical tab, form feed, carriage return); 8-bit text also counts the byte
// A0 (no-break space).
#pragma once

#include <stddef.h>
#include <stdint.h>

// ---- Escapes ----

// Writes '%' and two upper-case hex digits of the unit's low byte; *cursor is
// left on the last digit written.
void Ustring_doEscape(uint16_t **cursor, uint16_t unit);
// Copy with every occurrence of unit escaped; null for null.
uint16_t *Ustring_dupEscape(const uint16_t *s, uint16_t unit);
// Copy with every unit of set escaped; null when either is null.
uint16_t *Ustring_dupEscapeMultiple(const uint16_t *s, const uint16_t *set);
// In place: "%hh" becomes the unit of that byte, except "%00".
void Ustring_unEscape(uint16_t *s);
// n bytes as lower-case hex pairs and a terminator (out holds 2n + 1 units).
void Ustring_escapeBytesToUnicode(const unsigned char *bytes, uint16_t *out, size_t n);
// In place: \\ \n \r \t \v become their characters; other backslashes stay.
void Ustring_Backslash_unescape(char *s);

// ---- White space ----

// In place: cuts trailing white space and returns the first non-white char.
char *Ustring_charTrimWhitespace(char *s);
char *Ustring_charStrndupTrimWhitespace(const char *s, size_t n);
char *Ustring_charStrdupTrimWhitespace(const char *s);
uint16_t *Ustring_strdupTrimWhitespace(const uint16_t *s);
// In place: trims, then removes one pair of matching outer quotes (" or ')
// and trims again.
char *Ustring_charTrimQuotePairs(char *s);
// Copy of the first n units trimmed, inner white-space runs made one space.
uint16_t *Ustring_strndupStripWhitespace(const uint16_t *s, int n);
int Ustring_getSpaceCount(const char *s);
int Ustring_getNewLineCount(const char *s);
// Leading run of spaces, CRs and LFs; *spaces (optional) counts the spaces.
int Ustring_getWhitespaceCount(const char *s, int *spaces);
char Ustring_getNextCharAfterWhitespace(const char *s, int *count);
int Ustring_isOnlyWhitespace(const char *s);
// Index mappings between text and the same text with every white-space run
// (space, LF, CR, tab) collapsed to one unit, over the first n units.
int Ustring_getOffsetCompressed(const uint16_t *s, int n, int index);
int Ustring_getOffsetUncompressed(const uint16_t *s, int n, int index);

// ---- Extraction, counting and replacement ----

// The piece after the first start marker (or from the start) up to the first
// unit of endSet (or the end); each out is optional. 1 on success; 0 for a
// null s, no outs, an absent marker or a failed copy.
int Ustring_extract(const uint16_t *s, const uint16_t *start, const uint16_t *endSet,
                    int *startOffset, int *endOffset, uint16_t **copy);
int Ustring_strextract(const char *s, const char *start, const char *endSet, int *startOffset,
                       int *endOffset, char **copy);
// Pieces when cut at every non-overlapping separator; 0 for null or empty.
int Ustring_elements(const uint16_t *s, const uint16_t *separator);
int Ustring_strElements(const char *s, const char *separator);
// Copy with every non-overlapping occurrence of from replaced by to; null
// also for null arguments or an empty from.
uint16_t *Ustring_replace(const uint16_t *s, const uint16_t *from, const uint16_t *to);
char *Ustring_strReplace(const char *s, const char *from, const char *to);
// The value of "name: value;" in a CSS style attribute, or null.
char *Ustring_cssExtract(const char *style, const char *name);
// CR and CR LF become LF, unit 0 becomes U+FFFD; out holds n + 1 units.
// Returns the output length.
int Ustring_normalise(uint16_t *out, const uint16_t *in, int n);

// ---- Lists and marks ----

// Index of name in a list of terminated strings ended by an empty one; -1
// when absent, for null arguments or an empty name.
int Ustring_findString(const char *list, const char *name);
// The n-th string of such a list, or null.
const char *Ustring_nthString(const char *list, int n);
// Constant display string of a formatting character (tab, line break, page
// and column breaks, paragraph separator), or null.
const uint16_t *Ustring_replacementFormattingCharacter(uint16_t unit);
// Prints the text on a debug stream: letters, digits, punctuation and spaces
// below 127 as they are, every other unit (and '{' and extra) as "{hh}";
// "(null)" for null.
void Ustring_dump(int stream, const uint16_t *s, uint16_t extra);
// 1 when one of the first n units is Hebrew to Thai, a Hebrew or Arabic
// presentation form or a Hangul syllable.
int Ustring_hasTallCharacters(const uint16_t *s, int n);
