// The formula engine's language record: the localised function names (in
// name-index order, 8-bit UTF-8) and the boolean words, one record per
// engine, kept in the engine context. SSheet_initialise makes it from the
// default English names; SSheet_registerLocalisations replaces the names.
#pragma once

#include <stdint.h>

#include "libraries/formula/ssheet_bytecode.h"

struct Kelda_Context;

typedef struct SSheet_Language {
  char *names[SSheet_NameCount]; // owned
  uint16_t *falseText;           // owned UTF-16 forms of names 9 and 13
  uint16_t *trueText;
} SSheet_Language;

enum { SSheet_Name_False = 9, SSheet_Name_True = 13, SSheet_Name_Sum = 51 };

// Creates the record with the default names. 0 (also when the record
// already exists), 16 null context, 1 out of memory (nothing kept), or the
// registration's error.
int SSheet_initialise(struct Kelda_Context *context);
// Frees the record and clears the context's field; nothing without one.
void SSheet_finalise(struct Kelda_Context *context);
// The context's record, or null.
SSheet_Language *SSheet_getLanguage(struct Kelda_Context *context);

// Replaces the names with copies of the given ones. 16 null context; 0
// (nothing done) without a record; 0x670C names missing, null or empty;
// 0x670D count not 134; 1 out of memory (record unchanged).
int SSheet_registerLocalisations(struct Kelda_Context *context, const char *const *names, int count);

// The TRUE (flag set) or FALSE name of a name table.
const char *SSheet_getBooleanText(int flag, const char *const *names);
// The length of the FALSE or TRUE name that begins text (exact bytes), with
// *flag 0 or 1; 0 when neither does.
int SSheet_boolFromUtf8(int *flag, const char *const *names, const char *text);
// The same on UTF-16 text against the record's words, ignoring case.
int SSheet_boolFromUnicode(int *flag, const SSheet_Language *language, const uint16_t *text);
