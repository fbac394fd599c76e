#include "libraries/files/file_cache_index.h"

#include "libraries/files/cache/cache_fss.h"
#include "libraries/network/netman.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/network/network_fss.h"

// The network manager's, the caching service's and the TCP connection
// cache's settings, in that order.
int Fs_configure(Kelda_Context *ctx) {
  int err = NetMan_configure(ctx != nullptr ? ctx->netMan : nullptr);
  CacheFss_configure(ctx);
  if (err == 0) err = TcpCache_configure(ctx);
  return err;
}

int Fs_loadCache(Kelda_Context *ctx) {
  CacheFss_Cache *cache = CacheFss_get(ctx);
  if (cache == nullptr || cache->policy == nullptr || cache->policy->loadCache == nullptr) return 0;
  return cache->policy->loadCache(ctx, cache->policy);
}

int Fs_saveCache(Kelda_Context *ctx) {
  CacheFss_Cache *cache = CacheFss_get(ctx);
  if (cache == nullptr || cache->policy == nullptr || cache->policy->saveCache == nullptr) return 0;
  return cache->policy->saveCache(ctx, cache->policy);
}
