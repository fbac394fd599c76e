// Small utilities over the file API: formatted writing into an open file,
// scanning HTTP header text for a named line, and plain heap buffers handed
// out with their length.
#pragma once

#include <stdarg.h>
#include <stddef.h>

struct File;

// Formats with the engine's printf into file through 1024-byte write loans.
// The number of characters produced, or -1 for a null file or when no
// buffer could be borrowed.
int File_vfprintf(struct File *file, const char *format, va_list args);
int File_fprintf(struct File *file, const char *format, ...);

// The start of the last line of text (textLength bytes) that begins with
// name (its colon included, case ignored); the value starts nameLength
// characters later. Null when there is none.
const char *Fs_httpHeaderScan(const char *text, size_t textLength, const char *name, size_t nameLength);

// ---- Buffers: 0, or 1 out of memory.
int FsBuffer_claim(size_t length, void **buffer, size_t *claimed);
// Replaces *buffer with a block of newLength holding its first keep bytes.
int FsBuffer_grow(void **buffer, size_t keep, size_t newLength);
int FsBuffer_release(void *buffer);
