// The ROM file system: files compiled into the program (font maps, CMaps,
// placeholder images) registered at start-up under absolute paths that
// begin with "/kelda_dir/". The local veneer serves such paths from this
// list instead of the host: they are read, positioned, measured and listed
// like host files and never written.
//
// The list starts with two placeholder nodes, so that an open ROM file,
// whose descriptor is the negative of its index in the list, never has the
// descriptor 0 or -1: the first registered file is -2. A folder exists only
// when some file's name continues its name with "/"; a listing returns the
// direct children that are files.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Kelda_Context;

typedef struct RomFile {
  const char *name;          // the caller's constant, not copied
  const unsigned char *data; // not copied
  uint32_t size;
  struct RomFile *next;
} RomFile;

// Makes a new list with its two placeholders (replacing any). 0, 1 or 16.
int RomFss_initialise(struct Kelda_Context *context);
int FileVeneer_initRomfiles(struct Kelda_Context *context);
void RomFss_finalise(struct Kelda_Context *context);
// Appends a file unless one of the same name and size is there; the name
// and the bytes stay the caller's and must outlive the file system.
void RomFiles_registerFile(struct Kelda_Context *context, const char *name, const unsigned char *data,
                           uint32_t size);
// The file of exactly that name, or (listing, pattern ending in "/") the
// first direct child after the node after (null: from the start). The
// index of the node found in *index; null when none.
RomFile *Romfss_find(struct Kelda_Context *context, const char *name, int listing, RomFile *after,
                     uint32_t *index);
int Romfss_exists(struct Kelda_Context *context, const char *name, int *exists);
// *found 1 when a file's name is name or continues it with "/" (then
// *isDirectory 1). A trailing "/" of name is ignored.
int Romfss_isDirectoryFromName(struct Kelda_Context *context, const uint16_t *name, int *isDirectory, int *found);
// The number of nodes of the list, the two placeholders included; 0
// without a list.
uint32_t RomFss_getCount(struct Kelda_Context *context);

// ---- Open ROM files: the local veneer's handles of kind ROM.
//
// An open ROM file's descriptor is the negative of its node's index. Every
// operation below first requires its pointer arguments (16 when one is
// missing), then answers 0 with *handled 0 when the handle is not a ROM file,
// so that the veneer carries on with the host.
struct FileVeneer_Handle;

// Opens the file of exactly that name, or for a listing (mode File_Mode_List)
// the folder whose direct children name continues with "/". *handled 1 and a
// new handle when found; 0 with *handled 0 when not (the veneer answers
// 780). 1 when memory runs out.
int Romfss_open(struct Kelda_Context *context, struct FileVeneer_Handle **handle, const char *name, uint32_t mode,
                int *handled);
// *handled 1 for a ROM handle; the veneer frees the handle. 0.
int Romfss_close(struct FileVeneer_Handle *handle, int *handled);
// Copies min(*length, bytes after the position), advances the position and
// sets *length to the count copied (0 for a listing).
int Romfss_read(struct FileVeneer_Handle *handle, void *destination, size_t *length, int *handled);
// The position becomes position, or the size when that is smaller.
int Romfss_seek(struct FileVeneer_Handle *handle, uint64_t position, int *handled);
int Romfss_tell(struct FileVeneer_Handle *handle, uint64_t *position, int *handled);
int Romfss_size(struct FileVeneer_Handle *handle, uint64_t *size, int *handled);
// The next direct child of a listing: *name its leaf name (owned by the
// handle until the next call), *handled 1; 794 for a name ending in "/". At
// the end the listing stops: *name null and *handled 0.
int Romfss_enumerateDirectory(struct FileVeneer_Handle *handle, const uint16_t **name, int *handled);
// 1 when the handle is an open ROM file: a negative descriptor not below
// minus the node count, and a node.
int RomFss_fileIsRomfile(const struct FileVeneer_Handle *handle);
