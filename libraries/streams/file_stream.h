// Streams over files and the file callbacks of the compound-file reader.
//
// EStream_createFromFs wraps an open File in a pull stream, either directly
// (the stream lends the file's own read blocks, keeping one read loan out
// between refills, so nothing else may read, seek or close the file while
// the stream holds a block) or buffered (the file is copied into a growing
// heap buffer, so the stream can seek back freely). A file that can seek in
// the plain sense (granted random access without bit 0x20000000) is always
// read directly.
//
// The Ole_fs_* callbacks map the compound-file reader's requests onto the
// file API, at most 4096 bytes a read.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/error.h"

struct EStream;
struct File;
struct Url;
struct Kelda_Context;

enum {
  Ole_fs_Err_ShortRead = Error_Ole + 22, // fewer bytes than asked arrived
  Ole_fs_Err_NoAccess = Error_Ole + 23   // the file was not granted reading
};

// *stream is a new stream over file (1 when out of memory); with
// closeOnDestroy the stream's destruction closes the file.
int EStream_createFromFs(struct File *file, struct EStream **stream, int buffered, int closeOnDestroy);

// Opens url for the compound-file reader (read, random access, large
// blocks, through the cache when there is one). 3607 when reading was not
// granted.
int Ole_fs_open(struct File **file, const struct Url *url, struct Kelda_Context *context);
int Ole_fs_close(struct File **file);
// Copies up to wanted bytes (at most 4096 are asked for) to destination;
// *length is the count copied; 3606 when fewer than asked arrived. No loan
// is left outstanding.
int Ole_fs_read(struct File *file, void *destination, size_t wanted, size_t *length);
// origin 0: absolute; 1: from the current position; others 8.
int Ole_fs_seek(struct File *file, int64_t offset, int origin);
int Ole_fs_tell(struct File *file, uint64_t *position);
int Ole_fs_rewind(struct File *file);
int Ole_fs_length(struct File *file, uint64_t *length);
// *flag 1 when the file was granted random access.
int Ole_fs_randomAccess(struct File *file, int *flag);
