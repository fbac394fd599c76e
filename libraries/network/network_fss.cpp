// The cloud services' stand-ins; see network_fss.h.
#include "libraries/network/network_fss.h"

namespace {
// Answers the Dropbox and Google Docs entry points with fixed codes and null or zero results; no
// request is made and no state is kept.
enum { Offline = 827, NotCloudStorage = 847, NotOnlineDocument = 848 };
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
// Unlike its neighbours this returns 0, so a caller has to test *httpUrl for null instead of
// relying on the return value. httpUrl itself may be null here, whereas the open and info
// functions write through their out pointers unchecked.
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

