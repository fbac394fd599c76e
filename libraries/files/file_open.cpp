// Open requests, reading a whole file and the operations that name a file
// by its Url; see file.h.
#include <string.h>

#include "libraries/files/file_check.h"
#include "libraries/files/file_memory.h"
#include "libraries/files/file_service.h"
#include "libraries/files/files_slot.h"
#include "libraries/files/fs_network.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

const uint32_t kRequestBits = File_Request_Direct | File_Request_NonBlocking | File_Request_Conditional;

// The service of the Url's scheme; *err as Fs_getFssByScheme gives it, or
// 769 without a file-system context.
Fss *schemeService(Kelda_Context *context, const Url *url, int *err) {
  uint32_t slot;
  *err = url == nullptr ? File_Err_BadUrl : Fs_getFssByScheme(url, &slot);
  if (*err != 0) return nullptr;
  Fs *fs = Fs_get(context);
  if (fs == nullptr) {
    *err = File_Err_NotSupported;
    return nullptr;
  }
  return &fs->services[slot];
}

// Gives a file opened from a remote source its content-check handle; the
// checker's refusal fails the open.
int attachCheck(File *file, const Url *url, uint32_t mode) {
  if (file->context == nullptr || Files_slot(file->context)->contentChecker == nullptr) return 0;
  return AntiVirus_createHandle(file->context, url, (mode & File_Mode_ContentCheck) != 0, &file->contentCheck);
}

// The open through the caching service; plainly with File_open while
// there is none.
int openThroughCache(File **file, File_OpenRequest *request) {
  *file = nullptr;
  Kelda_Context *context = request->context;
  if (!Fs_isCacheFssEnabled(context)) {
    return File_open(request->url, request->mode, file, &request->grantedMode, context);
  }
  uint32_t callerMode = request->mode;
  if (callerMode & File_Mode_ContentCheck) request->mode |= File_Mode_RandomAccess;
  Url_ArchiveInfo *info = nullptr;
  Url_getArchiveInfo(request->url, &info);
  if (info != nullptr) {
    int err = File_open(request->url, request->mode, file, &request->grantedMode, context);
    request->mode = callerMode;
    return err;
  }
  // The theme-package overlay covers no Url in this build.
  File *f = nullptr;
  int err = fs_createFcb(request->url, &f);
  if (err != 0) {
    request->mode = callerMode;
    return err;
  }
  f->context = context;
  if (File_isRemoteUrlConst(context, request->url)) err = attachCheck(f, request->url, request->mode);
  if (err == 0) {
    f->slot = Fs_Slot_Cache;
    Fss *cache = &Fs_get(context)->services[Fs_Slot_Cache];
    uint32_t asked = request->mode;
    request->mode &= ~(uint32_t)File_Mode_ContentCheck;
    err = cache->unifiedOpen != nullptr ? cache->unifiedOpen(f, request) : File_Err_NotSupported;
    request->mode = asked;
  }
  request->mode = callerMode;
  if (err != 0) {
    if (f->contentCheck != nullptr) (void)AntiVirus_destroyHandle(context, f->contentCheck);
    fs_destroyFcb(f);
    return err;
  }
  f->mode = request->grantedMode;
  *file = f;
  return 0;
}

// Whether url names a document of the online-documents service.
bool isOnlineDocument(Kelda_Context *context, const Url *url) {
  const Fs_NetworkHooks *net = context != nullptr ? Files_slot(context)->fsNetwork : nullptr;
  return net != nullptr && net->onlineDocumentVerifyUrl != nullptr && net->onlineDocumentVerifyUrl(context, url) == 0;
}

// The open file's HTTP answer as a result: 0 for a success (or a file
// that has no HTTP status yet), File_Err_NotFound for 404 and
// File_Err_RequestFailed for any other final status.
int downloadStatus(File *file) {
  void *value = nullptr;
  int err = File_getInfo(file, File_Info_HttpStatus, &value);
  if (err == File_Err_NotSupported || err == File_Err_UnknownItem) return 0;
  if (err != 0) return err;
  int32_t status = value != nullptr ? *(const int32_t *)value : 0;
  if (status == 0 || (status >= 200 && status <= 299)) return 0;
  return status == 404 ? File_Err_NotFound : File_Err_RequestFailed;
}

} // namespace

void Fs_initialiseOpenData(const Url *url, uint32_t mode, struct Kelda_Context *context,
                           struct File_OpenRequest *request) {
  if (request == nullptr) return;
  memset(request, 0, sizeof *request);
  request->url = url;
  request->mode = mode;
  request->context = context;
  request->lastModified = -1;
}

int File_openX(File **file, struct File_OpenRequest *request) {
  *file = nullptr;
  if (request == nullptr) return Error_MissingArgument;
  Kelda_Context *context = request->context;
  if (request->options & File_Option_Memory) {
    return File_openMemFss(request->memoryData, request->memorySize, request->takeOwnership,
                           request->mode & ~kRequestBits, file, &request->grantedMode, context);
  }
  uint32_t mode = request->mode;
  if (mode & File_Request_Direct) {
    int err;
    if (mode & File_Request_NonBlocking) {
      File *f = nullptr;
      err = fs_createFcb(request->url, &f);
      if (err != 0) return err;
      f->context = context;
      uint32_t slot;
      err = Fs_getFssByScheme(request->url, &slot);
      Fs *fs = Fs_get(context);
      if (err == 0) {
        f->slot = slot;
        Fss *s = fs != nullptr ? &fs->services[slot] : nullptr;
        err = s != nullptr && s->unifiedOpen != nullptr ? s->unifiedOpen(f, request) : File_Err_NotSupported;
      }
      // A remote file opened past the cache is checked all the same.
      if (err == 0 && File_isRemoteUrlConst(context, request->url)) {
        err = attachCheck(f, request->url, mode);
        if (err != 0) Error_signalOomIfOom(File_close(f));
        else f->mode = request->grantedMode;
        if (err != 0) return err;
        *file = f;
        return 0;
      }
      if (err != 0) {
        fs_destroyFcb(f);
        return err;
      }
      f->mode = request->grantedMode;
      *file = f;
      return 0;
    }
    if (mode & File_Request_Conditional) {
      int modified = 0;
      err = File_openConditional(request->url, mode & ~(File_Request_Direct | File_Request_Conditional), file,
                                 &request->grantedMode, context, request->lastModified, request->entityTag,
                                 &modified);
      if (modified) request->modified = 1;
    } else {
      err = File_open(request->url, mode & ~(uint32_t)File_Request_Direct, file, &request->grantedMode, context);
    }
    if (err == 0 && File_isRemoteUrlConst(context, request->url)) {
      err = attachCheck(*file, request->url, mode);
      if (err != 0) {
        Error_signalOomIfOom(File_close(*file));
        *file = nullptr;
      }
    }
    return err;
  }
  if ((mode & File_Request_NonBlocking) || File_isRemoteUrlConst(context, request->url)) {
    if (!Fs_isCacheFssEnabled(context)) return File_Err_NotSupported;
    return openThroughCache(file, request);
  }
  int err = File_open(request->url, mode, file, &request->grantedMode, context);
  if (err == 0) request->grantedMode |= File_Request_Direct;
  return err;
}

int File_openCached(const Url *url, uint32_t mode, File **file, uint32_t *grantedMode, struct Kelda_Context *context,
                    File_ProgressCallback progress, void *progressData, int fetchValue) {
  *file = nullptr;
  uint32_t granted = 0;
  if (grantedMode == nullptr) grantedMode = &granted;
  *grantedMode = 0;
  Url *httpUrl = nullptr;
  int err = File_getHttpUrl(context, url, mode, &httpUrl);
  if (err != 0) return err;
  File_OpenRequest request;
  Fs_initialiseOpenData(httpUrl != nullptr ? httpUrl : url, mode, context, &request);
  request.progress = progress;
  request.progressData = progressData;
  request.fetchValue = fetchValue;
  err = openThroughCache(file, &request);
  *grantedMode = request.grantedMode;
  bool cloud = httpUrl != nullptr || isOnlineDocument(context, url);
  Url_destroy(httpUrl);
  // A cloud service's file (a download its service fetches over HTTP) is
  // the answer's body only when the answer is a success: an error page is
  // no content of the file.
  if (err == 0 && cloud) {
    err = downloadStatus(*file);
    if (err != 0) {
      Error_signalOomIfOom(File_close(*file));
      *file = nullptr;
      *grantedMode = 0;
    }
  }
  return err;
}

int File_openConditional(const Url *url, uint32_t mode, File **file, uint32_t *grantedMode,
                         struct Kelda_Context *context, int64_t lastModified, const char *entityTag, int *modified) {
  *file = nullptr;
  uint32_t granted = 0;
  if (grantedMode == nullptr) grantedMode = &granted;
  *grantedMode = 0;
  int changed = 0;
  if (modified == nullptr) modified = &changed;
  *modified = 0;
  File *f = nullptr;
  int err = fs_createFcb(url, &f);
  if (err != 0) return err;
  f->context = context;
  uint32_t slot = Fs_NoSlot;
  Url_ArchiveInfo *info = nullptr;
  Url_getArchiveInfo(url, &info);
  if (info != nullptr) slot = (uint32_t)info->slot;
  else err = Fs_getFssByScheme(url, &slot);
  Fs *fs = Fs_get(context);
  if (err == 0 && (fs == nullptr || slot >= Fs_SlotCount || fs->services[slot].openConditional == nullptr))
    err = File_Err_NotSupported;
  if (err == 0) {
    f->slot = slot;
    err = fs->services[slot].openConditional(f, url, mode, grantedMode, context, (uint32_t)lastModified, entityTag,
                                             modified);
  }
  if (err != 0) {
    fs_destroyFcb(f);
    return err;
  }
  f->mode = *grantedMode;
  *file = f;
  return 0;
}

int File_openMemFss(void *data, size_t size, int takeOwnership, uint32_t mode, File **file, uint32_t *grantedMode,
                    struct Kelda_Context *context) {
  *file = nullptr;
  uint32_t granted = 0;
  if (grantedMode == nullptr) grantedMode = &granted;
  *grantedMode = 0;
  File *f = nullptr;
  int err = fs_createFcb(nullptr, &f);
  if (err != 0) {
    if (takeOwnership) Pal_Mem_free(data);
    return err;
  }
  f->context = context;
  f->slot = Fs_Slot_Mem;
  err = MemFss_open(context, f, data, size, takeOwnership, mode, grantedMode);
  if (err != 0) {
    fs_destroyFcb(f);
    return err;
  }
  f->mode = *grantedMode;
  *file = f;
  return 0;
}

int File_readAll(File *file, unsigned char **buffer, uint64_t *length) {
  *buffer = nullptr;
  *length = 0;
  if ((file->mode & 0xF) != File_Mode_Read) return File_Err_WrongMode;
  Fs *fs = Fs_get(file->context);
  Fss *s = fs != nullptr && file->slot < Fs_SlotCount ? &fs->services[file->slot] : nullptr;
  if (s != nullptr && s->readAll != nullptr && s->readAll(file, buffer, length) == 0) return 0;
  *buffer = nullptr;
  *length = 0;
  unsigned char *all = nullptr;
  size_t used = 0, capacity = 0;
  for (;;) {
    const unsigned char *data = nullptr;
    size_t got = 0;
    int err = File_read(file, 4096, &data, &got);
    if (err != 0) {
      Pal_Mem_free(all);
      return err;
    }
    if (got > 0 && used + got > capacity) {
      size_t grown = capacity < got ? capacity + got : capacity * 2;
      if (grown < used + got) grown = used + got;
      unsigned char *bigger = (unsigned char *)Pal_Mem_realloc(all, grown);
      if (bigger == nullptr) {
        (void)File_readDone(file, 0);
        Pal_Mem_free(all);
        return Error_OutOfMemory;
      }
      all = bigger;
      capacity = grown;
    }
    if (got > 0) memcpy(all + used, data, got);
    used += got;
    err = File_readDone(file, got);
    if (err != 0) {
      Pal_Mem_free(all);
      return err;
    }
    if (got == 0) break;
  }
  Pal_Mem_free(file->readAllBuffer);
  file->readAllBuffer = all;
  *buffer = all;
  *length = used;
  return 0;
}

int File_getMetaByUrl(struct Kelda_Context *context, const Url *url, int op, void **value) {
  *value = nullptr;
  int err;
  Fss *s = schemeService(context, url, &err);
  if (s == nullptr) return err;
  return s->getMetaByUrl == nullptr ? File_Err_NotSupported : s->getMetaByUrl(url, op, value, context);
}

int File_getHttpUrl(struct Kelda_Context *context, const Url *url, uint32_t mode, Url **httpUrl) {
  Url *made = nullptr;
  int err;
  Fss *s = schemeService(context, url, &err);
  if (httpUrl != nullptr) *httpUrl = nullptr;
  if (s == nullptr) return err;
  if (s->getHttpUrl == nullptr) return 0;
  err = s->getHttpUrl(context, url, mode, &made);
  if (httpUrl != nullptr) *httpUrl = made;
  else Url_destroy(made);
  return err;
}

int Fs_getOriginalUrl(const Url *url, Url **sourceUrl, struct Kelda_Context *context) {
  *sourceUrl = nullptr;
  if (url == nullptr) return 0;
  int err;
  Fss *s = schemeService(context, url, &err);
  if (s == nullptr) return err;
  Url_ArchiveInfo *info = nullptr;
  Url_getArchiveInfo(url, &info);
  if (info == nullptr) return 0;
  if (s->getOriginalUrl == nullptr) return File_Err_NotSupported;
  Url *found = nullptr;
  err = s->getOriginalUrl(info, &found);
  if (err == 0) *sourceUrl = found;
  return err;
}

int Fs_Archive_releaseFileLock(const Url *url, struct Kelda_Context *context) {
  if (url == nullptr) return 0;
  int err;
  Fss *s = schemeService(context, url, &err);
  if (s == nullptr) return err;
  Url_ArchiveInfo *info = nullptr;
  Url_getArchiveInfo(url, &info);
  if (s->releaseFileLock == nullptr || info == nullptr) return 0;
  return s->releaseFileLock(info);
}

int File_isRemoteUrlConst(struct Kelda_Context *context, const Url *url) {
  uint32_t slot;
  Fs *fs = Fs_get(context);
  if (fs == nullptr || url == nullptr || Fs_getFssByScheme(url, &slot) != 0) return 0;
  return fs->services[slot].remote != 0;
}

int File_isRemoteUrl(struct Kelda_Context *context, const Url *url) {
  // No theme package is loaded in this build, so none of its resources
  // needs setting apart.
  return File_isRemoteUrlConst(context, url);
}

int File_isSecureUrl(struct Kelda_Context *context, const Url *url) {
  if (!File_isRemoteUrl(context, url)) return 0;
  int scheme = Url_getScheme(url);
  return scheme == Url_SchemeHttps || scheme == Url_SchemeDropbox || scheme == Url_SchemeBoxdotnet;
}

int File_isMcfUrl(struct Kelda_Context *, const Url *url) {
  return url != nullptr && Url_pathContainsExtension(url, ".mcf");
}
