// Settings and the persistent index of the file services that keep them:
// the network manager, the caching service and the TCP connection cache.
#pragma once

#include "libraries/platform/alien_types.h"

// Re-reads the services' settings: the first error, else 0.
int Fs_configure(Kelda_Context *ctx);
// Loads / saves the caching service's index through its policy: the
// policy's error, 0 with no cache.
int Fs_loadCache(Kelda_Context *ctx);
int Fs_saveCache(Kelda_Context *ctx);
