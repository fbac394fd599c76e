// The networking services without a network stack; see network_fss.h.
#include "libraries/network/network_fss.h"

namespace {
enum { Offline = 827, NotCloudStorage = 847, NotOnlineDocument = 848 };
}

int HttpFss_initialise(struct Kelda_Context *) { return 0; }
void HttpFss_finalise(struct Kelda_Context *) {}
int HttpFss_open(struct File *, const struct Url *, uint32_t, uint32_t *grantedMode, struct Kelda_Context *) {
  *grantedMode = 0;
  return Offline;
}
int HttpFss_unifiedOpen(struct File *, struct File_OpenRequest *) { return Offline; }
int HttpFss_close(struct File *) { return 0; }
int HttpFss_read(struct File *, size_t, const unsigned char **data, size_t *length) {
  *data = nullptr;
  *length = 0;
  return Offline;
}
int HttpFss_readDone(struct File *, size_t) { return Offline; }
int HttpFss_write(struct File *, size_t, unsigned char **buffer, size_t *available) {
  *buffer = nullptr;
  *available = 0;
  return Offline;
}
int HttpFss_writeDone(struct File *, size_t) { return Offline; }
int HttpFss_enumerateDirectory(struct File *, const uint16_t **name) {
  *name = nullptr;
  return Offline;
}
int HttpFss_getPos(struct File *, uint64_t *position) {
  *position = 0;
  return Offline;
}
int HttpFss_setPos(struct File *, uint64_t) { return Offline; }
int HttpFss_getInfo(struct File *, uint32_t, void **value) {
  *value = nullptr;
  return Offline;
}
int HttpFss_setInfo(struct File *, uint32_t, void *) { return Offline; }
int HttpFss_getHeader(struct File *, const char *, const char **value) {
  *value = nullptr;
  return Offline;
}
int HttpFss_getAllHeaders(struct File *, const char **text) {
  *text = nullptr;
  return Offline;
}
int HttpFss_openConditional(struct File *, const struct Url *, uint32_t, uint32_t *grantedMode,
                            struct Kelda_Context *, uint32_t, const char *, int *modified) {
  *grantedMode = 0;
  if (modified != nullptr) *modified = 0;
  return Offline;
}

int DropboxFss_open(struct File *, const struct Url *, uint32_t, uint32_t *grantedMode, struct Kelda_Context *) {
  *grantedMode = 0;
  return Offline;
}
int DropboxFss_delete(struct Kelda_Context *, const struct Url *) { return Offline; }
int DropboxFss_getInfoByUrl(const struct Url *, uint32_t, void **value, struct Kelda_Context *) {
  *value = nullptr;
  return Offline;
}
int DropboxFss_copy(struct Kelda_Context *, const struct Url *, const struct Url *) { return NotCloudStorage; }
int DropboxFss_getHttpUrl(struct Kelda_Context *, const struct Url *, uint32_t, struct Url **httpUrl) {
  if (httpUrl != nullptr) *httpUrl = nullptr;
  return 0;
}

int GoogleDocsFss_open(struct File *, const struct Url *, uint32_t, uint32_t *grantedMode, struct Kelda_Context *) {
  *grantedMode = 0;
  return NotOnlineDocument;
}
int GoogleDocsFss_copy(struct Kelda_Context *, const struct Url *, const struct Url *) { return NotOnlineDocument; }
int GoogleDocsFss_getInfoByUrl(const struct Url *, uint32_t, void **value, struct Kelda_Context *) {
  *value = nullptr;
  return NotOnlineDocument;
}

int NetMan_configure(struct Kelda_Context *) { return 0; }

int HttpFss_openAsync(struct Kelda_Context *, const struct Url *, int, uint32_t, uint32_t, HttpFss_FetchCallback,
                      void *, uint32_t, const char *, HttpFss_ProgressCallback, struct File **file) {
  if (file != nullptr) *file = nullptr;
  return Offline;
}
