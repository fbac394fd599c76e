// External downloads: fetched content whose type is listed in the property
// "DownloadableMimeTypes" is offered to the host (a blocking download-
// confirm request on the translation thread) instead of being shown; when
// the host takes it, the content is streamed to it in pieces of at most
// 4,096 bytes through download-data requests. The document that received
// such content is an external record in the document tracker (owner 1).
#include "libraries/simple/simple_internal.h"

#include <string.h>

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/events/edr_doc_tracker.h"
#include "libraries/edr/events/edr_progress.h"
#include "libraries/core/qev.h"
#include "libraries/core/user_request.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/loading/cde_load.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/network/cookies.h"
#include "libraries/network/http_veneer.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"

namespace {

enum { Piece = 4096, Sniff = 128, Owner_External = 1 };

struct ExternalRecord {
  Kelda_Context *engine;
  Edr_WeakRef document;
  QuarelUserRequest_DownloadData download;
  int hostHandled; // 0 the engine loads it, 1 the host took it, 2 stopped by the user
};

void noAnswer(QuarelUserRequest_Request *, void *, void *) {}

char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

bool equalNoCase(const char *a, size_t n, const char *b) {
  if (strlen(b) != n) return false;
  for (size_t i = 0; i < n; i++)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool prefixNoCase(const char *prefix, size_t n, const char *text) {
  for (size_t i = 0; i < n; i++)
    if (text[i] == 0 || lower(prefix[i]) != lower(text[i])) return false;
  return true;
}

char *listProperty(Kelda_Context *ctx) {
  if (ctx == nullptr || ctx->properties == nullptr) return nullptr;
  uint16_t *wide = Pal_Properties_getString(ctx, ctx->properties, "DownloadableMimeTypes", nullptr);
  if (wide == nullptr) return nullptr;
  char *text = nullptr;
  if (wide[0] != 0 && Uconv_fromUnicode(wide, &text, Uconv_Encoding_Utf8, ctx) == Error_OutOfMemory)
    Error_setIgnoreErrOom();
  Pal_Mem_free(wide);
  return text;
}

char *mimeText(const uint16_t *mime) {
  if (mime == nullptr) return nullptr;
  char *text = nullptr;
  Uconv_fromUnicode(mime, &text, Uconv_Encoding_Utf8, nullptr);
  return text;
}

ExternalRecord *recordOf(Kelda_Context *ctx, uint32_t id) {
  return ctx != nullptr && Edr_slot(ctx)->docTracker != nullptr
             ? (ExternalRecord *)DocTracker_getDocInfo(Edr_slot(ctx)->docTracker, Owner_External, id)
             : nullptr;
}

Progress *progressOf(Kelda_Context *ctx, uint32_t id) {
  return ctx != nullptr && Edr_slot(ctx)->docTracker != nullptr ? DocTracker_getProgress(Edr_slot(ctx)->docTracker, id) : nullptr;
}

void sendData(Kelda_Context *ctx, ExternalRecord *r) {
  QuarelUserRequest_DownloadData data = r->download;
  int answered =
      CommonUserRequest_request(ctx->core, nullptr, QuarelUserRequest_Type_DownloadData, &data, noAnswer, nullptr);
  if (!answered && r->download.status == QuarelUserRequest_DownloadData_Progressing) {
    r->download.buffer = nullptr;
    r->download.bufferLength = 0;
    r->download.status = QuarelUserRequest_DownloadData_TerminatedByAlien;
  }
}

bool networkError(int err) { return err >= Error_Tcp && err <= Error_Tcp + 0xFF; }

// Streams the content to the host until it ends, fails or the host stops.
void stream(Kelda_Context *ctx, ExternalRecord *r, File *file, int64_t length, uint32_t id) {
  r->download.status = QuarelUserRequest_DownloadData_Progressing;
  int64_t total = 0;
  while (r->download.status == QuarelUserRequest_DownloadData_Progressing) {
    r->download.buffer = nullptr;
    r->download.bufferLength = 0;
    r->download.lastError = QuarelUserRequest_Download_NoError;
    const unsigned char *data = nullptr;
    size_t got = 0;
    int err = File_read(file, Piece, &data, &got);
    if (err != 0) {
      r->download.status = QuarelUserRequest_DownloadData_CompletedError;
      r->download.lastError = networkError(err) ? QuarelUserRequest_Download_TcpError
                                                : QuarelUserRequest_Download_UnexpectedTermination;
      break;
    }
    // A loan may be longer than asked for: hand out at most one piece.
    size_t n = got < (size_t)Piece ? got : (size_t)Piece;
    auto *copy = n > 0 ? (unsigned char *)Pal_Mem_malloc(n) : nullptr;
    if (n > 0 && copy == nullptr) {
      File_readDone(file, 0);
      Error_setIgnoreErrOom();
      r->download.status = QuarelUserRequest_DownloadData_CompletedError;
      r->download.lastError = QuarelUserRequest_Download_InternalError;
      break;
    }
    if (n > 0) memcpy(copy, data, n);
    err = File_readDone(file, n);
    if (err != 0) {
      Pal_Mem_free(copy);
      r->download.status = QuarelUserRequest_DownloadData_CompletedError;
      r->download.lastError = networkError(err) ? QuarelUserRequest_Download_TcpError
                                                : QuarelUserRequest_Download_InternalError;
      break;
    }
    r->download.buffer = copy;
    r->download.bufferLength = (int)n;
    total += (int64_t)n;
    if (n < Piece) {
      Progress *p = progressOf(ctx, id);
      bool limit = p != nullptr && Progress_isDownloadLimitReached(p);
      Progress_destroy(p);
      if (limit) {
        r->download.status = QuarelUserRequest_DownloadData_CompletedError;
        r->download.lastError = QuarelUserRequest_Download_LimitReached;
      } else if (total == length) {
        r->download.status = QuarelUserRequest_DownloadData_CompletedOk;
      } else {
        r->download.status = QuarelUserRequest_DownloadData_CompletedError;
        r->download.lastError = QuarelUserRequest_Download_UnexpectedTermination;
      }
    }
    if (r->download.status == QuarelUserRequest_DownloadData_Progressing ||
        r->download.status == QuarelUserRequest_DownloadData_CompletedOk)
      sendData(ctx, r);
    r->download.buffer = nullptr;
    r->download.bufferLength = 0;
    Pal_Mem_free(copy);
  }
  Progress *p = progressOf(ctx, id);
  if (p != nullptr) {
    int32_t done = 0, all = 0;
    Progress_get(p, 3, &done, &all);
    Progress_set(p, 3, done);
    Progress_destroy(p);
  }
}

int canUrlBeHandledExternally(Kelda_Context *ctx, void *fileType, const void *url) {
  char *list = listProperty(ctx);
  if (list == nullptr || url == nullptr) {
    Pal_Mem_free(list);
    return 0;
  }
  const uint16_t *typeMime = nullptr;
  File_getMimeStringFromType((uint32_t)(uintptr_t)fileType, &typeMime);
  uint16_t *text = Url_toString((const Url *)url, Url_Path);
  const uint16_t *extMime = nullptr;
  uint32_t extType = text != nullptr ? File_getTypeFromFileExtension(text, &extMime) : 57;
  Pal_Mem_free(text);
  int result = 0;
  if (extMime != nullptr) {
    char *a = mimeText(typeMime), *b = mimeText(extMime);
    result = list[0] == '*' || (a != nullptr && strstr(list, a) != nullptr) ||
             (extType != 57 && b != nullptr && strstr(list, b) != nullptr);
    Pal_Mem_free(a);
    Pal_Mem_free(b);
  }
  Pal_Mem_free(list);
  return result;
}

int createExternalDocument(Kelda_Context *ctx, void *docOut, void *rootOut, void *idOut) {
  auto **document = (Edr **)docOut;
  if (document == nullptr || ctx == nullptr || Edr_slot(ctx)->docTracker == nullptr) return Error_MissingArgument;
  *document = nullptr;
  Edr *doc = nullptr;
  Edr_Object *root = nullptr;
  int err = Edr_create(ctx, &doc, &root);
  auto *r = err == 0 ? (ExternalRecord *)Pal_Mem_calloc(1, sizeof(ExternalRecord)) : nullptr;
  if (err == 0 && r == nullptr) err = Error_OutOfMemory;
  uint32_t id = 0;
  if (err == 0) {
    r->engine = ctx;
    Edr_WeakRef_create(&r->document, doc);
    err = DocTracker_add(Edr_slot(ctx)->docTracker, r, Owner_External, &id);
    if (err == 0) err = DocTracker_setMainEdr(Edr_slot(ctx)->docTracker, id, doc);
    if (err != 0 && id != 0) DocTracker_remove(Edr_slot(ctx)->docTracker, id);
    if (err != 0) Edr_WeakRef_destroy(r->document);
  }
  if (err != 0) {
    Pal_Mem_free(r);
    if (root != nullptr) Edr_Obj_releaseHandle(doc, root);
    if (doc != nullptr) Edr_destroy(doc);
    return err;
  }
  *document = doc;
  if (rootOut != nullptr)
    *(Edr_Object **)rootOut = root;
  else
    Edr_Obj_releaseHandle(doc, root);
  if (idOut != nullptr) *(uint32_t *)idOut = id;
  return 0;
}

void destroyExternalDocument(Kelda_Context *ctx, void *id) {
  if (ctx == nullptr || Edr_slot(ctx)->docTracker == nullptr) return;
  uint32_t key = (uint32_t)(uintptr_t)id;
  ExternalRecord *r = recordOf(ctx, key);
  if (r == nullptr) return;
  DocTracker_remove(Edr_slot(ctx)->docTracker, key);
  CommonDownload_finaliseExternalDocument(r);
}

int externalDocHandler(Kelda_Context *ctx, void *requestIn, void *docIn) {
  auto *request = (Cde_LoadHookRecord *)requestIn;
  if (request != nullptr) request->handled = 0;
  if (ctx == nullptr || request == nullptr || request->url == nullptr || docIn == nullptr)
    return Error_MissingArgument;
  auto *doc = (Edr *)docIn;
  Edr *own = nullptr; // a document made here to receive the content
  int err = 0;
  uint32_t id = DocTracker_getIdFromEdr(Edr_slot(ctx)->docTracker, Owner_External, doc);
  if (id == 0) {
    if (DocTracker_getIdFromEdr(Edr_slot(ctx)->docTracker, 0, doc) == 0) err = SimpleLib_Err_NoDocument;
    if (err == 0) err = createExternalDocument(ctx, &own, nullptr, &id);
    if (err == 0) doc = own;
  }
  ExternalRecord *r = err == 0 ? recordOf(ctx, id) : nullptr;
  if (err == 0 && r == nullptr) err = SimpleLib_Err_NoDocument;
  File *file = request->file;
  int64_t length = -1;
  char *mime = nullptr, *list = nullptr;
  if (err == 0) {
    void *value = nullptr;
    if (File_getInfo(file, File_Info_Length, &value) == 0 && value != nullptr) length = (int64_t) * (uint64_t *)value;
    if (length == 0) {
      const unsigned char *probe = nullptr;
      size_t got = 0;
      if (File_read(file, 1, &probe, &got) != 0 || got == 0) length = -1;
      File_readDone(file, 0);
    }
    value = nullptr;
    if (File_getInfo(file, File_Info_MimeType, &value) == 0 && value != nullptr)
      mime = mimeText((const uint16_t *)value);
    if (mime == nullptr || mime[0] == 0 || strcmp(mime, "text/plain") == 0) {
      void *name = nullptr;
      const uint16_t *extMime = nullptr;
      if (File_getInfo(file, File_Info_SuggestedName, &name) == 0 && name != nullptr &&
          File_getTypeFromFileExtension((const uint16_t *)name, &extMime) != 57 && extMime != nullptr) {
        Pal_Mem_free(mime);
        mime = mimeText(extMime);
      }
      Pal_Mem_free(name);
    }
    list = listProperty(ctx);
  }
  if (err == 0 && mime != nullptr && list != nullptr && CommonDownload_mimeMatches(list, mime)) {
    QuarelUserRequest_DownloadConfirm confirm;
    memset(&confirm, 0, sizeof confirm);
    char *urlText = Url_toUtf8String(request->url, Url_All);
    char *referrer = request->referrer != nullptr ? Url_toUtf8String(request->referrer, Url_All) : nullptr;
    char *cookies = nullptr, *user = nullptr, *password = nullptr, *realm = nullptr, *challenge = nullptr;
    unsigned char sniff[Sniff];
    int sniffed = 0;
    if (urlText == nullptr) err = Error_OutOfMemory;
    if (err == 0) {
      cookies = Cookies_lookup(ctx, request->url, strncmp(urlText, "https://", 8) == 0, 0, 0);
      err = HttpAuth_getCredentialsForUrl(ctx, urlText, &user, &password, &realm, &challenge);
      if (err == Error_MissingArgument) err = 0;
    }
    if (err == 0) {
      // The first bytes for the host's sniffing, given back at once so that
      // the stream below starts at the beginning.
      const unsigned char *data = nullptr;
      size_t got = 0;
      if (File_read(file, Sniff, &data, &got) == 0) {
        sniffed = (int)(got < (size_t)Sniff ? got : (size_t)Sniff);
        memcpy(sniff, data, (size_t)sniffed);
        File_readDone(file, 0);
      }
      Progress *p = progressOf(ctx, id);
      if (p != nullptr && Progress_isDownloadLimitReached(p)) err = SimpleLib_Err_DownloadLimit;
      Progress_destroy(p);
    }
    int method = err == 0 ? Url_getMethod(request->url) : 0;
    if (err == 0 && method != 0 && method != 1) err = Error_BadArgument;
    if (err == 0) {
      void *status = nullptr;
      File_getInfo(file, File_Info_HttpStatus, &status);
      confirm.url = urlText;
      confirm.mime = mime;
      confirm.contentLength = length > INT32_MAX ? INT32_MAX : (int)length;
      confirm.embedded = request->flag;
      confirm.buffer = sniff;
      confirm.bufferLength = sniffed;
      confirm.cookies = cookies;
      confirm.username = user;
      confirm.password = password;
      confirm.realm = realm;
      confirm.challenge = challenge;
      confirm.referer = referrer;
      confirm.httpStatusCode = status != nullptr ? *(int *)status : 0;
      confirm.httpMethod = method == 1 ? QuarelUserRequest_HttpPost : QuarelUserRequest_HttpGet;
      confirm.response = QuarelUserRequest_DownloadConfirm_QuarelHandled;
      if (CommonUserRequest_request(ctx->core, nullptr, QuarelUserRequest_Type_DownloadConfirm, &confirm, noAnswer,
                                    nullptr)) {
        r->download.downloadId = (Quarel_Download *)(uintptr_t)id;
        r->download.alienData = confirm.alienData;
        if (confirm.response == QuarelUserRequest_DownloadConfirm_AlienHandled) {
          r->hostHandled = 1;
          stream(ctx, r, file, length, id);
          request->handled = r->hostHandled != 0;
        } else if (confirm.response == QuarelUserRequest_DownloadConfirm_CancelDownload) {
          r->hostHandled = 1;
          request->handled = 1;
          r->download.status = QuarelUserRequest_DownloadData_TerminatedByAlien;
          r->download.buffer = nullptr;
          r->download.bufferLength = 0;
        }
      }
    }
    Pal_Mem_free(urlText);
    Pal_Mem_free(referrer);
    Pal_Mem_free(cookies);
    Pal_Mem_free(user);
    if (password != nullptr) memset(password, 0, strlen(password));
    Pal_Mem_free(password);
    Pal_Mem_free(realm);
    Pal_Mem_free(challenge);
  }
  Pal_Mem_free(mime);
  Pal_Mem_free(list);
  // The document model always sees the external load end.
  int done = Edr_Event_dispatchInfoActual(ctx, 15, doc, 0);
  if (done != 0) err = done;
  if (own != nullptr) Edr_destroy(own);
  return err;
}

} // namespace

int CommonDownload_mimeMatches(const char *list, const char *mime) {
  if (list == nullptr || mime == nullptr) return 0;
  const char *p = list;
  while (*p != 0) {
    while (*p == ' ') p++;
    const char *start = p;
    while (*p != 0 && *p != ' ') p++;
    size_t n = (size_t)(p - start);
    if (n == 0) continue;
    if (start[0] == '*') return 1;
    if (start[n - 1] == '*') {
      if (prefixNoCase(start, n - 1, mime)) return 1;
    } else if (equalNoCase(start, n, mime)) {
      return 1;
    }
  }
  return 0;
}

int CommonDownload_initialiseDownloadCallbacks(Kelda_Context *engine) {
  char *list = listProperty(engine);
  if (list != nullptr)
    Cde_setExternalDocHandlers(engine, canUrlBeHandledExternally, externalDocHandler, createExternalDocument,
                               destroyExternalDocument);
  Pal_Mem_free(list);
  return 0;
}

void CommonDownload_stopExternalDocument(void *record) {
  auto *r = (ExternalRecord *)record;
  if (r != nullptr) r->hostHandled = 2;
}

void CommonDownload_finaliseExternalDocument(void *record) {
  auto *r = (ExternalRecord *)record;
  if (r == nullptr) return;
  Edr *doc = nullptr;
  Edr_WeakRef_getEdr(r->document, &doc);
  if (doc != nullptr) Edr_destroy(doc);
  if (r->hostHandled != 0 && r->download.status != QuarelUserRequest_DownloadData_CompletedOk &&
      r->engine != nullptr && r->engine->core != nullptr) {
    QuarelUserRequest_DownloadData data = r->download;
    data.buffer = nullptr;
    data.bufferLength = 0;
    if (r->hostHandled == 2) data.status = QuarelUserRequest_DownloadData_TerminatedByAlien;
    CommonUserRequest_request(r->engine->core, nullptr, QuarelUserRequest_Type_DownloadData, &data, noAnswer,
                              nullptr);
  }
  Edr_WeakRef_destroy(r->document);
  Pal_Mem_free(r);
}

int QuarelDownload_cancel(Quarel_Context *core, void *download) { return QevDocument_stop(core, 1, download); }
