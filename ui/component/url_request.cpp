// URL requests; see url_engine.h.
#include <stdint.h>
#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/fs_network.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "ui/component/comp_lock.h"
#include "ui/component/event_classes.h"
#include "ui/component/ierror.h"
#include "ui/component/url_engine.h"

namespace {

// The sink's slot 3.
IUrlRequestEvent_StatusFn requestSinkSlot(IUnknownBaseClass *sink) {
  if (sink == nullptr || sink->methodCount < 4) return nullptr;
  return (IUrlRequestEvent_StatusFn)((void **)sink->methodTable)[3];
}

int32_t requestClamp(size_t n) { return n > (size_t)INT32_MAX ? INT32_MAX : (int32_t)n; }

// The announced length, when the service knows one: bit 0x8 and the
// length (0 stored as -1); otherwise -1.
void requestReadLength(IUrlRequestClass *r, File *file) {
  void *value = nullptr;
  int err = file != nullptr ? File_getInfo(file, File_Info_Length, &value) : File_Err_BadArgument;
  if (err != 0 || value == nullptr) {
    Error_signalOomIfOom(err == Error_OutOfMemory ? err : 0);
    r->contentLength = -1;
    return;
  }
  int64_t length = *(const int64_t *)value;
  r->status |= IUrlRequest_LengthKnown;
  r->contentLength = length <= 0 ? -1 : length > INT32_MAX ? INT32_MAX : (int32_t)length;
}

// Appends a block; false when the buffer cannot grow (the data so far kept).
bool requestAppend(IUrlRequestClass *r, const unsigned char *block, size_t length) {
  if (length > SIZE_MAX - 1 - r->received) return false;
  size_t need = r->received + length + 1;
  if (need > r->capacity) {
    size_t grown = r->capacity < 4096 ? 4096 : r->capacity;
    while (grown < need) {
      if (grown > SIZE_MAX / 2) {
        grown = need;
        break;
      }
      grown *= 2;
    }
    unsigned char *bigger = (unsigned char *)Pal_Mem_realloc(r->data, grown);
    if (bigger == nullptr) return false;
    r->data = bigger;
    r->capacity = grown;
  }
  memcpy(r->data + r->received, block, length);
  return true;
}

// Drops the running fetch's reference once.
void requestFinish(IUrlRequestClass *r) {
  if (r->state & IUrlRequest_Finished) return;
  r->state |= IUrlRequest_EndReported | IUrlRequest_Finished;
  IUnknownBaseClass_release(&r->base);
}

int32_t requestGetResponse(IUrlRequestClass *r) { return r->responseCode; }

char *requestGetResponseString(IUrlRequestClass *r) {
  if (!(r->state & IUrlRequest_FileOpen) || r->file == nullptr) return nullptr;
  void *value = nullptr;
  int err = File_getInfo(r->file, File_Info_StatusText, &value);
  if (err != 0 || value == nullptr) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    return nullptr;
  }
  size_t n = strlen((const char *)value);
  char *copy = (char *)Pal_Mem_malloc(n + 1);
  if (copy != nullptr) memcpy(copy, value, n + 1);
  return copy;
}

char *requestGetResponseData(IUrlRequestClass *r) {
  if (r->received == SIZE_MAX) return nullptr;
  char *copy = (char *)Pal_Mem_malloc(r->received + 1);
  if (copy == nullptr) return nullptr;
  if (r->received > 0) memcpy(copy, r->data, r->received);
  copy[r->received] = 0;
  return copy;
}

IErrorClass *requestGetCountedResponseData(IUrlRequestClass *r, size_t *length, char **data) {
  if (length != nullptr) *length = 0;
  if (data != nullptr) *data = nullptr;
  if (length == nullptr || data == nullptr) return IError_createError(r->base.context, Error_BadArgument);
  *data = requestGetResponseData(r);
  if (*data == nullptr) return IError_createNoMemError(r->base.context);
  *length = r->received;
  return nullptr;
}

void requestCancel(IUrlRequestClass *r, File **file) {
  if (file == nullptr) return;
  *file = nullptr;
  if (r->state & IUrlRequest_FileOpen) {
    *file = r->file;
    r->file = nullptr;
    r->state &= ~(uint32_t)IUrlRequest_FileOpen;
  }
  // A closed fetch reports nothing more: its reference goes now. The
  // caller holds its own, so the object outlives this call.
  requestFinish(r);
}

// The value of the index-th header line starting with name: the rest of
// that line, up to CR, LF or NUL.
char *requestGetResponseHeader(IUrlRequestClass *r, const char *name, int32_t index) {
  if (!(r->state & IUrlRequest_FileOpen) || r->file == nullptr || name == nullptr) return nullptr;
  const char *text = nullptr;
  int err = File_getAllHeaders(r->file, &text);
  if (err != 0 || text == nullptr) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    return nullptr;
  }
  size_t nameLength = strlen(name);
  const char *line = text;
  while (*line != 0) {
    size_t lineLength = strcspn(line, "\r\n");
    if (lineLength >= nameLength && strncmp(line, name, nameLength) == 0) {
      if (index <= 0) {
        size_t n = lineLength - nameLength;
        char *value = (char *)Pal_Mem_malloc(n + 1);
        if (value == nullptr) return nullptr;
        memcpy(value, line + nameLength, n);
        value[n] = 0;
        return value;
      }
      index--;
    }
    line += lineLength;
    while (*line == '\r' || *line == '\n') line++;
  }
  return nullptr;
}

IErrorClass *requestRegisterForEvents(IUrlRequestClass *r, IUnknownBaseClass *sink, int32_t reg) {
  if (r == nullptr || sink == nullptr) return IError_createError(r != nullptr ? r->base.context : nullptr, Error_BadArgument);
  Comp_mutexHeldAssert(r->base.context, 1);
  if (reg != 0) {
    if (r->sink == sink) return nullptr;
    IUnknown_release(r->sink);
    IUnknown_addRef(sink);
    r->sink = sink;
    return nullptr;
  }
  if (r->sink != sink) return IError_createError(r->base.context, Error_BadArgument);
  r->sink = nullptr;
  IUnknown_release(sink);
  return nullptr;
}

IUnknownBaseClass *requestQueryInterface(IUnknownBaseClass *o, InterfaceID id) {
  if (o == nullptr || (id != InterfaceID_Any && id != IUrlRequestClass_ID)) return nullptr;
  IUnknownBaseClass_addRef(o);
  return o;
}

void requestDestructor(IUnknownBaseClass *o) {
  IUrlRequestClass *r = (IUrlRequestClass *)o;
  Url_destroy(r->url);
  r->url = nullptr;
  if (r->state & IUrlRequest_FileOpen) {
    Error_signalOomIfOom(File_close(r->file) == Error_OutOfMemory ? Error_OutOfMemory : 0);
    r->file = nullptr;
    r->state &= ~(uint32_t)IUrlRequest_FileOpen;
  }
  IUnknown_release(r->sink);
  r->sink = nullptr;
  Pal_Mem_free(r->data);
  r->data = nullptr;
}

} // namespace

IUrlRequestClass *IUrlRequestClass_new(Kelda_Context *ctx) {
  IUrlRequestClass *r = (IUrlRequestClass *)Pal_Mem_calloc(1, sizeof *r);
  if (r == nullptr) return nullptr;
  IUrlRequest_Methods *t = &r->table;
  t->unknown.queryInterface = requestQueryInterface;
  t->unknown.addRef = IUnknownBaseClass_addRef;
  t->unknown.release = IUnknownBaseClass_release;
  t->getResponse = requestGetResponse;
  t->getResponseString = requestGetResponseString;
  t->getResponseData = requestGetResponseData;
  t->getCountedResponseData = requestGetCountedResponseData;
  t->cancel = requestCancel;
  t->getResponseHeader = requestGetResponseHeader;
  t->registerForEvents = requestRegisterForEvents;
  r->base.methodTable = &t->unknown;
  r->base.methodCount = 10;
  r->base.refCount = 1;
  r->base.interfaceId = IUrlRequestClass_ID;
  r->base.destructor = requestDestructor;
  r->base.context = ctx;
  if (ctx != nullptr) {
    int err = Pal_Thread_mutexInit(ctx, &r->base.mutex);
    if (err != 0) {
      requestDestructor(&r->base);
      Pal_Mem_free(r);
      if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
      return nullptr;
    }
  }
  return r;
}

IUrlRequestClass *IUrlRequestClass_create(Kelda_Context *ctx, const Url *url, int32_t autoRedirect,
                                          int32_t timeout) {
  if (ctx == nullptr || url == nullptr) return nullptr;
  Url *copy = Url_copy(url);
  if (copy == nullptr) return nullptr;
  IUrlRequestClass *r = IUrlRequestClass_new(ctx);
  if (r == nullptr) {
    Url_destroy(copy);
    return nullptr;
  }
  r->responseCode = -1;
  r->contentLength = -1;
  r->url = copy;
  r->autoRedirect = autoRedirect;
  r->timeout = timeout;
  File_OpenRequest request;
  Fs_initialiseOpenData(copy, File_Mode_Read, ctx, &request);
  request.mode |= File_Request_Direct | File_Request_NonBlocking;
  request.nonBlockCallback = IUrlRequestClass_downloadCallback;
  request.nonBlockData = r;
  request.eventBits = 31;
  request.fetchValue = 2;
  request.entryFlag = 1;
  IUnknownBaseClass_addRef(&r->base); // the fetch's
  // The fetch may report before the open returns: hold the lock so that the
  // callback finds the file in place.
  Comp_lock(ctx);
  File *file = nullptr;
  int err = File_openX(&file, &request);
  if (err == 0) {
    r->file = file;
    r->state |= IUrlRequest_FileOpen;
  }
  Comp_unlock(ctx);
  if (err != 0) {
    IUnknownBaseClass_release(&r->base);
    IUnknownBaseClass_release(&r->base);
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    return nullptr;
  }
  return r;
}

int IUrlRequestClass_downloadCallback(void *data, uint32_t kind, void *info) {
  IUrlRequestClass *r = (IUrlRequestClass *)data;
  if (r == nullptr) return 0;
  Kelda_Context *ctx = r->base.context;
  Comp_lock(ctx);
  if (r->state & IUrlRequest_Finished) {
    Comp_unlock(ctx);
    return 0;
  }
  HttpFss_FetchEvent *record = (HttpFss_FetchEvent *)info;
  bool ends = false;
  switch (kind) {
  case 1:
    Debug_puts("Started!\n", 9);
    r->status |= IUrlRequest_Started;
    requestReadLength(r, r->file);
    break;
  case 2: {
    r->status |= IUrlRequest_Started | IUrlRequest_Headers;
    File *file = record != nullptr && record->response != nullptr ? record->response : r->file;
    if (record != nullptr && record->redirectTarget != nullptr) {
      r->responseCode = record->redirectStatus;
      if (!r->autoRedirect) record->stop = 1;
    } else {
      void *value = nullptr;
      if (file != nullptr && File_getInfo(file, File_Info_HttpStatus, &value) == 0 && value != nullptr)
        r->responseCode = *(const int *)value;
      requestReadLength(r, file);
    }
    break;
  }
  case 4: {
    size_t length = record != nullptr && record->data != nullptr ? record->count : 0;
    if (length > 0 && !requestAppend(r, record->data, length)) {
      r->status |= IUrlRequest_Started | IUrlRequest_Ended | IUrlRequest_Failed;
      ends = true;
      break;
    }
    r->received += length;
    r->status |= IUrlRequest_Started | IUrlRequest_Data;
    break;
  }
  case 8:
    r->status |= IUrlRequest_Ended;
    ends = true;
    break;
  case 16:
    r->status |= IUrlRequest_Ended | IUrlRequest_Failed;
    ends = true;
    break;
  default:
    Comp_unlock(ctx);
    return 1;
  }
  if (IUrlRequestEvent_StatusFn fn = requestSinkSlot(r->sink))
    fn((IControlEventClass *)r->sink, (int32_t)r->status, r->responseCode, r->contentLength, requestClamp(r->received));
  if (!ends) {
    Comp_unlock(ctx);
    return 1;
  }
  requestFinish(r); // may free r: nothing of it is touched after this
  Comp_unlock(ctx);
  return 0;
}
