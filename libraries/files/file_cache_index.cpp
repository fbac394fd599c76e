/*
 * Passes configuration and index requests on to hooks found through the context, and counts an
 * absent hook, cache or policy as success.
 */
#include "libraries/files/file_cache_index.h"

#include "libraries/files/cache/cache_fss.h"
#include "libraries/files/files_slot.h"
#include "libraries/files/fs_network.h"
#include "libraries/platform/kelda_context.h"

// The network manager's, the caching service's and the TCP connection
// cache's settings, in that order.
int Fs_configure(Kelda_Context *ctx) {
  const Fs_NetworkHooks *net = ctx != nullptr ? Files_slot(ctx)->fsNetwork : nullptr;
  int err = net != nullptr && net->configureNetMan != nullptr ? net->configureNetMan(ctx) : 0;
  // The caching service is configured even when the network manager has failed. The TCP connection
  // cache is then skipped, so the error returned is the first one.
  CacheFss_configure(ctx);
  if (err == 0 && net != nullptr && net->configureTcpCache != nullptr) err = net->configureTcpCache(ctx);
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
