// The networking services the file system reaches: the HTTP file-system
// service (http_fss.cpp: http and https URLs through the network manager)
// and the settings re-read of the TCP cache. The cloud services built on it
// are in cloud/dropbox_fss.h and cloud/google_docs_fss.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/files/fs_network.h"

struct File;
struct Url;
struct Kelda_Context;
struct File_OpenRequest;

int HttpFss_initialise(struct Kelda_Context *context);
void HttpFss_finalise(struct Kelda_Context *context);
int HttpFss_open(struct File *file, const struct Url *url, uint32_t mode, uint32_t *grantedMode,
                 struct Kelda_Context *context);
int HttpFss_unifiedOpen(struct File *file, struct File_OpenRequest *request);
int HttpFss_close(struct File *file);
int HttpFss_read(struct File *file, size_t maximum, const unsigned char **data, size_t *length);
int HttpFss_readDone(struct File *file, size_t used);
int HttpFss_write(struct File *file, size_t wanted, unsigned char **buffer, size_t *available);
int HttpFss_writeDone(struct File *file, size_t length);
int HttpFss_enumerateDirectory(struct File *file, const uint16_t **name);
int HttpFss_getPos(struct File *file, uint64_t *position);
int HttpFss_setPos(struct File *file, uint64_t position);
int HttpFss_getInfo(struct File *file, uint32_t item, void **value);
int HttpFss_setInfo(struct File *file, uint32_t item, void *value);
int HttpFss_getHeader(struct File *file, const char *name, const char **value);
int HttpFss_getAllHeaders(struct File *file, const char **text);
int HttpFss_openConditional(struct File *file, const struct Url *url, uint32_t mode, uint32_t *grantedMode,
                            struct Kelda_Context *context, uint32_t lastModified, const char *entityTag,
                            int *modified);

// Starts a fetch whose events arrive through callback; *file is the fetch's
// file, closed by the receiver. 827 offline.
int HttpFss_openAsync(struct Kelda_Context *context, const struct Url *url, int fetchValue, uint32_t mode,
                      uint32_t eventMask, HttpFss_FetchCallback callback, void *data, uint32_t validatorTime,
                      const char *validatorTag, HttpFss_ProgressCallback progress, struct File **file);

// Offline mode (every network operation answers 827), and stopping and
// re-enabling all network loading.
void Fs_HttpFss_setOfflineMode(struct Kelda_Context *context, int on);
int Fs_HttpFss_reenableLoading(struct Kelda_Context *context);
int Fs_HttpFss_shutdownWorkers(struct Kelda_Context *context);
// The next link target of an HTML listing text from its start: anchors
// written <A HREF=" or <a href=", targets neither empty nor starting with
// "?". 1 with the target at start/length; *next is where the search goes on
// (a cut-off anchor is kept for the next, longer text).
int HttpFss_findLink(const char *text, size_t length, size_t *start, size_t *targetLength, size_t *next);
// The network manager's fetch behind an open http file (for tests).
struct NetMan_Fetch *HttpFss_fetchOf(struct File *file);
// A new copy of a suggested file name without folder parts, control
// characters or a name of dots alone; null when memory runs out.
uint16_t *HttpFss_safeFileName(const uint16_t *name);
// Re-reads the keep-alive pool's settings (tcp_cache.h); without a pool it
// succeeds and does nothing.
int TcpCache_configure(struct Kelda_Context *context);
