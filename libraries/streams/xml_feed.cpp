// Bounded, linear feeding of expat; see xml_feed.h.
#include "libraries/streams/xml_feed.h"

#include <limits.h>
#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"

namespace {

int refuse(XML_Parser parser) {
  // Said where failures are: the document fails to open with a parse error,
  // and only this line says why.
  Pal_Debug_report("XML token longer than %d bytes refused\n", (int)Xml_Feed_TokenLimit);
  XML_StopParser(parser, XML_FALSE);
  return Xml_Error_TokenTooLong;
}

// The next slice: as long as the open token (so that each call brings as
// many new bytes as expat scans again), but never past the limit unnoticed.
size_t sliceFor(size_t held, size_t length) {
  size_t slice = held > (size_t)Xml_Feed_BlockSize ? held : (size_t)Xml_Feed_BlockSize;
  if (held > 0 && slice > Xml_Feed_TokenLimit + 1 - held) slice = Xml_Feed_TokenLimit + 1 - held;
  if (slice > (size_t)INT_MAX) slice = (size_t)INT_MAX;
  return slice < length ? slice : length;
}

// The feed's own refusals stick; expat keeps its own failures.
int settle(Xml_Feed *f, int err) {
  if (err == Xml_Error_TokenTooLong || err == Error_OutOfMemory) f->error = err;
  return err;
}

} // namespace

size_t Xml_Feed_held(XML_Parser parser) {
  int offset = 0, size = 0;
  if (parser == nullptr || XML_GetInputContext(parser, &offset, &size) == nullptr) return 0;
  return size > offset ? (size_t)(size - offset) : 0;
}

int Xml_Feed_parse(XML_Parser parser, const char *bytes, size_t length, int isFinal) {
  if (parser == nullptr || (bytes == nullptr && length > 0)) return Error_MissingArgument;
  for (;;) {
    size_t held = Xml_Feed_held(parser);
    if (held > Xml_Feed_TokenLimit) return refuse(parser);
    size_t slice = sliceFor(held, length);
    int last = isFinal && slice == length;
    if (slice == 0 && !last) return 0;
    if (XML_Parse(parser, bytes, (int)slice, last) != XML_STATUS_OK) return Xml_Error_NotWellFormed;
    bytes += slice;
    length -= slice;
    if (last) return 0;
    if (length == 0) return Xml_Feed_held(parser) > Xml_Feed_TokenLimit ? refuse(parser) : 0;
  }
}

void Xml_Feed_init(Xml_Feed *feed, XML_Parser parser) {
  if (feed == nullptr) return;
  memset(feed, 0, sizeof *feed);
  feed->parser = parser;
}

int Xml_Feed_push(Xml_Feed *f, const char *bytes, size_t length, int isFinal) {
  if (f == nullptr || (bytes == nullptr && length > 0)) return Error_MissingArgument;
  if (f->error != 0) return f->error;
  size_t held = Xml_Feed_held(f->parser);
  // With no long token open, or when the chunk alone outweighs it, the
  // chunk goes straight on (after what was held back).
  if (f->pendingLength == 0 && (held < Xml_Feed_BlockSize || length >= held))
    return settle(f, Xml_Feed_parse(f->parser, bytes, length, isFinal));
  if (length > 0) {
    if (f->pendingLength + length > f->pendingCapacity) {
      size_t capacity = f->pendingCapacity == 0 ? (size_t)Xml_Feed_BlockSize : f->pendingCapacity;
      while (capacity < f->pendingLength + length) capacity *= 2;
      char *grown = (char *)Pal_Mem_realloc(f->pending, capacity);
      if (grown == nullptr) return f->error = Error_OutOfMemory;
      f->pending = grown;
      f->pendingCapacity = capacity;
    }
    memcpy(f->pending + f->pendingLength, bytes, length);
    f->pendingLength += length;
  }
  size_t due = held;
  if (held <= Xml_Feed_TokenLimit && due > Xml_Feed_TokenLimit + 1 - held) due = Xml_Feed_TokenLimit + 1 - held;
  if (!isFinal && f->pendingLength < due) return 0;
  size_t n = f->pendingLength;
  f->pendingLength = 0;
  return settle(f, Xml_Feed_parse(f->parser, f->pending, n, isFinal));
}

void Xml_Feed_finish(Xml_Feed *f) {
  if (f == nullptr) return;
  Pal_Mem_free(f->pending);
  f->pending = nullptr;
  f->pendingLength = f->pendingCapacity = 0;
}
