// Basic and Digest answers to 401 and 407 challenges, the credentials that
// worked (sent again ahead of a challenge to the same scheme, host and
// port), and the user question for a name and password; see http_veneer.h.
// No credential or token is written to the debug output.
#include <string.h>

#include "libraries/files/url.h"
#include "libraries/network/http_internal.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/event_notify.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/streams/md5.h"
#include "libraries/streams/mime.h"
#include "libraries/streams/rc4.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/text/ustring.h"

/* ---- records ------------------------------------------------------------------------------ */

static char *storeKeyOf(HttpCredentials *c);

// Zeroes a text up to its terminator before it is freed, so the characters do not stay behind in
// released memory. Null is accepted, so callers can pass texts that were not set.
static void wipe(char *text) {
  if (text != nullptr) memset(text, 0, strlen(text));
}

// Frees the record without looking at the reference count or unlinking it from a list. The caller
// must already have taken it off the live or retired list and must know that no request still
// points to it. The challenge is zeroed by its recorded length, not by its terminator.
void httpVeneer_Creds_destroy(HttpCredentials *c) {
  if (c == nullptr) return;
  wipe(c->password);
  if (c->challenge != nullptr) memset(c->challenge, 0, (size_t)c->challengeLength);
  Pal_Mem_free(c->challenge);
  Pal_Mem_free(c->user);
  Pal_Mem_free(c->password);
  Pal_Mem_free(c->host);
  Pal_Mem_free(c->pathPrefix);
  Pal_Mem_free(c);
}

// Empties the live list under the lock. Each record is marked dead and loses the reference the
// list held. Those that requests still hold move to the retired list, and
// httpVeneer_Creds_checkCredentials later notices the cleared flag and looks for replacements.
void httpVeneer_Creds_forgetAll(HttpVeneerState *s) {
  if (s == nullptr) return;
  Pal_Thread_doMutexLock(&s->lockB);
  HttpCredentials *list = s->live;
  s->live = nullptr;
  while (list != nullptr) {
    // The next pointer is read first, because the record is either destroyed below or linked into
    // the retired list, which overwrites the field.
    HttpCredentials *next = list->next;
    list->live = 0;
    list->references--;
    if (list->references <= 0) {
      httpVeneer_Creds_destroy(list);
    } else {
      list->next = s->retired;
      s->retired = list;
    }
    list = next;
  }
  Pal_Thread_doMutexUnlock(&s->lockB);
}

// Gives up a request's hold on a record and clears the slot. It takes lockB itself, so it must be
// called before a caller locks that mutex, as httpVeneer_Creds_find does.
void httpVeneer_Creds_releaseRef(HttpVeneerRequest *req, HttpCredentials **slot) {
  HttpCredentials *c = *slot;
  if (c == nullptr) return;
  *slot = nullptr;
  HttpVeneerState *s = httpVeneer_state(req->ctx);
  if (s != nullptr) Pal_Thread_doMutexLock(&s->lockB);
  c->references--;
  // A nonzero sequence means the record was once put on a list and may still be linked there. Such
  // a record is not freed here even at zero references, since the list would then point to freed
  // memory; the sweep in httpVeneer_Creds_find frees it. A record that was never stored has no
  // other owner and goes at once.
  bool listed = c->sequence != 0;
  if (!listed && c->references <= 0) httpVeneer_Creds_destroy(c);
  if (s != nullptr) Pal_Thread_doMutexUnlock(&s->lockB);
}

// Server credentials fit a request only with the same port and the same use of TLS, so a password
// given for https is not written into a plain http request. The host is not compared here;
// httpVeneer_Creds_find does that. Proxy credentials pass without a check.
int httpVeneer_Creds_usable(HttpVeneerRequest *req, const HttpCredentials *c) {
  if (c->proxy) return 1;
  return c->port == req->port && c->secure == req->tls;
}

// The request path up to its last "/", null when that is empty.
static char *pathPrefixOf(const char *path) {
  // The query is cut off first, so a "/" inside it does not count. "/a/b/c.html?x=/y" gives
  // "/a/b", while "/index.html" leaves nothing and gives null, which prefixMatches takes as
  // fitting every path on the host.
  if (path == nullptr) return nullptr;
  const char *q = strchr(path, '?');
  size_t end = q != nullptr ? (size_t)(q - path) : strlen(path);
  while (end > 0 && path[end - 1] != '/') end--;
  if (end > 0) end--; // without the "/"
  return end > 0 ? httpVeneer_strndup(path, end) : nullptr;
}

// The character after the prefix must be a "/" or the end, so that whole path segments are
// compared: "/a/b" matches "/a/b/d" and "/a/b" but not "/a/bc".
static bool prefixMatches(const char *prefix, const char *path) {
  if (prefix == nullptr) return true;
  size_t n = strlen(prefix);
  return http_strncaseEQ(prefix, path, (int)n) && (path[n] == '/' || path[n] == 0);
}

// Fills the request's credential slots, as chosen by the flags, from the live list. With a realm
// it looks for the answer to a challenge; with a null realm it picks by path, for sending ahead of
// a challenge. Whatever the chosen slots held is released first, so a slot is null afterwards when
// nothing fits. Each record found gains a reference that the request must release.
void httpVeneer_Creds_find(HttpVeneerRequest *req, const char *realm, int realmLength, int flags) {
  if ((flags & Http_AuthProxy) && req->proxied) httpVeneer_Creds_releaseRef(req, &req->proxyCreds);
  if (flags & Http_AuthServer) httpVeneer_Creds_releaseRef(req, &req->serverCreds);
  if (req->host == nullptr) return;
  HttpVeneerState *s = httpVeneer_state(req->ctx);
  if (s == nullptr) return;
  Pal_Thread_doMutexLock(&s->lockB);
  // Retired records whose last holder has gone are freed here, under the lock. The walk uses a
  // pointer to the link, so the first element is unlinked in the same way as the others.
  for (HttpCredentials **p = &s->retired; *p != nullptr;) {
    if ((*p)->references <= 0) {
      HttpCredentials *dead = *p;
      *p = dead->next;
      httpVeneer_Creds_destroy(dead);
    } else {
      p = &(*p)->next;
    }
  }
  bool wantProxy = (flags & Http_AuthProxy) && req->proxied && req->proxyCreds == nullptr;
  bool wantServer = (flags & Http_AuthServer) && req->serverCreds == nullptr;
  // New records are put at the front, so the most recently stored match wins. The walk ends as
  // soon as both wanted slots are filled.
  for (HttpCredentials *c = s->live; c != nullptr && (wantProxy || wantServer); c = c->next) {
    if (c->proxy) {
      // One proxy serves the whole request, so its host and port decide alone; realm and path are
      // not compared.
      if (wantProxy && c->port == req->proxyPort && http_strcaseEQ(c->host, req->proxyHost)) {
        c->references++;
        req->proxyCreds = c;
        wantProxy = false;
      }
      continue;
    }
    if (!wantServer || !http_strcaseEQ(c->host, req->host) || !httpVeneer_Creds_usable(req, c)) continue;
    // The realm is compared in the raw form in which the challenge carried it, with any quotes,
    // because realmValue and realmValueLen cover them too. A caller must therefore pass the raw
    // value and not an unquoted realm.
    bool match = realm != nullptr
                     ? c->realmValueLen == realmLength &&
                           http_strncaseEQ(c->challenge + c->realmValue, realm, realmLength)
                     : prefixMatches(c->pathPrefix, req->path);
    if (match) {
      c->references++;
      req->serverCreds = c;
      wantServer = false;
    }
  }
  Pal_Thread_doMutexUnlock(&s->lockB);
}

// Swaps records that were withdrawn since the request took them, by a rejected answer on another
// request or by httpVeneer_Creds_forgetAll. The new search goes by path, and a slot may end up
// null.
void httpVeneer_Creds_checkCredentials(HttpVeneerRequest *req) {
  int flags = 0;
  if (req->serverCreds != nullptr && !req->serverCreds->live) flags |= Http_AuthServer;
  if (req->proxyCreds != nullptr && !req->proxyCreds->live) flags |= Http_AuthProxy;
  if (flags != 0) httpVeneer_Creds_find(req, nullptr, 0, flags);
}

// Puts a record on the live list so that later requests find it. Records already listed (nonzero
// sequence) or withdrawn (not live) are left alone, so calling this again for the same record adds
// no second entry or reference.
void httpVeneer_Creds_store(HttpVeneerRequest *req, HttpCredentials *c) {
  if (c == nullptr) return;
  HttpVeneerState *s = httpVeneer_state(req->ctx);
  if (s == nullptr) return;
  Pal_Thread_doMutexLock(&s->lockB);
  bool listed = false;
  if (c->sequence == 0 && c->live) {
    c->sequence = ++s->credentialCounter;
    // Zero marks a record that was never listed, so the counter skips it when it wraps: after
    // 0xFFFFFFFF the first increment gives 0 and the second gives 1.
    if (c->sequence == 0) c->sequence = ++s->credentialCounter;
    c->references++; // the list's own
    c->next = s->live;
    s->live = c;
    listed = true;
  }
  Pal_Thread_doMutexUnlock(&s->lockB);
  // Answers to a question update the stored credentials (outside the lock:
  // the settings may be written to a file).
  if (!listed || !c->asked) return;
  char *key = storeKeyOf(c);
  char *realm = c->challenge != nullptr ? httpVeneer_strndup(c->challenge + c->realmValue, (size_t)c->realmValueLen)
                                        : nullptr;
  // A null user makes httpVeneer_handleStored drop the record for this server and realm, so an
  // answer given without "remember" also removes what was stored before.
  char *user = c->remember ? c->user : nullptr;
  char *password = c->password;
  // A failure to write the setting does not reach the caller. The credentials are already in the
  // live list and work for this run either way.
  if (key != nullptr && realm != nullptr)
    Error_signalOomIfOom(httpVeneer_handleStored(req->ctx, key, realm, c->realmValueLen, &user, &password, 0));
  else
    Error_signalOomIfOom(Error_OutOfMemory);
  Pal_Mem_free(key);
  Pal_Mem_free(realm);
}

/* ---- the user question ------------------------------------------------------------------- */

void httpVeneer_Auth_addRef(HttpAuthRequest *q) {
  Pal_Thread_doMutexLock(&q->mutex);
  q->references++;
  Pal_Thread_doMutexUnlock(&q->mutex);
}

void httpVeneer_Auth_releaseRef(HttpAuthRequest *q) {
  if (q == nullptr) return;
  Pal_Thread_doMutexLock(&q->mutex);
  // The remaining count is taken inside the lock and judged outside it, because the mutex is part
  // of the object and must be unlocked before it is destroyed with it.
  int left = --q->references;
  Pal_Thread_doMutexUnlock(&q->mutex);
  if (left > 0) return;
  if (q->password != nullptr) {
    // The password is 16-bit text, so wipe() does not fit, and it is zeroed unit by unit up to its
    // terminator.
    for (uint16_t *p = q->password; *p != 0; p++) *p = 0;
  }
  Pal_Mem_free(q->realm);
  Pal_Mem_free(q->host);
  Pal_Mem_free(q->url);
  Pal_Mem_free(q->user);
  Pal_Mem_free(q->password);
  Pal_Thread_semaphoreDestroy(&q->answered);
  Pal_Thread_doMutexDestroy(&q->mutex);
  Pal_Mem_free(q);
}

// The answer values are 0 for still open, 2 for proceed and 3 for cancelled. The answer is set
// before the signal, so that the thread woken in askUser reads the final value. The user and
// password must be in place before this call.
void httpVeneer_Auth_proceed(HttpAuthRequest *q) {
  q->answer = 2;
  Pal_Thread_semaphoreSignal(&q->answered);
}

void httpVeneer_Auth_cancel(HttpAuthRequest *q) {
  q->answer = 3;
  Pal_Thread_semaphoreSignal(&q->answered);
}

// Creates a question with one reference, which belongs to the caller. When a step fails, what was
// set up before it is undone and *out stays null.
int httpVeneer_Auth_create(Kelda_Context *ctx, HttpAuthRequest **out) {
  *out = nullptr;
  auto *q = (HttpAuthRequest *)Pal_Mem_calloc(1, sizeof(HttpAuthRequest));
  if (q == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_mutexInit(ctx, &q->mutex);
  if (err != 0) {
    Pal_Mem_free(q);
    return err;
  }
  // The semaphore starts at 0, so the asker blocks until proceed or cancel signals it. A signal
  // given before the wait begins is kept.
  err = Pal_Thread_semaphoreInit(ctx, &q->answered, 0, 1);
  if (err != 0) {
    Pal_Thread_doMutexDestroy(&q->mutex);
    Pal_Mem_free(q);
    return err;
  }
  q->proceed = httpVeneer_Auth_proceed;
  q->cancel = httpVeneer_Auth_cancel;
  q->addRef = httpVeneer_Auth_addRef;
  q->releaseRef = httpVeneer_Auth_releaseRef;
  // A handler writes its answers through these pointers straight into the question's own fields.
  // The texts then belong to the question and are released with Pal_Mem_free along with it, so
  // they must come from the same allocator.
  q->userAnswer = &q->user;
  q->passwordAnswer = &q->password;
  q->references = 1;
  // httpVeneer_cancelAuth compares this field with the pointer it found in an event before it
  // calls through the object.
  q->self = q;
  *out = q;
  return 0;
}

// A copied event carries the same question pointer, so the copy takes a reference of its own,
// which httpVeneer_Auth_destroyEvent gives back.
int httpVeneer_Auth_copyEvent(Event *source, Event *) {
  auto *words = (void **)source->payload;
  httpVeneer_Auth_addRef((HttpAuthRequest *)words[1]);
  return 0;
}

void httpVeneer_Auth_destroyEvent(Event *event, void *) {
  auto *words = (void **)event->payload;
  if (words != nullptr) {
    auto *q = (HttpAuthRequest *)words[1];
    // A question no handler answered is cancelled so that its asker goes on.
    if (q != nullptr && q->answer == 0) httpVeneer_Auth_cancel(q);
    // The release comes after the cancel, because it may free the question.
    httpVeneer_Auth_releaseRef(q);
  }
  Event_Mem_free(nullptr, event->payload);
}

// Cancels the question of an authentication event that nobody has answered, which lets the waiting
// request go on without credentials. A question that has its answer is left as it is, so the
// semaphore is not signalled a second time.
void httpVeneer_cancelAuth(Kelda_Context *, Event *event, void *, int *) {
  if (event == nullptr || event->type != Event_Type_Authentication || event->payload == nullptr) return;
  auto *q = (HttpAuthRequest *)((void **)event->payload)[1];
  if (q != nullptr && q->cancel != nullptr && q->self == q && q->answer == 0) q->cancel(q);
}

// Two null texts do not count as equal here. Callers for which null matches null, such as the
// password comparison in askUser, test for that themselves.
static bool sameText(const char *a, const char *b) {
  return a != nullptr && b != nullptr && strcmp(a, b) == 0;
}

// The stored credentials' key of a server or proxy: scheme, host and port.
static char *storeKeyOf(HttpCredentials *c) {
  if (c->host == nullptr) return nullptr;
  char port[16];
  usnprintfchar(port, sizeof port, ":%d", c->port);
  size_t n = strlen(c->host) + strlen(port) + 16;
  char *key = (char *)Pal_Mem_malloc(n);
  if (key == nullptr) return nullptr;
  usnprintfchar(key, n, "%s://%s%s", c->secure && !c->proxy ? "https" : "http", c->host, port);
  return key;
}

// Asks for a user name and password; 0 with *proceed set, or an error. The
// first question offers the stored credentials of the server and realm.
static int askUser(HttpVeneerRequest *req, HttpCredentials *c, const char *failedUser, const char *failedPassword,
                   int *proceed) {
  *proceed = 0;
  Kelda_Context *ctx = req->ctx;
  // Without an event queue nobody can be asked. Returning 0 with *proceed at 0 makes
  // httpVeneer_authorise go on without credentials and without an error.
  if (ctx->events == nullptr) return 0;
  HttpAuthRequest *q = nullptr;
  int err = httpVeneer_Auth_create(ctx, &q);
  if (err != 0) return err;
  q->digest = c->digest;
  q->realm = httpVeneer_strndup(c->challenge + c->realmValue, (size_t)c->realmValueLen);
  q->host = httpVeneer_strdup(c->host);
  q->url = Url_toUtf8String(req->url, Url_All);
  // An allocation failure is only noted in err. The steps below test err, so that control still
  // reaches the common cleanup at the end.
  if (q->realm == nullptr || q->host == nullptr || q->url == nullptr) err = Error_OutOfMemory;
  char *storedUser = nullptr, *storedPassword = nullptr;
  const char *offeredUser = failedUser, *offeredPassword = failedPassword;
  // Without a failed name this is the first question, and the stored record fills the form. After
  // a rejected attempt the rejected name and password are offered again, so the user can correct
  // them.
  if (err == 0 && failedUser == nullptr) {
    char *key = storeKeyOf(c);
    if (key != nullptr)
      Error_signalOomIfOom(httpVeneer_handleStored(ctx, key, q->realm, c->realmValueLen, &storedUser,
                                                   &storedPassword, 1));
    Pal_Mem_free(key);
    offeredUser = storedUser;
    offeredPassword = storedPassword;
    // A record found in the store sets the "remember" choice in advance, so confirming the form
    // does not delete that record.
    q->remember = storedUser != nullptr;
  }
  if (err == 0 && offeredUser != nullptr) {
    q->user = httpVeneer_utf16(offeredUser, strlen(offeredUser));
    if (q->user == nullptr) err = Error_OutOfMemory;
  }
  if (err == 0 && offeredPassword != nullptr) {
    q->password = httpVeneer_utf16(offeredPassword, strlen(offeredPassword));
    if (q->password == nullptr) err = Error_OutOfMemory;
  }
  // Tested just before dispatch, because during a shutdown the wait below might get no answer.
  if (err == 0 && Pal_Thread_testShutdown(ctx)) err = Error_Shutdown;
  if (err == 0) {
    void *words[2] = {(void *)(intptr_t)2, q};
    err = Event_dispatchAuth(ctx->events, words, httpVeneer_Auth_destroyEvent, httpVeneer_Auth_copyEvent);
  }
  // The calling thread blocks here until the question is answered or cancelled, or the wait is
  // interrupted. No credential lock is held by this function meanwhile, so other requests can go
  // on.
  if (err == 0) err = Pal_Thread_semaphoreWaitInterruptible(&q->answered);
  // A cancelled question (answer 3) skips this block and ends with err 0 and *proceed 0, which is
  // no failure.
  if (err == 0 && q->answer == 2) {
    c->user = httpVeneer_utf8(q->user);
    c->password = httpVeneer_utf8(q->password);
    // A null result for a text that was given means the conversion ran out of memory, while null
    // for null is a valid empty answer. Line breaks are refused because the Digest name is copied
    // into a header line, where a break would start a new header.
    if ((q->user != nullptr && c->user == nullptr) || (q->password != nullptr && c->password == nullptr))
      err = Error_OutOfMemory;
    else if (httpVeneer_hasLineBreak(c->user, -1) || httpVeneer_hasLineBreak(c->password, -1))
      err = Http_Err_Protocol;
    // Tells httpVeneer_Creds_store to update the stored record, which happens when the credentials
    // are handed to it and not at this point, where they are still untried.
    c->asked = 1;
    // Answers equal to the stored ones keep the stored record as it is.
    bool unchanged = storedUser != nullptr && sameText(storedUser, c->user) &&
                     (sameText(storedPassword, c->password) || (storedPassword == nullptr && c->password == nullptr));
    c->remember = q->remember != 0 || unchanged;
    *proceed = err == 0;
  }
  if (storedPassword != nullptr) memset(storedPassword, 0, strlen(storedPassword));
  Pal_Mem_free(storedUser);
  Pal_Mem_free(storedPassword);
  // Drops the asker's own reference. The event or a handler may hold others, so the question can
  // outlive this call; c has its own UTF-8 copies by now.
  httpVeneer_Auth_releaseRef(q);
  return err;
}

/* ---- challenges ------------------------------------------------------------------------------ */

static bool blank(int c) { return c == ' ' || c == '\t'; }

// Fills 16 bytes with the MD5 of the time, the microsecond clock, a call counter and the output
// address. The counter changes the seed even when two calls read the same clock values.
void httpVeneer_randomBytes(unsigned char out[16]) {
  static uint32_t counter;
  struct {
    uint32_t time, micro, count;
    const void *address;
  } seed = {Pal_time(nullptr), (uint32_t)Pal_us_clock(), ++counter, out};
  Md5_calc(out, &seed, (int)sizeof seed);
}

// Writes 32 hexadecimal digits and a terminator. A nonce set for tests replaces the random one and
// is cut to 32 characters to fit the buffer.
static void makeClientNonce(HttpVeneerState *s, char out[33]) {
  if (s != nullptr && s->testClientNonce != nullptr) {
    size_t n = strlen(s->testClientNonce);
    if (n > 32) n = 32;
    memcpy(out, s->testClientNonce, n);
    out[n] = 0;
    return;
  }
  unsigned char digest[16];
  httpVeneer_randomBytes(digest);
  static const char hex[] = "0123456789abcdef";
  for (int i = 0; i < 16; i++) {
    out[2 * i] = hex[digest[i] >> 4];
    out[2 * i + 1] = hex[digest[i] & 15];
  }
  out[32] = 0;
}

// Parses the challenge parameters of c (text after the scheme word).
static int parseChallenge(HttpCredentials *c, const char *text, int length) {
  // Positions are stored in c as offsets into this text, so text must be the record's own
  // challenge copy; httpVeneer_writeAuthHeader later reads the parameters back through them.
  const char *t = text;
  int i = 0;
  for (;;) {
    // Remembers where the blanks before a parameter begin. If nothing was passed over by the time
    // the name should start, the list has ended.
    int lws = i;
    if (i < length && (t[i] == '\r' || t[i] == '\n')) {
      // A line end continues the header only when a blank follows it (a folded line). CR LF counts
      // as one line end of two characters, and a lone CR or LF as one.
      int eol = (i + 1 < length && t[i] == '\r' && t[i + 1] == '\n') ? 2 : 1;
      if (i + eol >= length || !blank(t[i + eol])) break;
      i += eol;
    }
    while (i < length && blank(t[i])) i++;
    if (i == lws || i >= length) break;
    int name = i;
    while (i < length && t[i] != '=' && !blank(t[i]) && t[i] != ',' && t[i] != '\r' && t[i] != '\n') i++;
    int nameLength = i - name;
    // A word without "=" is no parameter. It is skipped up to the next comma, and parsing ends if
    // there is none.
    if (i >= length || t[i] != '=') {
      while (i < length && t[i] != ',' && t[i] != '\r' && t[i] != '\n') i++;
      if (i < length && t[i] == ',') {
        i++;
        continue;
      }
      break;
    }
    i++;
    int value = i, valueLength = 0;
    // Within quotes commas and blanks belong to the value, so the scan runs to the closing quote
    // and then steps over it.
    bool quoted = i < length && t[i] == '"';
    if (quoted) {
      i++;
      while (i < length && t[i] != '"') i++;
      if (i < length) i++;
    } else {
      while (i < length && t[i] != ' ' && t[i] != ',' && t[i] != '\t' && t[i] != '\r' && t[i] != '\n') i++;
    }
    valueLength = i - value;
    const char *v = t + value;
    // The whole parameter and its value are recorded separately, the value with its quotes. For
    // realm="a b" realmParamLen is 11 and realmValueLen is 5. The parameter is echoed in the
    // answer, and the value serves for comparing and hashing.
    if (nameLength == 5 && http_strncaseEQ(t + name, "realm", 5)) {
      c->realmParam = name;
      c->realmParamLen = i - name;
      c->realmValue = value;
      c->realmValueLen = valueLength;
    } else if (nameLength == 5 && http_strncaseEQ(t + name, "nonce", 5)) {
      // A nonce must have both quotes, since they are cut off by position: a value of 5 characters
      // such as "abc" with its quotes gives offset value + 1 and length 3. Anything else fails the
      // whole challenge.
      if (!quoted || valueLength < 2 || v[valueLength - 1] != '"') return Http_Err_Protocol;
      c->nonceParam = name;
      c->nonceParamLen = i - name;
      c->nonceValue = value + 1;
      c->nonceValueLen = valueLength - 2;
    } else if (nameLength == 6 && http_strncaseEQ(t + name, "opaque", 6)) {
      // The opaque value is not interpreted. The whole parameter is recorded so that it can be
      // sent back exactly as it came.
      c->opaqueParam = name;
      c->opaqueParamLen = i - name;
    } else if (nameLength == 5 && http_strncaseEQ(t + name, "stale", 5)) {
      c->stale = !quoted && valueLength >= 4 && http_strncaseEQ(v, "true", 4);
    } else if (nameLength == 9 && http_strncaseEQ(t + name, "algorithm", 9)) {
      // The longer name is tested first, because "MD5" is also a prefix of "MD5-sess". A value
      // that starts with neither is a protocol error, as no answer could be computed for it.
      if (valueLength >= 8 && strncmp(v, "MD5-sess", 8) == 0) c->algorithm = "MD5-sess";
      else if (valueLength >= 3 && strncmp(v, "MD5", 3) == 0) c->algorithm = "MD5";
      else return Http_Err_Protocol;
    } else if (nameLength == 3 && http_strncaseEQ(t + name, "qop", 3)) {
      // Steps over the opening quote and looks at the first option in the list: auth,auth-int
      // selects "auth". As above, "auth-int" must be tested before its prefix "auth".
      const char *o = v + 1;
      int ol = valueLength - 1;
      if (ol >= 8 && strncmp(o, "auth-int", 8) == 0) c->qop = "auth-int";
      else if (ol >= 4 && strncmp(o, "auth", 4) == 0) c->qop = "auth";
      else c->qop = nullptr;
    }
    while (i < length && t[i] != ',' && t[i] != '\r' && t[i] != '\n' && t[i] != 0) i++;
    if (i < length && t[i] == ',') i++;
    else if (i >= length || t[i] == 0) break;
    c->challengeLength = i;
  }
  // Leaving the loop at the end of the text skips the assignment inside it, so the end reached is
  // recorded here. httpVeneer_Creds_destroy and HttpAuth_getCredentialsForUrl use this length to
  // bound their access to the challenge, so it must not exceed the text.
  if (i > c->challengeLength) c->challengeLength = i;
  if (c->challengeLength > length) c->challengeLength = length;
  return 0;
}

// The value is 1 when the response had no challenge header and 0 when the challenge names a scheme
// other than Basic and Digest.
void reportAuthenticationError(HttpVeneerRequest *req, int value) { httpVeneer_notify(req, 4, value, 0, 3); }

// Prepares the answer to a 401 or 407 challenge. Credentials already in *slot are the ones just
// rejected; they are withdrawn and copied as a suggestion for the next question. On success *slot
// holds the record to send, or null when the user did not proceed, which is not an error. A new
// record joins the live list only through httpVeneer_Creds_store.
int httpVeneer_authorise(HttpVeneerRequest *req, HttpCredentials **slot, int kind) {
  HttpVeneerState *s = httpVeneer_state(req->ctx);
  char *failedUser = nullptr, *failedPassword = nullptr;
  bool hadFailed = false;
  if (*slot != nullptr) {
    HttpCredentials *old = *slot;
    hadFailed = true;
    // Copied before the record is released, because the code below may destroy it.
    failedUser = httpVeneer_strdup(old->user);
    failedPassword = httpVeneer_strdup(old->password);
    Pal_Thread_doMutexLock(&s->lockB);
    if (old->live) {
      old->live = 0;
      // Taking the record off the live list keeps the realm search further down from finding the
      // same rejected credentials again. A record that was never stored is simply not found, and
      // then there is no list reference to drop.
      for (HttpCredentials **p = &s->live; *p != nullptr; p = &(*p)->next)
        if (*p == old) {
          *p = old->next;
          old->references--; // the list's own
          break;
        }
      old->references--;
      if (old->references <= 0) {
        httpVeneer_Creds_destroy(old);
      } else {
        // Other requests still use the record, so it is parked on the retired list until their
        // references are gone.
        old->next = s->retired;
        s->retired = old;
        // A record on the retired list needs a nonzero sequence, or httpVeneer_Creds_releaseRef
        // would free it while it is still linked there.
        old->sequence = old->sequence != 0 ? old->sequence : 0xFFFFFFFFu;
      }
    } else {
      // The record was withdrawn earlier by someone else. If it was ever listed, it is on the
      // retired list now and is left to the sweep in httpVeneer_Creds_find.
      old->references--;
      if (old->sequence == 0 && old->references <= 0) httpVeneer_Creds_destroy(old);
    }
    Pal_Thread_doMutexUnlock(&s->lockB);
    *slot = nullptr;
  }
  int err = 0;
  int length = 0;
  const char *value = httpVeneer_headerValue(req, kind == Http_AuthServer ? Hdr_WwwAuthenticate : Hdr_ProxyAuthenticate,
                                            &length);
  HttpCredentials *c = nullptr;
  if (value == nullptr) {
    reportAuthenticationError(req, 1);
    err = Http_Err_AuthNoChallenge;
  }
  if (err == 0) {
    c = (HttpCredentials *)Pal_Mem_calloc(1, sizeof(HttpCredentials));
    if (c == nullptr) err = Error_OutOfMemory;
  }
  if (err == 0) {
    c->proxy = kind == Http_AuthProxy;
    c->host = httpVeneer_strdup(c->proxy ? req->proxyHost : req->host);
    c->port = c->proxy ? req->proxyPort : req->port;
    c->secure = req->tls;
    // The path prefix limits where server credentials are sent ahead of a challenge. A proxy has
    // no such area.
    if (!c->proxy) c->pathPrefix = pathPrefixOf(req->path);
    c->live = 1;
    // This one reference passes to *slot at the end. Until then, each way out must destroy the
    // record.
    c->references = 1;
    // The client nonce is made once per challenge and reused for every request that these
    // credentials answer.
    makeClientNonce(s, c->clientNonce);
    if (c->host == nullptr) err = Error_OutOfMemory;
  }
  // The value runs on over folded lines to the end of the header text.
  int full = value != nullptr ? (int)(req->headerBuf + req->headerLen - value) : 0;
  if (err == 0) {
    // The scheme word must end there or be followed by a blank, so a longer word that only begins
    // with "Basic" does not match.
    if (length >= 5 && http_strncaseEQ(value, "Basic", 5) && (length == 5 || blank(value[5]))) {
      c->digest = 0;
      value += 5;
    } else if (length >= 6 && http_strncaseEQ(value, "Digest", 6) && (length == 6 || blank(value[6]))) {
      c->digest = 1;
      value += 6;
    } else {
      reportAuthenticationError(req, 0);
      err = Http_Err_Protocol;
    }
    // The value pointer has moved past the scheme word, so the remaining length shrinks by the
    // same 6 or 5 characters.
    full -= c->digest ? 6 : 5;
  }
  if (err == 0) {
    // Only up to the end of this header and its folded continuations.
    int end = 0;
    // Finds the line end that is not followed by a blank. In realm="x", CR LF, blank, nonce="y",
    // CR LF, Date the first line end is passed over and the second one stops the scan, so no later
    // header is parsed as a parameter.
    while (end < full) {
      if (value[end] == '\r' || value[end] == '\n') {
        int eol = (end + 1 < full && value[end] == '\r' && value[end + 1] == '\n') ? 2 : 1;
        if (end + eol < full && blank(value[end + eol])) {
          end += eol;
          continue;
        }
        break;
      }
      end++;
    }
    // The record keeps its own copy, because the parameter offsets must stay valid after the
    // response buffer is gone or reused.
    c->challenge = httpVeneer_strndup(value, (size_t)end);
    c->challengeLength = 0;
    if (c->challenge == nullptr) err = Error_OutOfMemory;
    else err = parseChallenge(c, c->challenge, end);
    // A Digest response is computed over the server's nonce, so a challenge without one cannot be
    // answered.
    if (err == 0 && c->digest && c->nonceParamLen == 0) err = Http_Err_Protocol;
  }
  // A stale challenge rejects the nonce and not the password, so the same name and password are
  // tried with the new nonce and the user is not asked.
  if (err == 0 && c->stale && hadFailed && failedUser != nullptr) {
    c->user = failedUser;
    c->password = failedPassword;
    // The strings now belong to c, and clearing the locals keeps the cleanup below from wiping and
    // freeing them.
    failedUser = failedPassword = nullptr;
  } else if (err == 0) {
    // The request's own name and password move into the record and are gone from the request. If
    // the server rejects them, the next call finds none there and reaches the question instead of
    // sending the same pair again.
    c->user = req->user;
    c->password = req->password;
    req->user = req->password = nullptr;
    HttpCredentials **other = c->proxy ? &req->proxyCreds : &req->serverCreds;
    httpVeneer_Creds_find(req, c->challenge + c->realmValue, c->realmValueLen,
                          c->proxy ? Http_AuthProxy : Http_AuthServer);
    // The search took a reference for the request already. The new record is dropped together with
    // any name and password just moved into it from the request.
    if (*other != nullptr) {
      // Credentials that worked for this realm before are used instead.
      wipe(c->password);
      httpVeneer_Creds_destroy(c);
      c = nullptr;
      *slot = *other;
    } else if (c->user == nullptr && c->password == nullptr) {
      int proceed = 0;
      err = askUser(req, c, failedUser, failedPassword, &proceed);
      // The user cancelled or nobody could be asked. With c null and err 0 the slot stays empty,
      // and the caller sees success without credentials.
      if (err == 0 && !proceed) {
        httpVeneer_Creds_destroy(c);
        c = nullptr;
      }
    }
  }
  wipe(failedPassword);
  Pal_Mem_free(failedUser);
  Pal_Mem_free(failedPassword);
  if (err != 0) {
    // On an error the slot keeps no pointer to this record, since *slot is assigned only below.
    httpVeneer_Creds_destroy(c);
    return err;
  }
  if (c != nullptr) *slot = c;
  return 0;
}

/* ---- writing the line -------------------------------------------------------------------------- */

static void hexOf(const unsigned char digest[16], char out[33]) {
  static const char hex[] = "0123456789abcdef";
  for (int i = 0; i < 16; i++) {
    out[2 * i] = hex[digest[i] >> 4];
    out[2 * i + 1] = hex[digest[i] & 15];
  }
  out[32] = 0;
}

// Null and empty parts add nothing to the hash, so an absent name or password hashes like an empty
// one.
static void md5Part(Md5 *m, const char *text, size_t length) {
  if (text != nullptr && length > 0) Md5_update(m, text, (unsigned)length);
}

// Appends one complete Authorization or Proxy-Authorization line, or nothing when there are no
// credentials or they do not fit the request's port and scheme. Running out of memory is reported
// through b->error, which the caller must test, as the header name may already be in the buffer.
void httpVeneer_writeAuthHeader(HttpVeneerRequest *req, HttpRequestBuffer *b, HttpCredentials *c, int method) {
  if (c == nullptr) return;
  if (!httpVeneer_Creds_usable(req, c)) return;
  httpVeneer_appendText(b, c->proxy ? "Proxy-Authorization: " : "Authorization: ");
  const char *user = c->user != nullptr ? c->user : "";
  const char *password = c->password != nullptr ? c->password : "";
  if (!c->digest) {
    size_t ul = strlen(user), pl = strlen(password);
    // Holds "user:password" and a terminator; the name "ab" with password "c" takes 5 bytes, of
    // which 4 are encoded.
    char *pair = (char *)Pal_Mem_malloc(ul + pl + 2);
    if (pair == nullptr) {
      b->error = Error_OutOfMemory;
      return;
    }
    memcpy(pair, user, ul);
    pair[ul] = ':';
    memcpy(pair + ul + 1, password, pl + 1);
    int outLength = 0;
    char *encoded = Mime_Base64_encode((const unsigned char *)pair, (unsigned)(ul + pl + 1), &outLength, 0);
    // The joined pair and, further down, its Base64 form both reveal the password, so each is
    // zeroed before it is freed.
    memset(pair, 0, ul + pl + 1);
    Pal_Mem_free(pair);
    if (encoded == nullptr) {
      b->error = Error_OutOfMemory;
      return;
    }
    httpVeneer_appendText(b, "Basic ");
    httpVeneer_append(b, encoded, (size_t)outLength);
    httpVeneer_appendText(b, "\r\n");
    memset(encoded, 0, (size_t)outLength);
    Pal_Mem_free(encoded);
    return;
  }
  // Indexed by the method number: 1 GET, 2 POST, 3 HEAD, 4 CONNECT. The first entry only fills
  // index 0, and numbers outside 1 to 4 count as GET.
  static const char *const methods[] = {"GET", "GET", "POST", "HEAD", "CONNECT"};
  const char *m = methods[method >= 1 && method <= 4 ? method : 1];
  char uriText[300];
  const char *uri = req->path;
  // A CONNECT request names host and port, not a path, so the same "host:port" text goes into the
  // uri parameter and the hash.
  if (method == 4) {
    usnprintfchar(uriText, sizeof uriText, "%s:%d", req->host, req->port);
    uri = uriText;
  }
  const char *t = c->challenge;
  const char *nonce = t + c->nonceValue;
  size_t nonceLength = (size_t)c->nonceValueLen;
  const char *realm = t + c->realmValue;
  size_t realmLength = (size_t)c->realmValueLen;
  // The hash takes the realm without its quotes, while the header below repeats the parameter in
  // its original quoted form.
  if (realmLength >= 2 && realm[0] == '"' && realm[realmLength - 1] == '"') realm++, realmLength -= 2;

  httpVeneer_appendText(b, "Digest ");
  if (c->user != nullptr) {
    // A quote or backslash in the name is escaped within its quoted string.
    httpVeneer_appendText(b, "username=\"");
    for (const char *p = c->user; *p != 0; p++) {
      // The escape is added to the header text only. The hash below takes the name unescaped.
      if (*p == '"' || *p == '\\') httpVeneer_append(b, "\\", 1);
      httpVeneer_append(b, p, 1);
    }
    httpVeneer_appendText(b, "\", ");
  }
  httpVeneer_append(b, t + c->realmParam, (size_t)c->realmParamLen);
  if (c->nonceParamLen > 0) {
    httpVeneer_appendText(b, ", ");
    httpVeneer_append(b, t + c->nonceParam, (size_t)c->nonceParamLen);
  }
  httpVeneer_appendText(b, ", uri=\"");
  httpVeneer_appendText(b, uri);
  httpVeneer_appendText(b, "\"");
  if (c->opaqueParamLen > 0) {
    httpVeneer_appendText(b, ", ");
    httpVeneer_append(b, t + c->opaqueParam, (size_t)c->opaqueParamLen);
  }
  if (c->algorithm != nullptr) {
    httpVeneer_appendText(b, ", algorithm=");
    httpVeneer_appendText(b, c->algorithm);
  }
  char count[12] = {};
  // With a quality of protection the request count and client nonce become part of the response
  // hash, so the texts sent here must be the ones hashed below.
  if (c->qop != nullptr) {
    HttpVeneerState *s = httpVeneer_state(req->ctx);
    Pal_Thread_doMutexLock(&s->lockB);
    uint32_t nc = ++s->nonceCounter;
    Pal_Thread_doMutexUnlock(&s->lockB);
    // Eight digits with leading zeros, so a count of 26 gives "0000001a". The hash below reads
    // exactly 8 characters of this text.
    usnprintfchar(count, sizeof count, "%08x", nc);
    httpVeneer_appendText(b, ", qop=");
    httpVeneer_appendText(b, c->qop);
    httpVeneer_appendText(b, ", cnonce=\"");
    httpVeneer_appendText(b, c->clientNonce);
    httpVeneer_appendText(b, "\", nc=");
    httpVeneer_appendText(b, count);
  }

  // Computes HA1 from user, realm and password, HA2 from method and uri, and the response from
  // both with the nonce. Each part is hashed as lower-case hexadecimal text with colons between,
  // and the server repeats the same steps, so order and separators must not change.
  unsigned char digest[16];
  char ha1[33], ha2[33], response[33];
  Md5 md;
  Md5_init(&md);
  md5Part(&md, user, strlen(user));
  md5Part(&md, ":", 1);
  md5Part(&md, realm, realmLength);
  md5Part(&md, ":", 1);
  md5Part(&md, password, strlen(password));
  Md5_final(digest, &md);
  if (c->algorithm != nullptr && http_strcaseEQ(c->algorithm, "MD5-sess")) {
    // RFC 2617 takes the hexadecimal HA1 here.
    hexOf(digest, ha1);
    Md5_init(&md);
    md5Part(&md, ha1, 32);
    md5Part(&md, ":", 1);
    md5Part(&md, nonce, nonceLength);
    md5Part(&md, ":", 1);
    md5Part(&md, c->clientNonce, strlen(c->clientNonce));
    Md5_final(digest, &md);
  }
  hexOf(digest, ha1);
  Md5_init(&md);
  md5Part(&md, m, strlen(m));
  md5Part(&md, ":", 1);
  md5Part(&md, uri, strlen(uri));
  if (c->qop != nullptr && strcmp(c->qop, "auth-int") == 0) {
    char bodyHash[33];
    // "auth-int" also covers the body. Only POST (2) supplies one here; the other methods use the
    // hash of an empty body.
    Md5_calc(digest, method == 2 ? req->body : (const unsigned char *)"", method == 2 ? (int)req->bodyLength : 0);
    hexOf(digest, bodyHash);
    md5Part(&md, ":", 1);
    md5Part(&md, bodyHash, 32);
  }
  Md5_final(digest, &md);
  hexOf(digest, ha2);
  Md5_init(&md);
  md5Part(&md, ha1, 32);
  md5Part(&md, ":", 1);
  md5Part(&md, nonce, nonceLength);
  md5Part(&md, ":", 1);
  // Without a quality of protection the response is the older, shorter form, HA1:nonce:HA2.
  if (c->qop != nullptr) {
    md5Part(&md, count, 8);
    md5Part(&md, ":", 1);
    md5Part(&md, c->clientNonce, strlen(c->clientNonce));
    md5Part(&md, ":", 1);
    md5Part(&md, c->qop, strlen(c->qop));
    md5Part(&md, ":", 1);
  }
  md5Part(&md, ha2, 32);
  Md5_final(digest, &md);
  hexOf(digest, response);
  httpVeneer_appendText(b, ", response=\"");
  httpVeneer_appendText(b, response);
  httpVeneer_appendText(b, "\"\r\n");
  // HA1 is enough to compute responses for this realm without knowing the password, so it is
  // cleared like the password itself.
  memset(ha1, 0, sizeof ha1);
}

/* ---- looking credentials up by URL ------------------------------------------------------------ */

int HttpAuth_getCredentialsForUrl(Kelda_Context *ctx, const char *urlText, char **user, char **password,
                                  char **realm, char **clientNonce) {
  // The outputs are cleared before the arguments are checked, so a caller can free them after any
  // result.
  if (user != nullptr) *user = nullptr;
  if (password != nullptr) *password = nullptr;
  if (realm != nullptr) *realm = nullptr;
  if (clientNonce != nullptr) *clientNonce = nullptr;
  if (ctx == nullptr || urlText == nullptr || user == nullptr || password == nullptr || realm == nullptr ||
      clientNonce == nullptr)
    return Error_MissingArgument;
  HttpVeneerState *s = httpVeneer_state(ctx);
  if (s == nullptr) return 0;
  Url *url = Url_createFromUtf8(urlText);
  if (url == nullptr) return Error_OutOfMemory;
  uint16_t *u = nullptr, *p = nullptr, *h = nullptr, port = 0;
  int scheme = Url_getScheme(url);
  int err = Url_splitAuthority(url, &u, &p, &h, &port); // a bad port keeps its own code
  char *host = err == 0 ? httpVeneer_utf8(h) : nullptr;
  Pal_Mem_free(u);
  Pal_Mem_free(p);
  Pal_Mem_free(h);
  Url_destroy(url);
  if (err != 0 || host == nullptr) return err != 0 ? err : 0;
  int secure = scheme == Url_SchemeHttps;
  // A URL without a port gets the default of its scheme, because the records hold the actual port:
  // https without a port is compared as 443.
  int effectivePort = port != 0 ? port : secure ? 443 : 80;
  if (scheme != Url_SchemeHttp && scheme != Url_SchemeHttps) {
    Pal_Mem_free(host);
    return 0;
  }
  // The strings are copied while the lock is held, because another thread may withdraw and free
  // the record as soon as it is released.
  Pal_Thread_doMutexLock(&s->lockB);
  for (HttpCredentials *c = s->live; c != nullptr; c = c->next) {
    // The first server record with this scheme, host and port is used, which is the newest one.
    // The path of the URL plays no part.
    if (c->proxy || c->secure != secure || c->port != effectivePort || !http_strcaseEQ(c->host, host)) continue;
    *user = httpVeneer_strdup(c->user);
    *password = httpVeneer_strdup(c->password);
    const char *t = c->challenge;
    const char *q = (const char *)memchr(t, '"', (size_t)c->challengeLength);
    if (q != nullptr) {
      const char *e = (const char *)memchr(q + 1, '"', (size_t)(c->challengeLength - (q + 1 - t)));
      *realm = e != nullptr ? httpVeneer_strndup(q + 1, (size_t)(e - q - 1)) : httpVeneer_strdup(q + 1);
    } else {
      *realm = httpVeneer_strndup(t, (size_t)c->challengeLength);
    }
    *clientNonce = httpVeneer_strdup(c->clientNonce);
    if ((c->user != nullptr && *user == nullptr) || (c->password != nullptr && *password == nullptr) ||
        *realm == nullptr || *clientNonce == nullptr)
      err = Error_OutOfMemory;
    break;
  }
  Pal_Thread_doMutexUnlock(&s->lockB);
  Pal_Mem_free(host);
  // The caller gets either all four texts or none, so copies made before the failure are freed
  // here.
  if (err != 0) {
    Pal_Mem_free(*user);
    Pal_Mem_free(*password);
    Pal_Mem_free(*realm);
    Pal_Mem_free(*clientNonce);
    *user = *password = *realm = *clientNonce = nullptr;
  }
  return err;
}

/* ---- the stored credentials ---------------------------------------------------------------------- */

namespace {

// The setting that holds the records, and the one that holds the key they
// are encrypted with (an installation sets its own; this is the default).
const char StoreSetting[] = "Authentication";
const char KeySetting[] = "Quarel_credentialStoreKey";
const char DefaultKey[] = "k7Qw2Zr9Lx4Vb8Nc1Hs6Jd3Gf5Tp0Ym2Ue7Ri9Oa4Wq8Es1Dz6Xc3Vb5Nm0Kl2P";
// A stored value, once Base64 is decoded, holds SaltLength bytes of salt in clear, then the
// encrypted records and CheckLength bytes of their MD5. Changing any of these sizes, or Discard,
// makes existing stores read as empty.
const unsigned SaltLength = 16, CheckLength = 16, Discard = 1024;
const unsigned MaxStore = 1u << 20;

// RC4 keyed with MD5(key, salt), its first bytes dropped.
void crypt(Kelda_Context *ctx, const unsigned char salt[SaltLength], unsigned char *data, unsigned length) {
  // The same call encrypts and decrypts, since RC4 combines the data with a key stream. A missing
  // or empty key setting falls back to the default. Changing the setting makes earlier records
  // unreadable, and load then treats them as an empty store.
  uint16_t *wide = ctx->properties != nullptr ? Pal_Properties_getString(ctx, ctx->properties, KeySetting, nullptr)
                                              : nullptr;
  char *key = wide != nullptr && wide[0] != 0 ? httpVeneer_utf8(wide) : nullptr;
  Pal_Mem_free(wide);
  const char *text = key != nullptr ? key : DefaultKey;
  Md5 m;
  Md5_init(&m);
  Md5_update(&m, text, (unsigned)strlen(text));
  Md5_update(&m, salt, SaltLength);
  unsigned char streamKey[16];
  Md5_final(streamKey, &m);
  if (key != nullptr) memset(key, 0, strlen(key));
  Pal_Mem_free(key);
  Rc4 rc4;
  Rc4_prepareKey(streamKey, sizeof streamKey, &rc4);
  unsigned char skip[256];
  // Four rounds of 256 bytes advance the key stream by 1024 before the data is touched. Their
  // output is thrown away.
  for (unsigned done = 0; done < Discard; done += sizeof skip) Rc4_block(skip, (int)sizeof skip, &rc4);
  Rc4_block(data, (int)length, &rc4);
  memset(streamKey, 0, sizeof streamKey);
  memset(&rc4, 0, sizeof rc4);
}

// Owns decrypted records and zeroes them when it goes out of scope, on each way out of a function.
// The wipe covers length bytes, so length must keep pace with what is written to data.
struct Plain {
  unsigned char *data = nullptr; // records of four NUL-terminated texts
  unsigned length = 0;
  ~Plain() {
    if (data != nullptr) memset(data, 0, length);
    Pal_Mem_free(data);
  }
};

// The records as stored; an absent, damaged or foreign store reads as empty.
int load(Kelda_Context *ctx, Plain *out) {
  uint16_t *wide = Pal_Properties_getString(ctx, ctx->properties, StoreSetting, nullptr);
  if (wide == nullptr) return 0;
  char *text = httpVeneer_utf8(wide);
  Pal_Mem_free(wide);
  if (text == nullptr) return Error_OutOfMemory;
  size_t textLength = strlen(text);
  unsigned length = 0;
  unsigned char *blob = textLength > 0 && textLength < MaxStore ? Mime_Base64_decode(text, (unsigned)textLength, &length)
                                                                : nullptr;
  Pal_Mem_free(text);
  // Even a store without records has a salt and a check, 32 bytes together. Anything shorter is
  // taken as absent, and the subtractions below rely on this bound.
  if (blob == nullptr || length < SaltLength + CheckLength) {
    Pal_Mem_free(blob);
    return 0;
  }
  // The encrypted part, records and check together. A blob of 72 bytes has 56 here and leaves 40
  // bytes of records.
  unsigned n = length - SaltLength;
  crypt(ctx, blob, blob + SaltLength, n);
  unsigned char check[16];
  Md5_calc(check, blob + SaltLength, (int)(n - CheckLength));
  // The check fails both for damaged data and for data decrypted with another key, so either case
  // reads as an empty store.
  bool sound = memcmp(check, blob + SaltLength + n - CheckLength, CheckLength) == 0;
  unsigned plain = n - CheckLength;
  // Whole records only: four texts each, the last one ended.
  int texts = 0;
  // Counts the terminators. A multiple of four with a terminator as the last byte means that
  // record() can step through the data without running past its end.
  for (unsigned i = 0; sound && i < plain; i++) texts += blob[SaltLength + i] == 0;
  if (!sound || texts % 4 != 0 || (plain > 0 && blob[SaltLength + plain - 1] != 0)) {
    memset(blob, 0, length);
    Pal_Mem_free(blob);
    return 0;
  }
  // The records move to the front, over the salt, so that the block itself can be handed to Plain.
  // The rest is cleared here because Plain wipes only the record bytes.
  memmove(blob, blob + SaltLength, plain);
  memset(blob + plain, 0, length - plain);
  out->data = blob;
  out->length = plain;
  return 0;
}

int save(Kelda_Context *ctx, const unsigned char *records, unsigned length) {
  // No records are stored as an empty setting, not as an encrypted blob without content.
  if (length == 0) {
    static const uint16_t empty[] = {0};
    Pal_Properties_setString(ctx, ctx->properties, StoreSetting, empty, 1);
    return 0;
  }
  unsigned total = SaltLength + length + CheckLength;
  auto *blob = (unsigned char *)Pal_Mem_malloc(total);
  if (blob == nullptr) return Error_OutOfMemory;
  // Each save gets a new salt in the first 16 bytes, so the same records are not encrypted with
  // the same key stream twice.
  httpVeneer_randomBytes(blob);
  memcpy(blob + SaltLength, records, length);
  // The check is computed over the plain records and then encrypted with them. It must therefore
  // be in place before crypt runs.
  Md5_calc(blob + SaltLength + length, records, (int)length);
  crypt(ctx, blob, blob + SaltLength, length + CheckLength);
  int textLength = 0;
  char *text = Mime_Base64_encode(blob, total, &textLength, 0);
  memset(blob, 0, total);
  Pal_Mem_free(blob);
  uint16_t *wide = text != nullptr ? httpVeneer_utf16(text, (size_t)textLength) : nullptr;
  Pal_Mem_free(text);
  if (wide == nullptr) return Error_OutOfMemory;
  Pal_Properties_setString(ctx, ctx->properties, StoreSetting, wide, 1);
  Pal_Mem_free(wide);
  return 0;
}

// The texts of the record at *at (advanced past it).
void record(const Plain &p, unsigned *at, const char *texts[4]) {
  for (int i = 0; i < 4; i++) {
    // The four texts are key, realm, user and password, in the order in which
    // httpVeneer_handleStored adds them. They point into the Plain and are valid as long as it is.
    texts[i] = (const char *)p.data + *at;
    *at += (unsigned)strlen(texts[i]) + 1;
  }
}

} // namespace

// Looks up, replaces or removes the stored record of one key and realm. In lookup mode user and
// password are outputs that the caller frees. Otherwise they are inputs: a null *user removes the
// record, and a null host clears the whole store. A lookup that finds nothing returns 0 with both
// outputs null.
int httpVeneer_handleStored(Kelda_Context *ctx, const char *host, const char *realm, int realmLength, char **user,
                            char **password, int lookupOnly) {
  if (lookupOnly) {
    if (user != nullptr) *user = nullptr;
    if (password != nullptr) *password = nullptr;
  }
  if (ctx == nullptr || ctx->properties == nullptr) return 0;
  if (host == nullptr && !lookupOnly) return save(ctx, nullptr, 0);
  if (host == nullptr || realm == nullptr || realmLength < 0) return 0;
  Plain p;
  int err = load(ctx, &p);
  if (err != 0) return err;
  // The key is compared without regard to case, as host names are, but the realm must agree byte
  // for byte. Length is tested first, so memcmp stays within the stored text.
  auto matches = [&](const char *texts[4]) {
    return http_strcaseEQ(texts[0], host) && (int)strlen(texts[1]) == realmLength &&
           memcmp(texts[1], realm, (size_t)realmLength) == 0;
  };
  if (lookupOnly) {
    for (unsigned at = 0; at < p.length;) {
      const char *texts[4];
      record(p, &at, texts);
      if (!matches(texts)) continue;
      *user = httpVeneer_strdup(texts[2]);
      *password = httpVeneer_strdup(texts[3]);
      if (*user == nullptr || *password == nullptr) {
        Pal_Mem_free(*user);
        if (*password != nullptr) memset(*password, 0, strlen(*password));
        Pal_Mem_free(*password);
        *user = *password = nullptr;
        return Error_OutOfMemory;
      }
      return 0;
    }
    return 0;
  }
  const char *newUser = user != nullptr ? *user : nullptr;
  // A missing password is stored as an empty text, because a record must have its four texts. A
  // later lookup returns "" for it.
  const char *newPassword = password != nullptr && *password != nullptr ? *password : "";
  // If the same record is there already, the setting is not rewritten. With a null newUser
  // sameText is false, so a removal goes on to the rebuild.
  for (unsigned at = 0; at < p.length;) {
    const char *texts[4];
    record(p, &at, texts);
    if (matches(texts) && sameText(texts[2], newUser) && sameText(texts[3], newPassword)) return 0;
  }
  // The other records, then the new one.
  size_t extra = newUser != nullptr ? strlen(host) + (size_t)realmLength + strlen(newUser) + strlen(newPassword) + 4 : 0;
  // The 4 in extra stands for the terminators: a key of 23, a realm of 5, a name of 2 and a
  // password of 3 characters need 37 bytes.
  if (p.length + extra > MaxStore) return Http_Err_BodyTooLarge;
  Plain out;
  // Sized for the case that no old record is dropped. The extra byte keeps the request from being
  // zero when both parts are empty.
  out.data = (unsigned char *)Pal_Mem_malloc(p.length + extra + 1);
  if (out.data == nullptr) return Error_OutOfMemory;
  for (unsigned at = 0; at < p.length;) {
    unsigned start = at;
    const char *texts[4];
    record(p, &at, texts);
    // Leaving out the old record for this key and realm makes the addition below a replacement, or
    // a removal when there is no new user.
    if (matches(texts)) continue;
    // Copies the record with its four terminators as one block, from where it starts to where
    // record() left off.
    memcpy(out.data + out.length, p.data + start, at - start);
    out.length += at - start;
  }
  if (newUser != nullptr) {
    auto add = [&](const char *text, size_t n) {
      // The length is passed explicitly, so the realm is cut at realmLength and gets its
      // terminator here.
      memcpy(out.data + out.length, text, n);
      out.data[out.length + n] = 0;
      out.length += (unsigned)n + 1;
    };
    add(host, strlen(host));
    add(realm, (size_t)realmLength);
    add(newUser, strlen(newUser));
    add(newPassword, strlen(newPassword));
  }
  // When the last record was removed the length is 0, and save empties the setting.
  return save(ctx, out.data, out.length);
}
