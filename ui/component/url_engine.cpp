// The URL engine component and URL objects; see url_engine.h.
#include "ui/component/url_engine.h"

#include <stdio.h>
#include <string.h>

#include "libraries/files/url.h"
#include "libraries/network/cloud/google_docs_fss.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/ierror.h"

namespace {

const char UrlEngineName[] = "Url Engine";
enum { UrlUtf8 = 1 };

/* ---- the engine ------------------------------------------------------------------------------ */

IUnknownBaseClass *engineQueryInterface(IUnknownBaseClass *o, InterfaceID id) {
  // Answers to its own id, the component id and InterfaceID_Any. The result carries a new
  // reference that the caller must release.
  if (o == nullptr || (id != InterfaceID_Any && id != IUrlEngineClass_ID && id != IComponent_ID)) return nullptr;
  IUnknownBaseClass_addRef(o);
  return o;
}

// The caller must hold the component lock and receives a new copy of the name, or null when memory
// fails.
char *engineGetName(IUnknownBaseClass *e) {
  if (e == nullptr) return nullptr;
  Comp_mutexHeldAssert(e->context, 1);
  size_t n = strlen(UrlEngineName) + 1;
  char *copy = (char *)Pal_Mem_malloc(n);
  if (copy != nullptr) memcpy(copy, UrlEngineName, n);
  return copy;
}

InterfaceID engineGetID(IUnknownBaseClass *) { return IUrlEngineClass_ID; }

IErrorClass *engineInitialise(IUnknownBaseClass *o, IComponentMgrClass *manager) {
  if (o == nullptr) return IError_createError(nullptr, Error_BadArgument);
  IUrlEngineClass *e = (IUrlEngineClass *)o;
  // The new manager gains its reference before the old one loses its own. With the order reversed,
  // passing the manager already held could free it in between.
  IUnknown_addRef(manager);
  IUnknown_release(e->componentManager);
  e->componentManager = manager;
  return nullptr;
}

IErrorClass *engineNothing(IUnknownBaseClass *) { return nullptr; }

// Success means only that the URL object exists. With a null text, or one Url_createFromUtf8 gives
// nothing for, the object comes back without a Url inside, and calls that need one then fail.
IErrorClass *engineCreateUrl(IUrlEngineClass *e, const char *text, IUrlClass **out) {
  if (out != nullptr) *out = nullptr;
  if (e == nullptr || out == nullptr) return IError_createError(e != nullptr ? e->base.context : nullptr, Error_BadArgument);
  Comp_mutexHeldAssert(e->base.context, 1);
  *out = IUrlClass_create(e->base.context, text);
  return *out != nullptr ? nullptr : IError_createNoMemError(e->base.context);
}

// Fills nine slots, the count IUrlEngineClass_new passes along with this function. The two must
// change together.
void engineFill(void *table) {
  IUrlEngine_Methods *t = (IUrlEngine_Methods *)table;
  t->unknown.queryInterface = engineQueryInterface;
  t->unknown.addRef = IUnknownBaseClass_addRef;
  t->unknown.release = IUnknownBaseClass_release;
  t->getName = engineGetName;
  t->getID = engineGetID;
  t->initialise = engineInitialise;
  t->save = engineNothing;
  t->restore = engineNothing;
  t->createUrl = engineCreateUrl;
}

// Runs on the last release, which must therefore happen under the component lock. It also gives
// back the manager reference taken by engineInitialise.
void engineDestructor(IUnknownBaseClass *o) {
  IUrlEngineClass *e = (IUrlEngineClass *)o;
  Comp_mutexHeldAssert(o->context, 1);
  Pal_Mem_free(e->name);
  e->name = nullptr;
  IUnknown_release(e->componentManager);
  e->componentManager = nullptr;
}

/* ---- URL objects ----------------------------------------------------------------------------- */

IErrorClass *urlError(IUrlClass *u, int code) { return code == 0 ? nullptr : IError_createError(u->base.context, code); }

// UTF-8 of a 16-bit text (an empty string for null); null when out of memory.
char *urlToUtf8(IUrlClass *u, const uint16_t *text) {
  static const uint16_t empty[1] = {0};
  char *out = nullptr;
  // A null text is converted as an empty one, so a part the URL lacks reads as "" and null is left
  // to mean failure.
  int err = Uconv_fromUnicode(text != nullptr ? text : empty, &out, UrlUtf8, u->base.context);
  if (err != 0) {
    // The getters return just a text and no code, so running out of memory is recorded here before
    // the null goes back.
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    Pal_Mem_free(out);
    return nullptr;
  }
  return out;
}

// 16-bit form of text in *out; the conversion's code.
int urlToWide(IUrlClass *u, const char *text, uint16_t **out) {
  *out = nullptr;
  // A setter given null therefore fails with Error_BadArgument and leaves the URL as it was. To
  // blank a part, pass an empty string.
  if (text == nullptr) return Error_BadArgument;
  return Uconv_toUnicode(text, out, UrlUtf8, u->base.context);
}

enum AuthorityPart { PartUser, PartPassword, PartHost };

// One split yields user name, password and host together, and the wanted one is converted. The
// array starts out null, so all three entries can be freed after a split that failed partway.
char *urlGetAuthorityPart(IUrlClass *u, AuthorityPart which) {
  if (u->url == nullptr) return nullptr;
  uint16_t *parts[3] = {};
  uint16_t port = 0;
  if (Url_splitAuthority(u->url, &parts[0], &parts[1], &parts[2], &port) != 0) {
    for (uint16_t *p : parts) Pal_Mem_free(p);
    return nullptr;
  }
  char *out = urlToUtf8(u, parts[which]);
  for (uint16_t *p : parts) Pal_Mem_free(p);
  return out;
}

// Just the argument chosen by which is non-null; the other parts and the port go in as null. The
// wide text is freed here on success and failure alike.
IErrorClass *urlSetAuthorityPart(IUrlClass *u, AuthorityPart which, const char *text) {
  if (u->url == nullptr) return urlError(u, Error_OutOfMemory);
  uint16_t *wide = nullptr;
  int err = urlToWide(u, text, &wide);
  if (err == 0)
    err = Url_alterAuthority(u->url, which == PartUser ? wide : nullptr, which == PartPassword ? wide : nullptr,
                             which == PartHost ? wide : nullptr, nullptr);
  Pal_Mem_free(wide);
  return urlError(u, err);
}

// Null covers a missing Url, a segment that could not be extracted and a failed conversion, so the
// caller cannot tell these apart.
char *urlGetSegment(IUrlClass *u, int selector) {
  if (u->url == nullptr) return nullptr;
  uint16_t *text = nullptr;
  if (!Url_extractSegment(u->url, selector, &text)) return nullptr;
  char *out = urlToUtf8(u, text);
  Pal_Mem_free(text);
  return out;
}

IErrorClass *urlSetSegment(IUrlClass *u, int selector, const char *text) {
  if (u->url == nullptr) return urlError(u, Error_OutOfMemory);
  uint16_t *wide = nullptr;
  int err = urlToWide(u, text, &wide);
  // Url_alterSegment answers zero for failure, unlike the calls here that return an error code,
  // hence the translation to Error_OutOfMemory. It is skipped when the conversion has already
  // failed, which keeps the first code.
  if (err == 0 && !Url_alterSegment(u->url, selector, wide)) err = Error_OutOfMemory;
  Pal_Mem_free(wide);
  return urlError(u, err);
}

int32_t urlGetAutoRedirect(IUrlClass *u) { return u->autoRedirect; }
void urlSetAutoRedirect(IUrlClass *u, int32_t flag) { u->autoRedirect = flag; }
char *urlGetHostName(IUrlClass *u) { return urlGetAuthorityPart(u, PartHost); }
IErrorClass *urlSetHostName(IUrlClass *u, const char *t) { return urlSetAuthorityPart(u, PartHost, t); }
char *urlGetPassword(IUrlClass *u) { return urlGetAuthorityPart(u, PartPassword); }
IErrorClass *urlSetPassword(IUrlClass *u, const char *t) { return urlSetAuthorityPart(u, PartPassword, t); }
char *urlGetUserName(IUrlClass *u) { return urlGetAuthorityPart(u, PartUser); }
IErrorClass *urlSetUserName(IUrlClass *u, const char *t) { return urlSetAuthorityPart(u, PartUser, t); }
char *urlGetPath(IUrlClass *u) { return urlGetSegment(u, Url_Path); }
IErrorClass *urlSetPath(IUrlClass *u, const char *t) { return urlSetSegment(u, Url_Path, t); }
char *urlGetQueryString(IUrlClass *u) { return urlGetSegment(u, Url_Query); }
IErrorClass *urlSetQueryString(IUrlClass *u, const char *t) { return urlSetSegment(u, Url_Query, t); }
IErrorClass *urlSetScheme(IUrlClass *u, const char *t) { return urlSetSegment(u, Url_Scheme, t); }
int32_t urlGetTimeout(IUrlClass *u) { return u->timeout; }
void urlSetTimeout(IUrlClass *u, int32_t value) { u->timeout = value; }

// Null without a Url is an ordinary answer; null from the conversion is recorded as a memory
// failure.
char *urlGetLocation(IUrlClass *u) {
  if (u->url == nullptr) return nullptr;
  char *text = Url_toUtf8String(u->url, Url_All);
  if (text == nullptr) Error_setIgnoreErrOom();
  return text;
}

// The old Url is gone before the new text is parsed, so a failure does not bring it back. The
// object then has no Url, and the other setters report Error_OutOfMemory until a later call here
// succeeds. Auto-redirect and timeout are kept.
IErrorClass *urlSetLocation(IUrlClass *u, const char *text) {
  Url_destroy(u->url);
  u->url = text != nullptr ? Url_createFromUtf8(text) : nullptr;
  return u->url != nullptr ? nullptr : urlError(u, Error_OutOfMemory);
}

// Resolves the "." and ".." segments of the Url's path in place: 0, or 1
// when out of memory.
int removeDotSegments(Url *url) {
  // A URL without a path has nothing to resolve and counts as success.
  if ((Url_getSegmentsPresent(url) & Url_Path) == 0) return 0;
  uint16_t *path = Url_toString(url, Url_Path);
  if (path == nullptr) return Error_OutOfMemory;
  int length = ustrlen(path);
  // Works within the same buffer, so comparing lengths shows whether anything changed: "/a/./b"
  // goes from 6 units to "/a/b" with 4 and is written back, while an equal length skips the write.
  Url_removeDotSegments(path);
  // Resolving a segment always shortens the path.
  int err = ustrlen(path) == length || Url_alterSegment(url, Url_Path, path) ? 0 : Error_OutOfMemory;
  Pal_Mem_free(path);
  return err;
}

// The online documents' own form of the location where they have one, with
// its path's dot segments resolved.
IErrorClass *urlToCanonicalForm(IUrlClass *u) {
  if (u->url == nullptr) return urlError(u, Error_OutOfMemory);
  Url *result = nullptr;
  // A success with a null result means there is no other form, and the present Url stays. A result
  // that is not adopted is destroyed below.
  int err = GoogleDocsFss_Translate_translateUrl(u->base.context, u->url, &result);
  if (err == 0 && result != nullptr) {
    Url_destroy(u->url);
    u->url = result;
  } else {
    Url_destroy(result);
  }
  // Comes after the swap so that it works on whichever Url the object now holds, translated or
  // not.
  if (err == 0) err = removeDotSegments(u->url);
  return urlError(u, err);
}

// The output is cleared first, so it reads 0 after any failure. A null port is accepted, and the
// call then reports only whether the authority could be split.
IErrorClass *urlGetPort(IUrlClass *u, uint16_t *port) {
  if (port != nullptr) *port = 0;
  if (u->url == nullptr) return urlError(u, Error_OutOfMemory);
  uint16_t value = 0;
  int err = Url_splitAuthority(u->url, nullptr, nullptr, nullptr, &value);
  if (err == 0 && port != nullptr) *port = value;
  return urlError(u, err);
}

IErrorClass *urlSetPort(IUrlClass *u, int32_t port) {
  if (u->url == nullptr) return urlError(u, Error_OutOfMemory);
  char text[16];
  // Url_alterAuthority takes the port as text: 8080 becomes "8080". The longest value,
  // "-2147483648", needs 12 characters with its end mark, so 16 are enough for both arrays.
  snprintf(text, sizeof text, "%d", port);
  uint16_t wide[16];
  size_t i = 0;
  // The text holds only digits and perhaps a minus sign, so widening each character gives valid
  // 16-bit text without a conversion call.
  for (; text[i] != 0; i++) wide[i] = (uint16_t)(unsigned char)text[i];
  wide[i] = 0;
  return urlError(u, Url_alterAuthority(u->url, nullptr, nullptr, nullptr, wide));
}

// Both copies are made before the Url is touched, so a memory failure leaves its earlier post data
// and method as they were. A null body or a length of 0 gives no body.
IErrorClass *urlSetPostData(IUrlClass *u, const char *headers, const void *body, uint32_t length) {
  if (u->url == nullptr) return urlError(u, Error_OutOfMemory);
  size_t headerLength = headers != nullptr ? strlen(headers) + 1 : 0;
  char *headerCopy = headerLength > 0 ? (char *)Pal_Mem_malloc(headerLength) : nullptr;
  unsigned char *bodyCopy = length > 0 && body != nullptr ? (unsigned char *)Pal_Mem_malloc(length) : nullptr;
  // Null is a failure only where a copy was wanted; absent headers or an absent body also leave
  // null pointers.
  if ((headerLength > 0 && headerCopy == nullptr) || (length > 0 && body != nullptr && bodyCopy == nullptr)) {
    Pal_Mem_free(headerCopy);
    Pal_Mem_free(bodyCopy);
    return urlError(u, Error_OutOfMemory);
  }
  if (headerCopy != nullptr) memcpy(headerCopy, headers, headerLength);
  if (bodyCopy != nullptr) memcpy(bodyCopy, body, length);
  // The copies are handed to the Url and not freed here. The length is forced to 0 when there is
  // no body, so a null body never comes with a length.
  Url_setPostBuffer(u->url, nullptr, headerCopy, bodyCopy, bodyCopy != nullptr ? length : 0);
  Url_setMethod(u->url, 1);
  return nullptr;
}

IErrorClass *urlAddRequestHeader(IUrlClass *u, const char *text) {
  if (u->url == nullptr) return urlError(u, Error_OutOfMemory);
  // Adding nothing is a success, though only on an object that has a Url.
  if (text == nullptr) return nullptr;
  return urlError(u, Url_addHeaders(u->url, text) != 0 ? Error_OutOfMemory : 0);
}

// The public numbering closes a gap in the Url's own: 0 to 6 stay, 9 to 20 move down by two (9
// becomes 7, 20 becomes 18), and 7, 8 and anything else become IUrl_SchemeUnknown. A change to
// either numbering must be matched here.
int32_t urlGetScheme(IUrlClass *u) {
  if (u->url == nullptr) return IUrl_SchemeUnknown;
  int scheme = Url_getScheme(u->url);
  if (scheme >= 0 && scheme <= 6) return scheme;
  if (scheme >= 9 && scheme <= 20) return scheme - 2;
  return IUrl_SchemeUnknown;
}

// The request gets the redirect flag and timeout as they stand now, so they must be set before
// this call. The caller owns the request returned in out.
IErrorClass *urlRequest(IUrlClass *u, IUrlRequestClass **out) {
  if (out == nullptr) return urlError(u, Error_BadArgument);
  *out = nullptr;
  if (u->url == nullptr) return urlError(u, Error_OutOfMemory);
  *out = IUrlRequestClass_create(u->base.context, u->url, u->autoRedirect, u->timeout);
  return *out != nullptr ? nullptr : urlError(u, Error_OutOfMemory);
}

IUnknownBaseClass *urlQueryInterface(IUnknownBaseClass *o, InterfaceID id) {
  if (o == nullptr || (id != InterfaceID_Any && id != IUrlClass_ID)) return nullptr;
  IUnknownBaseClass_addRef(o);
  return o;
}

// Frees what the object holds but not the object itself, which IUrlClass_new frees separately when
// its setup fails.
void urlDestructor(IUnknownBaseClass *o) {
  IUrlClass *u = (IUrlClass *)o;
  Url_destroy(u->url);
  u->url = nullptr;
}

} // namespace

// A null context is also reported as Error_OutOfMemory, because IUrlEngineClass_new answers null
// for both.
int UrlEngine_create(Kelda_Context *ctx, IUrlEngineClass **out) {
  if (out == nullptr) return Error_BadArgument;
  *out = IUrlEngineClass_new(ctx);
  return *out != nullptr ? 0 : Error_OutOfMemory;
}

IUrlEngineClass *IUrlEngineClass_new(Kelda_Context *ctx) {
  if (ctx == nullptr) return nullptr;
  IUrlEngineClass *e = (IUrlEngineClass *)IUnknownBaseClass_new(ctx, sizeof(IUrlEngineClass), IUrlEngineClass_ID, 9,
                                                                engineFill, engineDestructor);
  if (e == nullptr) return nullptr;
  size_t n = strlen(UrlEngineName) + 1;
  e->name = (char *)Pal_Mem_malloc(n);
  if (e->name == nullptr) {
    // The engine's destructor requires the component lock, so it is taken just for this release.
    // The normal path does not lock.
    Comp_lock(ctx);
    IUnknownBaseClass_release(&e->base);
    Comp_unlock(ctx);
    Error_setIgnoreErrOom();
    return nullptr;
  }
  memcpy(e->name, UrlEngineName, n);
  return e;
}

// The method table lies inside the object, so one allocation covers both and the table lives
// exactly as long as the object. The new object has one reference and no Url yet.
IUrlClass *IUrlClass_new(Kelda_Context *ctx) {
  IUrlClass *u = (IUrlClass *)Pal_Mem_calloc(1, sizeof *u);
  if (u == nullptr) return nullptr;
  IUrl_Methods *t = &u->table;
  t->unknown.queryInterface = urlQueryInterface;
  t->unknown.addRef = IUnknownBaseClass_addRef;
  t->unknown.release = IUnknownBaseClass_release;
  t->getAutoRedirect = urlGetAutoRedirect;
  t->setAutoRedirect = urlSetAutoRedirect;
  t->getHostName = urlGetHostName;
  t->setHostName = urlSetHostName;
  t->getLocation = urlGetLocation;
  t->setLocation = urlSetLocation;
  t->toCanonicalForm = urlToCanonicalForm;
  t->getPassword = urlGetPassword;
  t->setPassword = urlSetPassword;
  t->getPath = urlGetPath;
  t->setPath = urlSetPath;
  t->getPort = urlGetPort;
  t->setPort = urlSetPort;
  t->setPostData = urlSetPostData;
  t->getQueryString = urlGetQueryString;
  t->setQueryString = urlSetQueryString;
  t->addRequestHeader = urlAddRequestHeader;
  t->getScheme = urlGetScheme;
  t->setScheme = urlSetScheme;
  t->getTimeout = urlGetTimeout;
  t->setTimeout = urlSetTimeout;
  t->getUserName = urlGetUserName;
  t->setUserName = urlSetUserName;
  t->request = urlRequest;
  u->base.methodTable = &t->unknown;
  // The three base methods plus the 24 set above; keep this in step with the table.
  u->base.methodCount = 27;
  u->base.refCount = 1;
  u->base.interfaceId = IUrlClass_ID;
  u->base.destructor = urlDestructor;
  u->base.context = ctx;
  // Without a context no mutex is made, and the object is returned all the same.
  if (ctx != nullptr) {
    int err = Pal_Thread_mutexInit(ctx, &u->base.mutex);
    if (err != 0) {
      // No reference has been given out yet, so the object is taken apart by hand instead of
      // through release.
      urlDestructor(&u->base);
      Pal_Mem_free(u);
      if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
      return nullptr;
    }
  }
  return u;
}

// Returns null only when the object itself cannot be made. A text that gives no Url still yields
// an object, which urlSetLocation can fill later. Redirects start switched off and the timeout at
// 30000.
IUrlClass *IUrlClass_create(Kelda_Context *ctx, const char *text) {
  IUrlClass *u = IUrlClass_new(ctx);
  if (u == nullptr) return nullptr;
  u->url = text != nullptr ? Url_createFromUtf8(text) : nullptr;
  u->autoRedirect = 0;
  u->timeout = 30000;
  return u;
}
