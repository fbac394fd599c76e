// Small utilities over the file API: formatted writing into an open file,
// scanning HTTP header text for a named line, and plain heap buffers handed
// out with their length.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

struct File;
struct Url;
struct Url_FileData;
struct Kelda_Context;

// A new empty file with a random name in folder (the settings path
// "Quarel_settingsPath" when null), named folder "/" prefix and a
// hexadecimal number; created exclusively, so two callers never get the
// same file and an existing file is never overwritten. A failure to create
// it is the service's file error (780 when the folder cannot take it or
// 255 names were all taken), 1 only when memory ran short.
int File_getTempUrl(struct Kelda_Context *context, const uint16_t *folder, const uint16_t *prefix,
                    struct Url **url);
// As File_getTempUrl, in target's folder and through target's own service:
// the new Url is target's (scheme, authority, privacy) with the last
// segment of its path replaced by prefix and a hexadecimal number. Meant
// for a file that is written whole and then renamed over target: when
// target does not exist yet the new file gets the permissions of any new
// file; when it does, the file stays private until the rename gives it the
// replaced file's permissions.
int File_getTempUrlBeside(struct Kelda_Context *context, const struct Url *target, const uint16_t *prefix,
                          struct Url **url);
// The Url text of the temporary folder: "file://localhost" and the
// property "FileTemporaryPath" (default "/tmp/", a folder under the
// application's data directory). A new 16-bit string; 775 without both
// arguments.
int File_getBaseTempUrl(struct Kelda_Context *context, uint16_t **text);
// Copies from (any readable Url) into the local file to, 256 bytes at a
// time. 16 without all three arguments, 769 when to is not a file Url.
int File_simpleCopy(struct Kelda_Context *context, const struct Url *from, const struct Url *to);
struct Multipart_Part;
// A one-shot request for the Latin-1 Url text, as a multipart POST of
// formFiles when given: *status the HTTP status, *body a new NUL-terminated
// copy of the response (null when empty; the caller frees it), *length its
// length. 809 for status 404, 808 for any other status than 200.
int File_postCommand(struct Kelda_Context *context, const char *text, const struct Multipart_Part *formFiles, int *status,
                     char **body, uint32_t *length);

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
