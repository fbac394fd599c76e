#include "libraries/files/file_cache_index.h"

#include "libraries/network/network_fss.h"

// The network manager's, the caching service's (none in this build) and
// the TCP connection cache's settings, in that order.
int Fs_configure(Kelda_Context *ctx) {
  int err = NetMan_configure(ctx);
  if (err == 0) err = TcpCache_configure(ctx);
  return err;
}

int Fs_loadCache(Kelda_Context *ctx) {
  (void)ctx;
  return 0;
}

int Fs_saveCache(Kelda_Context *ctx) {
  (void)ctx;
  return 0;
}
