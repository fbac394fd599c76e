// Query strings and form bodies: "name=value&name=value" text parsed into a
// list of decoded pairs and built from one. "+" stands for a space and "%"
// with two hexadecimal digits for one byte; all text is 8-bit.
#pragma once

#include <stddef.h>
#include <stdint.h>

// A query text and the parse position in it.
typedef struct Url_QString {
  uint32_t length; // bytes of text
  char *text;      // owned, NUL-terminated
  uint32_t cursor; // parse position
} Url_QString;

// A name/value pair of a list.
typedef struct Url_QString_NameValue {
  char *name;  // owned, never empty
  char *value; // owned; empty when the pair had no "=" (null only from createConst)
  struct Url_QString_NameValue *next;
} Url_QString_NameValue;

// One element to encode.
typedef struct Url_QString_Element {
  size_t length;
  const char *bytes;
} Url_QString_Element;

// A copy of the first length bytes of text (stopping at a NUL); *qs is
// null on out of memory.
void Url_QString_create(const char *text, size_t length, Url_QString **qs);
void Url_QString_destroy(Url_QString *qs);
// Every pair of the text, decoded, in text order; null when there is none.
// On out of memory, the pairs made so far. The caller frees the list.
Url_QString_NameValue *Url_QString_decode(Url_QString *qs);
// The text of a list (every pair with a value); null for an empty list or
// on out of memory.
Url_QString *Url_QString_encode(const Url_QString_NameValue *list);

// A pair taking ownership of name and value (both freed when name is null
// or empty, or memory runs out, and null returned).
Url_QString_NameValue *Url_QString_NameValue_create(char *name, char *value);
// A pair of copies; value may be null.
Url_QString_NameValue *Url_QString_NameValue_createConst(const char *name, const char *value);
void Url_QString_NameValue_destroy(Url_QString_NameValue *list);

// Decodes one element at the cursor: up to "&" or "?" (or "=" when
// stopAtEquals is 1); *stop is the character it stopped at and the cursor
// moves past it. Null on out of memory.
char *Url_QString_decodeElement(Url_QString *qs, char *stop, int stopAtEquals);
char *Url_QString_encodeElement(const Url_QString_Element *element);
// Byte decoders and encoders over n input bytes into a buffer the caller
// sized (decoding never grows; encoding needs the encoded size); both write
// a NUL; null buffers do nothing.
void Url_QString_doDecoding_N(char *out, const char *in, size_t n);
void Url_QString_doEncoding_N(char *out, const char *in, size_t n);
