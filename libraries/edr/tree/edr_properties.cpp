/*
 * Holds the getters and setters for what a document records about its source, such as URLs, MIME
 * type, title, certificate details, policies and progress. The string and URL setters copy their
 * input before taking the write lock, so a failed allocation changes nothing, then swap the copy
 * in and free the old value. The matching getters copy under the read lock and give the copy to
 * the caller. The base URL, or the source URL when there is no base, is what links and dependent
 * URLs are resolved against. Edr_resolveDependentUrl adds the referrer, cache rule and identifier
 * taken from the source.
 */
#include "libraries/edr/tree/edr_properties.h"

#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/events/edr_progress.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/text/ustring.h"

void Edr_Properties_finalise(Edr *doc) {
  Edr_deleteCertInfo(doc);
  Url_destroy(doc->sourceUrl);
  Url_destroy(doc->baseUrl);
  Pal_Mem_free(doc->mime);
  // Cleared after the frees so that the document holds no pointer to freed memory;
  // Edr_deleteCertInfo clears its own field.
  doc->sourceUrl = doc->baseUrl = nullptr;
  doc->mime = nullptr;
}

/* ---- URLs ------------------------------------------------------------------------------------- */

namespace {

// *out = a copy of url (null stays null); 0 or 1.
int copyUrl(const Url *url, Url **out) {
  *out = nullptr;
  // A missing URL is a success with a null result, so callers must look at the return code to tell
  // it from a failed copy.
  if (url == nullptr) return 0;
  *out = Url_copy(url);
  return *out == nullptr ? Error_OutOfMemory : 0;
}

// The pointer to member lets one body serve both the source and the base URL. The copy belongs to
// the caller.
int getUrl(Edr *doc, Url *Edr::*field, Url **url) {
  *url = nullptr;
  Edr_readLockDocument(doc);
  int err = copyUrl(doc->*field, url);
  Edr_readUnlockDocument(doc);
  return err;
}

// Returns a pointer into the document, not a copy, so the caller must hold a lock while using it.
// Null when neither URL is set.
const Url *resolutionUrl(Edr *doc) { return doc->baseUrl != nullptr ? doc->baseUrl : doc->sourceUrl; }

// Makes each link of a group absolute against the resolution URL in force
// before the base changes, so that it keeps its target.
int resolveLinkCallback(Edr *doc, Edr_Obj obj, int *stop, void *data) {
  (void)stop;
  const Url *base = (const Url *)data;
  Edr_Group *g = Edr_getGroupData(obj);
  if (g == nullptr || g->optional == nullptr || g->optional->hyperlink == nullptr) return 0;
  Url *resolved = Url_resolve(base, g->optional->hyperlink);
  Url *packed = resolved == nullptr ? nullptr : Url_copyPacked(resolved);
  Url_destroy(resolved);
  if (packed == nullptr) return 0; // left as it was
  // The old link goes only after its packed replacement exists, so a failed allocation leaves a
  // usable link behind.
  Url_destroy(g->optional->hyperlink);
  g->optional->hyperlink = packed;
  (void)doc;
  return 0;
}

// The referring address as text, without user information or fragment;
// null when out of memory.
char *refererText(const Url *source) {
  // The fragment is left out by this mask, on both paths below.
  const int mask = Url_Scheme | Url_Authority | Url_Path | Url_Query;
  uint16_t *user = nullptr, *password = nullptr, *host = nullptr;
  uint16_t port = 0;
  if (Url_splitAuthority(source, &user, &password, &host, &port) != 0 || (user == nullptr && password == nullptr)) {
    Pal_Mem_free(user);
    Pal_Mem_free(password);
    Pal_Mem_free(host);
    return Url_toUtf8String(source, mask);
  }
  // From here the authority is rebuilt from host and port alone, which drops the user name and
  // password.
  Pal_Mem_free(user);
  Pal_Mem_free(password);
  // host, then ":port" when one was given.
  int hostLen = host == nullptr ? 0 : ustrlen(host);
  // Beyond the host at most a colon, five digits and the terminator are written, 7 units in all,
  // so 8 are enough.
  uint16_t *authority = (uint16_t *)Pal_Mem_malloc(((size_t)hostLen + 8) * sizeof(uint16_t));
  char *text = nullptr;
  if (authority != nullptr) {
    int n = 0;
    for (; n < hostLen; n++) authority[n] = host[n];
    if (port != 0) {
      char digits[6];
      int d = 0;
      // The digits come out lowest first: 443 is stored as 3, 4, 4 and then written backwards.
      for (unsigned v = port; v != 0; v /= 10) digits[d++] = (char)('0' + v % 10);
      authority[n++] = ':';
      while (d > 0) authority[n++] = (uint16_t)digits[--d];
    }
    authority[n] = 0;
    // The change is made on a copy, since source belongs to the caller and must keep its
    // authority.
    Url *plain = Url_copy(source);
    if (plain != nullptr && (plain->flags & Url_Flag_Packed) == 0 && Url_alterSegment(plain, Url_Authority, authority))
      text = Url_toUtf8String(plain, mask);
    Url_destroy(plain);
  }
  Pal_Mem_free(authority);
  Pal_Mem_free(host);
  return text;
}

bool isRemote(const Url *url) {
  int s = Url_getScheme(url);
  return s == Url_SchemeHttp || s == Url_SchemeHttps || s == Url_SchemeFtp;
}

// Stores a copy of url (null clears) in field under the write lock. Before
// the base URL changes, links are made absolute against the resolution URL
// in force so that they keep their targets.
int setUrl(Edr *doc, Url *Edr::*field, const Url *url) {
  Url *copy = nullptr;
  // Copying comes before the old value is freed, so url may even be the URL now stored in the
  // field.
  if (copyUrl(url, &copy) != 0) return Error_OutOfMemory;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) {
    Url_destroy(copy);
    return err;
  }
  // Setting the source URL rewrites no links. For the base, old points at the URL stored in the
  // document, so the traversal must end before Url_destroy below may free it. With a base in /a/,
  // the link pic.png becomes /a/pic.png and keeps that meaning when the base moves to /b/.
  const Url *old = field == &Edr::baseUrl ? resolutionUrl(doc) : nullptr;
  if (old != nullptr)
    Error_signalOomIfOom(Edr_traverse(doc, nullptr, resolveLinkCallback, (void *)old, 1, doc->root));
  Url_destroy(doc->*field);
  doc->*field = copy;
  Edr_writeUnlockDocument(doc);
  return 0;
}

// Stores copy (taken over, null clears) in field under the write lock, then
// tells listeners info when it is not 0. When the lock cannot be had, copy
// is freed and the code returned.
int setText(Edr *doc, uint16_t *Edr::*field, uint16_t *copy, int info) {
  int err = Edr_writeLockDocument(doc);
  if (err != 0) {
    Pal_Mem_free(copy);
    return err;
  }
  Pal_Mem_free(doc->*field);
  doc->*field = copy;
  // Sent before the unlock, so the new text is in place and the write lock held while the event is
  // dispatched. A failed dispatch does not undo the change.
  if (info != 0) Error_signalOomIfOom(Edr_Event_dispatchInfoActual(doc->context, info, doc, 0));
  Edr_writeUnlockDocument(doc);
  return 0;
}

} // namespace

int Edr_getSourceUrl(Edr *doc, Url **url) { return getUrl(doc, &Edr::sourceUrl, url); }
int Edr_getBaseUrl(Edr *doc, Url **url) { return getUrl(doc, &Edr::baseUrl, url); }

int Edr_setSourceUrl(Edr *doc, const Url *url) { return setUrl(doc, &Edr::sourceUrl, url); }
int Edr_setBaseUrl(Edr *doc, const Url *url) { return setUrl(doc, &Edr::baseUrl, url); }

int Edr_getResolutionUrl(Edr *doc, Url **url) {
  *url = nullptr;
  Edr_readLockDocument(doc);
  // With neither URL set this gives a null *url and returns 0.
  int err = copyUrl(resolutionUrl(doc), url);
  Edr_readUnlockDocument(doc);
  return err;
}

int Edr_Internal_resolveUrl(Edr *doc, const Url *url, Url **out) {
  *out = nullptr;
  // The caller must hold a lock, because base points into the document. With no base the URL is
  // copied unresolved, and a null from either call is reported as out of memory.
  const Url *base = resolutionUrl(doc);
  *out = base != nullptr ? Url_resolve(base, url) : Url_copy(url);
  return *out == nullptr ? Error_OutOfMemory : 0;
}

int Edr_resolveUrl(Edr *doc, const Url *url, Url **out) {
  Edr_readLockDocument(doc);
  int err = Edr_Internal_resolveUrl(doc, url, out);
  Edr_readUnlockDocument(doc);
  return err;
}

// Resolves url, then lets it inherit from the document's source: the referrer text if the check
// allows it, the cache rule and the identifier. *out is set only on success; otherwise the
// half-made URL is destroyed.
int Edr_resolveDependentUrl(Edr *doc, const Url *url, Url **out) {
  *out = nullptr;
  Url *made = nullptr;
  int err = Edr_resolveUrl(doc, url, &made);
  if (err != 0) return err;
  Url *source = nullptr;
  err = Edr_getSourceUrl(doc, &source);
  // Without a source there is nothing to inherit, so the resolved URL is returned as it is.
  if (err != 0 || source == nullptr) {
    if (err != 0) Url_destroy(made);
    else *out = made;
    return err;
  }
  // The check reads the cache rule of made, which is overwritten with the source's further down.
  // Moving it below that step would change its answer.
  if (Edr_checkSendHttpReferrer(doc, made, source)) {
    char *text = refererText(source);
    if (text == nullptr) err = Error_OutOfMemory;
    else if ((made->flags & Url_Flag_Packed) == 0) {
      // The URL owns its referer text, so the former one is freed and text is handed over. A
      // packed URL receives neither this nor the fields set below.
      Pal_Mem_free(made->referer);
      made->referer = text;
    } else {
      Pal_Mem_free(text);
    }
  }
  if (err == 0 && (made->flags & Url_Flag_Packed) == 0) {
    Edr_readLockDocument(doc);
    // Just the cache-rule bits are replaced; the other flags of the resolved URL stay.
    made->flags = (made->flags & ~(uint32_t)Url_Flag_CacheRuleMask) | (uint32_t)Url_getCacheRule(source);
    if ((source->flags & Url_Flag_Packed) == 0) made->identifier = source->identifier;
    Edr_readUnlockDocument(doc);
  }
  Url_destroy(source);
  if (err != 0) {
    Url_destroy(made);
    return err;
  }
  *out = made;
  return 0;
}

int Edr_checkSendHttpReferrer(Edr *doc, const Url *requestUrl, const Url *referringUrl) {
  if (doc == nullptr || requestUrl == nullptr || referringUrl == nullptr) return 0;
  // Both ends must be http, https or ftp, so a request made from a document with another scheme
  // gets 0 here.
  if (!isRemote(requestUrl) || !isRemote(referringUrl)) return 0;
  int rule = Url_getCacheRule(requestUrl);
  if (rule == 2 || rule == 5) return 0;
  // A secure page never names itself to an insecure request.
  if (Url_getScheme(referringUrl) == Url_SchemeHttps && Url_getScheme(requestUrl) != Url_SchemeHttps) return 0;
  Edr_readLockDocument(doc);
  int policy = doc->refererPolicy;
  Edr_readUnlockDocument(doc);
  // Policy 3 stands for a decision still open, which the property settles: 0 allows the referrer,
  // 2 asks through a confirm event, and other values withhold it. The lock was released above, so
  // the question is put without holding it.
  if (policy == 3) {
    Kelda_Context *ctx = doc->context;
    int setting = (int)Pal_Properties_getInt(ctx, ctx->properties, "Quarel_httpReferrerPolicy", 0);
    if (setting == 2) {
      // Starts from withholding: a failed text, a failed dispatch or an answer other than 1 leaves
      // it at 1.
      policy = 1;
      Edr_ConfirmRecord q = {};
      q.kind = 1;
      q.text1 = Url_toUtf8String(referringUrl, Url_All);
      q.text2 = Url_toUtf8String(requestUrl, Url_All);
      if (q.text1 != nullptr && q.text2 != nullptr && Edr_Event_dispatchEdrConfirm(doc, ctx, &q) == 0)
        policy = q.answer == 1 ? 0 : 1;
      Pal_Mem_free(q.text1);
      Pal_Mem_free(q.text2);
    } else {
      policy = setting == 0 ? 0 : 1;
    }
    Edr_writeLockDocumentNonInterruptible(doc);
    // Another thread may have settled the policy while the question was open. The stored value is
    // replaced only if it is still 3 and is then read back, so the callers end up with one
    // decision, and later calls find it without asking.
    if (doc->refererPolicy == 3) doc->refererPolicy = policy;
    policy = doc->refererPolicy;
    Edr_writeUnlockDocument(doc);
  }
  return policy == 0 ? 1 : 0;
}

/* ---- source description ----------------------------------------------------------------------- */

int Edr_setMime(Edr *doc, const uint16_t *mime, int32_t fileType) {
  uint16_t *copy = nullptr;
  // A null mime is allowed and clears the stored one, while fileType is set in any case.
  if (mime != nullptr && (copy = ustrdup(mime)) == nullptr) return Error_OutOfMemory;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) {
    Pal_Mem_free(copy);
    return err;
  }
  Pal_Mem_free(doc->mime);
  doc->mime = copy;
  doc->fileType = fileType;
  Error_signalOomIfOom(Edr_Event_dispatchInfoActual(doc->context, Edr_Info_MimeSet, doc, 0));
  Edr_writeUnlockDocument(doc);
  return 0;
}

void Edr_getMime(Edr *doc, uint16_t **mime, int32_t *fileType) {
  Edr_readLockDocument(doc);
  // The caller frees the copy. Both values are read under one lock, so they belong to the same
  // Edr_setMime call.
  if (mime != nullptr) *mime = doc->mime == nullptr ? nullptr : ustrdup(doc->mime);
  if (fileType != nullptr) *fileType = doc->fileType;
  Edr_readUnlockDocument(doc);
}

int Edr_setTitle(Edr *doc, const uint16_t *text, int length) {
  uint16_t *copy = nullptr;
  // Null text or a length of 0 or less clears the title, and Edr_Info_TitleSet is still sent.
  if (length > 0 && text != nullptr && (copy = ustrndup(text, (size_t)length)) == nullptr) return Error_OutOfMemory;
  return setText(doc, &Edr::title, copy, Edr_Info_TitleSet);
}

int Edr_getTitle(Edr *doc, uint16_t **title) {
  *title = nullptr;
  Edr_readLockDocument(doc);
  int err = 0;
  if (doc->title != nullptr && (*title = ustrdup(doc->title)) == nullptr) err = Error_OutOfMemory;
  Edr_readUnlockDocument(doc);
  return err;
}

int Edr_setBaseTarget(Edr *doc, const uint16_t *text, int length) {
  // Unlike the title, the base target cannot be cleared by passing null. Its change is announced
  // to nobody, as setText gets 0 for info.
  if (text == nullptr || length < 0) return Error_MissingArgument;
  uint16_t *copy = ustrndup(text, (size_t)length);
  if (copy == nullptr) return Error_OutOfMemory;
  return setText(doc, &Edr::baseTarget, copy, 0);
}

int Edr_getBaseTarget(Edr *doc, uint16_t **target) {
  Edr_readLockDocument(doc);
  uint16_t *copy = doc->baseTarget == nullptr ? nullptr : ustrdup(doc->baseTarget);
  // Worked out before the unlock, because doc->baseTarget may change afterwards.
  bool failed = doc->baseTarget != nullptr && copy == nullptr;
  Edr_readUnlockDocument(doc);
  if (failed) return Error_OutOfMemory; // *target untouched
  *target = copy;
  return 0;
}

void Edr_getSize(Edr *doc, uint32_t size[2]) {
  Edr_readLockDocument(doc);
  // Both words are read under one lock, so they come from the same update.
  size[0] = doc->size[0];
  size[1] = doc->size[1];
  Edr_readUnlockDocument(doc);
}

void Edr_getLastModified(Edr *doc, uint32_t *time) {
  Edr_readLockDocument(doc);
  *time = doc->lastModified;
  Edr_readUnlockDocument(doc);
}

/* ---- codes and settings ----------------------------------------------------------------------- */

namespace {
template <typename T> int setField(Edr *doc, T Edr::*field, T value) {
  // A null document is accepted and ignored with result 0; getField has no such test and needs a
  // real one.
  if (doc == nullptr) return 0;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  doc->*field = value;
  Edr_writeUnlockDocument(doc);
  return 0;
}
template <typename T> T getField(Edr *doc, T Edr::*field) {
  Edr_readLockDocument(doc);
  T value = doc->*field;
  Edr_readUnlockDocument(doc);
  return value;
}
} // namespace

int Edr_setEncoding(Edr *doc, int32_t encoding) { return setField(doc, &Edr::encoding, encoding); }
void Edr_getEncoding(Edr *doc, int32_t *encoding) { *encoding = getField(doc, &Edr::encoding); }
int Edr_setDocType(Edr *doc, int32_t type) { return setField(doc, &Edr::docType, type); }
void Edr_getDocType(Edr *doc, int32_t *type) { *type = getField(doc, &Edr::docType); }
void Edr_getNestedDepth(Edr *doc, int32_t *depth) { *depth = getField(doc, &Edr::nestedDepth); }

void Edr_Internal_Class_set(Edr *doc, uint32_t bits) {
  // The first call drops the unset marker so that its value does not mix with real bits. After
  // that bits are only added.
  if (doc->classBits == (uint32_t)Edr_Class_Unset) doc->classBits = 0;
  doc->classBits |= bits;
}

int Edr_Class_set(Edr *doc, uint32_t bits) {
  if (doc == nullptr) return 0;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  Edr_Internal_Class_set(doc, bits);
  Edr_writeUnlockDocument(doc);
  return 0;
}

int Edr_Internal_Class_test(Edr *doc, uint32_t bits) {
  if (doc == nullptr) return 0;
  // All requested bits must be present: with class bits 5, testing 4 gives 1, but testing 6 gives
  // 0, as 5 & 6 is 4.
  return (doc->classBits & bits) == bits ? 1 : 0;
}

int Edr_Class_test(Edr *doc, uint32_t bits) {
  if (doc == nullptr) return 0;
  Edr_readLockDocument(doc);
  int r = Edr_Internal_Class_test(doc, bits);
  Edr_readUnlockDocument(doc);
  return r;
}

void Edr_setDocProperty(Edr *doc, uint32_t bits) { doc->docProperties |= bits; }
uint32_t Edr_getDocProperty(Edr *doc) { return doc->docProperties; }
int Edr_setHttpRefererPolicy(Edr *doc, int32_t policy) { return setField(doc, &Edr::refererPolicy, policy); }
int Edr_setLayoutPolicy(Edr *doc, int32_t value) { return setField(doc, &Edr::layoutPolicy, value); }
int Edr_getHttpRefererPolicy(Edr *doc, int32_t *policy) {
  *policy = getField(doc, &Edr::refererPolicy);
  return 0;
}
int Edr_getLayoutPolicy(Edr *doc, int32_t *value) {
  *value = getField(doc, &Edr::layoutPolicy);
  return 0;
}
void *Edr_getScriptContext(Edr *doc) { return getField(doc, &Edr::scriptContext); }
void *Edr_getPlugin(Edr *doc, void (*fn)(void *plugin)) {
  if (doc == nullptr || doc->plugin == nullptr) return nullptr;
  // The plugin's first member is its free function, and that serves as its type tag: the caller
  // gets the plugin only by naming the same function. New plugin structures must keep that pointer
  // first.
  return *(Edr_PluginFreeFn *)doc->plugin == fn ? doc->plugin : nullptr;
}
int Edr_setAllowInsecure(Edr *doc, int flag) { return setField(doc, &Edr::allowInsecure, flag); }
int Edr_getAllowInsecure(Edr *doc) { return getField(doc, &Edr::allowInsecure); }
int Edr_setAutoDisplay(Edr *doc, int flag) { return setField(doc, &Edr::autoDisplay, flag); }
int Edr_enableAutoDisplay(Edr *doc) { return Edr_setAutoDisplay(doc, 1); }
int Edr_disableAutoDisplay(Edr *doc) { return Edr_setAutoDisplay(doc, 0); }
int Edr_isAutoDisplay(Edr *doc) { return getField(doc, &Edr::autoDisplay); }
int Edr_setTemporary(Edr *doc) { return setField(doc, &Edr::temporary, 1); }
int Edr_isForThumbnail(Edr *doc) { return getField(doc, &Edr::forThumbnail); }
void Edr_setMatchedAgent(Edr *doc, void *agent) { setField(doc, &Edr::matchedAgent, agent); }
void *Edr_getMatchedAgent(Edr *doc) { return getField(doc, &Edr::matchedAgent); }

void Edr_setAgentContext(Edr *doc, void *context) {
  // This form of the lock returns no error to handle, which suits a setter that returns nothing.
  Edr_writeLockDocumentNonInterruptible(doc);
  doc->agentContext = context;
  Edr_writeUnlockDocument(doc);
}

void *Edr_getAgentContext(Edr *doc) { return getField(doc, &Edr::agentContext); }
Kelda_Context *Edr_getKeldaContext(Edr *doc) { return doc->context; }

/* ---- the source's file -------------------------------------------------------------------------- */

void Edr_deleteCertInfo(Edr *doc) {
  Edr_CertInfo *c = doc->certInfo;
  // Detached before it is freed. No lock is taken here; Edr_setSourceProperties calls this with
  // the write lock held.
  doc->certInfo = nullptr;
  if (c == nullptr) return;
  for (uint16_t *t : c->text) Pal_Mem_free(t);
  Pal_Mem_free(c);
}

namespace {

// A file information item: 0 with the value, 771 (absent) for the codes
// that mean the service has no such item, or the error.
int infoItem(File *file, uint32_t item, void **value) {
  *value = nullptr;
  int err = File_getInfo(file, item, value);
  if (err == File_Err_NotSupported || err == File_Err_UnknownItem) {
    *value = nullptr;
    return File_Err_UnknownItem;
  }
  return err;
}

bool absent(int err) { return err == File_Err_UnknownItem; }

// The certificate record a file service hands out.
struct ServiceCert {
  // These texts are only read and duplicated, never freed here. The struct is laid over a pointer
  // from the service, so the order and types of its fields must not change.
  const uint16_t *text[4];
  void *reserved;
  int32_t number[2];
};

} // namespace

// Works in two stages: size, MIME type and time first, then, for a remote source, the security
// state and certificate. Each stage gathers its values unlocked and stores them under the write
// lock. An error in the first stage skips the second.
int Edr_setSourceProperties(Edr *doc, File *file) {
  if (doc == nullptr || file == nullptr) return Error_MissingArgument;
  int code = Edr_Info_NotSecure;
  int err = 0;
  void *sizeValue = nullptr, *mimeValue = nullptr, *timeValue = nullptr;
  Edr_readLockDocument(doc);
  // A MIME type that is already set wins over the file's, so the file is then not even asked for
  // one.
  bool hadMime = doc->mime != nullptr;
  Edr_readUnlockDocument(doc);

  int e = infoItem(file, File_Info_Length, &sizeValue);
  if (e != 0 && !absent(e)) err = e;
  if (err == 0 && !hadMime) {
    e = infoItem(file, File_Info_MimeType, &mimeValue);
    if (e != 0 && !absent(e)) err = e;
  }
  if (err == 0) {
    e = infoItem(file, File_Info_ModificationTime, &timeValue);
    if (e != 0 && !absent(e)) err = e;
  }
  if (err == 0) {
    uint16_t *mime = nullptr;
    if (!hadMime) {
      static const uint16_t html[] = {'t', 'e', 'x', 't', '/', 'h', 't', 'm', 'l', 0};
      // A file that reports no type is taken as text/html.
      mime = ustrdup(mimeValue != nullptr ? (const uint16_t *)mimeValue : html);
      if (mime == nullptr) err = Error_OutOfMemory;
    }
    if (err == 0) err = Edr_writeLockDocument(doc);
    if (err == 0) {
      const uint32_t *size = (const uint32_t *)sizeValue;
      doc->size[0] = size == nullptr ? 0 : size[0];
      doc->size[1] = size == nullptr ? 0 : size[1];
      // Tested again because the type may have been set since the first look. The unused duplicate
      // is then still in mime and is freed below.
      if (!hadMime && doc->mime == nullptr) {
        doc->mime = mime;
        mime = nullptr;
      }
      // All bits set marks an unknown time, whereas an unknown size is stored as 0.
      doc->lastModified = timeValue == nullptr ? 0xFFFFFFFFu : *(const uint32_t *)timeValue;
      Edr_writeUnlockDocument(doc);
    }
    Pal_Mem_free(mime);
  }

  if (err == 0) {
    const Url *source = nullptr;
    if (File_getUrl(file, &source) == 0 && source != nullptr && isRemote(source)) {
      void *stateValue = nullptr;
      err = infoItem(file, 64, &stateValue);
      int32_t state = stateValue == nullptr ? 0 : *(const int32_t *)stateValue;
      if (err == 0) {
        const ServiceCert *cert = nullptr;
        if (state != 0) {
          void *certValue = nullptr;
          int ce = infoItem(file, 128, &certValue);
          // A certificate that cannot be had is no error for the caller: only lack of memory is
          // signalled, and the state is stored without a record.
          Error_signalOomIfOom(ce);
          if (ce == 0) cert = (const ServiceCert *)certValue;
        }
        Edr_CertInfo *copy = nullptr;
        if (cert != nullptr) {
          copy = (Edr_CertInfo *)Pal_Mem_calloc(1, sizeof *copy);
          for (int i = 0; copy != nullptr && i < 4; i++) {
            if (cert->text[i] == nullptr) continue;
            copy->text[i] = ustrdup(cert->text[i]);
            // The loop goes on after a failed text, but err keeps the partial copy from being
            // stored, and it is freed below.
            if (copy->text[i] == nullptr) err = Error_OutOfMemory;
          }
          if (copy == nullptr) err = Error_OutOfMemory;
          if (copy != nullptr) {
            copy->number[0] = cert->number[0];
            copy->number[1] = cert->number[1];
          }
        }
        if (err == 0) err = Edr_writeLockDocument(doc);
        if (err == 0) {
          // The old record, the state and the new record change under one lock, so a reader never
          // sees a state paired with the wrong certificate.
          Edr_deleteCertInfo(doc);
          doc->securityState = state;
          doc->certInfo = copy;
          // Ownership has passed to the document; clearing the local keeps the cleanup below from
          // freeing the stored record.
          copy = nullptr;
          Edr_writeUnlockDocument(doc);
          code = state == 1 ? Edr_Info_Secure1 : state == 2 ? Edr_Info_Secure2 : Edr_Info_NotSecure;
        }
        if (copy != nullptr) {
          for (uint16_t *t : copy->text) Pal_Mem_free(t);
          Pal_Mem_free(copy);
        }
      }
    }
  }
  // Reached on success and failure alike once the arguments are accepted, and outside the lock.
  // The code stays Edr_Info_NotSecure unless a state of 1 or 2 was stored.
  Error_signalOomIfOom(Edr_Event_dispatchInfoActual(doc->context, code, doc, 0));
  return err;
}

int Edr_setSourceInfo(Edr *doc, File *file) {
  if (doc == nullptr || file == nullptr) return Error_MissingArgument;
  const Url *url = nullptr;
  int err = File_getUrl(file, &url);
  if (err != 0) return err;
  // The URL is copied by the setter, so nothing is freed here. A null URL from the file clears the
  // stored one.
  return Edr_setSourceUrl(doc, url);
}

void *Edr_getSourceUrlIdentifier(Edr *doc) {
  if (doc == nullptr) return nullptr;
  Edr_readLockDocument(doc);
  void *id = doc->sourceUrl == nullptr ? nullptr : doc->sourceUrl->identifier;
  Edr_readUnlockDocument(doc);
  return id;
}

void Edr_getCertInfo(Edr *doc, int32_t *state, uint16_t **s1, uint16_t **s2, uint16_t **s3, uint16_t **s4,
                     int32_t *num1, int32_t *num2) {
  uint16_t **outs[4] = {s3, s4, s1, s2}; // texts 1..4 go to s3, s4, s1, s2
  // The outputs are cleared before the document is looked at, so each one passed has a defined
  // value even with a null document.
  for (uint16_t **o : outs)
    if (o != nullptr) *o = nullptr;
  if (state != nullptr) *state = 0;
  if (num1 != nullptr) *num1 = 0;
  if (num2 != nullptr) *num2 = 0;
  if (doc == nullptr) return;
  Edr_readLockDocument(doc);
  if (state != nullptr) *state = doc->securityState;
  const Edr_CertInfo *c = doc->certInfo;
  // Texts and numbers are given only with a nonzero state. The caller frees the texts, and one may
  // be null because it was absent or could not be copied.
  if (doc->securityState != 0 && c != nullptr) {
    for (int i = 0; i < 4; i++)
      if (outs[i] != nullptr && c->text[i] != nullptr) *outs[i] = ustrdup(c->text[i]);
    if (num1 != nullptr) *num1 = c->number[0];
    if (num2 != nullptr) *num2 = c->number[1];
  }
  Edr_readUnlockDocument(doc);
}

void Edr_setFileHandle(Edr *doc, File *file) {
  // Just the pointer is stored; the document takes no reference here.
  if (doc != nullptr) doc->fileHandle = file;
}

int Edr_getOnDemandLoading(Edr *doc) {
  if (doc == nullptr) return 0;
  Edr_readLockDocument(doc);
  int r = Edr_Internal_getOnDemandLoading(doc);
  Edr_readUnlockDocument(doc);
  return r;
}

void Edr_setProgress(Edr *doc, Progress *progress) {
  if (doc == nullptr || progress == nullptr) return;
  Progress *ref = progress;
  // The new reference is taken before the old one is dropped, so setting the progress object
  // already in place does not destroy it midway.
  Progress_createReference(&ref);
  Progress_destroy((Progress *)doc->progress);
  doc->progress = ref;
  Progress_setEdrId(ref, doc->id);
}

void Edr_clearProgress(Edr *doc) {
  if (doc == nullptr || doc->progress == nullptr) return;
  Progress *p = (Progress *)doc->progress;
  doc->progress = nullptr;
  // The id is reset while the reference is still held, as p may be gone after Progress_destroy.
  Progress_setEdrId(p, 0);
  Progress_destroy(p);
}

// No reference is added, so the result is good only while the document, or another holder, keeps
// its own.
Progress *Edr_getProgress(Edr *doc) { return doc == nullptr ? nullptr : (Progress *)doc->progress; }
Progress *Edr_getProgressWeak(Edr_WeakRef weak) { return weak == nullptr ? nullptr : (Progress *)weak->progress; }
