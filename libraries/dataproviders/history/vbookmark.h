// Visual-bookmark files: one bookmark (a title and a URL) in the text form
// that begins "BEGIN:VBKM".
//
// The reader is a forgiving scanner over the file in chunks of 4,096 bytes:
// it looks for "TITLE", an optional CHARSET parameter and the value after
// the next ':', then the next "URL=" after it, as many times as the chunk
// holds; a record cut by the chunk's end is read again from its start in
// the next chunk. The writer writes the ten lines of one bookmark.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Kelda_Context;

struct VBookmark {
  char *url;     // NUL-terminated bytes
  char *title;   // NUL-terminated bytes in their declared encoding
  int encoding;  // the engine's encoding number; windows-1252 (11) when none is named
};

enum { VBookmark_ChunkSize = 4096, VBookmark_DefaultEncoding = 11 };

// Reads every bookmark of the file at path (UTF-8 URL text). The count, with
// the array in *records (caller frees with VBookmark_freeRecords; null when
// none). A path that does not parse returns 0 and leaves *records alone; a
// file that cannot be opened returns 0 with a null array.
int VBookmark_getBookmarksFromFile(struct Kelda_Context *ctx, const char *path, struct VBookmark **records);
// The same over bytes in memory.
int VBookmark_getBookmarksFromBytes(const unsigned char *bytes, size_t size, struct VBookmark **records);
void VBookmark_freeRecords(struct VBookmark *records, int count);
// Writes one bookmark to path (UTF-8 URL text, appended to what the file
// holds). 1 on success; 0 on failure, which deletes the file (an unparsable
// path touches nothing).
int VBookmark_SaveAsVBookmark(struct Kelda_Context *ctx, const char *titleUtf8, const char *urlUtf8,
                              const char *pathUtf8);
struct File;
// One piece of the file in one write loan of exactly its length. 0 or an error.
int writeABit(struct File *file, const char *text);
