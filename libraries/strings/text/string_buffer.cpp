/*
 * Builds text piece by piece in three kinds of growable record. The inline-first buffers keep
 * short text inside the record and find its end by scanning for the terminator, while the stepped
 * buffers and the sink track a length and write the terminator only when the text is read or
 * handed over. Templates carry the shared logic, and the public functions mostly bind them to a
 * unit type. Each record must be initialised before use; taking the text out passes ownership of a
 * heap block to the caller and leaves the record empty and reusable.
 */
#include "libraries/strings/text/string_buffer.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

// The two inline-first buffers share one shape; Unit is uint16_t or char.
template <typename Unit> size_t textLength(const Unit *s) {
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

template <typename Buffer, typename Unit>
void inlineInitialise(Buffer *b) {
  // A null string means that nothing was ever stored, which differs from an empty text:
  // inlineClaim gives null for the first and an allocated empty string for the second.
  b->string = nullptr;
  b->heap = nullptr;
  b->inlineText[0] = 0;
}

// size counts the terminator. The first request above Inline moves the text to the heap, where
// later requests reallocate it. The block gets exactly the size asked for, with no slack, so each
// append to heap text reallocates.
template <typename Buffer, typename Unit, size_t Inline>
int inlineSetSize(Buffer *b, size_t size) {
  if (b->heap == nullptr) {
    if (size <= Inline) {
      if (b->string == nullptr) {
        b->inlineText[0] = 0;
        b->string = b->inlineText;
      }
      return 0;
    }
    if (size > (size_t)-1 / sizeof(Unit)) return Error_OutOfMemory;
    Unit *heap = (Unit *)Pal_Mem_malloc(size * sizeof(Unit));
    if (heap == nullptr) return Error_OutOfMemory;
    // The old text fits: with its terminator it takes at most Inline units, and size is larger
    // than that here.
    if (b->string != nullptr)
      memcpy(heap, b->string, (textLength(b->string) + 1) * sizeof(Unit));
    else
      heap[0] = 0;
    b->heap = heap;
    b->string = heap;
    return 0;
  }
  if (size > (size_t)-1 / sizeof(Unit)) return Error_OutOfMemory;
  Unit *heap = (Unit *)Pal_Mem_realloc(b->heap, size * sizeof(Unit));
  // The old block is still held by b->heap and b->string, so a failure loses no text.
  if (heap == nullptr) return Error_OutOfMemory;
  b->heap = heap;
  b->string = heap;
  return 0;
}

// text must not point into b's own text, because resizing may move that block before the copy is
// made.
template <typename Buffer, typename Unit, size_t Inline>
int inlineAppend(const Unit *text, long n, Buffer *b) {
  if (text == nullptr || b == nullptr) return Error_MissingArgument;
  size_t length = textLength(text);
  // text is measured up to its terminator even when n is given, so it must be terminated. A larger
  // n is clamped: n = 5 with "abc" takes 3.
  size_t take = n < 0 || (size_t)n > length ? length : (size_t)n;
  size_t current = b->string != nullptr ? textLength(b->string) : 0;
  int error = inlineSetSize<Buffer, Unit, Inline>(b, take + current + 1);
  if (error != 0) return error;
  memcpy(b->string + current, text, take * sizeof(Unit));
  b->string[current + take] = 0;
  return 0;
}

template <typename Buffer, typename Unit>
void inlineFree(Buffer *b) {
  Pal_Mem_free(b->heap);
  inlineInitialise<Buffer, Unit>(b);
}

template <typename Buffer, typename Unit>
int inlineClaim(Buffer *b, Unit **out) {
  *out = nullptr;
  if (b->string == nullptr) return 0;
  int error = 0;
  if (b->heap != nullptr) {
    *out = b->heap;
  } else {
    size_t n = textLength(b->string) + 1;
    Unit *copy = (Unit *)Pal_Mem_malloc(n * sizeof(Unit));
    if (copy == nullptr)
      error = Error_OutOfMemory;
    else
      memcpy(copy, b->string, n * sizeof(Unit));
    *out = copy;
  }
  // This drops the pointers without freeing, since a heap block now belongs to the caller. It also
  // runs when the inline copy failed, so the buffer is empty then too.
  inlineInitialise<Buffer, Unit>(b);
  return error;
}

// The two stepped buffers share one shape as well.
template <typename Buffer, typename Unit>
void steppedReset(Buffer *b) {
  b->data = nullptr;
  b->capacity = 0;
  b->length = 0;
  b->step = b->initialStep;
}

// Makes room for n more units plus one spare for a terminator. A new capacity is the larger of the
// current step and the exact need. With an initial step of 16, appending 3 units allocates 16 and
// raises the step to 32; appending 14 more needs 18 and allocates 32. An append of 0 units to a
// fresh buffer still allocates, so its text is then empty rather than null.
template <typename Buffer, typename Unit>
int steppedReserve(Buffer *b, size_t n) {
  if (b->capacity - b->length >= n + 1 && b->data != nullptr) return 0;
  if (n > (size_t)-1 / sizeof(Unit) - b->length - 1) return Error_OutOfMemory;
  size_t capacity = b->step > b->length + n + 1 ? b->step : b->length + n + 1;
  Unit *data = (Unit *)Pal_Mem_realloc(b->data, capacity * sizeof(Unit));
  if (data == nullptr) return Error_OutOfMemory;
  b->data = data;
  b->capacity = capacity;
  // The step stops doubling before it could wrap around to a small value.
  if (b->step <= (size_t)-1 / 2) b->step *= 2;
  return 0;
}

template <typename Buffer, typename Unit>
Unit *steppedToString(Buffer *b) {
  if (b == nullptr || b->data == nullptr) return nullptr;
  Unit *data = b->data;
  Unit *shrunk = (Unit *)Pal_Mem_realloc(data, (b->length + 1) * sizeof(Unit));
  // Shrinking is optional: if it fails, the old block is still valid and is handed over at its
  // larger size.
  if (shrunk != nullptr) data = shrunk;
  data[b->length] = 0;
  // Nothing is freed, as the caller owns data now; the growth step falls back to its initial
  // value.
  steppedReset<Buffer, Unit>(b);
  return data;
}

} // namespace

/* ---- UString_Buffer ------------------------------------------------------ */

void UString_Buffer_initialise(UString_Buffer *buffer) {
  inlineInitialise<UString_Buffer, uint16_t>(buffer);
}

int UString_Buffer_setSize(UString_Buffer *buffer, size_t size) {
  return inlineSetSize<UString_Buffer, uint16_t, USTRING_BUFFER_INLINE>(buffer, size);
}

int UString_Buffer_append(const uint16_t *text, long n, UString_Buffer *buffer) {
  return inlineAppend<UString_Buffer, uint16_t, USTRING_BUFFER_INLINE>(text, n, buffer);
}

void UString_Buffer_free(UString_Buffer *buffer) {
  inlineFree<UString_Buffer, uint16_t>(buffer);
}

void UString_Buffer_set(UString_Buffer *buffer, uint16_t *heapString) {
  // The old block goes first, so heapString must not be the buffer's current heap text. It must
  // come from the Pal_Mem allocator, which will later resize or free it.
  Pal_Mem_free(buffer->heap);
  inlineInitialise<UString_Buffer, uint16_t>(buffer);
  buffer->heap = heapString;
  buffer->string = heapString;
}

int UString_Buffer_claim(UString_Buffer *buffer, uint16_t **out) {
  return inlineClaim<UString_Buffer, uint16_t>(buffer, out);
}

/* ---- String_Buffer ------------------------------------------------------- */

void String_Buffer_initialise(String_Buffer *buffer) {
  inlineInitialise<String_Buffer, char>(buffer);
}

int String_Buffer_setSize(String_Buffer *buffer, size_t size) {
  return inlineSetSize<String_Buffer, char, STRING_BUFFER_INLINE>(buffer, size);
}

int String_Buffer_append(const char *text, long n, String_Buffer *buffer) {
  return inlineAppend<String_Buffer, char, STRING_BUFFER_INLINE>(text, n, buffer);
}

void String_Buffer_free(String_Buffer *buffer) { inlineFree<String_Buffer, char>(buffer); }

void String_Buffer_set(String_Buffer *buffer, char *heapString) {
  Pal_Mem_free(buffer->heap);
  inlineInitialise<String_Buffer, char>(buffer);
  buffer->heap = heapString;
  buffer->string = heapString;
}

int String_Buffer_claim(String_Buffer *buffer, char **out) {
  return inlineClaim<String_Buffer, char>(buffer, out);
}

/* ---- Ustrbuffer and Utf8buffer ------------------------------------------- */

Ustrbuffer *Ustrbuffer_initialise(Ustrbuffer *buffer, size_t step) {
  buffer->initialStep = step;
  steppedReset<Ustrbuffer, uint16_t>(buffer);
  return buffer;
}

int Ustrbuffer_append(Ustrbuffer *buffer, const uint16_t *text, size_t n) {
  int error = steppedReserve<Ustrbuffer, uint16_t>(buffer, n);
  if (error != 0) return error;
  if (n > 0) memcpy(buffer->data + buffer->length, text, n * sizeof(uint16_t));
  buffer->length += n;
  return 0;
}

int Ustrbuffer_appendChar(Ustrbuffer *buffer, const char *text8, size_t n) {
  int error = steppedReserve<Ustrbuffer, uint16_t>(buffer, n);
  if (error != 0) return error;
  // The cast prevents sign extension where char is signed: byte 0xE9 becomes 0x00E9, not 0xFFE9.
  for (size_t i = 0; i < n; i++) buffer->data[buffer->length + i] = (unsigned char)text8[i];
  buffer->length += n;
  return 0;
}

uint16_t *Ustrbuffer_toString(Ustrbuffer *buffer) {
  return steppedToString<Ustrbuffer, uint16_t>(buffer);
}

uint16_t *Ustrbuffer_asString(Ustrbuffer *buffer) {
  if (buffer == nullptr || buffer->data == nullptr) return nullptr;
  // This uses the spare unit that steppedReserve sets aside. length does not change, so the next
  // append overwrites the terminator.
  buffer->data[buffer->length] = 0;
  return ustrndup(buffer->data, buffer->length);
}

int Ustrbuffer_length(Ustrbuffer *buffer) {
  if (buffer == nullptr || buffer->data == nullptr) return 0;
  buffer->data[buffer->length] = 0;
  // Counts up to the first 0 unit, so the result is below buffer->length when zero units were
  // appended.
  return ustrlen(buffer->data);
}

void Ustrbuffer_finalise(Ustrbuffer *buffer) {
  Pal_Mem_free(buffer->data);
  steppedReset<Ustrbuffer, uint16_t>(buffer);
}

Utf8buffer *Utf8buffer_initialise(Utf8buffer *buffer, size_t step) {
  buffer->initialStep = step;
  steppedReset<Utf8buffer, char>(buffer);
  return buffer;
}

int Utf8buffer_append(Utf8buffer *buffer, const char *bytes, size_t n) {
  int error = steppedReserve<Utf8buffer, char>(buffer, n);
  if (error != 0) return error;
  if (n > 0) memcpy(buffer->data + buffer->length, bytes, n);
  buffer->length += n;
  return 0;
}

char *Utf8buffer_toString(Utf8buffer *buffer) { return steppedToString<Utf8buffer, char>(buffer); }

char *Utf8buffer_asString(Utf8buffer *buffer) {
  if (buffer == nullptr || buffer->data == nullptr) return nullptr;
  buffer->data[buffer->length] = 0;
  return Ustring_strndup(buffer->data, buffer->length);
}

int Utf8buffer_length(Utf8buffer *buffer) {
  if (buffer == nullptr || buffer->data == nullptr) return 0;
  buffer->data[buffer->length] = 0;
  return (int)Ustring_getLengthOfUtf8AsUnicode(buffer->data) - 1;
}

void Utf8buffer_finalise(Utf8buffer *buffer) {
  Pal_Mem_free(buffer->data);
  steppedReset<Utf8buffer, char>(buffer);
}

/* ---- UnicodeSink --------------------------------------------------------- */

int UnicodeSink_initialise(UnicodeSink *sink, size_t n) {
  sink->length = 0;
  sink->capacity = 0;
  sink->buffer = nullptr;
  // Keeps the byte size (n + 1) * 2 from wrapping around.
  if (n > (size_t)-1 / sizeof(uint16_t) - 1) return Error_OutOfMemory;
  sink->buffer = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
  if (sink->buffer == nullptr) return Error_OutOfMemory;
  sink->capacity = n + 1;
  return 0;
}

int UnicodeSink_add(UnicodeSink *sink, uint16_t unit) {
  // A stored 0 would end the finished string early.
  if (unit == 0) return 0;
  // Keeps one slot free for the terminator that takeString writes. After initialising with n = 0
  // the capacity is 1; the first unit raises it to 2 and the second to 4.
  if (sink->length + 1 >= sink->capacity) {
    size_t capacity = sink->capacity < 2 ? 2 : sink->capacity * 2;
    uint16_t *grown = (uint16_t *)Pal_Mem_realloc(sink->buffer, capacity * sizeof(uint16_t));
    if (grown == nullptr) return Error_OutOfMemory;
    sink->buffer = grown;
    sink->capacity = capacity;
  }
  sink->buffer[sink->length++] = unit;
  return 0;
}

uint16_t *UnicodeSink_takeString(UnicodeSink *sink) {
  uint16_t *text = sink->buffer;
  if (text != nullptr) text[sink->length] = 0;
  // The caller owns text from here on. With capacity back at 0, a later add starts a new block
  // instead of touching the old one.
  sink->buffer = nullptr;
  sink->capacity = 0;
  sink->length = 0;
  return text;
}

void UnicodeSink_finalise(UnicodeSink *sink) {
  Pal_Mem_free(sink->buffer);
  sink->buffer = nullptr;
  sink->capacity = 0;
  sink->length = 0;
}
