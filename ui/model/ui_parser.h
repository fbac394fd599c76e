// The parser of model, theme and permission files.
//
// A file is a sequence of blocks: a selector, a blank or line break, and
// declarations "name: value;" in braces. Each block becomes a control
// definition of the destination list (blocks with the same selector add to
// one definition) and each declaration a numbered property. Model and theme
// files are typed: each value is read by the parser of its property number;
// permission files are untyped: every value is classified as plain text.
// The file is read in loans of at most 4096 bytes, and a token (selector,
// property name or value) must fit in one loan.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ui/model/ui_model_value.h"

struct File;
struct Ustrdict;
struct UiModel;

// Error codes of the parse (besides 1, 16 and 17).
enum {
  UiParser_Err_Eof = 0x8F00,      // end of input or a read failure in a token, comment or block
  UiParser_Err_Colon = 0x8F01,    // a ":" before any property name
  UiParser_Err_Name = 0x8F02,     // a property name cut by a line break, ";" or "}"
  UiParser_Err_Value = 0x8F04,    // a value cut by a line break or "}"; a value rejected
  UiParser_Err_CloseBrace = 0x8F05 // a "}" outside any block
};

typedef struct UiParser {
  struct File *file; // not owned
  const unsigned char *buffer;
  uint64_t remaining; // bytes from the start of the loan to the end of the file
  size_t count;
  size_t position;
  ptrdiff_t mark; // start of the open token, or -1
  UiControlList *definitions;
  struct Ustrdict *propertyDictionary;
  int typed;
  char *baseText; // owned
  size_t baseLength;
  int started; // a loan was taken
} UiParser;

// Null when the file's size cannot be read or memory fails.
UiParser *UiParser_create(struct File *file, UiControlList *definitions, int typed,
                          const char *baseText, struct Ustrdict *propertyDictionary);
int UiParser_parse(struct UiModel *model, UiParser *parser);
void UiParser_destroy(UiParser *parser);

// Typed value parsers: text is the value as written (length bytes). 0 with
// *value set; 0x8F04 when the text is not acceptable (value untouched); 1
// when memory fails.
typedef int (*UiModel_Parser_Fn)(UiParser *parser, const char *text, size_t length,
                                 UiModel_Value *value);
// The parser of a property number.
UiModel_Parser_Fn UiModel_Parser_forProperty(int32_t number);

int UiModel_Parser_parseAccelerator(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseAlign(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseUInt8(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseZoomAnchor(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseBoolean(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseClass(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseInt(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parsePath(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseCheckState(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseRange(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseEditMode(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseEffectStyle(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseFocusType(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseFontMode(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseFontStyle(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseFontWeight(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseHighlightStyle(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseImageStyle(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parsePoint(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseInteractionStyle(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseMathPathType(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseOrientation(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseProfile(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseSelectionMode(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseText(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseTransition(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseTruncation(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseZoomType(UiParser *p, const char *text, size_t length, UiModel_Value *v);
int UiModel_Parser_parseString(UiParser *p, const char *text, size_t length, UiModel_Value *v);
