// The network manager: every HTTP file the engine opens becomes a fetch,
// queued on a chain of requests to one server and performed by one of up
// to four "NetMan" soft threads through the HTTP client (http_veneer.h).
// Responses go to the opener's callback or, by default, into a buffer the
// file service reads from; the fetch thread waits while 256 KiB lie
// unread, so a slow reader never makes the body pile up in memory.
// Redirected and re-authorised fetches are queued again; failures are
// reported as network notify events (kind 5).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/network/network_fss.h"
#include "libraries/platform/alien_types.h"

struct Url;
struct File;
typedef struct NetMan NetMan;
typedef struct NetMan_Fetch NetMan_Fetch;

// The manager's codes (block 0x6800).
enum {
  NetMan_Err_Queue = 0x6801,
  NetMan_Err_EmptyEntry = 0x6802,
  NetMan_Err_Destroyed = 0x6805,
  NetMan_Err_ShutDown = 0x6808,
  NetMan_Err_Requeue = 0x6809,
  NetMan_Err_Shutdown = 0x680A,
  NetMan_Err_Stopped = 0x680B,
  NetMan_Err_Aborted = 0x680C,
  NetMan_Err_RedirectRefused = 0x680D,
  NetMan_Err_Abandoned = 0x680E,
  NetMan_Err_BadArguments = 0x680F,
  NetMan_UnreadLimit = 256 * 1024
};

// progress(ctx, data, bytes since the last report, content length) → nonzero stops loading.
typedef int (*NetMan_ProgressFn)(Kelda_Context *ctx, void *data, uint32_t bytes, int64_t total);

struct NetMan_OpenRequest {
  struct Url *url;
  struct File *file;
  uint32_t mode;
  uint32_t priority;
  int64_t conditionTime;       // -1: none
  const char *conditionValue;  // entity tag or null
  HttpFss_FetchCallback callback;
  uint32_t eventMask;
  void *callbackData;
  NetMan_ProgressFn progress;
  void *progressData;
  int conditionalResult;       // out
};

int NetMan_initialise(Kelda_Context *ctx, NetMan **netman);
int NetMan_configure(NetMan *netman);
void NetMan_finalise(NetMan **netman);
void NetMan_shutdownWorkers(NetMan *netman);
void NetMan_reenableLoading(NetMan *netman);
int NetMan_open(NetMan *netman, NetMan_Fetch **fetch, uint32_t *grantedMode, struct NetMan_OpenRequest *request);
int NetMan_startFetch(NetMan *netman, NetMan_Fetch *fetch);
// Copies unread body bytes (waiting for some); *length 0 at the end.
int NetMan_read(NetMan_Fetch *fetch, void *destination, size_t *length);
// Forgets the first position bytes read; 775 when not read yet.
int NetMan_readDone(NetMan_Fetch *fetch, size_t position);
int NetMan_getHeader(NetMan_Fetch *fetch, const char *name, char **value);
int NetMan_getAllHeaders(NetMan_Fetch *fetch, char **text);
int NetMan_getInfo(NetMan_Fetch *fetch, int64_t *length, uint16_t **mimeType, uint16_t **charset,
                   uint16_t **fileName, int64_t *lastModified, char **etag, int *status);
int NetMan_getStatusText(NetMan_Fetch *fetch, char **text);
int NetMan_getCertInfo(NetMan_Fetch *fetch, int *state, struct HttpVeneer_CertInfo **details);
int NetMan_getContentLength(NetMan_Fetch *fetch, int64_t *length, int noWait);
int NetMan_write(NetMan_Fetch *fetch, const void *data, size_t length);
int NetMan_tell(NetMan_Fetch *fetch, int64_t *position);
int NetMan_seek(NetMan_Fetch *fetch, int64_t position);
int NetMan_setInfo(NetMan_Fetch *fetch, int item, void *value);
int NetMan_close(NetMan_Fetch *fetch);
// Bytes the fetch holds unread and the largest it has held (for tests).
void NetMan_bufferUse(NetMan_Fetch *fetch, size_t *unread, size_t *peak);
