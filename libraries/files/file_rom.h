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
