// The PostScript tokenizer shared by font programs and CMap files: it reads
// bytes from an EStream and hands out one token object at a time. It
// executes nothing; callers recognise their own keywords in the tokens.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/fonts/font_type1.h"

struct EStream;

enum {
  PSType1_Object_Name = 0,    // executable name, also signed or real numbers and punctuation
  PSType1_Object_Integer = 1, // unsigned decimal digits only
  PSType1_Object_Literal = 2, // "/name", stored without the slash
  PSType1_Object_String = 3   // "(...)" or "<hex>"
};

// Error of a malformed string or hexadecimal string, a stray ")" or ">", or
// data that ends inside a string.
enum { Error_PSType1_Syntax = Error_PSType1 + 0x00 };

struct PSType1_Object {
  int type;
  uint8_t *bytes; // owned, always followed by a NUL (strings may hold NULs)
  size_t length;  // without the NUL
  int32_t value;  // the integer of type 1 (saturated at INT32_MAX)
};

typedef struct PSType1_ObjectStream PSType1_ObjectStream;
struct PSType1_ObjectStream {
  PSType1_Object *(*next)(PSType1_ObjectStream *objects);
  int (*lastError)(PSType1_ObjectStream *objects);
  void (*destroy)(PSType1_ObjectStream *objects);
  struct EStream *source; // not owned
  int error;
  uint8_t *buffer;
  size_t capacity;
};

// A token reader over stream (which stays the caller's); 0 or 1.
int PSType1_ObjectStream_createFromEStream(struct EStream *stream, PSType1_ObjectStream **objects);
// The next token (the caller destroys it), or null at the end of the data
// or on an error (PSType1_ObjectStream_lastError tells which).
PSType1_Object *PSType1_ObjectStream_next(PSType1_ObjectStream *objects);
// The recorded error, cleared by the call; 0 when the data simply ended.
int PSType1_ObjectStream_lastError(PSType1_ObjectStream *objects);
// Null allowed; the source stream stays.
void PSType1_ObjectStream_destroy(PSType1_ObjectStream *objects);

// New tokens over copies of bytes; null when out of memory.
PSType1_Object *PSType1_Object_createLiteral(const uint8_t *bytes, size_t length);
PSType1_Object *PSType1_Object_createString(const uint8_t *bytes, size_t length);
// An integer when every byte is a decimal digit (and there is one), else a name.
PSType1_Object *PSType1_Object_createNameOrNumber(const uint8_t *bytes, size_t length);
void PSType1_Object_destroy(PSType1_Object *object);
// True when the token's bytes equal text (any type).
bool PSType1_Object_hasName(const PSType1_Object *object, const char *text);
