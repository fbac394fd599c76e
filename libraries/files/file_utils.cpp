/*
 * Formats text straight into buffers lent by an open file, scans HTTP header text for a named
 * line, and hands out heap blocks. A formatted write borrows a buffer with File_write, lets the
 * formatter fill it and commits the filled part with File_writeDone; flushToFile repeats this pair
 * when the formatter needs more room. Writer and the sink share that state: a null start means no
 * loan is open, so File_vfprintf must not commit again.
 */
#include "libraries/files/file_utils.h"

#include "libraries/files/file.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/runtime/pal_string.h"

namespace {

const size_t kPiece = 1024;

struct Writer {
  File *file;
  char *start;
};

// Commits the filled part of the loan and borrows the next one.
int flushToFile(Ustring_FormatSink *sink) {
  Writer *w = (Writer *)sink->data;
  if (File_writeDone(w->file, (size_t)(sink->cur - w->start)) != 0) {
    w->start = nullptr;
    return 1;
  }
  unsigned char *buffer = nullptr;
  size_t available = 0;
  if (File_write(w->file, kPiece, &buffer, &available) != 0 || buffer == nullptr) {
    w->start = nullptr;
    return 1;
  }
  w->start = sink->cur = (char *)buffer;
  sink->end = w->start + kPiece;
  return 0;
}

} // namespace

int File_vfprintf(File *file, const char *format, va_list args) {
  if (file == nullptr) return -1;
  unsigned char *buffer = nullptr;
  size_t available = 0;
  int err = File_write(file, kPiece, &buffer, &available);
  if (err != 0 || buffer == nullptr) {
    Error_signalOomIfOom(err);
    return -1;
  }
  Writer w = {file, (char *)buffer};
  Ustring_FormatSink sink = {(char *)buffer, (char *)buffer + kPiece, flushToFile, &w};
  int result = Ustring_vFormatString(&sink, format, args);
  // Commits what the last loan still holds; without it the tail of the text would not reach the
  // file.
  if (w.start != nullptr && File_writeDone(file, (size_t)(sink.cur - w.start)) != 0) result = -1;
  return result;
}

int File_fprintf(File *file, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int result = File_vfprintf(file, format, args);
  va_end(args);
  return result;
}

const char *Fs_httpHeaderScan(const char *text, size_t textLength, const char *name, size_t nameLength) {
  if (text == nullptr || name == nullptr || nameLength == 0) return nullptr;
  const char *found = nullptr;
  // The colon may not be the text's final character.
  for (size_t at = 0; at + nameLength < textLength; at++) {
    // A name counts at the start of a line, so "Host:" is not found inside "X-Host:".
    if (at != 0 && text[at - 1] != '\n' && text[at - 1] != '\r') continue;
    if (text[at + nameLength - 1] != ':') continue;
    size_t i = 0;
    while (i < nameLength && Pal_tolower((unsigned char)text[at + i]) == Pal_tolower((unsigned char)name[i])) i++;
    // The scan goes on after a match, which lets a later line replace an earlier one.
    if (i == nameLength) found = text + at;
  }
  return found;
}

int FsBuffer_claim(size_t length, void **buffer, size_t *claimed) {
  *buffer = Pal_Mem_malloc(length);
  *claimed = *buffer != nullptr ? length : 0;
  return *buffer != nullptr ? 0 : Error_OutOfMemory;
}

int FsBuffer_grow(void **buffer, size_t keep, size_t newLength) {
  void *grown = Pal_Mem_malloc(newLength);
  if (grown == nullptr) return Error_OutOfMemory;
  if (keep > newLength) keep = newLength;
  const unsigned char *from = (const unsigned char *)*buffer;
  unsigned char *to = (unsigned char *)grown;
  for (size_t i = 0; from != nullptr && i < keep; i++) to[i] = from[i];
  // The old block goes only after its bytes are copied; when the allocation above fails, *buffer
  // is still valid and still the caller's.
  Pal_Mem_free(*buffer);
  *buffer = grown;
  return 0;
}

int FsBuffer_release(void *buffer) {
  Pal_Mem_free(buffer);
  return 0;
}
