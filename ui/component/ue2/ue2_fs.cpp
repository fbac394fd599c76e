// The UE2 file API and array sort; see ue2_fs.h.
#include "ui/component/ue2/ue2_fs.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/file_utils.h"
#include "libraries/files/file_volumes.h"
#include "libraries/files/fs_network.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/model/ctrl_runtime.h"

namespace {

Kelda_Context *fsEngine(UE2ClientContext *client) { return client != nullptr ? client->engine : nullptr; }

void fsIgnoreOom(int code) {
  if (code == Error_OutOfMemory) Error_setIgnoreErrOom();
}

void fsReport(UE2Fs *f, int32_t event, void *data, size_t length, int32_t done, UE2Error *error) {
  if (f->callback != nullptr) f->callback(f->client, f, event, data, length, done, error, f->userData);
  else {
    UE2Mem_free(data);
    UE2Error_destroy(error);
  }
}

} // namespace

int UE2Fs_readCallback(void *data, uint32_t kind, void *info) {
  UE2Fs *f = (UE2Fs *)data;
  if (f == nullptr || !f->running) return 0;
  HttpFss_FetchEvent *record = (HttpFss_FetchEvent *)info;
  switch (kind) {
  case 1: fsReport(f, UE2Fs_Event_Started, nullptr, 0, 0, nullptr); return 1;
  case 2: return 1;
  case 4: {
    size_t length = record != nullptr && record->data != nullptr ? record->count : 0;
    void *copy = length > 0 ? Pal_Mem_malloc(length) : nullptr;
    if (length > 0 && copy == nullptr) {
      f->running = 0;
      fsReport(f, UE2Fs_Event_Error, nullptr, 0, 0, UE2Error_createOutOfMemory(f->client));
      return 0;
    }
    if (copy != nullptr) memcpy(copy, record->data, length);
    fsReport(f, UE2Fs_Event_Data, copy, length, 0, nullptr);
    return 1;
  }
  case 8:
    f->running = 0;
    fsReport(f, UE2Fs_Event_Done, nullptr, 0, record != nullptr && record->notReusable != 0 ? 1 : 0, nullptr);
    return 0;
  case 16:
    f->running = 0;
    fsReport(f, UE2Fs_Event_Error, nullptr, 0, 0,
             convertToUE2Error(f->client, record != nullptr && record->error != 0 ? record->error : File_Err_Read));
    return 0;
  default: return 0;
  }
}

namespace {

// The Url of a UTF-8 text, as a code: 0, or 1 when no Url results.
int fsParse(const char *text, Url **url) {
  *url = text != nullptr ? Url_createFromUtf8(text) : nullptr;
  return *url != nullptr ? 0 : Error_OutOfMemory;
}

} // namespace

UE2Error *UE2Fs_open(UE2ClientContext *client, const char *name, uint32_t flags, UE2Fs **out) {
  if (out != nullptr) *out = nullptr;
  if (out == nullptr) return UE2Error_createErrorNum(client, UE2Error_BadArgument);
  UE2Fs *f = (UE2Fs *)Pal_Mem_calloc(1, sizeof *f);
  if (f == nullptr) return UE2Error_createErrorNum(client, UE2Error_NoMemory);
  f->asynchronous = (flags & UE2Fs_Asynchronous) != 0;
  if (!f->asynchronous) {
    Url *url = nullptr;
    int err = CtrlRunTimeContext_resolveResourceModel(fsEngine(client), name, &url);
    if (err == 0) {
      err = File_open(url, (flags & UE2Fs_ReadOnly) ? File_Mode_Read : File_Mode_Read | File_Mode_Append, &f->file,
                      &f->grantedMode, fsEngine(client));
      Url_destroy(url);
    }
    if (err != 0) {
      Pal_Mem_free(f);
      return convertToUE2Error(client, err);
    }
    *out = f;
    return nullptr;
  }
  f->name = UE2String_duplicate(name != nullptr ? name : "");
  if (f->name == nullptr) {
    Pal_Mem_free(f);
    return UE2Error_createErrorNum(client, UE2Error_NoMemory);
  }
  f->client = client;
  *out = f;
  return nullptr;
}

void UE2Fs_close(UE2Fs *f) {
  if (f == nullptr) return;
  // Closing stops the service's reports; only then can the handle go.
  f->running = 0;
  if (f->file != nullptr) fsIgnoreOom(File_close(f->file));
  f->file = nullptr;
  Pal_Mem_free(f->name);
  Pal_Mem_free(f);
}

size_t UE2Fs_read(UE2Fs *f, void *buffer, size_t length) {
  if (f == nullptr) return 0;
  if (f->asynchronous) {
    if (f->running) return 0;
    Kelda_Context *ctx = fsEngine(f->client);
    Url *url = nullptr;
    int err = CtrlRunTimeContext_resolveResourceModel(ctx, f->name, &url);
    if (err != 0) {
      fsIgnoreOom(err);
      return 0;
    }
    if (f->file != nullptr) fsIgnoreOom(File_close(f->file)); // the previous, ended fetch
    f->file = nullptr;
    File_OpenRequest request;
    Fs_initialiseOpenData(url, File_Mode_Read, ctx, &request);
    request.mode |= File_Request_Direct | File_Request_NonBlocking;
    request.nonBlockCallback = UE2Fs_readCallback;
    request.nonBlockData = f;
    request.eventBits = 31;
    request.fetchValue = 2;
    request.entryFlag = 1;
    f->running = 1;
    File *file = nullptr;
    err = File_openX(&file, &request);
    if (err != 0) f->running = 0;
    else f->file = file;
    fsIgnoreOom(err);
    Url_destroy(url);
    return 0;
  }
  if (buffer == nullptr || f->file == nullptr) return 0;
  const unsigned char *data = nullptr;
  size_t got = 0;
  int err = File_read(f->file, length, &data, &got);
  if (err != 0) {
    fsIgnoreOom(err);
    return 0;
  }
  if (got > length) got = length;
  if (got > 0) memcpy(buffer, data, got);
  err = File_readDone(f->file, got);
  if (err != 0) {
    fsIgnoreOom(err);
    return 0;
  }
  return got;
}

size_t UE2Fs_write(UE2Fs *f, const void *data, size_t length) {
  if (f == nullptr || f->asynchronous || f->file == nullptr || (data == nullptr && length > 0)) return 0;
  unsigned char *buffer = nullptr;
  size_t granted = 0;
  int err = File_write(f->file, length, &buffer, &granted);
  if (err != 0) {
    fsIgnoreOom(err);
    return 0;
  }
  size_t count = length < granted ? length : granted;
  if (count > 0) memcpy(buffer, data, count);
  err = File_writeDone(f->file, count);
  if (err != 0) {
    fsIgnoreOom(err);
    return 0;
  }
  return count;
}

UE2Error *UE2Fs_setCallback(UE2Fs *f, void *, void *userData, UE2Fs_Callback callback) {
  if (f == nullptr || !f->asynchronous) return nullptr;
  f->callback = callback;
  f->userData = userData;
  return nullptr;
}

UE2Error *UE2Fs_fileExists(UE2ClientContext *client, const char *text, int32_t *exists) {
  if (exists != nullptr) *exists = 0;
  Url *url = nullptr;
  int err = fsParse(text, &url);
  int answer = 0;
  if (err == 0) err = File_exists(fsEngine(client), url, &answer);
  if (err == 0 && exists != nullptr) *exists = answer != 0;
  Url_destroy(url);
  return convertToUE2Error(client, err);
}

UE2Error *UE2Fs_rename(UE2ClientContext *client, const char *from, const char *to) {
  Url *a = nullptr, *b = nullptr;
  int err = fsParse(from, &a);
  if (err == 0) err = fsParse(to, &b);
  if (err == 0) err = File_rename(fsEngine(client), a, b);
  Url_destroy(a);
  Url_destroy(b);
  return convertToUE2Error(client, err);
}

UE2Error *UE2Fs_copy(UE2ClientContext *client, const char *from, const char *to) {
  Url *a = nullptr, *b = nullptr;
  int err = fsParse(from, &a);
  if (err == 0) err = fsParse(to, &b);
  if (err == 0) err = File_copy(fsEngine(client), a, b);
  Url_destroy(a);
  Url_destroy(b);
  return convertToUE2Error(client, err);
}

UE2Error *UE2Fs_delete(UE2ClientContext *client, const char *name) {
  Url *url = nullptr;
  int err = CtrlRunTimeContext_resolveResourceModel(fsEngine(client), name, &url);
  if (err == 0) err = File_delete(fsEngine(client), url);
  Url_destroy(url);
  return convertToUE2Error(client, err);
}

UE2Error *UE2Fs_getTempFilename(UE2ClientContext *client, char **name) {
  if (name != nullptr) *name = nullptr;
  Kelda_Context *ctx = fsEngine(client);
  if (ctx == nullptr || name == nullptr) return convertToUE2Error(client, Error_BadArgument);
  uint16_t *folder =
      ctx->properties != nullptr ? Pal_Properties_getString(ctx, ctx->properties, "Quarel_settingsPath", nullptr) : nullptr;
  if (folder == nullptr) return convertToUE2Error(client, Error_OutOfMemory);
  Url *url = nullptr;
  int err = File_getTempUrl(ctx, folder, nullptr, &url);
  Pal_Mem_free(folder);
  if (err == 0) {
    *name = Url_toUtf8String(url, Url_All);
    if (*name == nullptr) err = Error_OutOfMemory;
  }
  Url_destroy(url);
  return convertToUE2Error(client, err);
}

UE2Error *UE2Fs_volumeLogin(UE2ClientContext *client, const char *text, void *value1, void *value2) {
  Url *url = nullptr;
  int err = fsParse(text, &url);
  if (err == 0) err = File_volumeLogin(fsEngine(client), url, value1, value2);
  Url_destroy(url);
  return convertToUE2Error(client, err);
}

UE2Error *UE2Fs_volumeLoginComplete(UE2ClientContext *client, const char *text) {
  Url *url = nullptr;
  int err = fsParse(text, &url);
  if (err == 0) err = File_volumeLoginComplete(fsEngine(client), url);
  Url_destroy(url);
  return convertToUE2Error(client, err);
}

UE2Error *UE2Fs_volumeLogout(UE2ClientContext *client, const char *text) {
  Url *url = nullptr;
  int err = fsParse(text, &url);
  if (err == 0) err = File_volumeLogout(fsEngine(client), url);
  Url_destroy(url);
  return convertToUE2Error(client, err);
}

void UE2Search_qsort(void *base, size_t count, size_t size, int (*compare)(const void *, const void *)) {
  if (base == nullptr || count < 2 || size == 0 || compare == nullptr) return;
  Pal_qsort(base, count, size, compare);
}
