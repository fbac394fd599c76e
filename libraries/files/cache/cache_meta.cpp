/*
 * Turns response header text into fields of a CacheFss_Entry, derives age and lifetime from them,
 * and judges whether the stored copy may be reused. The parsers fill raw fields and report a
 * change; CacheFss_Meta_calculateDerivedMetaData must then run, because CacheFss_Meta_isFresh
 * judges by its results and not by the header values. CacheFss_Meta_checkRequestHeaders can only
 * clear the two flags isFresh wrote, so it has to come after it. Nothing here takes a lock, so
 * callers must guard an entry shared between threads.
 */
#include "libraries/files/cache/cache_meta.h"

#include "libraries/files/file_utils.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/time/time_text.h"

namespace {

// CacheFss_Meta_parseDate stops one below this value, so a date far in the future cannot be
// mistaken for a missing one.
const uint32_t kAbsent = 0xFFFFFFFFu;
const int32_t kMaxSeconds = 2147483647;
const double kEpsilon = 2.220446049250313e-16;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

void lowerInPlace(char *text) {
  for (; *text != 0; text++) *text = (char)Pal_tolower((unsigned char)*text);
}

// Seconds of a - b, truncated towards zero and kept within 32 bits.
int32_t secondsBetween(uint32_t a, uint32_t b) {
  double d = Pal_difftime(a, b);
  if (d > (double)kMaxSeconds) return kMaxSeconds;
  if (d < -(double)kMaxSeconds) return -kMaxSeconds;
  return (int32_t)d;
}

// Reads an unsigned decimal number at *p; -1 when there is no digit, capped
// at kMaxSeconds + 1 so that larger values stay recognisable.
int64_t readNumber(const char *p) {
  if (*p < '0' || *p > '9') return -1;
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    value = value * 10 + (*p - '0');
    // Pinning at 2147483648 after each digit keeps the next step at 21474836489 or less, so a long
    // run of digits cannot overflow 64 bits.
    if (value > (int64_t)kMaxSeconds) value = (int64_t)kMaxSeconds + 1;
  }
  return value;
}

bool schemeKeepsLifetime(int scheme) {
  return scheme == 0 || scheme == 5 || scheme == 6 || scheme == 7; // none, http, https, dropbox
}

} // namespace

int CacheFss_StringRef_createCounted(CacheFss_StringRef **out, size_t length, const char *bytes) {
  *out = (CacheFss_StringRef *)Pal_Mem_malloc(sizeof(CacheFss_StringRef) + length);
  if (*out == nullptr) return Error_OutOfMemory;
  (*out)->refCount = 1;
  for (size_t i = 0; i < length; i++) (*out)->text[i] = bytes[i];
  (*out)->text[length] = 0;
  return 0;
}

int CacheFss_StringRef_create(CacheFss_StringRef **out, const char *text) {
  return CacheFss_StringRef_createCounted(out, Pal_strlen(text), text);
}

CacheFss_StringRef *CacheFss_StringRef_dup(CacheFss_StringRef *ref) {
  if (ref != nullptr) ref->refCount++;
  return ref;
}

const char *CacheFss_StringRef_getString(const CacheFss_StringRef *ref) { return ref != nullptr ? ref->text : nullptr; }

void CacheFss_StringRef_destroy(CacheFss_StringRef *ref) {
  if (ref == nullptr) return;
  if (--ref->refCount <= 0) Pal_Mem_free(ref);
}

// The old tag is released, so entityTag must be valid or null beforehand. requestTime,
// responseTime and the derived fields keep their values until they are set again.
void CacheFss_Meta_clear(CacheFss_Entry *entry) {
  entry->date = entry->lastModified = entry->expires = kAbsent;
  entry->age = entry->maxAge = -1;
  entry->noCache = 0;
  CacheFss_StringRef_destroy(entry->entityTag);
  entry->entityTag = nullptr;
  entry->status = 0;
  entry->size = 0;
}

int CacheFss_Meta_isNotCached(const char *text) {
  if (text == nullptr) return 0;
  return Pal_strstr(text, "no-cache") != nullptr || Pal_strstr(text, "no-store") != nullptr;
}

int CacheFss_Meta_parseDate(const char *text, uint32_t *time, uint32_t fallback) {
  Pal_tm tm;
  char zone[4];
  int err = Time_parseHttpDate(text, (int)Pal_strlen(text), &tm, zone);
  if (err == Error_DateParse) {
    *time = fallback;
    return 0;
  }
  if (err != 0) return err;
  int64_t seconds = Time_mktimeUtc(&tm);
  // Dates before 1970 become 0 and those beyond the 32-bit range 0xFFFFFFFE, the last value that
  // is not kAbsent.
  if (seconds < 0) seconds = 0;
  if (seconds >= (int64_t)kAbsent) seconds = (int64_t)kAbsent - 1;
  *time = (uint32_t)seconds;
  return 0;
}

int CacheFss_Meta_parseExpires(CacheFss_Entry *entry, const char *text) {
  uint32_t expires = entry->expires;
  // Out of memory in the parser leaves the value as it was: no change.
  if (CacheFss_Meta_parseDate(text, &expires, 0) != 0) return 0;
  if (expires == entry->expires) return 0;
  entry->expires = expires;
  return 1;
}

int CacheFss_Meta_parseCacheControl(CacheFss_Entry *entry, char *text) {
  int changed = 0;
  lowerInPlace(text);
  const char *p = Pal_strstr(text, "max-age");
  if (p != nullptr) {
    p += 7;
    while (isSpace(*p)) p++;
    // Stays 0 when no '=' or no digit follows, so a malformed max-age leaves no lifetime: "max-age
    // = 60" gives 60, "max-age=x" gives 0.
    int32_t maxAge = 0;
    if (*p == '=') {
      p++;
      while (isSpace(*p)) p++;
      int64_t n = readNumber(p);
      if (n > (int64_t)kMaxSeconds) maxAge = kMaxSeconds;
      else if (n >= 0) maxAge = (int32_t)n;
    }
    if (entry->maxAge != maxAge) changed = 1;
    entry->maxAge = maxAge;
  }
  // Raised here but not lowered: a later header without the directive leaves noCache set until
  // CacheFss_Meta_clear.
  if (CacheFss_Meta_isNotCached(text) && entry->noCache == 0) {
    entry->noCache = 1;
    changed = 1;
  }
  return changed;
}

int CacheFss_Meta_parsePragma(CacheFss_Entry *entry, char *text) {
  lowerInPlace(text);
  if (CacheFss_Meta_isNotCached(text) && entry->noCache == 0) {
    entry->noCache = 1;
    return 1;
  }
  return 0;
}

int32_t CacheFss_Meta_parseAge(const char *text) {
  while (isSpace(*text)) text++;
  int64_t n = readNumber(text);
  // An unreadable age counts as the oldest possible, so bad data leads to a new request rather
  // than to reuse.
  if (n < 0 || n > (int64_t)kMaxSeconds) return kMaxSeconds;
  return (int32_t)n;
}

int CacheFss_Meta_setEntityTag(CacheFss_Entry *entry, const char *text) {
  // Released before text is read, so text must not point into the entry's own tag.
  CacheFss_StringRef_destroy(entry->entityTag);
  entry->entityTag = nullptr;
  if (text == nullptr) return 0;
  size_t length = Pal_strlen(text);
  if (length >= 2 && (text[0] == 'W' || text[0] == 'w') && text[1] == '/') {
    text += 2;
    length -= 2;
    while (*text == ' ') {
      text++;
      length--;
    }
  }
  if (length == 0) return 0;
  return CacheFss_StringRef_createCounted(&entry->entityTag, length, text);
}

void CacheFss_Meta_calculateDerivedMetaData(CacheFss_Entry *entry) {
  entry->dateValue = entry->date != kAbsent ? entry->date : entry->responseTime;
  entry->uncacheable = 0;
  // -1 stands for no max-age. The checks below that force 0 thereby also shut out Expires and the
  // Last-Modified estimate.
  int32_t lifetime = entry->maxAge;
  if (entry->noCache != 0 || (entry->status >= 400 && entry->status <= 599)) {
    entry->uncacheable = 1;
    lifetime = 0;
  }
  bool query = false;
  if (entry->url != nullptr) {
    if (!schemeKeepsLifetime(Url_getScheme(entry->url))) lifetime = 0;
    if (Url_getMethod(entry->url) == 1) {
      entry->uncacheable = 1;
      lifetime = 0;
    }
    bool cacheQueries = entry->cache != nullptr && (entry->cache->flags & CacheFss_Flag_CacheQueryUrls) != 0;
    // Matters only when there is neither max-age nor Expires: a query answer without an explicit
    // lifetime is then uncacheable, unless the cache's flag allows queries.
    query = (Url_getSegmentsPresent(entry->url) & Url_Query) != 0 && !cacheQueries;
  }

  int32_t transit = secondsBetween(entry->responseTime, entry->requestTime);
  int32_t apparent = secondsBetween(entry->responseTime, entry->dateValue);
  int32_t age = entry->age > 0 ? entry->age : 0;
  // Request at 1000, response at 1003, Date 990 and Age 20 give transit 3 and apparent 13, so 3 +
  // 20 = 23. age is at least 0, so a Date ahead of the local clock cannot lower the sum; 64 bits
  // hold it before capping.
  int64_t initial = (int64_t)transit + (age > apparent ? age : apparent);
  if (initial > kMaxSeconds) initial = kMaxSeconds;
  entry->correctedInitialAge = (int32_t)initial;

  // Precedence: max-age or a forced 0, then Expires, then the query rule, then an estimate from
  // Last-Modified.
  if (lifetime != -1) {
    entry->freshnessLifetime = lifetime;
  } else if (entry->expires != kAbsent) {
    double d = Pal_difftime(entry->expires, entry->dateValue);
    entry->freshnessLifetime = d < kEpsilon ? 0 : secondsBetween(entry->expires, entry->dateValue);
  } else if (query) {
    entry->uncacheable = 1;
    entry->freshnessLifetime = 0;
  } else if (entry->lastModified == kAbsent) {
    entry->freshnessLifetime = 0;
  } else {
    double d = Pal_difftime(entry->dateValue, entry->lastModified);
    // A tenth of the time since the last change: unchanged for 864000 seconds gives 86400. With
    // 32-bit times the result stays below 429496730.
    entry->freshnessLifetime = d < kEpsilon ? 0 : (int32_t)(d * 10 / 100);
  }
}

void CacheFss_Meta_isFresh(CacheFss_Cache *cache, CacheFss_Entry *entry, int *fresh, int *revalidatable,
                           int cacheRule) {
  (void)cache;
  if (cacheRule < 1 || cacheRule > 5) cacheRule = 1;
  *fresh = 0;
  *revalidatable = 0;
  if (cacheRule == 5) {
    *fresh = 1;
    *revalidatable = 1;
    return;
  }
  if (entry->uncacheable == 0) {
    if (cacheRule == 2) {
      *fresh = 1;
      *revalidatable = 1;
      return;
    }
    // Rules 3 and 4 skip the age test, and an entry of size 0 is not fresh either. Rule 3 can
    // still be revalidated below, rule 4 cannot.
    if (cacheRule != 3 && cacheRule != 4 && entry->size != 0) {
      // Age now: seconds since the response plus the age it arrived with. 100 seconds later, 23
      // has become 123, fresh under a lifetime of 300.
      int64_t current = (int64_t)secondsBetween(Pal_time(nullptr), entry->responseTime) + entry->correctedInitialAge;
      if (current != -1 && current < (int64_t)entry->freshnessLifetime) {
        *fresh = 1;
        *revalidatable = 1;
        return;
      }
    }
  }
  *revalidatable = entry->size != 0 && cacheRule != 4 && entry->uncacheable == 0;
}

void CacheFss_Meta_checkRequestHeaders(const struct Url *url, int *fresh, int *revalidatable) {
  const char *headers = url != nullptr ? Url_getHeader(url) : nullptr;
  if (headers == nullptr) return;
  static const char kName[] = "Cache-Control:";
  const char *line = Fs_httpHeaderScan(headers, Pal_strlen(headers), kName, sizeof kName - 1);
  if (line == nullptr) return;
  // The search stops at the line's end, so a no-cache in a following header does not count.
  const char *end = line + sizeof kName - 1;
  while (*end != 0 && *end != '\r' && *end != '\n') end++;
  for (const char *p = line + sizeof kName - 1; p + 8 <= end; p++) {
    if (Pal_strncmp(p, "no-cache", 8) == 0) {
      *fresh = 0;
      *revalidatable = 0;
      return;
    }
  }
}
