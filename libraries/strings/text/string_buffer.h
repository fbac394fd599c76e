// Growable text records in caller storage, for building a string piece by
// piece and then taking it over as an ordinary heap string.
//
//   UString_Buffer  16-bit; up to 31 units inline, heap beyond
//   String_Buffer   8-bit; up to 23 bytes inline, heap beyond
//   Ustrbuffer      16-bit on the heap; growth step doubles
//   Utf8buffer      UTF-8 bytes on the heap; growth step doubles
//   UnicodeSink     16-bit on the heap; capacity doubles
//
// Only the heap blocks come from the engine allocator; a failed allocation
// returns 1 and leaves the text as it was.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define USTRING_BUFFER_INLINE 32
#define STRING_BUFFER_INLINE 24

// `string` is null (empty), `inlineText` or `heap`; the text is terminated.
typedef struct UString_Buffer {
  uint16_t *string;
  uint16_t *heap;
  uint16_t inlineText[USTRING_BUFFER_INLINE];
} UString_Buffer;

typedef struct String_Buffer {
  char *string;
  char *heap;
  char inlineText[STRING_BUFFER_INLINE];
} String_Buffer;

void UString_Buffer_initialise(UString_Buffer *buffer);
// Room for size units, terminator included.
int UString_Buffer_setSize(UString_Buffer *buffer, size_t size);
// Appends at most n units of text (n = -1: all of it); 16 for null.
int UString_Buffer_append(const uint16_t *text, long n, UString_Buffer *buffer);
void UString_Buffer_free(UString_Buffer *buffer);
// Takes ownership of a heap string as the buffer's text.
void UString_Buffer_set(UString_Buffer *buffer, uint16_t *heapString);
// Hands the text over (null when empty); the buffer is then empty. 1 when
// the copy of inline text fails.
int UString_Buffer_claim(UString_Buffer *buffer, uint16_t **out);

void String_Buffer_initialise(String_Buffer *buffer);
int String_Buffer_setSize(String_Buffer *buffer, size_t size);
int String_Buffer_append(const char *text, long n, String_Buffer *buffer);
void String_Buffer_free(String_Buffer *buffer);
void String_Buffer_set(String_Buffer *buffer, char *heapString);
int String_Buffer_claim(String_Buffer *buffer, char **out);

typedef struct Ustrbuffer {
  size_t initialStep;
  size_t step;
  size_t capacity;
  size_t length;
  uint16_t *data; // not kept terminated
} Ustrbuffer;

typedef struct Utf8buffer {
  size_t initialStep;
  size_t step;
  size_t capacity;
  size_t length;
  char *data;
} Utf8buffer;

Ustrbuffer *Ustrbuffer_initialise(Ustrbuffer *buffer, size_t step);
// Appends n units as they are (0 units included).
int Ustrbuffer_append(Ustrbuffer *buffer, const uint16_t *text, size_t n);
// Appends n bytes widened to 0..255.
int Ustrbuffer_appendChar(Ustrbuffer *buffer, const char *text8, size_t n);
// Hands the data over as a terminated heap string and resets the buffer;
// null when there is no data.
uint16_t *Ustrbuffer_toString(Ustrbuffer *buffer);
// A terminated copy up to the first 0 unit; the buffer is unchanged.
uint16_t *Ustrbuffer_asString(Ustrbuffer *buffer);
int Ustrbuffer_length(Ustrbuffer *buffer);
void Ustrbuffer_finalise(Ustrbuffer *buffer);

Utf8buffer *Utf8buffer_initialise(Utf8buffer *buffer, size_t step);
int Utf8buffer_append(Utf8buffer *buffer, const char *bytes, size_t n);
char *Utf8buffer_toString(Utf8buffer *buffer);
char *Utf8buffer_asString(Utf8buffer *buffer);
// 16-bit units the UTF-8 text decodes to.
int Utf8buffer_length(Utf8buffer *buffer);
void Utf8buffer_finalise(Utf8buffer *buffer);

typedef struct UnicodeSink {
  uint16_t *buffer;
  size_t capacity; // room for the text and its terminator
  size_t length;
} UnicodeSink;

int UnicodeSink_initialise(UnicodeSink *sink, size_t n);
// Appends one unit; a 0 unit is ignored.
int UnicodeSink_add(UnicodeSink *sink, uint16_t unit);
uint16_t *UnicodeSink_takeString(UnicodeSink *sink);
void UnicodeSink_finalise(UnicodeSink *sink);
