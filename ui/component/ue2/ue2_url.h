// The UE2 URL API: applications build a URL (UE2Url), set its parts and
// request settings, fetch it in the background (UE2UrlRequest) and read the
// response. Each call takes the component lock around one slot of the URL
// object or the request (url_engine.h) and turns the IError into a
// UE2Error (null is success). A null handle makes every call but
// UE2Url_create and UE2Url_request return null after clearing its
// out-parameters.
//
// Progress reaches the application's handler on the UE2 command thread:
// handler(application, request handle, status bits, response code, content
// length, bytes received, user data), status bits cumulative (0x1|0x2
// started, 0x4 headers, 0x8 length known, 0x10 data, 0x20 ended, 0x40
// failed). The fetch starts before the handler is registered: steps
// reported in between are lost (the next step carries their bits).
// Destroying a request handle drops calls still queued; it does not stop
// the fetch, which UE2UrlRequest_cancel does.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ui/component/ue2/ue2_event.h"
#include "ui/component/ue2_error.h"

struct UE2Application;
struct IUrlClass;
struct IUrlRequestClass;
struct IControlEventClass;

typedef struct UE2Url {
  UE2ClientContext *client;
  struct UE2Application *application;
  int32_t references;
  struct IUrlClass *url; // one reference
} UE2Url;

typedef struct UE2UrlRequest {
  UE2ClientContext *client;
  struct UE2Application *application;
  int32_t references;
  struct IUrlRequestClass *request; // one reference
  struct IControlEventClass *sink;  // one reference, or null
} UE2UrlRequest;

// The handler's values arrive as words: application, request handle, then
// status, response code, content length and bytes received as int32_t.
typedef UE2Event_Handler6 UE2UrlRequest_Handler;

UE2Error *UE2Url_create(struct UE2Application *application, const char *text, UE2Url **out);
void UE2Url_destroy(UE2Url *url);
UE2Error *UE2Url_request(UE2Url *url, UE2UrlRequest_Handler handler, void *userData, UE2UrlRequest **out);

UE2Error *UE2Url_setLocation(UE2Url *url, const char *text);
UE2Error *UE2Url_setHostName(UE2Url *url, const char *text);
UE2Error *UE2Url_setPath(UE2Url *url, const char *text);
UE2Error *UE2Url_setPassword(UE2Url *url, const char *text);
UE2Error *UE2Url_setUserName(UE2Url *url, const char *text);
UE2Error *UE2Url_setScheme(UE2Url *url, const char *text);
UE2Error *UE2Url_setQueryString(UE2Url *url, const char *text);
UE2Error *UE2Url_addRequestHeader(UE2Url *url, const char *text);
UE2Error *UE2Url_setPort(UE2Url *url, int32_t port);
// The header text replaces any set before; the method becomes POST.
UE2Error *UE2Url_setPostData(UE2Url *url, const char *headers, const void *body, uint32_t length);
UE2Error *UE2Url_toCanonicalForm(UE2Url *url);
UE2Error *UE2Url_getPort(UE2Url *url, uint16_t *port);
// New UTF-8 texts the caller frees with UE2Mem_free (null when they cannot
// be made).
UE2Error *UE2Url_getLocation(UE2Url *url, char **out);
UE2Error *UE2Url_getHostName(UE2Url *url, char **out);
UE2Error *UE2Url_getPath(UE2Url *url, char **out);
UE2Error *UE2Url_getPassword(UE2Url *url, char **out);
UE2Error *UE2Url_getUserName(UE2Url *url, char **out);
UE2Error *UE2Url_getQueryString(UE2Url *url, char **out);
// 0 to 18, or 0x10000 (also for a null url).
UE2Error *UE2Url_getScheme(UE2Url *url, int32_t *scheme);
UE2Error *UE2Url_getTimeout(UE2Url *url, int32_t *value);
UE2Error *UE2Url_getAutoRedirect(UE2Url *url, int32_t *flag);
// The timeout is kept and carried into requests; fetches do not apply it.
UE2Error *UE2Url_setTimeout(UE2Url *url, int32_t value);
UE2Error *UE2Url_setAutoRedirect(UE2Url *url, int32_t flag);

// -2 for a null request; -1 until the response headers.
UE2Error *UE2UrlRequest_getResponse(UE2UrlRequest *request, int32_t *code);
// A new copy of the body with a NUL after it (UE2Mem_free).
UE2Error *UE2UrlRequest_getResponseData(UE2UrlRequest *request, char **data);
// The same as UE2UrlRequest_getResponseData: the body, not the status text.
UE2Error *UE2UrlRequest_getResponseString(UE2UrlRequest *request, char **text);
UE2Error *UE2UrlRequest_getCountedResponseData(UE2UrlRequest *request, size_t *length, char **data);
// The rest of the index-th response header line that begins with name
// (case-sensitive; pass "Name: " for the value alone), or null.
UE2Error *UE2UrlRequest_getResponseHeader(UE2UrlRequest *request, const char *name, int32_t index,
                                          char **value);
// Stops the fetch: its file is closed; the response so far stays readable.
UE2Error *UE2UrlRequest_cancel(UE2UrlRequest *request);
void UE2UrlRequest_destroy(UE2UrlRequest *request);
