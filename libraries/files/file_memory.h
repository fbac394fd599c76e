// Documents held in memory: a block registered as a private memory-file
// Url that the file API can open.
//
// The memory service is not part of this build yet: registration answers
// that no service takes such files.
#pragma once

#include <stddef.h>

#include "libraries/platform/alien_types.h"

struct Url;

// *url is cleared; 0 with a new private Url naming the block (the caller
// destroys it), or an error code (768 while there is no memory service).
int FileFss_registerMemoryFile(Kelda_Context *ctx, void *address, size_t length,
                               const char *extension, struct Url **url);
