// The HTTP client's shared record, opening requests, proxies, connections,
// CONNECT tunnels and writing requests; see http_veneer.h.
#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/file_utils.h"
#include "libraries/files/url.h"
#include "libraries/network/cloud/oauth_client.h"
#include "libraries/network/cookies.h"
#include "libraries/network/http_internal.h"
#include "libraries/network/navigator.h"
#include "libraries/network/network_slot.h"
#include "libraries/network/server_db.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/event_notify.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/platform/time/time_text.h"
#include "libraries/strings/text/ustring.h"


// Turns a Url into a request on a connection. HttpVeneer_open allocates the request and runs
// httpVeneer_setupFromUrl, which copies headers, body, target, user information and host out of
// the Url and picks a proxy. HttpVeneer_sendRequest then arms the deadline, gets a connection
// through HttpVeneer_connect (CONNECT tunnel and TLS handshake included) and has
// httpVeneer_makeReadRequest write the request. Requests of one context share the state in its
// network slot, so HttpVeneer_initialise has to run before one can be opened. The fields retry,
// requestWritten, responseStart and endOfData decide whether a request is written again and
// whether its connection can be pooled.
static bool isHexDigit(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

namespace {
// Sent when the context has no navigator to supply a user agent text.
const char DefaultUserAgent[] = "Quarel/Zub Configuration/1.5";
}

/* ---- small helpers ------------------------------------------------------------------- */

HttpVeneerState *httpVeneer_state(Kelda_Context *ctx) { return ctx != nullptr ? Network_slot(ctx)->httpVeneer : nullptr; }

// Copies exactly length bytes, so the source needs no terminator but must have that many readable
// bytes. Null comes back both for a null text and for a failed allocation; a caller that has to
// tell them apart tests its own input, as httpVeneer_setupFromUrl does. The caller frees the
// result.
char *httpVeneer_strndup(const char *text, size_t length) {
  if (text == nullptr) return nullptr;
  char *out = (char *)Pal_Mem_malloc(length + 1);
  if (out == nullptr) return nullptr;
  memcpy(out, text, length);
  out[length] = 0;
  return out;
}

char *httpVeneer_strdup(const char *text) { return text != nullptr ? httpVeneer_strndup(text, strlen(text)) : nullptr; }

char *httpVeneer_utf8(const uint16_t *text) {
  if (text == nullptr) return nullptr;
  size_t utf8 = 0, utf16 = 0;
  // Measures first, so that the conversion below writes into a block of the exact size plus one
  // byte for the terminator.
  Ustring_calculateUtf8AndUnicodeSizes(text, &utf8, &utf16);
  char *out = (char *)Pal_Mem_malloc(utf8 + 1);
  if (out == nullptr) return nullptr;
  Ustring_copyUnicodeToUtf8(out, text);
  return out;
}

uint16_t *httpVeneer_utf16(const char *text, size_t length) {
  // The Ustring calls take no length and rely on a terminator, which text need not have, so a
  // terminated copy is converted and then freed.
  char *copy = httpVeneer_strndup(text, length);
  if (copy == nullptr) return nullptr;
  size_t units = Ustring_getLengthOfUtf8AsUnicode(copy);
  uint16_t *out = (uint16_t *)Pal_Mem_malloc((units + 1) * sizeof(uint16_t));
  if (out != nullptr) Ustring_copyUtf8ToUnicode(out, copy);
  Pal_Mem_free(copy);
  return out;
}

int httpVeneer_hasLineBreak(const char *text, int length) {
  if (text == nullptr) return 0;
  // With a negative length the loop itself stops at the NUL, so the test for 0 matters when a
  // length is given: a NUL inside the counted bytes is then reported like a line break.
  for (int i = 0; length < 0 ? text[i] != 0 : i < length; i++)
    if (text[i] == '\r' || text[i] == '\n' || text[i] == 0) return 1;
  return 0;
}

// Folds ASCII letters and leaves other bytes alone, so header and host comparisons do not change
// with the locale.
static int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Null equals nothing, not even another null. The loop stops at the first difference or at the end
// of a, and the texts are equal when both have ended there.
int http_strcaseEQ(const char *a, const char *b) {
  if (a == nullptr || b == nullptr) return 0;
  while (*a != 0 && lower((unsigned char)*a) == lower((unsigned char)*b)) a++, b++;
  return *a == 0 && *b == 0;
}

int http_strncaseEQ(const char *a, const char *b, int n) {
  if (a == nullptr || b == nullptr || n <= 0) return 0;
  for (int i = 0; i < n; i++) {
    if (lower((unsigned char)a[i]) != lower((unsigned char)b[i])) return 0;
    // Both bytes are equal here, so a 0 means both texts ended together before n: "ab" and "ab"
    // with n = 5 compare equal, and nothing past the terminators is read.
    if (a[i] == 0) return 1;
  }
  return 1;
}

/* ---- request buffers --------------------------------------------------------------------- */

int httpVeneer_String_create(HttpRequestBuffer *b) {
  b->data = (char *)Pal_Mem_malloc(512);
  b->capacity = b->data != nullptr ? 512 : 0;
  b->length = 0;
  // A failed creation leaves the error set with no data, and httpVeneer_append does nothing once
  // the error is set, so appending to such a buffer is harmless.
  b->error = b->data != nullptr ? 0 : Error_OutOfMemory;
  if (b->data != nullptr) b->data[0] = 0;
  return b->error;
}

void httpVeneer_String_destroy(HttpRequestBuffer *b) {
  Pal_Mem_free(b->data);
  b->data = nullptr;
  b->capacity = b->length = 0;
}

void httpVeneer_append(HttpRequestBuffer *b, const char *text, size_t length) {
  // The error sticks: after one failed append the later ones are skipped, so a caller can write a
  // whole request and test error once before sending. The text must not point into the buffer
  // itself, because growing may move it.
  if (b->error != 0 || text == nullptr) return;
  if (b->length + length + 1 > b->capacity) {
    size_t want = b->capacity * 2;
    // Doubling keeps the number of reallocations low, but one long text can need more. With 500
    // bytes held in 512, adding 600 needs 1101 with the terminator, and 1101 is taken because
    // twice 512 is just 1024.
    if (want < b->length + length + 1) want = b->length + length + 1;
    char *grown = (char *)Pal_Mem_realloc(b->data, want);
    if (grown == nullptr) {
      // The old block stays in place with its text and terminator, so httpVeneer_String_destroy
      // still frees it.
      b->error = Error_OutOfMemory;
      return;
    }
    b->data = grown;
    b->capacity = want;
  }
  memcpy(b->data + b->length, text, length);
  b->length += length;
  b->data[b->length] = 0;
}

void httpVeneer_appendText(HttpRequestBuffer *b, const char *text) {
  if (text != nullptr) httpVeneer_append(b, text, strlen(text));
}

static void appendNumber(HttpRequestBuffer *b, long long value) {
  char text[24];
  int i = (int)sizeof text;
  // Negating in unsigned arithmetic also works for the most negative value, whose magnitude does
  // not fit in a signed 64-bit number. Twenty digits, a sign and the terminator fit in the 24
  // bytes.
  unsigned long long v = value < 0 ? 0ull - (unsigned long long)value : (unsigned long long)value;
  text[--i] = 0;
  // Digits are written from the end of the array towards its start. The body runs before the test,
  // so that 0 comes out as "0" and not as an empty text.
  do {
    text[--i] = (char)('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) text[--i] = '-';
  httpVeneer_appendText(b, text + i);
}

// Decodes %XX escapes in place (user information is written escaped).
static void percentDecode(char *text) {
  if (text == nullptr) return;
  char *o = text;
  for (char *p = text; *p != 0; p++) {
    // The tests run left to right and stop at the terminator, so an escape cut off by the end of
    // the text is never read past; it is copied as it stands.
    if (p[0] == '%' && isHexDigit((unsigned char)p[1]) && isHexDigit((unsigned char)p[2])) {
      // OR with 32 folds A-F onto a-f. For "%4a" hi is 4 and lo is 10, which gives 74, the letter
      // J.
      int hi = p[1] <= '9' ? p[1] - '0' : (p[1] | 32) - 'a' + 10;
      int lo = p[2] <= '9' ? p[2] - '0' : (p[2] | 32) - 'a' + 10;
      int c = hi * 16 + lo;
      if (c == 0) c = '\n'; // a NUL would cut the text short; refused below like a line break
      *o++ = (char)c;
      p += 2;
    } else {
      *o++ = *p;
    }
  }
  *o = 0;
}

/* ---- notifications ------------------------------------------------------------------------- */

// kind, {URL identifier, value, fourth, ...}: the whole URL goes into word
// textSlot (1-based, 3 or 4) as UTF-8.
void httpVeneer_notify(HttpVeneerRequest *req, int kind, intptr_t value, intptr_t fourth, int textSlot) {
  Kelda_Context *ctx = req->ctx;
  if (ctx == nullptr || ctx->events == nullptr) return;
  NotifyEvent n = {};
  n.kind = kind;
  n.word[0] = Url_getIdentifier(req->url);
  n.word[1] = (void *)value;
  // This copy belongs to this function and is freed after the dispatch. The two layouts differ in
  // which of words 2 and 3 holds the text and which holds the fourth value.
  char *text = Url_toUtf8String(req->url, Url_All);
  if (textSlot == 4) {
    n.word[2] = (void *)fourth;
    n.word[3] = text;
  } else {
    n.word[2] = text;
    n.word[3] = (void *)fourth;
  }
  Error_signalOomIfOom(Event_dispatchNotify(ctx->events, &n));
  Pal_Mem_free(text);
}

void notifyNetworkActivity(HttpVeneerRequest *req, int level, int value) {
  if (!req->notifyActivity) return;
  // Level 0 starts a new cycle. If the last one did not reach level 3, that level is reported
  // first, so a listener sees the old cycle end before the new one starts. Within a cycle a level
  // that is not higher than the last one is dropped: after level 1, a second level 1 is silent.
  // HttpVeneer_open sets lastLevel to 3, so the first cycle starts without an extra report.
  if (level == 0) {
    if (req->lastLevel != 3) httpVeneer_notify(req, 8, 3, 0, 3);
  } else if (level <= req->lastLevel) {
    return;
  }
  httpVeneer_notify(req, 8, level, value, 3);
  req->lastLevel = level;
}

// Has to run whenever req->conn changes, because the limits are set on the connection and not
// looked up in the request. With no exchange open it passes 0 for both times, so that a connection
// does not keep the limits of an earlier exchange.
void httpVeneer_applyDeadline(HttpVeneerRequest *req) {
  if (req->conn == nullptr) return;
  TcpConnection *conn = TcpBuffer_getConn(req->conn);
  Tcp_setDeadline(conn, req->deadlineOpen ? req->deadline : 0);
  Tcp_setRateFloor(conn, req->floorBytes, req->deadlineOpen ? req->floorMs : 0);
}

void httpVeneer_armDeadline(HttpVeneerRequest *req) {
  // An exchange that is already open keeps its deadline, so retries and new connections do not
  // gain time. HttpVeneer_seek clears deadlineOpen, and the next call here then starts a fresh
  // one.
  if (!req->deadlineOpen) {
    Kelda_Context *ctx = req->ctx;
    uint32_t seconds = Http_DefaultDeadline;
    if (ctx->properties != nullptr)
      seconds = Pal_Properties_getInt(ctx, ctx->properties, "Quarel_HTTP_deadline", Http_DefaultDeadline);
    // Keeps the product with 1000 within 31 bits: the largest value let through is 2147483
    // seconds. A negative property becomes a huge unsigned number and is cut to the same limit.
    if (seconds > 0x7FFFFFFFu / 1000) seconds = 0x7FFFFFFFu / 1000;
    req->deadline = seconds > 0 ? Pal_ms_clock() + seconds * 1000 : 0;
    // 0 stands for no deadline, so a clock sum that wraps around to exactly 0 is moved on by one
    // millisecond.
    if (seconds > 0 && req->deadline == 0) req->deadline = 1;
    uint32_t floorSeconds = Http_DefaultFloorSeconds;
    req->floorBytes = Http_DefaultFloorBytes;
    if (ctx->properties != nullptr) {
      floorSeconds = Pal_Properties_getInt(ctx, ctx->properties, "Quarel_HTTP_floorSeconds", Http_DefaultFloorSeconds);
      req->floorBytes = Pal_Properties_getInt(ctx, ctx->properties, "Quarel_HTTP_floorBytes", Http_DefaultFloorBytes);
    }
    if (floorSeconds > 0x7FFFFFFFu / 1000) floorSeconds = 0x7FFFFFFFu / 1000;
    req->floorMs = floorSeconds * 1000;
    req->deadlineOpen = 1;
  }
  httpVeneer_applyDeadline(req);
}

/* ---- the shared record -------------------------------------------------------------------- */

int HttpVeneer_initialise(Kelda_Context *ctx) {
  if (ctx == nullptr) return Error_MissingArgument;
  // A second call for the same context leaves the existing state untouched and reports success.
  if (Network_slot(ctx)->httpVeneer != nullptr) return 0;
  auto *s = (HttpVeneerState *)Pal_Mem_calloc(1, sizeof(HttpVeneerState));
  if (s == nullptr) return Error_OutOfMemory;
  s->httpsEnabled = 1;
  // The state goes into the slot before the steps that can fail, because HttpVeneer_finalise finds
  // it there when it cleans up after a failure. The zeroed record and the two ready flags tell it
  // which mutexes exist.
  Network_slot(ctx)->httpVeneer = s;
  int err = Pal_Thread_mutexInit(ctx, &s->lockA);
  s->lockAReady = err == 0;
  if (err == 0) {
    err = Pal_Thread_mutexInit(ctx, &s->lockB);
    s->lockBReady = err == 0;
  }
  if (err == 0) err = Http_ServerDb_create(ctx, &s->serverDb);
  // Questions nobody answers are cancelled, so that their askers go on.
  if (err == 0 && ctx->events != nullptr &&
      Event_registerDefaultHandler(ctx->events, Event_Type_Authentication, httpVeneer_cancelAuth, nullptr) == 0)
    s->handlerEvents = ctx->events;
  if (err == 0) err = TcpCache_initialise(ctx);
  if (err != 0) HttpVeneer_finalise(ctx);
  return err;
}

void HttpVeneer_finalise(Kelda_Context *ctx) {
  HttpVeneerState *s = httpVeneer_state(ctx);
  if (s == nullptr) return;
  // If the context has been given other events since, the handler was not registered there and is
  // left alone.
  if (s->handlerEvents != nullptr && s->handlerEvents == ctx->events)
    Event_deregisterDefaultHandler(s->handlerEvents, Event_Type_Authentication, httpVeneer_cancelAuth, nullptr);
  while (s->accepted != nullptr) {
    HttpAcceptedHost *next = s->accepted->next;
    Pal_Mem_free(s->accepted->host);
    Pal_Mem_free(s->accepted);
    s->accepted = next;
  }
  httpVeneer_Creds_forgetAll(s);
  // The next pointer is read before the entry is destroyed. Retired credentials are freed here
  // whatever their reference count, so requests of this context have to be closed before this
  // runs.
  for (HttpCredentials *c = s->retired, *next; c != nullptr; c = next) {
    next = c->next;
    httpVeneer_Creds_destroy(c);
  }
  s->retired = nullptr;
  if (s->lockAReady) Pal_Thread_doMutexDestroy(&s->lockA);
  if (s->lockBReady) Pal_Thread_doMutexDestroy(&s->lockB);
  Http_ServerDb_destroy(s->serverDb);
  Pal_Mem_free(s->persistentHeaders);
  Pal_Mem_free(s->testClientNonce);
  Pal_Mem_free(s);
  Network_slot(ctx)->httpVeneer = nullptr;
  TcpCache_finalise(ctx);
}

// Takes effect at the next httpVeneer_setupFromUrl, which then fails for https URLs; requests
// already set up keep their scheme.
int Fs_HttpFss_disableHttps(Kelda_Context *ctx) {
  HttpVeneerState *s = httpVeneer_state(ctx);
  if (s == nullptr) return Http_Err_Missing;
  s->httpsEnabled = 0;
  return 0;
}

int Fs_HttpFss_enableEnumeration(Kelda_Context *ctx) {
  HttpVeneerState *s = httpVeneer_state(ctx);
  if (s == nullptr) return Http_Err_Missing;
  s->enumerationEnabled = 1;
  return 0;
}

// Header text is lines each ended by CR LF; a bare CR or LF would let the
// text write lines of its own choosing.
static int headerTextIsSound(const char *text, size_t length) {
  for (size_t i = 0; i < length; i++) {
    // A CR must have its LF directly after it, and the pair is then stepped over. "A: 1", CR, LF,
    // "B: 2" passes, while a lone CR or LF between the two fails.
    if (text[i] == '\r') {
      if (i + 1 >= length || text[i + 1] != '\n') return 0;
      i++;
      if (i + 1 < length && (text[i + 1] == '\r' || text[i + 1] == '\n')) return 0; // a blank line
    } else if (text[i] == '\n' || text[i] == 0) {
      return 0;
    }
  }
  return 1;
}

int Fs_HttpFss_setPersistentHeaderValues(Kelda_Context *ctx, const char *text) {
  HttpVeneerState *s = httpVeneer_state(ctx);
  if (s == nullptr) return Http_Err_Missing;
  // The old text is dropped before the new one is checked, so a refused text, null included,
  // leaves no persistent headers at all.
  Pal_Mem_free(s->persistentHeaders);
  s->persistentHeaders = nullptr;
  size_t n = text != nullptr ? strlen(text) : 0;
  if (n < 3) return Http_Err_ShortHeaderText;
  // Stored without the closing CR LF, because httpVeneer_makeReadRequest writes that itself after
  // the text.
  if (n >= 2 && text[n - 2] == '\r' && text[n - 1] == '\n') n -= 2;
  if (!headerTextIsSound(text, n)) return Http_Err_Protocol;
  s->persistentHeaders = httpVeneer_strndup(text, n);
  return s->persistentHeaders != nullptr ? 0 : Error_OutOfMemory;
}

void HttpVeneer_setDrainLimit(Kelda_Context *ctx, int limit) {
  HttpVeneerState *s = httpVeneer_state(ctx);
  if (s == nullptr) return;
  // Small positive limits are raised: 200 becomes 1000. Zero stays zero, and a negative limit
  // becomes zero.
  if (limit > 0 && limit < 1000) limit = 1000;
  s->drainLimit = limit < 0 ? 0 : limit;
}

void HttpVeneer_setRecordServerProperties(Kelda_Context *ctx, int on) {
  HttpVeneerState *s = httpVeneer_state(ctx);
  if (s != nullptr) s->recordServerProperties = on;
}

void HttpVeneer_setTestClientNonce(Kelda_Context *ctx, const char *cnonce) {
  HttpVeneerState *s = httpVeneer_state(ctx);
  if (s == nullptr) return;
  Pal_Mem_free(s->testClientNonce);
  // Keeps a copy, so the caller's text may go away; null clears the test value.
  s->testClientNonce = httpVeneer_strdup(cnonce);
}

/* ---- server properties ------------------------------------------------------------------- */

uint16_t *HttpVeneer_createHostPortKey(const char *host, int port) {
  if (host == nullptr) return nullptr;
  // A port outside 0 to 65535 is filed under 80, so lookups with 70000 and with 80 share one key.
  // The host "h" with port 8080 gives "h:8080". The caller frees the key.
  if (port >= 65536 || port < 0) port = 80;
  char tail[16];
  usnprintfchar(tail, sizeof tail, ":%d", port);
  size_t h = strlen(host), t = strlen(tail);
  auto *key = (uint16_t *)Pal_Mem_malloc((h + t + 1) * sizeof(uint16_t));
  if (key == nullptr) return nullptr;
  // Widens byte by byte without decoding UTF-8. That is enough for a lookup key as long as storing
  // and reading both build it here.
  for (size_t i = 0; i < h; i++) key[i] = (unsigned char)host[i];
  for (size_t i = 0; i < t; i++) key[h + i] = (unsigned char)tail[i];
  key[h + t] = 0;
  return key;
}

int HttpVeneer_setServerProperties(Kelda_Context *ctx, const uint32_t props[2], const char *host, int port) {
  HttpVeneerState *s = httpVeneer_state(ctx);
  if (s == nullptr || host == nullptr) return Http_Err_Missing;
  // The key is built before the lock is taken, which keeps allocation out of the locked section.
  uint16_t *key = HttpVeneer_createHostPortKey(host, port);
  if (key == nullptr) return Error_OutOfMemory;
  Pal_Thread_doMutexLock(&s->lockA);
  int err = Http_ServerDb_add(s->serverDb, key, props);
  Pal_Thread_doMutexUnlock(&s->lockA);
  Pal_Mem_free(key);
  return err;
}

int HttpVeneer_getServerProperties(Kelda_Context *ctx, const char *host, int port, uint32_t props[2]) {
  // Cleared first, so that the caller has defined values on the error returns too.
  props[0] = props[1] = 0;
  HttpVeneerState *s = httpVeneer_state(ctx);
  if (s == nullptr || host == nullptr) return Http_Err_Missing;
  uint16_t *key = HttpVeneer_createHostPortKey(host, port);
  if (key == nullptr) return Error_OutOfMemory;
  Pal_Thread_doMutexLock(&s->lockA);
  int err = Http_ServerDb_get(s->serverDb, key, props);
  Pal_Thread_doMutexUnlock(&s->lockA);
  Pal_Mem_free(key);
  // A host that is not in the database is a normal answer: the call succeeds, and the
  // ServerDb_Unknown bit in the second word tells it apart from a host stored with zero
  // properties.
  if (err == ServerDb_NotFound) {
    props[1] |= ServerDb_Unknown;
    err = 0;
  }
  return err;
}

/* ---- opening --------------------------------------------------------------------------- */

// A proxy exclusion list matches when the host ends with one of its entries.
static int excluded(const char *host, const char *list) {
  size_t hostLength = strlen(host);
  const char *end = list + strlen(list);
  while (end > list) {
    while (end > list && (end[-1] == ' ' || end[-1] == ',' || end[-1] == ';')) end--;
    const char *start = end;
    while (start > list && start[-1] != ' ' && start[-1] != ',' && start[-1] != ';') start--;
    size_t n = (size_t)(end - start);
    // n is 0 when the list starts with separators. Such an empty entry has to be skipped, since it
    // would match every host.
    if (n > 0 && n <= hostLength && memcmp(host + hostLength - n, start, n) == 0) return 1;
    end = start;
  }
  return 0;
}

static char *propertyUtf8(Kelda_Context *ctx, const char *name, int *exists) {
  *exists = 0;
  if (ctx->properties == nullptr) return nullptr;
  uint16_t *value = Pal_Properties_getString(ctx, ctx->properties, name, nullptr);
  if (value == nullptr) return nullptr;
  *exists = 1;
  // The property was found, so exists stays 1 even when this conversion fails. Null together with
  // exists set is how chooseProxy recognises that memory ran out.
  char *out = httpVeneer_utf8(value);
  Pal_Mem_free(value);
  return out;
}

static int chooseProxy(HttpVeneerRequest *req, int https) {
  Kelda_Context *ctx = req->ctx;
  // The earlier choice is forgotten first, so a request that is set up again for another URL does
  // not keep its old proxy. req->host must already be filled in, because the exclusion list is
  // compared with it.
  Pal_Mem_free(req->proxyHost);
  req->proxyHost = nullptr;
  req->proxied = 0;
  char *proxy = nullptr;
  char *exclusions = nullptr;
  int fromProperties = 0;
  if (ctx->properties != nullptr && Pal_Properties_getInt(ctx, ctx->properties, "HttpProxyEnable", 0) != 0) {
    // A setting that is there, even empty, decides: empty means no proxy.
    const char *name = https ? "Quarel_httpsProxy" : "HttpProxy";
    int exists = 0;
    if (Pal_Properties_hasKey(ctx, ctx->properties, name)) {
      proxy = propertyUtf8(ctx, name, &exists);
      if (proxy == nullptr && exists) return Error_OutOfMemory;
      // The key is there even if its value could not be read as a text, and a key that is there
      // keeps the environment from being asked.
      exists = 1;
    }
    if (exists) {
      fromProperties = 1;
      int listed = 0;
      if (proxy != nullptr && proxy[0] != 0) exclusions = propertyUtf8(ctx, "NoProxyFor", &listed);
    }
  }
  if (!fromProperties) {
    const char *env = nullptr;
    if (https) env = Pal_getenv("https_proxy");
    // http_proxy stands in for https only when https_proxy is not set at all. An empty https_proxy
    // is not null, so it ends the search and the request goes direct.
    if (env == nullptr) env = Pal_getenv("http_proxy");
    if (env != nullptr && env[0] != 0) {
      proxy = httpVeneer_strdup(env);
      if (proxy == nullptr) return Error_OutOfMemory;
      const char *list = Pal_getenv("no_proxy");
      if (list != nullptr && list[0] != 0) exclusions = httpVeneer_strdup(list);
    }
  }
  int err = 0;
  // An empty setting or an excluded host ends here with no error and with proxied still 0.
  if (proxy != nullptr && proxy[0] != 0 && !(exclusions != nullptr && excluded(req->host, exclusions))) {
    uint16_t *text = httpVeneer_utf16(proxy, strlen(proxy));
    Url *url = text != nullptr ? Url_createFromUserInput(text) : nullptr;
    uint16_t *user = nullptr, *password = nullptr, *host = nullptr, port = 0;
    if (url == nullptr) err = Error_OutOfMemory;
    else err = Url_splitAuthority(url, &user, &password, &host, &port); // a bad port keeps its own code
    if (err == 0 && (host == nullptr || host[0] == 0)) err = Http_Err_NoHost;
    if (err == 0) {
      req->proxyHost = httpVeneer_utf8(host);
      if (req->proxyHost == nullptr) err = Error_OutOfMemory;
      else if (httpVeneer_hasLineBreak(req->proxyHost, -1) || strchr(req->proxyHost, ' ') != nullptr)
        err = Http_Err_Protocol;
      req->proxyPort = port != 0 ? port : 80;
      // Set last and only on success, so proxied implies a proxy host that passed the checks and a
      // port.
      req->proxied = err == 0;
    }
    Pal_Mem_free(user);
    Pal_Mem_free(password);
    Pal_Mem_free(host);
    Url_destroy(url);
    Pal_Mem_free(text);
  }
  Pal_Mem_free(proxy);
  Pal_Mem_free(exclusions);
  return err;
}

// Escapes every byte of the target outside RFC 3986's unreserved and
// reserved characters (an existing escape is kept as written).
static char *escapeTarget(const char *text) {
  static const char allowed[] = "-._~:/?[]@!$&'()*+,;=%";
  size_t n = strlen(text);
  // In the worst case each byte turns into three, and a leading slash and the terminator are
  // added.
  char *out = (char *)Pal_Mem_malloc(3 * n + 2);
  if (out == nullptr) return nullptr;
  size_t o = 0;
  if (text[0] != '/') out[o++] = '/';
  for (size_t i = 0; i < n; i++) {
    unsigned char c = (unsigned char)text[i];
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                (c != 0 && strchr(allowed, c) != nullptr);
    // A percent sign stays only in front of two hex digits; otherwise it is escaped itself. "a
    // b%zz" becomes "/a%20b%25zz", while "%20" stays as written and is not escaped twice.
    if (c == '%' && !(i + 2 < n && isHexDigit((unsigned char)text[i + 1]) && isHexDigit((unsigned char)text[i + 2])))
      keep = false;
    if (keep) {
      out[o++] = (char)c;
    } else {
      static const char hex[] = "0123456789ABCDEF";
      out[o++] = '%';
      out[o++] = hex[c >> 4];
      out[o++] = hex[c & 15];
    }
  }
  out[o] = 0;
  return out;
}


int httpVeneer_setupFromUrl(HttpVeneerRequest *req) {
  HttpVeneerState *s = httpVeneer_state(req->ctx);
  if (req->url == nullptr || req->ctx == nullptr || s == nullptr) return Http_Err_Missing;
  Url *url = req->url;

  // Releases what an earlier run left behind, so the function can run again on the same request
  // after its URL has changed. The pointers are cleared at once, because an error return further
  // down leaves them to HttpVeneer_close.
  Pal_Mem_free(req->customHeaders);
  Pal_Mem_free(req->body);
  Pal_Mem_free(req->referer);
  req->customHeaders = nullptr;
  req->body = nullptr;
  req->bodyLength = 0;
  req->referer = nullptr;
  const char *header = nullptr;
  const unsigned char *body = nullptr;
  uint32_t length = 0;
  // Header text that comes with a post buffer takes precedence; the URL's own header text is used
  // when the post buffer gives none.
  req->isPost = Url_getPostBuffer(url, nullptr, &header, &body, &length) != 0;
  if (header == nullptr) header = Url_getHeader(url);
  if (header != nullptr) {
    size_t n = strlen(header);
    // The text is copied into the request as it is, so it must end its last line with CR LF.
    // Without that, the header written next would run on in the same line.
    if (!headerTextIsSound(header, n) || (n > 0 && (n < 2 || header[n - 2] != '\r' || header[n - 1] != '\n')))
      return Http_Err_Protocol;
    req->customHeaders = httpVeneer_strdup(header);
    if (req->customHeaders == nullptr) return Error_OutOfMemory;
  }
  if (req->isPost && body != nullptr && length > 0) {
    // The request gets its own copy of the body, because it may have to be written more than once.
    req->body = (unsigned char *)Pal_Mem_malloc(length);
    if (req->body == nullptr) return Error_OutOfMemory;
    memcpy(req->body, body, length);
    req->bodyLength = length;
  }
  const char *referer = Url_getReferer(url);
  if (referer != nullptr) {
    if (httpVeneer_hasLineBreak(referer, -1)) return Http_Err_Protocol;
    req->referer = httpVeneer_strdup(referer);
    if (req->referer == nullptr) return Error_OutOfMemory;
  }
  req->tls = 0;
  int scheme = Url_getScheme(url);
  if (scheme == Url_SchemeHttps) {
    if (!s->httpsEnabled) return Http_Err_HttpsDisabled;
    req->tls = 1;
  } else if (scheme != Url_SchemeHttp) {
    return Http_Err_Disabled;
  }

  char *pathQuery = Url_toUtf8String(url, Url_Path | Url_Query);
  if (pathQuery == nullptr) return Error_OutOfMemory;
  Pal_Mem_free(req->path);
  req->path = escapeTarget(pathQuery);
  Pal_Mem_free(pathQuery);
  if (req->path == nullptr) return Error_OutOfMemory;

  uint16_t *user = nullptr, *password = nullptr, *host = nullptr, port = 0;
  // An authority that does not parse (a bad port) keeps its own code.
  int split = Url_splitAuthority(url, &user, &password, &host, &port);
  // Returns before the old user, password and host are freed, so the request still holds valid
  // pointers.
  if (split != 0) return split;
  Pal_Mem_free(req->user);
  Pal_Mem_free(req->password);
  Pal_Mem_free(req->host);
  req->user = httpVeneer_utf8(user);
  req->password = httpVeneer_utf8(password);
  req->host = httpVeneer_utf8(host);
  int err = 0;
  // Null is a fair result for a part the URL does not have. It means out of memory only when the
  // source text was there.
  if ((user != nullptr && req->user == nullptr) || (password != nullptr && req->password == nullptr) ||
      (host != nullptr && req->host == nullptr))
    err = Error_OutOfMemory;
  Pal_Mem_free(user);
  Pal_Mem_free(password);
  Pal_Mem_free(host);
  if (err != 0) return err;
  // Decoding has to come before the line break check below: an escaped line break such as %0A
  // becomes visible to that check only in its decoded form.
  percentDecode(req->user);
  percentDecode(req->password);
  if (req->host == nullptr || req->host[0] == 0) return Http_Err_NoHost;
  // The host is written unescaped into the Host line, the CONNECT line and the absolute target, so
  // blanks, control characters and the separators of a URL are refused.
  for (const char *p = req->host; *p != 0; p++)
    if ((unsigned char)*p <= ' ' || *p == 0x7F || *p == '/' || *p == '@') return Http_Err_Protocol;
  if (httpVeneer_hasLineBreak(req->user, -1) || httpVeneer_hasLineBreak(req->password, -1)) return Http_Err_Protocol;
  req->port = port != 0 ? port : req->tls ? 443 : 80;

  err = chooseProxy(req, req->tls);
  if (err != 0) return err;

  req->tlsAccepted = 0;
  Pal_Thread_doMutexLock(&s->lockA);
  // Only the head is read under the lock. HttpVeneer_connect puts new entries in front with their
  // next pointer already set, so the chain behind this head does not change while it is walked.
  // HttpVeneer_finalise frees the chain, so it must not run at the same time.
  HttpAcceptedHost *head = s->accepted;
  Pal_Thread_doMutexUnlock(&s->lockA);
  for (HttpAcceptedHost *h = head; h != nullptr; h = h->next)
    if (h->port == req->port && http_strcaseEQ(h->host, req->host)) {
      req->tlsAccepted = 1;
      break;
    }

  // Comes last, when host, port, path, user and proxy are those of the current URL. Proxy
  // credentials are looked up only when a proxy was chosen.
  httpVeneer_Creds_find(req, nullptr, 0, req->proxied ? Http_AuthServer | Http_AuthProxy : Http_AuthServer);
  return 0;
}

int HttpVeneer_open(HttpVeneerRequest **out, Url *url, uint32_t flags, uint32_t *granted, Kelda_Context *ctx) {
  if (out != nullptr) *out = nullptr;
  if (out == nullptr || url == nullptr || ctx == nullptr) return Http_Err_Missing;
  // Filled in before the later checks, so it is set even when opening fails further down. The bit
  // 8 is granted only after enumeration has been enabled.
  if (granted != nullptr) *granted = (flags & 1) | 0x20000000u;
  HttpVeneerState *s = httpVeneer_state(ctx);
  if (s == nullptr) return Http_Err_Missing;
  if (granted != nullptr && s->enumerationEnabled) *granted |= flags & 8;
  if (Pal_getenv("KELDA_DISABLEHTTP") != nullptr) return Http_Err_Disabled;
  auto *req = (HttpVeneerRequest *)Pal_Mem_calloc(1, sizeof(HttpVeneerRequest));
  if (req == nullptr) return Error_OutOfMemory;
  req->ctx = ctx;
  // The Url is borrowed, not copied, and HttpVeneer_close does not destroy it, so it has to
  // outlive the request.
  req->url = url;
  req->head = (flags & 0x80) != 0;
  // Zero would be a real length, position or time, so -1 marks these fields as not known.
  // HttpVeneer_sendRequest relies on responseStart being -1 to see that no answer has begun.
  req->contentLength = -1;
  req->responseStart = -1;
  req->rangeAllowed = 1;
  req->ifModifiedSince = -1;
  req->conditionsMet = 1;
  req->lastLevel = 3;
  for (int &p : req->headerPos) p = -1;
  req->certMode = (flags & 0x4000000) ? 1 : (flags & 0x2000000) ? 2 : 0;

  int err = 0;
  if (Network_slot(ctx)->navigator != nullptr) {
    uint16_t *ua = Navigator_getUrlSpecificUaString(ctx, url);
    // No text from the navigator is not an error: the request then goes out without a User-Agent
    // line.
    if (ua != nullptr) {
      req->userAgent = httpVeneer_utf8(ua);
      Pal_Mem_free(ua);
      if (req->userAgent == nullptr) err = Error_OutOfMemory;
    }
  } else {
    req->userAgent = httpVeneer_strdup(DefaultUserAgent);
    if (req->userAgent == nullptr) err = Error_OutOfMemory;
  }
  // Requests are signed whether or not the engine has a navigator.
  if (err == 0 && Network_slot(ctx)->oauthSigner != nullptr) err = OAuthSigner_signUrl(Network_slot(ctx)->oauthSigner, url);
  if (err == 0 && httpVeneer_hasLineBreak(req->userAgent, -1)) err = Http_Err_Protocol;
  if (err == 0) err = httpVeneer_setupFromUrl(req);
  if (err == 0 && ctx->properties != nullptr) {
    req->sendKeepAlive = Pal_Properties_getInt(ctx, ctx->properties, "Quarel_HttpSendKeepAlive", 0) != 0;
    req->acceptPreference = Pal_Properties_getInt(ctx, ctx->properties, "Quarel_HttpAccept_Preferences", 0);
    req->notifyActivity = Pal_Properties_getInt(ctx, ctx->properties, "Quarel_EnableNotifyNetworkActivity", 0) != 0;
  }
  if (err != 0) {
    // Works on a half-built request because the record started zeroed and the pointers not yet set
    // are null.
    HttpVeneer_close(req);
    return err;
  }
  *out = req;
  return 0;
}

int HttpVeneer_close(HttpVeneerRequest *req) {
  if (req == nullptr) return 0;
  // With sentByCaller set the connection is left alone, since whoever drove the sending decides
  // what becomes of it.
  if (!req->sentByCaller) HttpVeneer_connRelease(req);
  if (req->ssl != nullptr) {
    TcpSslStatus_clear(req->ssl);
    Pal_Mem_free(req->ssl);
  }
  httpVeneer_Creds_releaseRef(req, &req->serverCreds);
  httpVeneer_Creds_releaseRef(req, &req->proxyCreds);
  if (req->password != nullptr) memset(req->password, 0, strlen(req->password));
  Pal_Mem_free(req->path);
  Pal_Mem_free(req->user);
  Pal_Mem_free(req->password);
  Pal_Mem_free(req->host);
  Pal_Mem_free(req->proxyHost);
  Pal_Mem_free(req->headerBuf);
  Pal_Mem_free(req->customHeaders);
  Pal_Mem_free(req->body);
  Pal_Mem_free(req->referer);
  Pal_Mem_free(req->userAgent);
  ZLib_inflateFin(req->inflater);
  Url_destroy(req->redirectFrom);
  httpVeneer_dropRanges(req);
  Pal_Mem_free(req);
  return 0;
}

/* ---- connections --------------------------------------------------------------------------- */

int HttpVeneer_notifyManagedConnection(HttpVeneerRequest *req, int event) {
  if (req->handler == nullptr) return 0;
  // Built from req->conn at the time of the call, so callers change the connection first and
  // report afterwards; the handler then sees the new one, or null after a destroy.
  HttpVeneer_ConnEvent e = {req->ctx, req->conn, req->handlerData};
  int err = req->handler(&e, event);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  return err;
}

void HttpVeneer_setConnection(HttpVeneerRequest *req, TcpBuffer *conn) {
  if (req == nullptr) return;
  // Replaces the pointer without releasing the old connection, which is up to the caller. Passing
  // null also forgets that a request was written, so the next HttpVeneer_sendRequest connects and
  // writes again.
  req->conn = conn;
  httpVeneer_applyDeadline(req);
  if (conn == nullptr) req->sentByCaller = req->requestWritten = 0;
  req->connSupplied = conn != nullptr;
}

void HttpVeneer_setConnectionHandler(HttpVeneerRequest *req, HttpVeneer_ConnHandler fn, void *data) {
  if (req == nullptr) return;
  req->handler = fn;
  req->handlerData = data;
  req->endOfData = 0;
}

void HttpVeneer_setCondition(HttpVeneerRequest *req, int64_t time, const char *etag) {
  if (req == nullptr) return;
  req->ifModifiedSince = time;
  // The pointer is kept, not a copy, so the text has to stay valid as long as the request may be
  // written. It is checked for line breaks at that time.
  req->etag = etag;
}

void HttpVeneer_destroyConnection(HttpVeneerRequest *req) {
  if (req == nullptr || req->conn == nullptr) return;
  // Unlike HttpVeneer_connRelease this never pools the connection, and it tells the handler. The
  // pointer is cleared before the handler runs.
  TcpCache_connDestroy(req->ctx, req->conn);
  req->conn = nullptr;
  HttpVeneer_notifyManagedConnection(req, HttpVeneer_ConnChanged);
}

void HttpVeneer_connRelease(HttpVeneerRequest *req) {
  if (req == nullptr || req->conn == nullptr) return;
  // Only a connection whose answer was read to its end can be reused. Bytes left over from this
  // answer would otherwise be taken for the start of the next one.
  if (req->endOfData) TcpCache_connIdle(req->ctx, req->conn);
  else TcpCache_connDestroy(req->ctx, req->conn);
  req->conn = nullptr;
}

// The CONNECT exchange with the proxy; *date gets the proxy's Date value.
static int openTunnel(HttpVeneerRequest *req, char **date) {
  *date = nullptr;
  int rounds = 0;
  int authenticated = 0;
  for (;;) {
    // CONNECT goes out at most three times. If the third answer is again a 407, its body is still
    // drained and the fourth pass ends here.
    if (++rounds > Http_MaxTunnelRounds) return Http_Err_TunnelRefused;
    HttpRequestBuffer b;
    if (httpVeneer_String_create(&b) != 0) return Error_OutOfMemory;
    char port[16];
    usnprintfchar(port, sizeof port, ":%d", req->port);
    httpVeneer_appendText(&b, "CONNECT ");
    httpVeneer_appendText(&b, req->host);
    httpVeneer_appendText(&b, port);
    httpVeneer_appendText(&b, " HTTP/1.1\r\n");
    if (req->userAgent != nullptr) {
      httpVeneer_appendText(&b, "User-Agent: ");
      httpVeneer_appendText(&b, req->userAgent);
      httpVeneer_appendText(&b, "\r\n");
    }
    httpVeneer_appendText(&b, "Host: ");
    httpVeneer_appendText(&b, req->host);
    httpVeneer_appendText(&b, "\r\n");
    if (req->sendKeepAlive) httpVeneer_appendText(&b, "Proxy-Connection: keep-alive\r\n");
    // Run in each round, so that the header written next uses the credentials httpVeneer_authorise
    // obtained from the previous 407.
    httpVeneer_Creds_checkCredentials(req);
    httpVeneer_writeAuthHeader(req, &b, req->proxyCreds, 4);
    httpVeneer_appendText(&b, "\r\n");
    int err = b.error;
    if (err == 0) err = TcpBuffer_write(req->conn, b.data, (int)b.length);
    httpVeneer_String_destroy(&b);
    if (err != 0) return err;

    httpVeneer_resetHeaderBuffer(req);
    int retry = 0;
    err = HttpVeneer_readHeaders(req, &retry);
    if (err != 0) return err;
    // The proxy gave no usable answer. After an authentication round the caller gets a code of its
    // own, so that it can tell this from a proxy that refused from the start.
    if (retry || req->headerLen == 0) return authenticated ? Http_Err_AuthRetry : Http_Err_TunnelRefused;
    int status = httpVeneer_statusCode(req->headerBuf, req->headerLen);
    req->status = status;
    if (status == 407) {
      err = httpVeneer_authorise(req, &req->proxyCreds, Http_AuthProxy);
      if (err != 0) return err;
      // No credentials came out of the challenge, so another CONNECT would get the same answer.
      // The 407 is reported as the final status.
      if (req->proxyCreds == nullptr) {
        req->chunked = 0;
        sendStatusCode(req);
        return Http_Err_TunnelRefused;
      }
      authenticated = 1;
      err = scanLengthAndEncoding(req, status);
      if (err != 0) return err;
      // The 407's body has to be read off the connection, because the next CONNECT uses the same
      // one and its answer follows directly. endOfData is cleared afterwards, since what ended is
      // the proxy's answer and not the one the request is for.
      if (req->contentLength >= 1 || req->chunked) {
        err = HttpVeneer_suckData(req);
        if (err != 0) return err;
        req->endOfData = 0;
      }
      continue;
    }
    if (status < 200 || status > 299) {
      req->chunked = 0;
      sendStatusCode(req);
      return Http_Err_TunnelRefused;
    }
    // Credentials are stored only now, after the proxy has accepted them.
    if (authenticated) httpVeneer_Creds_store(req, req->proxyCreds);
    int length = 0;
    const char *value = httpVeneer_headerValue(req, Hdr_Date, &length);
    if (value != nullptr) *date = httpVeneer_strndup(value, (size_t)length);
    // Leaves no trace of the proxy's answer, so the origin's headers and status start from an
    // empty state.
    httpVeneer_resetHeaderBuffer(req);
    req->status = 0;
    return 0;
  }
}

// A new copy of a host without the brackets of an IP literal; null on out
// of memory.
static char *bareHost(const char *host) {
  size_t n = strlen(host);
  // "[::1]" has 5 characters and yields the 3 between the brackets, "::1".
  if (n >= 2 && host[0] == '[' && host[n - 1] == ']') return httpVeneer_strndup(host + 1, n - 2);
  return httpVeneer_strdup(host);
}

int HttpVeneer_connect(HttpVeneerRequest *req, int forceNew) {
  if (req == nullptr) return Http_Err_Missing;
  // An existing connection is used as it is, even with forceNew set; a caller that wants another
  // one has to drop this one first.
  if (req->conn != nullptr) {
    notifyNetworkActivity(req, 0, 0);
    return 0;
  }
  notifyNetworkActivity(req, 0, 1);
  // An IP literal is bracketed in the address and the Host header, and
  // connected to without its brackets.
  char *address = bareHost(req->proxied ? req->proxyHost : req->host);
  if (address == nullptr) return Error_OutOfMemory;
  int port = req->proxied ? req->proxyPort : req->port;
  // The leg to a proxy is plain; a tunnelled connection is pooled under the
  // origin, apart from plain connections to it.
  int secure = req->tls && !req->proxied;
  // The pool key says who is at the far end. Plain requests through a proxy share connections
  // under the proxy's host and port, whatever their origin. A tunnel leads to one origin, so it is
  // filed under that origin with 65536 added to the port: 443 becomes 65979, which no real port
  // can equal.
  const char *keyHost = req->proxied && !req->tls ? req->proxyHost : req->host;
  int keyPort = req->proxied ? (req->tls ? req->port + 0x10000 : req->proxyPort) : req->port;
  int isNew = 1;
  // A POST asks for a new connection just as forceNew does. An idle connection may already have
  // been closed by the server, and a POST is not harmless to repeat.
  int err = TcpCache_createConnection(req->ctx, address, port, secure, keyHost, keyPort, &isNew,
                                      forceNew || req->isPost, &req->conn);
  Pal_Mem_free(address);
  if (err != 0) {
    req->conn = nullptr;
    return err;
  }
  HttpVeneer_notifyManagedConnection(req, HttpVeneer_ConnChanged);
  httpVeneer_applyDeadline(req);
  // A plain connection needs nothing more, and one taken from the pool has its tunnel and
  // handshake behind it.
  if (!isNew || !req->tls) return 0;

  if (req->ssl != nullptr) {
    TcpSslStatus_clear(req->ssl);
    Pal_Mem_free(req->ssl);
  }
  req->ssl = (TcpSslStatus *)Pal_Mem_calloc(1, sizeof(TcpSslStatus));
  if (req->ssl == nullptr) {
    HttpVeneer_destroyConnection(req);
    return Error_OutOfMemory;
  }
  req->ssl->checkRoot = 1; // certificates are always checked
  char *date = nullptr;
  if (req->proxied) {
    // The tunnel must stand before the handshake starts, since the TLS bytes have to reach the
    // origin and not the proxy. date stays null without a proxy.
    err = openTunnel(req, &date);
    if (err != 0) {
      HttpVeneer_destroyConnection(req);
      httpVeneer_resetHeaderBuffer(req);
      Pal_Mem_free(date);
      return err;
    }
  }
  char *name = bareHost(req->host);
  err = name != nullptr ? TcpBuffer_startSsl(req->conn, name, req->port, date, req->ssl) : Error_OutOfMemory;
  Pal_Mem_free(name);
  Pal_Mem_free(date);
  // The positions found in the proxy's answer refer to header text that openTunnel has discarded.
  for (int &p : req->headerPos) p = -1;
  // Verification stays on: any problem the handshake shows fails the
  // connection, also for a host accepted earlier.
  if (err == 0 && req->ssl->problems != 0) err = Tcp_Err_Ssl;
  if (err != 0) {
    HttpVeneer_destroyConnection(req);
    return err;
  }
  if (!req->tlsAccepted) {
    HttpVeneerState *s = httpVeneer_state(req->ctx);
    auto *h = (HttpAcceptedHost *)Pal_Mem_calloc(1, sizeof(HttpAcceptedHost));
    if (h != nullptr) h->host = httpVeneer_strdup(req->host);
    if (h == nullptr || h->host == nullptr) {
      Pal_Mem_free(h);
      HttpVeneer_destroyConnection(req);
      return Error_OutOfMemory;
    }
    h->port = req->port;
    Pal_Thread_doMutexLock(&s->lockA);
    // The entry is complete before it becomes the head, because httpVeneer_setupFromUrl walks the
    // list after letting go of the lock.
    h->next = s->accepted;
    s->accepted = h;
    Pal_Thread_doMutexUnlock(&s->lockA);
    req->tlsAccepted = 1;
  }
  return 0;
}

int HttpVeneer_sendRequest(HttpVeneerRequest *req, int readSize) {
  if (req == nullptr) return Http_Err_Missing;
  req->sentByCaller = 1;
  // Armed before connecting, so the time spent on the tunnel and the handshake counts too.
  // HttpVeneer_connect applies the limits as soon as it has a connection.
  httpVeneer_armDeadline(req);
  int err = HttpVeneer_connect(req, req->retry > 0);
  // Nothing is written while an answer has begun or a request is already out, so calling again
  // does not send the request twice. A retry count above 0 makes the call above ask for a fresh
  // connection.
  if (err == 0 && req->responseStart == -1 && !req->requestWritten) err = httpVeneer_makeReadRequest(req, readSize);
  if (err == 0) req->requestWritten = 1;
  return err;
}

/* ---- writing the request ------------------------------------------------------------------ */

namespace {
// The files of an upload, opened when the request is written: each goes
// into the body at its offset (counted in the body without the files).
struct Attachment {
  // Points into the Url's own list of files, so that list must not change while the request is
  // written.
  const Url_FileData *data;
  File *file;
  uint64_t size;
};
struct Attachments {
  Attachment *list = nullptr;
  int count = 0;
  uint64_t bytes = 0;
  // Runs on each way out of httpVeneer_makeReadRequest, error returns included. count grows only
  // after a file has opened and given its size, so the loop meets no empty entries.
  ~Attachments() {
    for (int i = 0; i < count; i++) File_close(list[i].file);
    Pal_Mem_free(list);
  }
  // A file that does not open is left out, and its name cleared so that
  // later requests leave it out too.
  int open(HttpVeneerRequest *req) {
    int n = 0;
    for (const Url_FileData *f = Url_getFileData(req->url); f != nullptr; f = f->next) n++;
    if (n == 0) return 0;
    list = (Attachment *)Pal_Mem_calloc((size_t)n, sizeof(Attachment));
    if (list == nullptr) return Error_OutOfMemory;
    uint32_t at = 0;
    for (Url_FileData *f = Url_getFileData(req->url); f != nullptr; f = f->next) {
      // Offsets must not go backwards or past the body, because the sending loop writes the body
      // in order and cannot return to an earlier part.
      if (f->offset < at || f->offset > req->bodyLength) return Http_Err_Protocol;
      at = f->offset;
      if (f->name == nullptr) continue;
      Url *source = Url_create(f->name);
      if (source == nullptr) return Error_OutOfMemory;
      File *file = nullptr;
      int err = File_open(source, File_Mode_Read, &file, nullptr, req->ctx);
      Url_destroy(source);
      void *value = nullptr;
      // Content-Length is announced before the files are sent, so a file that cannot tell its
      // length is treated like one that does not open.
      if (err == 0 && (File_getInfo(file, File_Info_Length, &value) != 0 || value == nullptr)) err = Http_Err_Protocol;
      if (err != 0) {
        if (file != nullptr) File_close(file);
        Pal_Mem_free(f->name);
        f->name = nullptr;
        continue;
      }
      uint64_t size = *(const uint64_t *)value;
      // Keeps the sum of the sizes within 2 to the power of 62, which leaves room to add the
      // 32-bit body length and still fit a signed 64-bit number.
      if (size > ((uint64_t)1 << 62) - bytes) {
        File_close(file);
        return Http_Err_BodyTooLarge;
      }
      list[count++] = Attachment{f, file, size};
      bytes += size;
    }
    return 0;
  }
};
} // namespace

// Notification kind 6: a file of an upload was sent (value 1) or not (0),
// with its name as UTF-8; without a name, the upload was too large to send.
static void uploadNotify(HttpVeneerRequest *req, int sent, const uint16_t *name) {
  Kelda_Context *ctx = req->ctx;
  if (ctx == nullptr || ctx->events == nullptr) return;
  NotifyEvent n = {};
  n.kind = 6;
  n.word[0] = Url_getIdentifier(req->url);
  n.word[1] = (void *)(intptr_t)sent;
  char *text = httpVeneer_utf8(name); // the event keeps a copy
  n.word[2] = text;
  if (name == nullptr || text != nullptr) Error_signalOomIfOom(Event_dispatchNotify(ctx->events, &n));
  Pal_Mem_free(text);
}

// Sends a file's bytes, read in 4096-byte blocks; a file that no longer has
// the size announced in Content-Length fails the request (808).
static int streamFile(HttpVeneerRequest *req, const Attachment &f) {
  uint64_t sent = 0;
  for (;;) {
    const unsigned char *data = nullptr;
    size_t n = 0;
    int err = File_read(f.file, 4096, &data, &n);
    if (err != 0) return err;
    // A file that grew since it was opened is cut at the announced size; more bytes would be read
    // by the server as the next request. A size of 10000 goes out as 4096, 4096 and 1808.
    if (n > f.size - sent) n = (size_t)(f.size - sent);
    if (n > 0) err = TcpBuffer_write(req->conn, data, (int)n);
    File_readDone(f.file, n);
    if (err != 0) return err;
    sent += n;
    // Reading nothing ends the loop too, so a file that shrank is caught by the comparison below
    // instead of being read for ever.
    if (n == 0 || sent == f.size) break;
  }
  return sent == f.size ? 0 : Http_Err_Protocol;
}

// The name is passed with its colon, as in "Cookie:". httpVeneer_makeReadRequest uses this to
// leave out a line of its own where the caller's headers already have one.
static int customHas(HttpVeneerRequest *req, const char *name) {
  return req->customHeaders != nullptr &&
         Fs_httpHeaderScan(req->customHeaders, strlen(req->customHeaders), name, strlen(name)) != nullptr;
}

int httpVeneer_makeReadRequest(HttpVeneerRequest *req, int readSize) {
  Kelda_Context *ctx = req->ctx;
  req->inExchange = 1;
  req->exchangeDone = 0;
  notifyNetworkActivity(req, 1, 0);
  httpVeneer_Creds_checkCredentials(req);
  HttpRequestBuffer b;
  if (httpVeneer_String_create(&b) != 0) return Error_OutOfMemory;
  // The numbers are those httpVeneer_writeAuthHeader takes for its method. HEAD is tested first
  // and wins over POST.
  int method = req->head ? 3 : req->isPost ? 2 : 1;
  httpVeneer_appendText(&b, method == 3 ? "HEAD " : method == 2 ? "POST " : "GET ");
  if (req->proxied && !req->tls) {
    httpVeneer_appendText(&b, "http://");
    httpVeneer_appendText(&b, req->host);
    if (req->port != 80) {
      httpVeneer_appendText(&b, ":");
      appendNumber(&b, req->port);
    }
  }
  httpVeneer_appendText(&b, req->path);
  httpVeneer_appendText(&b, " HTTP/1.1\r\n");
  uint32_t maxGet = ctx->properties != nullptr
                        ? Pal_Properties_getInt(ctx, ctx->properties, "Quarel_httpReqMaxGetSize", 0) : 0;
  // At this point the buffer holds just the request line, so the limit covers method, target and
  // version but no headers. 0 means no limit.
  if (maxGet != 0 && maxGet < b.length) {
    httpVeneer_String_destroy(&b);
    return Http_Err_RequestTooLong;
  }
  httpVeneer_appendText(&b, "Host: ");
  httpVeneer_appendText(&b, req->host);
  if (!((req->port == 80 && !req->tls) || (req->port == 443 && req->tls))) {
    httpVeneer_appendText(&b, ":");
    appendNumber(&b, req->port);
  }
  httpVeneer_appendText(&b, "\r\n");
  if (req->sendKeepAlive)
    httpVeneer_appendText(&b, req->proxied ? "Proxy-Connection: keep-alive\r\n" : "Connection: keep-alive\r\n");
  if (req->userAgent != nullptr) {
    httpVeneer_appendText(&b, "User-Agent: ");
    httpVeneer_appendText(&b, req->userAgent);
    httpVeneer_appendText(&b, "\r\n");
  }
  // Proxy credentials go only to a proxy that sees the request itself.
  if (req->proxied && !req->tls) httpVeneer_writeAuthHeader(req, &b, req->proxyCreds, method);
  httpVeneer_writeAuthHeader(req, &b, req->serverCreds, method);
  req->authorised = req->serverCreds != nullptr || customHas(req, "Authorization:");

  // Resumes at the read position, for instance after a seek or a lost connection. With an inflater
  // at work the read position counts unpacked bytes, so serverPos is not set from it.
  if (req->readPos > 0 && req->rangeAllowed) {
    req->responseStart = req->readPos;
    if (req->inflater == nullptr) req->serverPos = req->readPos;
  }
  if (req->rangeCount > 0) {
    // What is left of the list: the rest of the current range, then the others.
    httpVeneer_appendText(&b, "Range: bytes=");
    for (int i = req->rangeIndex; i < req->rangeCount; i++) {
      // Bytes already delivered are taken off the current range alone. For the ranges 100 (length
      // 50) and 300 (length 20) with 10 bytes delivered, the line reads "bytes=110-149,300-319".
      // rangeIndex must be below rangeCount here.
      int64_t first = req->ranges[i].offset + (i == req->rangeIndex ? req->rangeDelivered : 0);
      if (i > req->rangeIndex) httpVeneer_appendText(&b, ",");
      appendNumber(&b, first);
      httpVeneer_appendText(&b, "-");
      appendNumber(&b, req->ranges[i].offset + req->ranges[i].length - 1);
    }
    httpVeneer_appendText(&b, "\r\n");
    req->responseStart = req->ranges[req->rangeIndex].offset + req->rangeDelivered;
    req->serverPos = req->responseStart;
    req->boundedRange = 0;
    req->rangeRequests++;
    req->headerLen = 0;
    req->headersComplete = 0;
  } else if (req->responseStart < 1) {
    // Compression is offered only for an answer from the start; the byte positions in a Range line
    // would not match those of a packed answer.
    httpVeneer_appendText(&b, "Accept-Encoding: gzip\r\n");
  } else {
    httpVeneer_appendText(&b, "Range: bytes=");
    appendNumber(&b, req->responseStart);
    httpVeneer_appendText(&b, "-");
    // Asks for just the window being read: responseStart 1000 with readSize 500 gives "1000-1499".
    // Without a window the range stays open to the end.
    if (req->partialWindow && readSize > 0) {
      appendNumber(&b, req->responseStart + readSize - 1);
      req->boundedRange = 1;
    } else {
      req->boundedRange = 0;
    }
    httpVeneer_appendText(&b, "\r\n");
    req->headerLen = 0;
    req->headersComplete = 0;
  }
  if (req->referer != nullptr) {
    httpVeneer_appendText(&b, "Referer: ");
    httpVeneer_appendText(&b, req->referer);
    httpVeneer_appendText(&b, "\r\n");
  }
  // The cookie store's cookies for the address (its policy may ask the
  // host first), unless the caller wrote its own Cookie line.
  if (Network_slot(req->ctx)->cookies != nullptr && !customHas(req, "Cookie:")) {
    char *cookies = Cookies_lookup(req->ctx, req->url, req->tls, 1, 0);
    // A cookie text with a line break in it is left out, and the request still goes out without
    // it.
    if (cookies != nullptr && cookies[0] != 0 && !httpVeneer_hasLineBreak(cookies, -1)) {
      httpVeneer_appendText(&b, "Cookie: ");
      httpVeneer_appendText(&b, cookies);
      httpVeneer_appendText(&b, "\r\n");
    }
    Pal_Mem_free(cookies);
  }
  uint64_t total = req->bodyLength;
  Attachments files;
  if (req->isPost) {
    // The files are opened before Content-Length is written, because their sizes are part of it.
    int openErr = files.open(req);
    if (openErr != 0) {
      httpVeneer_String_destroy(&b);
      return openErr;
    }
    total += files.bytes;
    httpVeneer_appendText(&b, "Content-Length: ");
    appendNumber(&b, (long long)total);
    httpVeneer_appendText(&b, "\r\n");
  }
  if (req->customHeaders != nullptr) {
    if (req->isPost && total == 0) httpVeneer_appendText(&b, "Content-Type: application/octet-stream\r\n");
    else httpVeneer_appendText(&b, req->customHeaders);
  }
  if (!customHas(req, "Accept-Language:")) {
    int exists = 0;
    char *language = ctx->properties != nullptr ? propertyUtf8(ctx, "DefaultLanguage", &exists) : nullptr;
    const char *name = language != nullptr && language[0] != 0 ? language : Pal_getLocale();
    if (name != nullptr && name[0] != 0 && !httpVeneer_hasLineBreak(name, -1)) {
      httpVeneer_appendText(&b, "Accept-Language: ");
      httpVeneer_appendText(&b, name);
      // A language with a region also offers the plain language at lower weight: "de-AT" gives
      // "de-AT, de;q=0.5".
      const char *dash = strchr(name, '-');
      if (dash != nullptr) {
        httpVeneer_appendText(&b, ", ");
        httpVeneer_append(&b, name, (size_t)(dash - name));
        httpVeneer_appendText(&b, ";q=0.5");
      }
      httpVeneer_appendText(&b, "\r\n");
    }
    Pal_Mem_free(language);
  }
  if (!customHas(req, "Accept:"))
    httpVeneer_appendText(&b, req->acceptPreference == 0x10001
                                  ? "Accept: text/xml, application/xml, application/xhtml+xml, text/html;q=0.9, */*;q=0.8\r\n"
                                  : "Accept: text/html, */*;q=0.9\r\n");
  if (req->ifModifiedSince != -1 && !customHas(req, "If-Modified-Since:")) {
    Pal_tm tm;
    uint32_t t = (uint32_t)req->ifModifiedSince;
    char date[TIME_HTTP_DATE_SIZE];
    Time_formatHttpDate(Pal_gmtime(&tm, &t), date);
    httpVeneer_appendText(&b, "If-Modified-Since: ");
    httpVeneer_appendText(&b, date);
    httpVeneer_appendText(&b, "\r\n");
  }
  int err = 0;
  if (req->etag != nullptr && !customHas(req, "If-None-Match:")) {
    // The error is only noted here. The buffer is still filled, but the writes below test err
    // first, so nothing reaches the connection.
    if (httpVeneer_hasLineBreak(req->etag, -1)) err = Http_Err_Protocol;
    httpVeneer_appendText(&b, "If-None-Match: ");
    httpVeneer_appendText(&b, req->etag);
    httpVeneer_appendText(&b, "\r\n");
  }
  int rule = Url_getCacheRule(req->url);
  if (rule == 3) httpVeneer_appendText(&b, "Cache-Control: max-age=0\r\n");
  else if (rule == 4) httpVeneer_appendText(&b, "Cache-Control: no-cache\r\nPragma: no-cache\r\n");
  HttpVeneerState *s = httpVeneer_state(ctx);
  if (s != nullptr && s->persistentHeaders != nullptr) {
    httpVeneer_appendText(&b, s->persistentHeaders);
    httpVeneer_appendText(&b, "\r\n");
  }
  httpVeneer_appendText(&b, "\r\n");
  // Marks where the body starts in the buffer; the files' offsets are counted from here.
  size_t headLength = b.length;
  if (req->bodyLength > 0) httpVeneer_append(&b, (const char *)req->body, req->bodyLength);
  uint32_t maxBody = ctx->properties != nullptr
                         ? Pal_Properties_getInt(ctx, ctx->properties, "Quarel_httpReqMaxBodySize", 0) : 0;
  uint32_t maxUpload = ctx->properties != nullptr && files.count > 0
                           ? Pal_Properties_getInt(ctx, ctx->properties, "Quarel_MaxUploadSize", 0) : 0;
  // One test covers the appends above, since the buffer keeps its first error. An error already
  // found takes precedence.
  if (err == 0) err = b.error;
  if (err == 0 && maxBody != 0 && maxBody < total) err = Http_Err_BodyTooLarge;
  if (err == 0 && maxUpload != 0 && maxUpload < total) {
    // Refused before a byte is sent: a request cut short would leave the
    // server waiting for the rest.
    uploadNotify(req, 0, nullptr);
    err = Http_Err_BodyTooLarge;
  }
  // The request up to each file's place in the body, the file streamed from
  // the file API, and after the last file the rest.
  size_t written = 0;
  for (int i = 0; err == 0 && i < files.count; i++) {
    const Attachment &f = files.list[i];
    // With a head of 300 bytes, a body of 100 and a file at offset 60, the first 360 bytes go out,
    // then the file, and the last 40 bytes after the loop.
    size_t end = headLength + f.data->offset;
    if (end > written) err = TcpBuffer_write(req->conn, b.data + written, (int)(end - written));
    written = end;
    // From here on part of the upload may have reached the server, so the request counts as tried:
    // retry becomes at least 1, and a higher count is kept.
    if (err == 0) req->retry = req->retry > 0 ? req->retry : 1;
    if (err == 0) err = streamFile(req, f);
    uploadNotify(req, err == 0, f.data->name);
  }
  // A request without files goes out here in a single write, head and body together.
  if (err == 0 && b.length > written) err = TcpBuffer_write(req->conn, b.data + written, (int)(b.length - written));
  if (err == 0 && req->isPost) req->retry = req->retry > 0 ? req->retry : 1;
  httpVeneer_String_destroy(&b);
  return err;
}

/* ---- accessors ----------------------------------------------------------------------- */

int HttpVeneer_getHostDetails(HttpVeneerRequest *req, const char **host, int *port, int *tls) {
  if (req == nullptr) return Http_Err_Missing;
  // Names the peer that reads the request: the proxy for plain requests through one, the origin
  // for direct and tunnelled ones. The host pointer belongs to the request.
  bool viaProxy = req->proxied && !req->tls;
  if (host != nullptr) *host = viaProxy ? req->proxyHost : req->host;
  if (port != nullptr) *port = viaProxy ? req->proxyPort : req->port;
  if (tls != nullptr) *tls = req->tls;
  return 0;
}

const char *HttpVeneer_getProxyHost(HttpVeneerRequest *req) { return req != nullptr ? req->proxyHost : nullptr; }
int HttpVeneer_isProxied(HttpVeneerRequest *req) { return req != nullptr && req->proxied; }
int HttpVeneer_isPOST(HttpVeneerRequest *req) { return req != nullptr && req->isPost; }

int HttpVeneer_getContentLength(HttpVeneerRequest *req, int64_t *length) {
  if (req == nullptr || length == nullptr) return Http_Err_Missing;
  *length = req->contentLength;
  return 0;
}

int HttpVeneer_prepareConnection(Kelda_Context *ctx) { return Tcp_prepareConnection(ctx); }
int HttpVeneer_write(HttpVeneerRequest *, const void *, size_t) { return 9; }

int HttpVeneer_tell(HttpVeneerRequest *req, int64_t *pos) {
  if (req == nullptr || pos == nullptr) return Http_Err_Missing;
  *pos = req->readPos;
  return 0;
}

int HttpVeneer_seek(HttpVeneerRequest *req, int64_t pos) {
  if (req == nullptr || pos < 0) return Http_Err_Missing;
  // Moves the position without touching the connection. A position above 0 makes the next request
  // written ask for a range, if ranges are allowed. Clearing deadlineOpen gives the new read its
  // own deadline.
  req->readPos = pos;
  req->endOfData = 0;
  req->retry = 0;
  req->deadlineOpen = 0;
  return 0;
}

void httpVeneer_dropRanges(HttpVeneerRequest *req) {
  Pal_Mem_free(req->ranges);
  Pal_Mem_free(req->boundary);
  req->ranges = nullptr;
  req->boundary = nullptr;
  // The counts go back to 0 together with the pointers; rangeCount is what makes
  // httpVeneer_makeReadRequest read the list.
  req->rangeCount = req->rangeIndex = 0;
  req->rangeDelivered = 0;
  req->multipart = 0;
  req->rangeRequests = 0;
}

// A new byte-range list abandons the answer in progress.
static int setRanges(HttpVeneerRequest *req, const HttpVeneer_RangeList *list) {
  // The whole list is checked before anything changes, so a refused one leaves the current ranges
  // and the answer in progress as they were.
  if (list != nullptr) {
    if (list->count < 0 || list->count > HttpVeneer_MaxRanges || (list->count > 0 && list->ranges == nullptr))
      return Http_Err_BadArgument;
    for (int i = 0; i < list->count; i++) {
      const HttpVeneer_Range &r = list->ranges[i];
      if (r.offset < 0 || r.length <= 0 || r.offset > ((int64_t)1 << 62) || r.length > ((int64_t)1 << 62))
        return Http_Err_BadArgument;
    }
  }
  httpVeneer_dropRanges(req);
  httpVeneer_killConnection(req, 1);
  req->contentLength = -1;
  req->requestWritten = 0;
  req->exchangeDone = 0; // the caller asks for a new answer
  // Null or an empty list just removes the old ranges; the read position stays where it was.
  if (list == nullptr || list->count == 0) return 0;
  req->ranges = (HttpVeneer_Range *)Pal_Mem_malloc((size_t)list->count * sizeof(HttpVeneer_Range));
  if (req->ranges == nullptr) return Error_OutOfMemory;
  memcpy(req->ranges, list->ranges, (size_t)list->count * sizeof(HttpVeneer_Range));
  req->rangeCount = list->count;
  req->endOfData = 0;
  req->retry = 0;
  // The read position follows the first range, so that HttpVeneer_tell reports where the coming
  // bytes belong.
  req->readPos = req->ranges[0].offset;
  return 0;
}

int HttpVeneer_setInfo(HttpVeneerRequest *req, int item, void *value) {
  if (req == nullptr) return Http_Err_Missing;
  // An item not handled here is ignored and reported as success. Items 2048 and 4096 read value,
  // as an int and as a range list; item 1024 drops credentials and does not look at it.
  if (item == 2048) req->partialWindow = value != nullptr && *(int *)value != 0;
  else if (item == 1024) {
    httpVeneer_Creds_forgetAll(httpVeneer_state(req->ctx));
    return httpVeneer_handleStored(req->ctx, nullptr, nullptr, 0, nullptr, nullptr, 0);
  }
  else if (item == 4096) return setRanges(req, (const HttpVeneer_RangeList *)value);
  return 0;
}

int HttpVeneer_getStatus(HttpVeneerRequest *req) { return req != nullptr ? req->status : 0; }
// An answer counts as private if the request carried authorisation, even when the server's
// Cache-Control line says nothing about it.
int HttpVeneer_isPrivate(HttpVeneerRequest *req) { return req != nullptr && (req->authorised || req->privateAnswer); }
int HttpVeneer_isComplete(HttpVeneerRequest *req) { return req != nullptr && req->endOfData; }
int HttpVeneer_getRetryCount(HttpVeneerRequest *req) { return req != nullptr ? req->retry : 0; }
// Returns the count after the increase. From then on HttpVeneer_sendRequest asks for a new
// connection, until HttpVeneer_seek or a new range list sets the count back to 0.
int HttpVeneer_addRetry(HttpVeneerRequest *req) { return req != nullptr ? ++req->retry : 0; }

// The Url returned still belongs to the request and is destroyed by HttpVeneer_close.
const Url *HttpVeneer_getRedirectFrom(HttpVeneerRequest *req, int *status) {
  if (status != nullptr) *status = req != nullptr ? req->redirectStatus : 0;
  return req != nullptr ? req->redirectFrom : nullptr;
}

// For a caller that wrote the request itself: HttpVeneer_sendRequest will not write it again, and
// HttpVeneer_close leaves the connection to the caller.
void HttpVeneer_markRequestWritten(HttpVeneerRequest *req) {
  if (req == nullptr) return;
  req->sentByCaller = 1;
  req->requestWritten = 1;
}
