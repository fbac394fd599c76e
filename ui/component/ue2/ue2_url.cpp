// The UE2 URL API; see ue2_url.h.
#include "ui/component/ue2/ue2_url.h"

#include "libraries/files/file.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/comp_lock.h"
#include "ui/component/event_classes.h"
#include "ui/component/ierror.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/url_engine.h"

namespace {

Kelda_Context *ue2UrlEngine(UE2ClientContext *client) { return client != nullptr ? client->engine : nullptr; }

bool ue2UrlLive(UE2Url *u) { return u != nullptr && u->client != nullptr && u->url != nullptr; }
bool ue2RequestLive(UE2UrlRequest *r) { return r != nullptr && r->client != nullptr && r->request != nullptr; }

IUrl_Methods *ue2UrlSlots(UE2Url *u) { return (IUrl_Methods *)u->url->base.methodTable; }
IUrlRequest_Methods *ue2RequestSlots(UE2UrlRequest *r) { return (IUrlRequest_Methods *)r->request->base.methodTable; }

typedef IErrorClass *(*TextSetter)(IUrlClass *, const char *);
typedef char *(*TextGetter)(IUrlClass *);

UE2Error *ue2UrlSetText(UE2Url *u, TextSetter IUrl_Methods::*slot, const char *text) {
  if (!ue2UrlLive(u)) return nullptr;
  Kelda_Context *ctx = ue2UrlEngine(u->client);
  Comp_lock(ctx);
  IErrorClass *e = (ue2UrlSlots(u)->*slot)(u->url, text);
  Comp_unlock(ctx);
  return UE2Error_fromInterface(u->client, e);
}

UE2Error *ue2UrlGetText(UE2Url *u, TextGetter IUrl_Methods::*slot, char **out) {
  if (out != nullptr) *out = nullptr;
  if (!ue2UrlLive(u) || out == nullptr) return nullptr;
  Kelda_Context *ctx = ue2UrlEngine(u->client);
  Comp_lock(ctx);
  *out = (ue2UrlSlots(u)->*slot)(u->url);
  Comp_unlock(ctx);
  return nullptr;
}

} // namespace

UE2Error *UE2Url_create(UE2Application *application, const char *text, UE2Url **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || application->client == nullptr || out == nullptr)
    return UE2Error_createErrorNum(application != nullptr ? application->client : nullptr, UE2Error_BadArgument);
  UE2ClientContext *client = application->client;
  IUrlEngineClass *engine = (IUrlEngineClass *)UE2Client_getComponent(client, IUrlEngineClass_ID);
  if (engine == nullptr) return UE2Error_createErrorNum(client, UE2Error_NoComponent);
  Kelda_Context *ctx = ue2UrlEngine(client);
  IUrlClass *url = nullptr;
  Comp_lock(ctx);
  IErrorClass *e = ((IUrlEngine_Methods *)engine->base.methodTable)->createUrl(engine, text, &url);
  Comp_unlock(ctx);
  if (e != nullptr) return UE2Error_fromInterface(client, e);
  if (url == nullptr) return UE2Error_createErrorNum(client, UE2Error_FactoryFailed);
  UE2Url *handle = (UE2Url *)Pal_Mem_calloc(1, sizeof *handle);
  Comp_lock(ctx);
  if (handle != nullptr) IUnknown_addRef(url);
  IUnknown_release(url);
  Comp_unlock(ctx);
  if (handle == nullptr) return UE2Error_createOutOfMemory(client);
  handle->client = client;
  handle->application = application;
  handle->references = 1;
  handle->url = url;
  *out = handle;
  return nullptr;
}

void UE2Url_destroy(UE2Url *url) {
  if (url == nullptr || --url->references > 0) return;
  Kelda_Context *ctx = ue2UrlEngine(url->client);
  Comp_lock(ctx);
  IUnknown_release(url->url);
  Comp_unlock(ctx);
  Pal_Mem_free(url);
}

UE2Error *UE2Url_request(UE2Url *url, UE2UrlRequest_Handler handler, void *userData, UE2UrlRequest **out) {
  if (out != nullptr) *out = nullptr;
  if (url == nullptr || url->application == nullptr || url->client == nullptr || url->url == nullptr)
    return UE2Error_createErrorNum(url != nullptr ? url->client : nullptr, UE2Error_InvalidHandle);
  UE2ClientContext *client = url->client;
  if (out == nullptr) return UE2Error_createErrorNum(client, UE2Error_BadArgument);
  Kelda_Context *ctx = ue2UrlEngine(client);
  IUrlRequestClass *request = nullptr;
  Comp_lock(ctx);
  IErrorClass *e = ue2UrlSlots(url)->request(url->url, &request);
  Comp_unlock(ctx);
  if (e != nullptr) {
    IUnknown_release(request);
    return UE2Error_fromInterface(client, e);
  }
  if (request == nullptr) return UE2Error_createErrorNum(client, UE2Error_BadArgument);
  UE2UrlRequest *handle = (UE2UrlRequest *)Pal_Mem_calloc(1, sizeof *handle);
  Comp_lock(ctx);
  if (handle != nullptr) IUnknown_addRef(request);
  IUnknown_release(request);
  Comp_unlock(ctx);
  if (handle == nullptr) return UE2Error_createOutOfMemory(client);
  handle->client = client;
  handle->application = url->application;
  handle->references = 1;
  handle->request = request;
  *out = handle;
  IControlEventClass *sink = IUrlRequestEventClass_new(ctx);
  if (sink == nullptr) {
    UE2UrlRequest_destroy(handle);
    *out = nullptr;
    return UE2Error_createOutOfMemory(client);
  }
  sink->client = client;
  sink->application = url->application;
  sink->control = handle;
  sink->records[0].handler = (UE2Event_Fn)handler;
  sink->records[0].userData = userData;
  handle->sink = sink;
  if (handler == nullptr) return nullptr;
  Comp_lock(ctx);
  e = ue2RequestSlots(handle)->registerForEvents(request, &sink->base, 1);
  Comp_unlock(ctx);
  return UE2Error_fromInterface(client, e);
}

UE2Error *UE2Url_setLocation(UE2Url *u, const char *t) { return ue2UrlSetText(u, &IUrl_Methods::setLocation, t); }
UE2Error *UE2Url_setHostName(UE2Url *u, const char *t) { return ue2UrlSetText(u, &IUrl_Methods::setHostName, t); }
UE2Error *UE2Url_setPath(UE2Url *u, const char *t) { return ue2UrlSetText(u, &IUrl_Methods::setPath, t); }
UE2Error *UE2Url_setPassword(UE2Url *u, const char *t) { return ue2UrlSetText(u, &IUrl_Methods::setPassword, t); }
UE2Error *UE2Url_setUserName(UE2Url *u, const char *t) { return ue2UrlSetText(u, &IUrl_Methods::setUserName, t); }
UE2Error *UE2Url_setScheme(UE2Url *u, const char *t) { return ue2UrlSetText(u, &IUrl_Methods::setScheme, t); }
UE2Error *UE2Url_setQueryString(UE2Url *u, const char *t) {
  return ue2UrlSetText(u, &IUrl_Methods::setQueryString, t);
}
UE2Error *UE2Url_addRequestHeader(UE2Url *u, const char *t) {
  return ue2UrlSetText(u, &IUrl_Methods::addRequestHeader, t);
}

UE2Error *UE2Url_getLocation(UE2Url *u, char **o) { return ue2UrlGetText(u, &IUrl_Methods::getLocation, o); }
UE2Error *UE2Url_getHostName(UE2Url *u, char **o) { return ue2UrlGetText(u, &IUrl_Methods::getHostName, o); }
UE2Error *UE2Url_getPath(UE2Url *u, char **o) { return ue2UrlGetText(u, &IUrl_Methods::getPath, o); }
UE2Error *UE2Url_getPassword(UE2Url *u, char **o) { return ue2UrlGetText(u, &IUrl_Methods::getPassword, o); }
UE2Error *UE2Url_getUserName(UE2Url *u, char **o) { return ue2UrlGetText(u, &IUrl_Methods::getUserName, o); }
UE2Error *UE2Url_getQueryString(UE2Url *u, char **o) { return ue2UrlGetText(u, &IUrl_Methods::getQueryString, o); }

UE2Error *UE2Url_setPort(UE2Url *u, int32_t port) {
  if (!ue2UrlLive(u)) return nullptr;
  Kelda_Context *ctx = ue2UrlEngine(u->client);
  Comp_lock(ctx);
  IErrorClass *e = ue2UrlSlots(u)->setPort(u->url, port);
  Comp_unlock(ctx);
  return UE2Error_fromInterface(u->client, e);
}

UE2Error *UE2Url_setPostData(UE2Url *u, const char *headers, const void *body, uint32_t length) {
  if (!ue2UrlLive(u)) return nullptr;
  Kelda_Context *ctx = ue2UrlEngine(u->client);
  Comp_lock(ctx);
  IErrorClass *e = ue2UrlSlots(u)->setPostData(u->url, headers, body, length);
  Comp_unlock(ctx);
  return UE2Error_fromInterface(u->client, e);
}

UE2Error *UE2Url_toCanonicalForm(UE2Url *u) {
  if (!ue2UrlLive(u)) return nullptr;
  Kelda_Context *ctx = ue2UrlEngine(u->client);
  Comp_lock(ctx);
  IErrorClass *e = ue2UrlSlots(u)->toCanonicalForm(u->url);
  Comp_unlock(ctx);
  return UE2Error_fromInterface(u->client, e);
}

UE2Error *UE2Url_getPort(UE2Url *u, uint16_t *port) {
  if (port != nullptr) *port = 0;
  if (!ue2UrlLive(u)) return nullptr;
  Kelda_Context *ctx = ue2UrlEngine(u->client);
  Comp_lock(ctx);
  IErrorClass *e = ue2UrlSlots(u)->getPort(u->url, port);
  Comp_unlock(ctx);
  return UE2Error_fromInterface(u->client, e);
}

UE2Error *UE2Url_getScheme(UE2Url *u, int32_t *scheme) {
  if (scheme != nullptr) *scheme = IUrl_SchemeUnknown;
  if (!ue2UrlLive(u) || scheme == nullptr) return nullptr;
  Kelda_Context *ctx = ue2UrlEngine(u->client);
  Comp_lock(ctx);
  *scheme = ue2UrlSlots(u)->getScheme(u->url);
  Comp_unlock(ctx);
  return nullptr;
}

UE2Error *UE2Url_getTimeout(UE2Url *u, int32_t *value) {
  if (value != nullptr) *value = 0;
  if (!ue2UrlLive(u) || value == nullptr) return nullptr;
  Kelda_Context *ctx = ue2UrlEngine(u->client);
  Comp_lock(ctx);
  *value = ue2UrlSlots(u)->getTimeout(u->url);
  Comp_unlock(ctx);
  return nullptr;
}

UE2Error *UE2Url_getAutoRedirect(UE2Url *u, int32_t *flag) {
  if (flag != nullptr) *flag = 0;
  if (!ue2UrlLive(u) || flag == nullptr) return nullptr;
  Kelda_Context *ctx = ue2UrlEngine(u->client);
  Comp_lock(ctx);
  *flag = ue2UrlSlots(u)->getAutoRedirect(u->url);
  Comp_unlock(ctx);
  return nullptr;
}

UE2Error *UE2Url_setTimeout(UE2Url *u, int32_t value) {
  if (!ue2UrlLive(u)) return nullptr;
  Kelda_Context *ctx = ue2UrlEngine(u->client);
  Comp_lock(ctx);
  ue2UrlSlots(u)->setTimeout(u->url, value);
  Comp_unlock(ctx);
  return nullptr;
}

UE2Error *UE2Url_setAutoRedirect(UE2Url *u, int32_t flag) {
  if (!ue2UrlLive(u)) return nullptr;
  Kelda_Context *ctx = ue2UrlEngine(u->client);
  Comp_lock(ctx);
  ue2UrlSlots(u)->setAutoRedirect(u->url, flag);
  Comp_unlock(ctx);
  return nullptr;
}

UE2Error *UE2UrlRequest_getResponse(UE2UrlRequest *r, int32_t *code) {
  if (code != nullptr) *code = -2;
  if (!ue2RequestLive(r) || code == nullptr) return nullptr;
  Kelda_Context *ctx = ue2UrlEngine(r->client);
  Comp_lock(ctx);
  *code = ue2RequestSlots(r)->getResponse(r->request);
  Comp_unlock(ctx);
  return nullptr;
}

UE2Error *UE2UrlRequest_getResponseData(UE2UrlRequest *r, char **data) {
  if (data != nullptr) *data = nullptr;
  if (!ue2RequestLive(r) || data == nullptr) return nullptr;
  Kelda_Context *ctx = ue2UrlEngine(r->client);
  Comp_lock(ctx);
  *data = ue2RequestSlots(r)->getResponseData(r->request);
  Comp_unlock(ctx);
  return nullptr;
}

UE2Error *UE2UrlRequest_getResponseString(UE2UrlRequest *r, char **text) {
  return UE2UrlRequest_getResponseData(r, text);
}

UE2Error *UE2UrlRequest_getCountedResponseData(UE2UrlRequest *r, size_t *length, char **data) {
  if (length != nullptr) *length = 0;
  if (data != nullptr) *data = nullptr;
  if (!ue2RequestLive(r)) return nullptr;
  Kelda_Context *ctx = ue2UrlEngine(r->client);
  Comp_lock(ctx);
  IErrorClass *e = ue2RequestSlots(r)->getCountedResponseData(r->request, length, data);
  Comp_unlock(ctx);
  return UE2Error_fromInterface(r->client, e);
}

UE2Error *UE2UrlRequest_getResponseHeader(UE2UrlRequest *r, const char *name, int32_t index, char **value) {
  if (value != nullptr) *value = nullptr;
  if (!ue2RequestLive(r) || value == nullptr) return nullptr;
  Kelda_Context *ctx = ue2UrlEngine(r->client);
  Comp_lock(ctx);
  *value = ue2RequestSlots(r)->getResponseHeader(r->request, name, index);
  Comp_unlock(ctx);
  return nullptr;
}

UE2Error *UE2UrlRequest_cancel(UE2UrlRequest *r) {
  if (!ue2RequestLive(r)) return nullptr;
  Kelda_Context *ctx = ue2UrlEngine(r->client);
  File *file = nullptr;
  Comp_lock(ctx);
  ue2RequestSlots(r)->cancel(r->request, &file);
  Comp_unlock(ctx);
  if (file != nullptr && File_close(file) == Error_OutOfMemory) Error_setIgnoreErrOom();
  return nullptr;
}

void UE2UrlRequest_destroy(UE2UrlRequest *r) {
  if (r == nullptr || --r->references > 0) return;
  if (r->request != nullptr) {
    Kelda_Context *ctx = ue2UrlEngine(r->client);
    IControlEventClass *sink = r->sink;
    if (sink != nullptr && sink->records[0].handler != nullptr) {
      Comp_lock(ctx);
      IErrorClass *e = ue2RequestSlots(r)->registerForEvents(r->request, &sink->base, 0);
      Comp_unlock(ctx);
      IUnknown_release(e);
    }
    if (sink != nullptr) UE2Event_SyncData_destroy(&sink->guard);
    Comp_lock(ctx);
    IUnknown_release(sink);
    IUnknown_release(r->request);
    Comp_unlock(ctx);
  }
  Pal_Mem_free(r);
}
