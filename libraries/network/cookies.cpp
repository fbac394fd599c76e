// The cookie store; see cookies.h.
#include "libraries/network/cookies.h"

#include <libpsl.h>
#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/network/chunk_file.h"
#include "libraries/network/network_slot.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/event_notify.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Keeps the engine's cookies: Set-Cookie texts come in through Cookies_add, and request header
// texts go out through Cookies_lookup. Both work on one array of small entries, each holding its
// session cookie or naming the slots of its text in a data file. An index file holds the
// persistent entries, a third file the domain policies, and a cache keeps recently parsed cookies.
// Cookies_initialise only builds the file addresses; the first use reads the files. One mutex
// guards the entries and is given up while a handler is asked to confirm. Text is stored before
// the index names it and freed after the index has dropped it.
enum {
  // The size of one record in the index file: five little-endian 32-bit words for flags, slot,
  // hash, expiry and last access, in that order. Cookies_writeIndex, writeLastAccess and load all
  // count on this layout and have to change together.
  EntryBytes = 20,
  SlotSize = 256,
  CacheSlots = 20,
  // A full cache gives up several slots at once, so the index rewrite that goes with it comes once
  // in five additions and not with each.
  CacheFlushCount = 5,
  MaxNameValue = 4096,
  Flag_Secure = 0x1,
  Flag_Session = 0x4,
  Flag_Cached = 0x20,
  // The flag bits a record in the index file may carry. Flag_Session lies outside, since session
  // entries are not written; load takes any bit outside the mask as damage and starts empty.
  Flag_FileMask = 0x63,
  DateTextMax = 255,
  // One day in seconds. Cookies_lookup renews a last-access time only when it is older than this,
  // which spares file writes on repeated lookups.
  LookupRefresh = 86400
};
// The largest expiry that the 32-bit word of an index record can hold; later dates are cut to it.
const uint64_t MaxExpiry = 0xFFFFFFFFu;

} // namespace

// Flag_Session decides which of slot and session is in use. Flags, hash and expiry are held here
// and not only in the cookie, so most unsuitable entries can be ruled out without reading the data
// file.
struct Cookies_Entry {
  uint32_t flags;
  int32_t slot;                // persistent: first slot of the text in the data file
  Cookies_Parsed *session;     // session: the cookie itself
  uint32_t hash;
  uint64_t expiry;             // 0: session
  // In seconds; decides which cookie gives way when Cookies_add meets a limit.
  uint32_t lastAccess;
};

// A linked list with one node for a domain, compared without regard to case. The node owns its
// domain text.
struct Cookies_Policy {
  char *domain; // "default" for the default policy
  int policy;
  Cookies_Policy *next;
};

// While inUse is set, this owns cookie, and slot is the key that ties it to its entry.
struct Cookies_CacheSlot {
  int inUse;
  int32_t slot;
  Cookies_Parsed *cookie;
  uint32_t stamp; // larger: used more recently
};

// One for a context, reached through its network slot. Once it is set up, the fields are used with
// mutex held, apart from suffixes, which load sets once and Cookies_add then reads without it.
struct Cookies {
  uint32_t count;
  uint32_t capacity;
  Cookies_Entry *entries;
  ChunkFile *data;
  Cookies_Policy *policies;
  Pal_Thread_Mutex mutex;
  Url *dataUrl, *indexUrl, *policyUrl;
  // Set when the data file could be opened. While it is 0, session cookies still work, but
  // persistent ones are refused with Cookies_Err_Store.
  int persistent;
  Cookies_CacheSlot cache[CacheSlots];
  uint32_t stamp;
  // Code that gave up the mutex compares this with the value it saw before. A difference means
  // that its positions and references into entries no longer hold.
  uint32_t generation; // changes with every change of the entries
  psl_ctx_t *suffixes;   // the public-suffix list (null: none could be read)
  int loaded;            // the files above have been read (load)
};

namespace {

/* ---- small text helpers ---------------------------------------------------------------- */

int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
bool isSpace(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Folds ASCII letters only, whatever the locale. It stops at a terminator that both texts share,
// so a text shorter than n is not read past its end.
int casecmpN(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    int x = lower((unsigned char)a[i]), y = lower((unsigned char)b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

int casecmp(const char *a, const char *b) {
  for (;; a++, b++) {
    int x = lower((unsigned char)*a), y = lower((unsigned char)*b);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

// The lengths are compared first, so a longer ending is refused before the pointer could fall
// ahead of the text. Only characters are compared; where a label starts is for the caller to
// check.
bool endsWithCase(const char *text, size_t n, const char *end, size_t m) {
  return m <= n && casecmpN(text + n - m, end, m) == 0;
}

char *dup(const char *s) { return s == nullptr ? nullptr : Cookies_cutAndAllocate(s, s + strlen(s)); }

// Null stands both for a null argument and for a failed allocation. A caller to whom these differ
// has to test s itself, as Cookies_deleteDomain does.
char *narrow(const uint16_t *s) {
  if (s == nullptr) return nullptr;
  size_t utf8 = 0, utf16 = 0;
  Ustring_calculateUtf8AndUnicodeSizes(s, &utf8, &utf16);
  char *out = (char *)Pal_Mem_malloc(utf8 + 1);
  if (out != nullptr) Ustring_copyUnicodeToUtf8(out, s);
  return out;
}

uint32_t now() { return Pal_time(nullptr); }

// Reads a decimal number of at most 18 digits (more saturate); false when
// there is none.
bool readNumber(const char **p, const char *end, int64_t *out) {
  const char *s = *p;
  int64_t v = 0;
  int digits = 0;
  while (s < end && isDigit(*s)) {
    // The limit is tested before multiplying, so v cannot overflow: the 18th digit still fits, and
    // from the 19th on v stays at eighteen nines. All digits are consumed even then.
    if (v < 100000000000000000LL) v = v * 10 + (*s - '0');
    else v = 999999999999999999LL;
    s++;
    digits++;
  }
  if (digits == 0) return false;
  *p = s;
  *out = v;
  return true;
}

// Copies the next word (up to a blank, or a character of stop) into word of
// size bytes; false when empty or too long.
bool readWord(const char **p, const char *end, char *word, size_t size, const char *stop) {
  // *p moves only on success, so after a failure the position is unchanged, though word may
  // already hold a part. One byte of word is kept for the terminator.
  const char *s = *p;
  size_t n = 0;
  while (s < end && !isSpace(*s) && (stop == nullptr || strchr(stop, *s) == nullptr)) {
    if (n + 1 >= size) return false;
    word[n++] = *s++;
  }
  if (n == 0) return false;
  word[n] = 0;
  *p = s;
  return true;
}

void skipBlanks(const char **p, const char *end) {
  while (*p < end && isSpace(**p)) (*p)++;
}

bool expect(const char **p, const char *end, char c) {
  if (*p >= end || **p != c) return false;
  (*p)++;
  return true;
}

// "h:m:s" with optional blanks before each number.
bool readTime(const char **p, const char *end, int64_t *h, int64_t *m, int64_t *s) {
  skipBlanks(p, end);
  if (!readNumber(p, end, h) || !expect(p, end, ':')) return false;
  skipBlanks(p, end);
  if (!readNumber(p, end, m) || !expect(p, end, ':')) return false;
  skipBlanks(p, end);
  return readNumber(p, end, s);
}

/* ---- store helpers --------------------------------------------------------------------- */

Cookies *storeOf(Kelda_Context *ctx) { return ctx != nullptr ? Network_slot(ctx)->cookies : nullptr; }

void lock(Cookies *c) { Pal_Thread_doMutexLock(&c->mutex); }
void unlock(Cookies *c) { Pal_Thread_doMutexUnlock(&c->mutex); }

// Works byte by byte, so the index file reads the same on machines of either byte order. The casts
// come before the shifts to keep the top byte out of the sign bit of an int.
uint32_t getLe32(const unsigned char *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
void putLe32(unsigned char *p, uint32_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
  p[2] = (unsigned char)(v >> 16);
  p[3] = (unsigned char)(v >> 24);
}

bool isSession(const Cookies_Entry &e) { return (e.flags & Flag_Session) != 0; }

int propertyInt(Kelda_Context *ctx, const char *key, uint32_t def) {
  uint32_t v = ctx->properties != nullptr ? Pal_Properties_getInt(ctx, ctx->properties, key, def) : def;
  // Values beyond the range of int are cut to its maximum, so a very large limit cannot turn
  // negative.
  return v > 0x7FFFFFFFu ? 0x7FFFFFFF : (int)v;
}

/* ---- cache ----------------------------------------------------------------------------- */

Cookies_CacheSlot *cacheFind(Cookies *c, int32_t slot) {
  for (Cookies_CacheSlot &s : c->cache)
    if (s.inUse && s.slot == slot) return &s;
  return nullptr;
}

// A linear search. Session entries are passed over, as their slot names no text.
Cookies_Entry *entryOfSlot(Cookies *c, int32_t slot) {
  for (uint32_t i = 0; i < c->count; i++)
    if (!isSession(c->entries[i]) && c->entries[i].slot == slot) return &c->entries[i];
  return nullptr;
}

// Frees a cache slot's cookie and clears its entry's mark.
void Cookies_cacheEntryFlush(Cookies *c, Cookies_CacheSlot *s) {
  // The mark is cleared through the array, so this has to run while the entry is still there. A
  // missing entry is tolerated.
  Cookies_Entry *e = entryOfSlot(c, s->slot);
  if (e != nullptr) e->flags &= ~(uint32_t)Flag_Cached;
  Cookies_freeParsed(s->cookie);
  s->cookie = nullptr;
  s->inUse = 0;
}

void Cookies_cacheRemoveEntry(Cookies *c, int32_t slot) {
  Cookies_CacheSlot *s = cacheFind(c, slot);
  if (s != nullptr) Cookies_cacheEntryFlush(c, s);
}

void touch(Cookies *c, Cookies_CacheSlot *s) { s->stamp = ++c->stamp; }

// Declared ahead because a full cache rewrites the index.
int Cookies_writeIndex(Cookies *c, Kelda_Context *ctx);

// Puts a parsed persistent cookie into the cache, which then owns it; a
// full cache first frees its five least recently used slots and rewrites
// the index. False when it could not be cached (the caller keeps it).
bool Cookies_cacheAddEntry(Cookies *c, Kelda_Context *ctx, int32_t slot, Cookies_Parsed *cookie) {
  // No duplicate is looked for, so the slot must not be cached already. Cookies_lookup passes only
  // cookies that the cache did not have, and Cookies_add takes a replaced entry's cookie out
  // first.
  if (!c->persistent || cookie == nullptr) return false;
  Cookies_CacheSlot *free = nullptr;
  for (Cookies_CacheSlot &s : c->cache)
    if (!s.inUse) {
      free = &s;
      break;
    }
  if (free == nullptr) {
    // Each round finds the smallest stamp among the slots still in use. A cookie freed here may be
    // one that Cookies_getParsedCookie returned earlier, so such a pointer must not be kept across
    // this call.
    for (int k = 0; k < CacheFlushCount; k++) {
      Cookies_CacheSlot *oldest = nullptr;
      for (Cookies_CacheSlot &s : c->cache)
        if (s.inUse && (oldest == nullptr || s.stamp < oldest->stamp)) oldest = &s;
      if (oldest != nullptr) Cookies_cacheEntryFlush(c, oldest);
    }
    // The last-access times of cached entries may have changed in memory alone; this brings them
    // to the file.
    Error_signalOomIfOom(Cookies_writeIndex(c, ctx));
    for (Cookies_CacheSlot &s : c->cache)
      if (!s.inUse) {
        free = &s;
        break;
      }
    if (free == nullptr) return false;
  }
  free->inUse = 1;
  free->slot = slot;
  free->cookie = cookie;
  cookie->cached = 1;
  touch(c, free);
  // The mark is set through the array, so the entry has to be appended or replaced before its
  // cookie is cached.
  Cookies_Entry *e = entryOfSlot(c, slot);
  if (e != nullptr) e->flags |= Flag_Cached;
  return true;
}

/* ---- files ----------------------------------------------------------------------------- */

int Cookies_getFileUrl(Kelda_Context *ctx, const char *overrideKey, const char *fileName, Url **out) {
  *out = nullptr;
  // There are three sources, in this order: the full address under overrideKey, the folder under
  // the property "Cookies", and the folder kelda_dir/. An empty property counts as a missing one.
  uint16_t *full = ctx->properties != nullptr ? Pal_Properties_getString(ctx, ctx->properties, overrideKey, nullptr)
                                              : nullptr;
  uint16_t *text = nullptr;
  if (full != nullptr && full[0] != 0) {
    text = full;
  } else {
    Pal_Mem_free(full);
    uint16_t *folder =
        ctx->properties != nullptr ? Pal_Properties_getString(ctx, ctx->properties, "Cookies", nullptr) : nullptr;
    if (folder == nullptr || folder[0] == 0) {
      Pal_Mem_free(folder);
      folder = ustrdupchar("kelda_dir/");
      if (folder == nullptr) return Error_OutOfMemory;
    }
    const uint16_t *f = folder;
    // The prefix already ends in a slash, so one leading slash of the folder is dropped, and a
    // separator goes in only where the folder does not end in one. The folder "/home/a/jar" and
    // the name cindex.dat give "home/a/jar/cindex.dat" after the prefix.
    if (f[0] == '/' || f[0] == '\\') f++;
    size_t n = ustrlen(f);
    bool slash = n > 0 && (f[n - 1] == '/' || f[n - 1] == '\\');
    uint16_t *prefix = ustrdupchar("file://localhost/");
    uint16_t *name = ustrdupchar(fileName);
    uint16_t *sep = ustrdupchar(slash || n == 0 ? "" : "/");
    if (prefix != nullptr && name != nullptr && sep != nullptr) text = ustrconcat(prefix, f, sep, name, nullptr);
    Pal_Mem_free(prefix);
    Pal_Mem_free(name);
    Pal_Mem_free(sep);
    Pal_Mem_free(folder);
    if (text == nullptr) return Error_OutOfMemory;
  }
  Url *url = nullptr;
  // A full path ("/x/y") names a local file; URL texts parse as they are.
  if (Url_fromUtf16Filename(text, &url, 1) != 0 || url == nullptr) url = Url_create(text);
  Pal_Mem_free(text);
  if (url == nullptr) return Error_OutOfMemory;
  // The cookie files are the engine's own: kept private to the user.
  Url_setPrivate(url, 1);
  *out = url;
  return 0;
}

// Writes the persistent entries in array order and does nothing while the store is not persistent.
// The order matters: writeLastAccess finds a record by counting the persistent entries before it.
int Cookies_writeIndex(Cookies *c, Kelda_Context *ctx) {
  if (!c->persistent) return 0;
  uint32_t persistent = 0;
  for (uint32_t i = 0; i < c->count; i++)
    if (!isSession(c->entries[i])) persistent++;
  // With no persistent entry the file gets the five letters "empty". That is not a multiple of
  // EntryBytes, so load takes it for an index without entries and starts the data file afresh.
  if (persistent == 0) return Chunkfile_replaceFile(ctx, c->indexUrl, "empty", 5);
  unsigned char *bytes = (unsigned char *)Pal_Mem_malloc((size_t)persistent * EntryBytes);
  if (bytes == nullptr) return Error_OutOfMemory;
  unsigned char *p = bytes;
  for (uint32_t i = 0; i < c->count; i++) {
    const Cookies_Entry &e = c->entries[i];
    if (isSession(e)) continue;
    // The mask lets Flag_Cached through; load clears it again, since the mark means nothing in the
    // next run.
    putLe32(p, e.flags & Flag_FileMask);
    putLe32(p + 4, (uint32_t)e.slot);
    putLe32(p + 8, e.hash);
    putLe32(p + 12, (uint32_t)(e.expiry > MaxExpiry ? MaxExpiry : e.expiry));
    putLe32(p + 16, e.lastAccess);
    p += EntryBytes;
  }
  int err = Chunkfile_replaceFile(ctx, c->indexUrl, bytes, (uint32_t)((size_t)persistent * EntryBytes));
  Pal_Mem_free(bytes);
  return err;
}

// Rewrites only the last-access word of entry i, or the whole index when
// the file does not hold that word.
void writeLastAccess(Cookies *c, Kelda_Context *ctx, uint32_t i) {
  // Entry i has to be persistent. Its record follows those of the persistent entries before it:
  // with three of them it starts at byte 60, and its last-access word is at 60 + 16 = 76.
  uint32_t before = 0;
  for (uint32_t k = 0; k < i; k++)
    if (!isSession(c->entries[k])) before++;
  unsigned char *image = nullptr;
  uint32_t size = 0;
  uint64_t offset = (uint64_t)before * EntryBytes + 16;
  // The file may be missing, of an odd size, too short or hold the "empty" text. Then there is no
  // record to patch, and the index is written anew from memory.
  if (chunkfile_buffer(ctx, c->indexUrl, &image, &size) != 0 || image == nullptr || size % EntryBytes != 0 ||
      offset + 4 > size) {
    Pal_Mem_free(image);
    Error_signalOomIfOom(Cookies_writeIndex(c, ctx));
    return;
  }
  putLe32(image + offset, c->entries[i].lastAccess);
  // The file is put back whole with four bytes changed, so the other records keep the times they
  // had on disk.
  Error_signalOomIfOom(Chunkfile_replaceFile(ctx, c->indexUrl, image, size));
  Pal_Mem_free(image);
}

/* ---- entries --------------------------------------------------------------------------- */

// The cookie of entry i: the session cookie, the cached one, or one parsed
// from the data file (*fresh set: the caller owns it). Null when unreadable.
Cookies_Parsed *Cookies_getParsedCookie(Cookies *c, uint32_t i, bool *fresh) {
  *fresh = false;
  // A cookie returned without *fresh belongs to the entry or to the cache. It must not be freed by
  // the caller and lasts only as long as its owner keeps it.
  Cookies_Entry &e = c->entries[i];
  if (isSession(e)) return e.session;
  if (!c->persistent) return nullptr;
  Cookies_CacheSlot *s = cacheFind(c, e.slot);
  if (s != nullptr) {
    // Keeps a cookie that is in use from being among the next to leave the cache.
    touch(c, s);
    return s->cookie;
  }
  char *text = nullptr;
  uint32_t length = 0;
  if (chunk_retrieve(c->data, e.slot, &text, &length) != 0) return nullptr;
  Cookies_Parsed *p = Cookies_parseCookie(text);
  Pal_Mem_free(text);
  if (p == nullptr) return nullptr;
  // storedText leaves out the expiry and Secure, so the text read back lacks them and they are set
  // from the entry.
  p->expiry = (int64_t)e.expiry;
  p->secure = (e.flags & Flag_Secure) != 0;
  *fresh = true;
  return p;
}

// Removes entry i: a persistent one leaves the cache and its text's slots
// are freed once the index no longer names them (when writeIndex is set);
// a session one's cookie is freed.
void Cookies_deleteByIndex(Cookies *c, Kelda_Context *ctx, uint32_t i, bool writeIndex) {
  // A copy, since the memmove below writes over the entry while its slot is still needed to free
  // the text.
  Cookies_Entry gone = c->entries[i];
  // Before the memmove, because the cache clears its mark by looking the entry up in the array.
  if (!isSession(gone)) Cookies_cacheRemoveEntry(c, gone.slot);
  else Cookies_freeParsed(gone.session);
  // Later entries move down by one and keep their order. A caller walking upwards must look at
  // position i again, while positions below i stay valid.
  memmove(&c->entries[i], &c->entries[i + 1], (size_t)(c->count - i - 1) * sizeof(Cookies_Entry));
  c->count--;
  c->generation++;
  if (c->count == 0) {
    Pal_Mem_free(c->entries);
    c->entries = nullptr;
    c->capacity = 0;
  }
  if (!isSession(gone) && c->persistent) {
    int err = writeIndex ? Cookies_writeIndex(c, ctx) : 0;
    Error_signalOomIfOom(err);
    // If the index could not be written, the file still names these slots. They then stay
    // allocated, or a later text stored in them would appear under the old record.
    if (err == 0) chunk_deallocate(c->data, gone.slot);
  }
}

// Grows from 8 by doubling. The array may move, so references to entries do not outlive this call,
// and e must not refer into the array itself.
bool appendEntry(Cookies *c, const Cookies_Entry &e) {
  if (c->count == c->capacity) {
    uint32_t want = c->capacity == 0 ? 8 : c->capacity * 2;
    Cookies_Entry *grown = (Cookies_Entry *)Pal_Mem_realloc(c->entries, (size_t)want * sizeof(Cookies_Entry));
    if (grown == nullptr) return false;
    c->entries = grown;
    c->capacity = want;
  }
  c->entries[c->count++] = e;
  c->generation++;
  return true;
}

// The stored text of a cookie: name=value;Domain=d;Path=p.
char *storedText(const Cookies_Parsed *p) {
  // Counts "=" as 1, ";Domain=" as 8, ";Path=" as 6 and the terminator as 1, and has to match the
  // strcat calls below. For a=1 with the domain x.com and the path "/" that is 3 + 13 + 7 + 1 =
  // 24.
  size_t n = strlen(p->name) + 1 + (p->value != nullptr ? strlen(p->value) : 0) +
             (p->domain != nullptr ? 8 + strlen(p->domain) : 0) + (p->path != nullptr ? 6 + strlen(p->path) : 0) + 1;
  char *t = (char *)Pal_Mem_malloc(n);
  if (t == nullptr) return nullptr;
  strcpy(t, p->name);
  strcat(t, "=");
  if (p->value != nullptr) strcat(t, p->value);
  if (p->domain != nullptr) {
    strcat(t, ";Domain=");
    strcat(t, p->domain);
  }
  if (p->path != nullptr) {
    strcat(t, ";Path=");
    strcat(t, p->path);
  }
  return t;
}

/* ---- policies -------------------------------------------------------------------------- */

int Cookies_lookupPolicy(Cookies *c, const char *domain) {
  const Cookies_Policy *best = nullptr, *def = nullptr;
  size_t bestLength = 0, n = domain != nullptr ? strlen(domain) : 0;
  for (const Cookies_Policy *p = c->policies; p != nullptr; p = p->next) {
    if (strcmp(p->domain, "default") == 0) {
      def = p;
      continue;
    }
    size_t m = strlen(p->domain);
    if (domain != nullptr && m > bestLength && endsWithCase(domain, n, p->domain, m)) {
      best = p;
      bestLength = m;
    }
  }
  if (best != nullptr) return best->policy;
  return def != nullptr ? def->policy : Cookies_Policy_Accept;
}

// Adds, replaces or (policy 3) removes a domain's entry. 0 or 1.
int Cookies_addPolicyMem(Cookies *c, const char *domain, int policy) {
  // link is the address of the pointer to change, so taking out the first node needs no case of
  // its own. At the end of the list it is the place where a new node is hung.
  Cookies_Policy **link = &c->policies;
  while (*link != nullptr && casecmp((*link)->domain, domain) != 0) link = &(*link)->next;
  if (*link != nullptr) {
    if (policy == Cookies_Policy_Remove) {
      Cookies_Policy *gone = *link;
      *link = gone->next;
      Pal_Mem_free(gone->domain);
      Pal_Mem_free(gone);
    } else {
      (*link)->policy = policy;
    }
    return 0;
  }
  // Removing a domain that has no entry is no error.
  if (policy == Cookies_Policy_Remove) return 0;
  Cookies_Policy *p = (Cookies_Policy *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) return Error_OutOfMemory;
  p->domain = dup(domain);
  if (p->domain == nullptr) {
    Pal_Mem_free(p);
    return Error_OutOfMemory;
  }
  p->policy = policy;
  *link = p;
  return 0;
}

// Writes one line for each block or confirm entry, in the form readPolicies takes, for example
// "BLOCK example.com".
int writePolicies(Cookies *c, Kelda_Context *ctx) {
  // The 9 covers "CONFIRM " and the line end; for "BLOCK " it is two more than needed.
  size_t n = 0;
  for (const Cookies_Policy *p = c->policies; p != nullptr; p = p->next)
    if (p->policy == Cookies_Policy_Block || p->policy == Cookies_Policy_Confirm) n += 9 + strlen(p->domain);
  char *text = (char *)Pal_Mem_malloc(n + 1);
  if (text == nullptr) return Error_OutOfMemory;
  text[0] = 0;
  for (const Cookies_Policy *p = c->policies; p != nullptr; p = p->next) {
    if (p->policy != Cookies_Policy_Block && p->policy != Cookies_Policy_Confirm) continue;
    strcat(text, p->policy == Cookies_Policy_Block ? "BLOCK " : "CONFIRM ");
    strcat(text, p->domain);
    strcat(text, "\n");
  }
  int err = Chunkfile_replaceFile(ctx, c->policyUrl, text, (uint32_t)strlen(text));
  Pal_Mem_free(text);
  return err;
}

// An unreadable file leaves the list as it is. Keywords are taken in either case, and lines that
// begin with "#" or have another form are passed over. The image has no terminator, so every step
// is bounded by end.
void readPolicies(Cookies *c, Kelda_Context *ctx) {
  unsigned char *image = nullptr;
  uint32_t size = 0;
  if (chunkfile_buffer(ctx, c->policyUrl, &image, &size) != 0 || image == nullptr) return;
  const char *p = (const char *)image, *end = p + size;
  // Read in windows of 255 bytes: a line that does not fit ends the reading.
  while (p < end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) p++;
    if (p >= end) break;
    const char *eol = p;
    while (eol < end && *eol != '\n' && *eol != '\r') eol++;
    if (eol - p > 254 && eol < end) break;
    if (eol - p > 254) break;
    if (*p != '#') {
      int policy = -1;
      const char *q = p;
      if (eol - q >= 5 && casecmpN(q, "BLOCK", 5) == 0) policy = Cookies_Policy_Block, q += 5;
      else if (eol - q >= 7 && casecmpN(q, "CONFIRM", 7) == 0) policy = Cookies_Policy_Confirm, q += 7;
      // The keyword has to be followed by a blank, so "BLOCKED example.com" is not taken for a
      // block entry.
      if (policy >= 0 && q < eol && isSpace(*q)) {
        while (q < eol && isSpace(*q)) q++;
        if (q < eol) {
          char *domain = Cookies_cutAndAllocate(q, eol);
          if (domain == nullptr || Cookies_addPolicyMem(c, domain, policy) != 0) Error_setIgnoreErrOom();
          Pal_Mem_free(domain);
        }
      }
    }
    p = eol;
  }
  Pal_Mem_free(image);
}

/* ---- confirmation ---------------------------------------------------------------------- */

// Asks the user; 0 with *answer, or the dispatch error (answer 0).
int Cookies_sendConfirmEvent(Kelda_Context *ctx, const Url *url, int send, int replace, const Cookies_Parsed *p,
                             int type, int *answer) {
  *answer = 0;
  // With nobody to ask, the answer stays 0, which the callers take as a refusal.
  if (ctx->events == nullptr) return 0;
  ConfirmEvent confirm = {};
  confirm.kind = Cookies_ConfirmKind;
  confirm.identifier = Url_getIdentifier(url);
  // The handler's decision arrives through this pointer, so the variable has to live until the
  // dispatch is over. The name, domain and value below are lent from p in the same way.
  confirm.answer = answer;
  confirm.word[0] = (void *)(intptr_t)send;
  confirm.word[1] = (void *)(intptr_t)replace;
  confirm.word[2] = p->name;
  confirm.word[3] = p->domain;
  confirm.word[4] = p->value;
  confirm.word[5] = (void *)(intptr_t)(type == 1);
  int err = Event_dispatchConfirm(ctx->events, &confirm);
  if (err != 0) *answer = 0;
  return err;
}

// The directory path of a URL (up to and including its last "/"), or null.
char *Cookies_getPathFromUrl(const Url *url) {
  char *path = nullptr;
  if (!Url_extractSegmentStr(url, Url_Path, &path) || path == nullptr) return nullptr;
  char *slash = strrchr(path, '/');
  if (slash == nullptr) {
    Pal_Mem_free(path);
    return nullptr;
  }
  // For "/a/b/page.html" the result is "/a/b/". The character after the last slash is at least the
  // terminator, so the cut stays inside the text.
  slash[1] = 0;
  return path;
}

// Null for a URL without a host, and also for a failed split or allocation; the callers treat
// these alike.
char *hostOf(const Url *url) {
  uint16_t *user = nullptr, *password = nullptr, *host = nullptr, port = 0;
  if (Url_splitAuthority(url, &user, &password, &host, &port) != 0) host = nullptr;
  Pal_Mem_free(user);
  Pal_Mem_free(password);
  char *out = host != nullptr && host[0] != 0 ? narrow(host) : nullptr;
  Pal_Mem_free(host);
  return out;
}

// Used by Cookies_add to pick out domains such as dotted number addresses, which have no letter.
bool hasLetter(const char *s) {
  for (; *s != 0; s++)
    if (isAlpha(*s)) return true;
  return false;
}

// Whether a domain (no leading dot) is a public suffix, one under which
// anyone may register a name ("com", "co.uk", "github.io"): no cookie may
// be set for it. Without a list only names of one label count.
bool publicSuffix(const psl_ctx_t *suffixes, const char *domain) {
  size_t n = strlen(domain);
  char *lowered = Cookies_cutAndAllocate(domain, domain + n);
  // Without memory the domain cannot be checked, so it counts as a suffix and the cookie is
  // refused.
  if (lowered == nullptr) return true;
  // The list is looked up with lower-case names.
  for (size_t i = 0; i < n; i++) lowered[i] = (char)lower((unsigned char)lowered[i]);
  bool result = suffixes != nullptr ? psl_is_public_suffix2(suffixes, lowered, PSL_TYPE_ANY) != 0
                                    : strchr(lowered, '.') == nullptr;
  Pal_Mem_free(lowered);
  return result;
}

// The rules of the __Secure- and __Host- name prefixes and of the Secure
// attribute: a Secure cookie only from a secure address, a __Secure- one
// only Secure, a __Host- one besides for the host alone (no Domain) and
// the whole site (Path=/).
bool prefixRulesHold(const Cookies_Parsed *p, bool secureOrigin) {
  // Has to see the cookie as it was parsed. Once Cookies_add has filled in a missing domain, a
  // __Host- cookie would fail because of it, and a filled-in path could pass for a given Path=/.
  if (p->secure && !secureOrigin) return false;
  if (casecmpN(p->name, "__Secure-", 9) == 0 && !p->secure) return false;
  if (casecmpN(p->name, "__Host-", 7) == 0 &&
      (!p->secure || p->domain != nullptr || p->path == nullptr || strcmp(p->path, "/") != 0))
    return false;
  return true;
}

// Fails for texts of three characters or fewer, which have no top domain here. top points into
// domain, so there is nothing to free.
uint32_t hashOfDomain(const char *domain, bool *ok) {
  const char *top = nullptr;
  *ok = Cookies_getTopDomain(domain, &top) != nullptr && top != nullptr;
  return *ok ? Cookies_hash(top, strlen(top)) : 0;
}

// Frees what a failed add made.
void dropNew(Cookies_Parsed *p) { Cookies_freeParsed(p); }

// A control character or DEL would break the header line in which the cookie is sent later. In a
// name, "=" and ";" would also change how the stored text is parsed again. A null text passes.
bool controlFree(const char *s, bool name) {
  if (s == nullptr) return true;
  for (const unsigned char *u = (const unsigned char *)s; *u != 0; u++) {
    if (*u < 0x20 || *u == 0x7F) return false;
    if (name && (*u == '=' || *u == ';')) return false;
  }
  return true;
}

} // namespace

/* ---- parsing --------------------------------------------------------------------------- */

char *Cookies_cutAndAllocate(const char *start, const char *end) {
  // Copies from start up to but not including end. Equal pointers give an empty text, not null.
  if (start == nullptr || end < start) return nullptr;
  size_t n = (size_t)(end - start);
  char *out = (char *)Pal_Mem_malloc(n + 1);
  if (out == nullptr) return nullptr;
  memcpy(out, start, n);
  out[n] = 0;
  return out;
}

int strincmp(const char *a, const char *b, int n) { return n <= 0 ? 0 : casecmpN(a, b, (size_t)n); }

// Takes null, so error paths can free a cookie that may not have been made.
void Cookies_freeParsed(Cookies_Parsed *p) {
  if (p == nullptr) return;
  Pal_Mem_free(p->name);
  Pal_Mem_free(p->value);
  Pal_Mem_free(p->domain);
  Pal_Mem_free(p->path);
  Pal_Mem_free(p);
}

// Compares three letters, so "November" works like "Nov". Months count from 0, as the time
// structure wants them, and -1 means no match.
int Cookies_monthNo(const char *text) {
  static const char *const Months[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
  if (text == nullptr) return -1;
  for (int i = 0; i < 12; i++)
    if (casecmpN(text, Months[i], 3) == 0) return i;
  return -1;
}

// Gives seconds in UTC, or 0 for a text that cannot be read. The first word, normally the weekday,
// is skipped unread, so it has to be there. What follows decides the form: a letter as in "Nov 6
// 08:49:37 1994", a hyphen after one or two digits as in "06-Nov-94 08:49:37", otherwise "06 Nov
// 1994 08:49:37". Text after the last part needed is ignored.
int64_t Cookies_parseDate(const char *text) {
  if (text == nullptr) return 0;
  const char *p = text;
  while (isSpace(*p)) p++;
  while (*p != 0 && *p != ' ' && *p != ',') p++;
  if (*p == 0) return 0;
  if (*p == ',') p++;
  while (isSpace(*p)) p++;
  size_t n = strlen(p);
  // word holds this many characters and a terminator, so readWord cannot fail below for want of
  // room.
  if (n > DateTextMax) return 0;
  const char *end = p + n;
  int64_t day = 0, month = -1, year = 0, hour = 0, minute = 0, second = 0;
  char word[DateTextMax + 1];
  if (isAlpha(*p)) {
    // Month name, day, time, [zone,] year.
    bool zone = strstr(p, "DST") != nullptr;
    if (!readWord(&p, end, word, sizeof word, nullptr)) return 0;
    month = Cookies_monthNo(word);
    skipBlanks(&p, end);
    if (!readNumber(&p, end, &day) || !readTime(&p, end, &hour, &minute, &second)) return 0;
    skipBlanks(&p, end);
    if (zone) {
      if (!readWord(&p, end, word, sizeof word, nullptr)) return 0;
      skipBlanks(&p, end);
    }
    if (!readNumber(&p, end, &year)) return 0;
  } else if (n >= 3 && (p[1] == '-' || p[2] == '-')) {
    // Day-month-year joined by hyphens, then the time.
    if (!readNumber(&p, end, &day) || !expect(&p, end, '-')) return 0;
    if (isAlpha(*p)) {
      if (!readWord(&p, end, word, sizeof word, "-")) return 0;
      month = Cookies_monthNo(word);
    } else {
      int64_t m = 0;
      if (!readNumber(&p, end, &m) || m < 1 || m > 12) return 0;
      month = m - 1;
    }
    if (!expect(&p, end, '-')) return 0;
    const char *y = p;
    if (!readNumber(&p, end, &year)) return 0;
    long digits = (long)(p - y);
    // Two digits are split at 70: 69 becomes 2069 and 70 becomes 1970. Any other length must be
    // four digits above 1900.
    if (digits == 2) year = year < 70 ? 2000 + year : 1900 + year;
    else if (!(digits == 4 && year > 1900)) return 0;
    if (!readTime(&p, end, &hour, &minute, &second)) return 0;
  } else {
    // Day, month name, year, time.
    if (!readNumber(&p, end, &day)) return 0;
    skipBlanks(&p, end);
    if (!readWord(&p, end, word, sizeof word, nullptr)) return 0;
    month = Cookies_monthNo(word);
    skipBlanks(&p, end);
    if (!readNumber(&p, end, &year) || !readTime(&p, end, &hour, &minute, &second)) return 0;
  }
  // The time needs no lower bound, since readNumber takes no sign. The upper bound on the year
  // also keeps the cast to int below in range.
  if (day < 1 || day > 31 || month < 0 || month > 11 || hour > 23 || minute > 59 || second > 59 || year < 1900 ||
      year > 999999)
    return 0;
  Pal_tm tm = {};
  tm.sec = (int)second;
  tm.min = (int)minute;
  tm.hour = (int)hour;
  tm.mday = (int)day;
  tm.mon = (int)month;
  tm.year = (int)(year - 1900);
  tm.isdst = 0;
  int64_t t = Time_mktimeUtc(&tm);
  if (t <= 0) return 0;
  // Later dates are cut so that the expiry fits the 32-bit word of an index record.
  return t > (int64_t)MaxExpiry ? (int64_t)MaxExpiry : t;
}

// Takes a header text, with or without its "Set-Cookie:", and also what storedText made. The first
// pair whose name is none of the known attributes becomes the cookie; later unknown ones are
// ignored. Null means refused or out of memory. A result may still lack a name, which Cookies_add
// checks.
Cookies_Parsed *Cookies_parseCookie(const char *text) {
  if (text == nullptr) return nullptr;
  size_t total = strlen(text);
  if (total > 11 && casecmpN(text, "Set-Cookie2:", 12) == 0) return nullptr;
  if (total >= 11 && casecmpN(text, "Set-Cookie:", 11) == 0) text += 11;
  Cookies_Parsed *c = (Cookies_Parsed *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return nullptr;
  bool haveName = false, refused = false;
  const char *p = text;
  while (!refused) {
    while (*p == ' ') p++;
    const char *attrEnd = strchr(p, ';');
    if (attrEnd == nullptr) attrEnd = p + strlen(p);
    // The search stays within the attribute and takes the first "=", so a value may contain more
    // of them: "a=b=c" gives the name a and the value "b=c".
    const char *eq = (const char *)memchr(p, '=', (size_t)(attrEnd - p));
    const char *nameEnd = eq != nullptr ? eq : attrEnd;
    while (nameEnd > p && isSpace(nameEnd[-1])) nameEnd--;
    const char *v = nullptr, *vEnd = nullptr;
    if (eq != nullptr) {
      v = eq + 1;
      vEnd = attrEnd;
      while (v < vEnd && isSpace(*v)) v++;
      while (vEnd > v && isSpace(vEnd[-1])) vEnd--;
    }
    size_t nameLength = (size_t)(nameEnd - p);
    // The length has to agree as well, so "PATHS" does not pass for "PATH".
    auto is = [&](const char *word) { return strlen(word) == nameLength && casecmpN(p, word, nameLength) == 0; };
    if (nameLength == 0 && eq == nullptr) {
      // An empty attribute.
    } else if (is("EXPIRES")) {
      if (v != nullptr) {
        char *value = Cookies_cutAndAllocate(v, vEnd);
        if (value == nullptr) refused = true;
        else c->expiry = Cookies_parseDate(value);
        Pal_Mem_free(value);
      }
    } else if (is("DOMAIN") || is("PATH")) {
      char **field = is("DOMAIN") ? &c->domain : &c->path;
      // The first Domain and the first Path count; repeats are ignored.
      if (v != nullptr && *field == nullptr) {
        *field = Cookies_cutAndAllocate(v, vEnd);
        if (*field == nullptr) refused = true;
      }
    } else if (is("SECURE")) {
      c->secure = 1;
    } else if (is("COMMENT")) {
    } else if (is("MAX-AGE")) {
      if (v != nullptr && c->expiry == 0) {
        const char *q = v;
        bool negative = q < vEnd && *q == '-';
        if (negative || (q < vEnd && *q == '+')) q++;
        int64_t age = 0;
        if (readNumber(&q, vEnd, &age)) {
          // At time 1700000000 a Max-Age of 3600 gives 1700003600. An age of zero or less gives
          // the present time and not 0, because 0 would mean a session cookie. The age is compared
          // with what is left up to MaxExpiry before adding, so the sum stays in range.
          int64_t t = (int64_t)now();
          if (negative || age <= 0) c->expiry = t > 0 ? t : 1; // expires now
          else c->expiry = age > (int64_t)MaxExpiry - t ? (int64_t)MaxExpiry : t + age;
        }
      }
    } else if (is("VERSION")) {
      // Version may stand without a value or be 1; anything else refuses the whole cookie.
      if (v != nullptr && !(vEnd - v == 1 && *v == '1')) refused = true;
    } else if (!haveName) {
      haveName = true;
      c->name = Cookies_cutAndAllocate(p, nameEnd);
      if (c->name == nullptr) refused = true;
      // A pair without "=" leaves value null, while "a=" gives an empty text; Cookies_lookup sends
      // both as "a=".
      if (v != nullptr) {
        c->value = Cookies_cutAndAllocate(v, vEnd);
        if (c->value == nullptr) refused = true;
      }
    }
    if (*attrEnd == 0) break;
    p = attrEnd + 1;
  }
  if (!refused && c->value != nullptr && strlen(c->name) + strlen(c->value) > MaxNameValue) refused = true;
  if (!refused && (!controlFree(c->name, true) || !controlFree(c->value, false))) refused = true;
  if (refused) {
    Cookies_freeParsed(c);
    return nullptr;
  }
  return c;
}

const char *Cookies_getTopDomainLabels(const char *host, const char **top, int *labelsWanted, int *labelsFound) {
  if (top != nullptr) *top = nullptr;
  if (host == nullptr) return nullptr;
  size_t n = strlen(host);
  if (n <= 3) return nullptr;
  static const char *const Generic[] = {"com", "edu", "net",  "org",  "gov",    "mil",  "int",
                                        "aero", "biz", "coop", "info", "museum", "name", "pro"};
  bool generic = false;
  for (const char *g : Generic)
    if (endsWithCase(host, n, g, strlen(g))) generic = true;
  // Label starts from the end.
  const char *end = host + n;
  const char *starts[4] = {};
  int found = 0;
  const char *q = end;
  while (found < 3 && q > host) {
    const char *s = q;
    while (s > host && s[-1] != '.') s--;
    starts[found++] = s;
    q = s > host ? s - 1 : host;
    if (s == host) break;
  }
  // Labels found, without an empty leading one (".b.com").
  int labels = found;
  if (labels > 0 && starts[labels - 1] == host && host[0] == '.') labels--;
  int wanted = 2;
  if (!generic && found >= 2) {
    const char *second = starts[1];
    // Leaves out the dot before the last label, so for "co.uk" the length is 2.
    size_t len = (size_t)(starts[0] - 1 - second);
    static const char *const Second[] = {"co", "org", "me", "net", "com", "ac", "ne", "or"};
    if (len == 2 || len == 3)
      for (const char *w : Second)
        if (strlen(w) == len && casecmpN(second, w, len) == 0) wanted = 3;
  }
  const char *t;
  if (labels >= wanted) t = starts[wanted - 1];
  else t = host[0] == '.' ? host + 1 : host;
  if (t[0] == '.') t++;
  if (top != nullptr) *top = t;
  if (labelsWanted != nullptr) *labelsWanted = wanted;
  if (labelsFound != nullptr) {
    int count = 0;
    // Counts all labels, not just the three looked at above: a.b.c.d.com gives 5.
    for (const char *s = host[0] == '.' ? host + 1 : host; *s != 0; s++)
      if (*s == '.') count++;
    *labelsFound = count + 1;
  }
  return host;
}

const char *Cookies_getTopDomain(const char *host, const char **top) {
  return Cookies_getTopDomainLabels(host, top, nullptr, nullptr);
}

// The values are saved in the index file, so a changed function would leave saved entries that no
// lookup finds. Characters are widened as signed bytes whatever the platform's char is. "ab" gives
// 97 * 31 + 98 = 3105.
uint32_t Cookies_hash(const char *text, size_t length) {
  uint32_t h = 0;
  for (size_t i = 0; i < length; i++) h = h * 31 + (uint32_t)(int32_t)(int8_t)text[i];
  return h;
}

/* ---- life ------------------------------------------------------------------------------ */

namespace {

// Reads the store's files, the first time anything asks the store: the
// public-suffix list, the cookie data (its folder made when missing), the
// index and the policies. A start that makes no web request touches none
// of them. Called with the store locked.
void load(Cookies *c, Kelda_Context *ctx) {
  if (c->loaded) return;
  // Set before the work, so a load that fails in part is not tried again at each call; the store
  // goes on with what it got.
  c->loaded = 1;
  // The newest of the library's own list and the system's.
  c->suffixes = psl_latest(nullptr);
  // The folder may not exist yet.
  {
    // Works on a copy that is cut after its last slash, so dataUrl itself stays as it was.
    Url *folder = Url_copy(c->dataUrl);
    uint16_t *path = nullptr;
    if (folder != nullptr && Url_extractSegment(folder, Url_Path, &path) && path != nullptr) {
      uint16_t *slash = ustrrchr(path, '/');
      if (slash != nullptr) {
        slash[1] = 0;
        if (Url_alterSegment(folder, Url_Path, path)) Error_signalOomIfOom(File_createPath(folder, ctx));
      }
    }
    Pal_Mem_free(path);
    Url_destroy(folder);
  }
  // A data file that cannot be opened is deleted together with the index and the policies, and
  // opened once more. If that fails too, the store keeps session cookies only.
  if (chunk_open(c->dataUrl, SlotSize, ctx, &c->data) != 0 || c->data == nullptr) {
    Error_signalOomIfOom(File_delete(ctx, c->policyUrl));
    Error_signalOomIfOom(File_delete(ctx, c->indexUrl));
    Error_signalOomIfOom(File_delete(ctx, c->dataUrl));
    chunk_open(c->dataUrl, SlotSize, ctx, &c->data);
  }
  c->persistent = c->data != nullptr;
  // The index: damage of any kind starts the store empty.
  unsigned char *image = nullptr;
  uint32_t size = 0;
  int readErr = chunkfile_buffer(ctx, c->indexUrl, &image, &size);
  bool reset = false;
  if (readErr != 0) {
    reset = true;
  } else if (size != 0) {
    // A size of 5 is the "empty" text that Cookies_writeIndex leaves. A file of size 0 does not
    // come here: it gives no entries either, but leaves the data file alone.
    if (size == 5 || size % EntryBytes != 0) reset = true;
    else {
      uint32_t n = size / EntryBytes;
      // Cookies_writeIndex masks the flags, so another bit shows that the file is not one of its
      // own. All records are checked before any entry is made.
      for (uint32_t i = 0; i < n && !reset; i++)
        if ((getLe32(image + (size_t)i * EntryBytes) & ~(uint32_t)Flag_FileMask) != 0) reset = true;
      if (!reset) {
        c->entries = (Cookies_Entry *)Pal_Mem_calloc(n, sizeof(Cookies_Entry));
        if (c->entries == nullptr) reset = true;
        else {
          c->capacity = c->count = n;
          for (uint32_t i = 0; i < n; i++) {
            const unsigned char *r = image + (size_t)i * EntryBytes;
            Cookies_Entry &e = c->entries[i];
            // The cache starts empty, so a mark saved by an earlier run must not survive.
            e.flags = getLe32(r) & ~(uint32_t)Flag_Cached;
            e.slot = (int32_t)getLe32(r + 4);
            e.hash = getLe32(r + 8);
            e.expiry = getLe32(r + 12);
            e.lastAccess = getLe32(r + 16);
          }
        }
      }
    }
  }
  Pal_Mem_free(image);
  if (reset) {
    Pal_Mem_free(c->entries);
    c->entries = nullptr;
    c->count = c->capacity = 0;
    // Without its index no text in the data file can be found again, so both files go and a new
    // data file is opened. It is closed first because it is about to be deleted.
    chunk_close(c->data);
    c->data = nullptr;
    Error_signalOomIfOom(File_delete(ctx, c->indexUrl));
    Error_signalOomIfOom(File_delete(ctx, c->dataUrl));
    chunk_open(c->dataUrl, SlotSize, ctx, &c->data);
    c->persistent = c->data != nullptr;
  }
  readPolicies(c, ctx);
  if (c->persistent) {
    bool removed = false;
    // Drops entries whose text is missing from the data file. Going backwards, a removal moves
    // only entries already checked, and the index is written once at the end instead of for each
    // one.
    for (uint32_t i = c->count; i-- > 0;)
      if (!chunk_exists(c->data, c->entries[i].slot)) {
        Cookies_deleteByIndex(c, ctx, i, false);
        removed = true;
      }
    if (removed) Error_signalOomIfOom(Cookies_writeIndex(c, ctx));
  }
}

// The store with its files read (null without a store).
Cookies *loadedStoreOf(Kelda_Context *ctx) {
  Cookies *c = storeOf(ctx);
  if (c != nullptr) {
    // The mutex covers the loading only. It is free again on return, so callers take it for their
    // own work and must assume that the entries may have changed in between.
    lock(c);
    load(c, ctx);
    unlock(c);
  }
  return c;
}

} // namespace

// Reads no file. A second call finds the store and returns 0. The store goes into the slot only
// when it is complete, so a failed start leaves nothing half made behind.
int Cookies_initialise(Kelda_Context *ctx) {
  if (ctx == nullptr) return Error_MissingArgument;
  if (Network_slot(ctx)->cookies != nullptr) return 0;
  Cookies *c = (Cookies *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  if (Pal_Thread_mutexInit(ctx, &c->mutex) != 0) {
    Pal_Mem_free(c);
    return Error_OutOfMemory;
  }
  int err = Cookies_getFileUrl(ctx, "Quarel_cookiesPoliciesFile", "cpolicy.dat", &c->policyUrl);
  if (err == 0) err = Cookies_getFileUrl(ctx, "Quarel_cookiesIndexFile", "cindex.dat", &c->indexUrl);
  if (err == 0) err = Cookies_getFileUrl(ctx, "Quarel_cookiesDataFile", "cdata.dat", &c->dataUrl);
  if (err != 0) {
    Url_destroy(c->policyUrl);
    Url_destroy(c->indexUrl);
    Url_destroy(c->dataUrl);
    Pal_Thread_doMutexDestroy(&c->mutex);
    Pal_Mem_free(c);
    return Error_OutOfMemory;
  }
  Network_slot(ctx)->cookies = c;
  return 0;
}

// No other thread may still be using the store, since its mutex is destroyed and its memory freed
// at the end.
int Cookies_finalise(Kelda_Context *ctx) {
  Cookies *c = storeOf(ctx);
  if (c == nullptr) return 0;
  lock(c);
  // A store that was not loaded has not read the index, so it writes none and the saved cookies
  // stay. For a loaded one the write also brings over last-access times held only in memory.
  if (c->loaded && c->persistent) {
    for (Cookies_CacheSlot &s : c->cache)
      if (s.inUse) Cookies_cacheEntryFlush(c, &s);
    Error_signalOomIfOom(Cookies_writeIndex(c, ctx));
  }
  chunk_close(c->data);
  while (c->policies != nullptr) {
    Cookies_Policy *p = c->policies;
    c->policies = p->next;
    Pal_Mem_free(p->domain);
    Pal_Mem_free(p);
  }
  // Persistent entries own no cookie; the parsed ones belonged to the cache, which has been
  // emptied above.
  for (uint32_t i = 0; i < c->count; i++)
    if (isSession(c->entries[i])) Cookies_freeParsed(c->entries[i].session);
  Pal_Mem_free(c->entries);
  Url_destroy(c->dataUrl);
  Url_destroy(c->indexUrl);
  Url_destroy(c->policyUrl);
  Network_slot(ctx)->cookies = nullptr;
  unlock(c);
  Pal_Thread_doMutexDestroy(&c->mutex);
  psl_free(c->suffixes);
  Pal_Mem_free(c);
  return 0;
}

/* ---- adding ---------------------------------------------------------------------------- */

int Cookies_add(Kelda_Context *ctx, const Url *url, const char *setCookieText, int mayConfirm, int type) {
  // Checks and completes the cookie without the mutex, then scans and changes the entries under
  // it. A missing store, a blocking policy and a refusal by the user all give 0, so 0 does not
  // mean that the cookie was stored.
  if (ctx == nullptr || url == nullptr || setCookieText == nullptr) return Error_MissingArgument;
  Cookies *c = loadedStoreOf(ctx);
  if (c == nullptr) return 0;
  char *host = hostOf(url);
  if (host == nullptr) return Cookies_Err_BadCookie;
  Cookies_Parsed *p = Cookies_parseCookie(setCookieText);
  if (p == nullptr || p->name == nullptr || p->name[0] == 0) {
    Cookies_freeParsed(p);
    Pal_Mem_free(host);
    return Cookies_Err_BadCookie;
  }
  if (!prefixRulesHold(p, Url_getScheme(url) == Url_SchemeHttps)) {
    Cookies_freeParsed(p);
    Pal_Mem_free(host);
    return Cookies_Err_BadCookie;
  }
  // Domain.
  size_t hostLength = strlen(host);
  // The host text itself becomes the domain, and host is cleared so that it is not freed as well.
  if (p->domain == nullptr) {
    p->domain = host;
    host = nullptr;
  } else {
    const char *d = p->domain;
    size_t dl = strlen(d);
    long n = (long)hostLength - (long)dl;
    bool match = false;
    if (dl > 3) {
      if (n == -1 && d[0] == '.') match = casecmp(host, d + 1) == 0;
      else if (n >= 0 && endsWithCase(host, hostLength, d, dl)) match = n == 0 || d[0] == '.' || host[n - 1] == '.';
    }
    // A public suffix ("co.uk", "github.io") is no cookie's domain, unless
    // it is the host itself.
    const char *bare = d[0] == '.' ? d + 1 : d;
    if (match && casecmp(bare, host) != 0 && publicSuffix(c->suffixes, bare)) match = false;
    if (!match) {
      Cookies_freeParsed(p);
      Pal_Mem_free(host);
      return Cookies_Err_BadDomain;
    }
    // A numeric address has no sub-domains, so here a match at the end is not enough.
    if (!hasLetter(d) && strcmp(d, host) != 0) {
      Cookies_freeParsed(p);
      Pal_Mem_free(host);
      return Cookies_Err_BadCookie;
    }
  }
  Pal_Mem_free(host);
  host = nullptr;
  // Path.
  if (p->path != nullptr && p->path[0] == 0) {
    Pal_Mem_free(p->path);
    p->path = nullptr;
  }
  // A missing or empty Path becomes the directory of the URL, "/a/b/" for "/a/b/page". If the URL
  // gives none, the path stays null, which Cookies_lookup takes to fit any path.
  if (p->path == nullptr) {
    p->path = Cookies_getPathFromUrl(url);
    if (p->path != nullptr && p->path[0] == 0) {
      Pal_Mem_free(p->path);
      p->path = nullptr;
    }
  }
  bool ok = false;
  Cookies_Entry fresh = {};
  // From here on expiry 0 is what marks a session cookie. A cookie that expires at once has a time
  // and so counts as persistent.
  fresh.flags = (p->expiry == 0 ? Flag_Session : 0) | (p->secure ? Flag_Secure : 0);
  fresh.hash = hashOfDomain(p->domain, &ok);
  fresh.expiry = (uint64_t)p->expiry;
  fresh.lastAccess = now();
  fresh.slot = -1;
  if (!ok) {
    Cookies_freeParsed(p);
    return Cookies_Err_BadCookie;
  }
  bool persistentCookie = !isSession(fresh);
  lock(c);
  int policy = Cookies_lookupPolicy(c, p->domain);
  if (policy == Cookies_Policy_Block) {
    unlock(c);
    dropNew(p);
    return 0;
  }
  char *text = nullptr;
  if (persistentCookie) {
    // Made before the scan, so out of memory leaves the entries as they were.
    text = storedText(p);
    if (text == nullptr) {
      unlock(c);
      dropNew(p);
      return Error_OutOfMemory;
    }
  }
  // Scan: expired entries go; find the oldest overall, the domain's oldest
  // and count, and the one to replace.
  bool indexChanged = false;
  long oldest = -1, domainOldest = -1, replace = -1;
  uint32_t domainCount = 0;
  bool sameText = false;
  uint32_t t = now();
  // i moves on only for an entry that is kept, because a deletion puts the next one in its place.
  // The positions remembered so far all lie below i, so deletions do not shift them.
  for (uint32_t i = 0; i < c->count;) {
    Cookies_Entry &e = c->entries[i];
    if (e.expiry != 0 && e.expiry <= t) {
      Cookies_deleteByIndex(c, ctx, i, true);
      indexChanged = false; // the index was just written
      continue;
    }
    if (oldest < 0 || e.lastAccess < c->entries[oldest].lastAccess) oldest = (long)i;
    // Getting at the cookie may mean reading the data file, so only entries with the same hash are
    // opened.
    if (e.hash == fresh.hash) {
      bool owned = false;
      Cookies_Parsed *q = Cookies_getParsedCookie(c, i, &owned);
      if (q != nullptr && q->domain != nullptr && casecmp(q->domain, p->domain) == 0) {
        domainCount++;
        if (domainOldest < 0 || e.lastAccess < c->entries[domainOldest].lastAccess ||
            (e.lastAccess == c->entries[domainOldest].lastAccess && e.expiry < c->entries[domainOldest].expiry))
          domainOldest = (long)i;
        bool samePath = (q->path == nullptr && p->path == nullptr) ||
                        (q->path != nullptr && p->path != nullptr && strcmp(q->path, p->path) == 0);
        if (replace < 0 && q->name != nullptr && casecmp(q->name, p->name) == 0 && samePath) {
          // The new cookie takes the place of the one it matches. A cookie with Max-Age=0 removes
          // an older one in this way: it replaces it while already expired, and a later scan
          // clears it out.
          replace = (long)i;
          if (text != nullptr && !isSession(e)) {
            char *old = storedText(q);
            sameText = old != nullptr && casecmp(old, text) == 0;
            Pal_Mem_free(old);
          }
        }
      }
      if (owned) Cookies_freeParsed(q);
    }
    i++;
  }
  bool sameName = replace >= 0;
  if (replace < 0) {
    int perServer = propertyInt(ctx, "Quarel_maxCookiesPerServer", 20);
    int total = propertyInt(ctx, "Quarel_maxCookies", 300);
    // The limits matter only for a cookie that replaces none of its own name. The domain's limit
    // comes first: with 20, the 21st cookie takes the place of the domain's least recently used
    // one. Only then is the limit for the whole store looked at, which gives up the oldest entry
    // of any domain.
    if (domainOldest >= 0 && (int)domainCount >= perServer) {
      replace = domainOldest;
      // Times are whole seconds, so both may be equal; the new cookie is made later than the one
      // it displaces.
      if (fresh.lastAccess <= c->entries[replace].lastAccess) fresh.lastAccess = c->entries[replace].lastAccess + 1;
    } else if ((int)c->count >= total && oldest >= 0) {
      replace = oldest;
    }
  }
  if (mayConfirm != 0 && policy == Cookies_Policy_Confirm) {
    uint32_t generation = c->generation;
    // The handler runs without the mutex, so that it may call the store. p and text belong to this
    // call and stay valid, but positions such as replace may not, hence the saved generation.
    unlock(c);
    int answer = 0;
    int err = Cookies_sendConfirmEvent(ctx, url, 0, sameName ? 1 : 0, p, type, &answer);
    if (err != 0 || answer == 0) {
      Pal_Mem_free(text);
      dropNew(p);
      return err;
    }
    lock(c);
    if (generation != c->generation) {
      // The entries changed meanwhile: add rather than replace by position.
      replace = -1;
      sameText = false;
    }
  }
  int result = 0;
  if (replace < 0) {
    if (persistentCookie) {
      // The text is stored first, then the entry is added, and the index is written last, so a
      // failure on the way leaves no index record without its text.
      if (c->persistent) fresh.slot = chunk_allocate(c->data, text, (uint32_t)strlen(text));
      if (fresh.slot < 0) {
        unlock(c);
        Pal_Mem_free(text);
        dropNew(p);
        return Cookies_Err_Store;
      }
    } else {
      fresh.session = p;
    }
    if (!appendEntry(c, fresh)) {
      if (persistentCookie) chunk_deallocate(c->data, fresh.slot);
      unlock(c);
      Pal_Mem_free(text);
      if (persistentCookie) dropNew(p);
      return Error_OutOfMemory;
    }
    // The cache takes the cookie over. If it does not, the cookie is freed here and read from the
    // data file when it is next needed.
    if (persistentCookie && !Cookies_cacheAddEntry(c, ctx, fresh.slot, p)) dropNew(p);
    if (persistentCookie) indexChanged = true;
  } else {
    // A copy, because the old slot or session cookie is still needed after the entry has been
    // overwritten.
    Cookies_Entry old = c->entries[replace];
    bool keepData = sameText && !isSession(old) && persistentCookie;
    if (persistentCookie) {
      if (keepData) fresh.slot = old.slot;
      else if (c->persistent) fresh.slot = chunk_allocate(c->data, text, (uint32_t)strlen(text));
      // The old entry has not been touched yet, so a failed allocation leaves the old cookie in
      // place.
      if (fresh.slot < 0) {
        unlock(c);
        Pal_Mem_free(text);
        dropNew(p);
        return Cookies_Err_Store;
      }
    } else {
      fresh.session = p;
    }
    // Has to come before the entry is overwritten, since the cache finds the entry by its slot.
    if (!isSession(old)) Cookies_cacheRemoveEntry(c, old.slot);
    c->entries[replace] = fresh;
    c->generation++;
    if (persistentCookie && !Cookies_cacheAddEntry(c, ctx, fresh.slot, p)) dropNew(p);
    // The index names the new text before the old one is freed.
    int err = Cookies_writeIndex(c, ctx);
    indexChanged = false;
    if (isSession(old)) Cookies_freeParsed(old.session);
    else if (!keepData && err == 0 && c->persistent) chunk_deallocate(c->data, old.slot);
    Error_signalOomIfOom(err);
  }
  // A failed write is not returned to the caller, as the cookie is in the store for this run all
  // the same.
  if (indexChanged) Error_signalOomIfOom(Cookies_writeIndex(c, ctx));
  unlock(c);
  Pal_Mem_free(text);
  return result;
}

/* ---- looking up ------------------------------------------------------------------------ */

char *Cookies_lookup(Kelda_Context *ctx, const Url *url, int secure, int mayConfirm, int type) {
  // Returns a new text such as "a=1; b=2", which the caller frees, or null when no cookie applies,
  // the policy blocks the host or memory runs out.
  Cookies *c = loadedStoreOf(ctx);
  if (c == nullptr || url == nullptr) return nullptr;
  char *host = hostOf(url);
  if (host == nullptr) return nullptr;
  lock(c);
  int policy = Cookies_lookupPolicy(c, host);
  if (policy == Cookies_Policy_Block) {
    unlock(c);
    Pal_Mem_free(host);
    return nullptr;
  }
  char *dir = Cookies_getPathFromUrl(url);
  const char *path = dir != nullptr ? dir : "/";
  bool ok = false;
  // A host too short for a top domain leaves ok false, and the loop below does not run.
  uint32_t hash = hashOfDomain(host, &ok);
  size_t hostLength = strlen(host);
  char *out = nullptr;
  size_t used = 0, capacity = 0;
  bool failed = false;
  uint32_t t = now();
  for (uint32_t i = 0; ok && i < c->count && !failed; i++) {
    Cookies_Entry &e = c->entries[i];
    // These tests need the entry alone, so they come before anything that may read the data file.
    // Expired entries are only passed over here; Cookies_add removes them.
    if (e.hash != hash || ((e.flags & Flag_Secure) != 0 && !secure) || (e.expiry != 0 && e.expiry <= t)) continue;
    bool owned = false;
    Cookies_Parsed *q = Cookies_getParsedCookie(c, i, &owned);
    if (q == nullptr || q->domain == nullptr) {
      if (owned) Cookies_freeParsed(q);
      continue;
    }
    const char *d = q->domain[0] == '.' ? q->domain + 1 : q->domain;
    size_t dl = strlen(d);
    bool domainOk = endsWithCase(host, hostLength, d, dl) && (dl == hostLength || host[hostLength - dl - 1] == '.');
    bool pathOk = q->path == nullptr || (strlen(q->path) <= strlen(path) && casecmpN(q->path, path, strlen(q->path)) == 0);
    if (!domainOk || !pathOk) {
      if (owned) Cookies_freeParsed(q);
      continue;
    }
    if (mayConfirm != 0 && policy == Cookies_Policy_Confirm) {
      // Asked without the store's mutex: a handler may call the store.
      uint32_t generation = c->generation;
      Cookies_Parsed *asked = q;
      Cookies_Parsed copy = {};
      // A cookie not owned here belongs to its entry or to the cache, and either may drop it while
      // the mutex is free. The handler is therefore shown copies of the texts.
      if (!owned) {
        copy.name = dup(q->name);
        copy.domain = dup(q->domain);
        copy.value = dup(q->value);
        asked = &copy;
      }
      unlock(c);
      int answer = 0;
      Cookies_sendConfirmEvent(ctx, url, 1, 0, asked, type, &answer);
      lock(c);
      Pal_Mem_free(copy.name);
      Pal_Mem_free(copy.domain);
      Pal_Mem_free(copy.value);
      // e refers into the array, which a change may have moved or closed up, so neither e nor i
      // can be used any more.
      if (generation != c->generation) {
        // The entries moved meanwhile: this and later ones are left out.
        if (owned) Cookies_freeParsed(q);
        break;
      }
      if (answer == 0) {
        if (owned) Cookies_freeParsed(q);
        continue;
      }
    }
    // The 1 is for "=" and the 2 for the separator "; "; the terminator is added in the test
    // below.
    size_t add = strlen(q->name) + 1 + (q->value != nullptr ? strlen(q->value) : 0) + 2;
    if (used + add + 1 > capacity) {
      size_t want = capacity == 0 ? 256 : capacity * 2;
      if (want < used + add + 1) want = used + add + 1;
      char *grown = (char *)Pal_Mem_realloc(out, want);
      if (grown == nullptr) {
        failed = true;
        if (owned) Cookies_freeParsed(q);
        break;
      }
      out = grown;
      capacity = want;
    }
    size_t nl = strlen(q->name), vl = q->value != nullptr ? strlen(q->value) : 0;
    memcpy(out + used, q->name, nl);
    out[used + nl] = '=';
    if (vl != 0) memcpy(out + used + nl + 1, q->value, vl);
    // Copies three bytes to bring the terminator along, while used grows by two only, so the next
    // cookie starts on top of it.
    memcpy(out + used + nl + 1 + vl, "; ", 3);
    used += nl + 1 + vl + 2;
    // Comes after the text has been copied, since a cookie that the cache does not take is freed
    // at once.
    if (owned && !Cookies_cacheAddEntry(c, ctx, e.slot, q)) Cookies_freeParsed(q);
    // The first test keeps the unsigned subtraction from wrapping round.
    if (t > LookupRefresh && e.lastAccess < t - LookupRefresh) {
      e.lastAccess = t - 10;
      if (!isSession(e)) {
        Cookies_CacheSlot *s = cacheFind(c, e.slot);
        // For a cached cookie the new time stays in memory and reaches the file with the next
        // index write. Without the cache the record in the file is patched at once.
        if (s != nullptr) touch(c, s);
        else writeLastAccess(c, ctx, i);
      }
    }
  }
  unlock(c);
  Pal_Mem_free(dir);
  Pal_Mem_free(host);
  // Out of memory gives no text at all, not one with some of the cookies missing.
  if (failed) {
    Pal_Mem_free(out);
    Error_setIgnoreErrOom();
    return nullptr;
  }
  // Cuts the separator after the last cookie, so "a=1; b=2; " becomes "a=1; b=2".
  if (out != nullptr && used >= 2) out[used - 2] = 0;
  return out;
}

/* ---- enumeration, deletion and policies ------------------------------------------------ */

int Cookies_getNext(Kelda_Context *ctx, int *position, char **name, char **domain, char **value, char **path,
                    int64_t *expiry, int *secure, int *last) {
  // Gives one cookie for each call and moves *position past it. The walk starts at 0, and the
  // caller owns the texts; *path may be null. A deletion between two calls moves later entries
  // down, so the walk may then miss one.
  Cookies *c = loadedStoreOf(ctx);
  if (name) *name = nullptr;
  if (domain) *domain = nullptr;
  if (value) *value = nullptr;
  if (path) *path = nullptr;
  if (last) *last = 1;
  if (c == nullptr || position == nullptr || name == nullptr || domain == nullptr || value == nullptr ||
      path == nullptr || expiry == nullptr || secure == nullptr || last == nullptr)
    return 0;
  lock(c);
  int result = 0;
  while (*position >= 0 && (uint32_t)*position < c->count) {
    uint32_t i = (uint32_t)*position;
    (*position)++;
    bool owned = false;
    Cookies_Parsed *q = Cookies_getParsedCookie(c, i, &owned);
    // An unreadable entry is passed over, so a call may find nothing although the one before left
    // *last at 0. The return value is what ends a walk.
    if (q == nullptr) continue;
    *name = dup(q->name);
    *domain = dup(q->domain);
    *value = dup(q->value != nullptr ? q->value : "");
    *path = dup(q->path);
    *expiry = (int64_t)c->entries[i].expiry;
    *secure = (c->entries[i].flags & Flag_Secure) != 0;
    if (owned) Cookies_freeParsed(q);
    if (*name == nullptr || *domain == nullptr || *value == nullptr) {
      Pal_Mem_free(*name);
      Pal_Mem_free(*domain);
      Pal_Mem_free(*value);
      Pal_Mem_free(*path);
      *name = *domain = *value = *path = nullptr;
      Error_setIgnoreErrOom();
      break;
    }
    *last = (uint32_t)*position >= c->count;
    result = 1;
    break;
  }
  unlock(c);
  return result;
}

void Cookies_deleteDomain(Kelda_Context *ctx, const uint16_t *domain) {
  Cookies *c = loadedStoreOf(ctx);
  if (c == nullptr) return;
  char *d = narrow(domain);
  // A null domain means all cookies, so a domain that could not be converted has to stop here, or
  // d being null would delete the whole store.
  if (domain != nullptr && d == nullptr) {
    Error_setIgnoreErrOom();
    return;
  }
  lock(c);
  // The index is written once, before any text is freed.
  int32_t *freed = nullptr;
  uint32_t freedCount = 0;
  if (c->count != 0) freed = (int32_t *)Pal_Mem_malloc((size_t)c->count * sizeof(int32_t));
  // Goes backwards, so closing a gap moves only entries already looked at.
  for (uint32_t i = c->count; i-- > 0;) {
    bool match = d == nullptr;
    if (!match) {
      bool owned = false;
      Cookies_Parsed *q = Cookies_getParsedCookie(c, i, &owned);
      match = q != nullptr && q->domain != nullptr && casecmpN(d, q->domain, strlen(q->domain)) == 0 &&
              strlen(d) >= strlen(q->domain);
      if (owned) Cookies_freeParsed(q);
    }
    if (!match) continue;
    Cookies_Entry gone = c->entries[i];
    if (!isSession(gone)) {
      Cookies_cacheRemoveEntry(c, gone.slot);
      if (freed != nullptr) freed[freedCount++] = gone.slot;
    } else {
      Cookies_freeParsed(gone.session);
    }
    memmove(&c->entries[i], &c->entries[i + 1], (size_t)(c->count - i - 1) * sizeof(Cookies_Entry));
    c->count--;
    c->generation++;
  }
  int err = Cookies_writeIndex(c, ctx);
  Error_signalOomIfOom(err);
  // After a failed write the old index still names these slots, so they stay allocated.
  if (err == 0 && c->persistent)
    for (uint32_t k = 0; k < freedCount; k++) chunk_deallocate(c->data, freed[k]);
  Pal_Mem_free(freed);
  unlock(c);
  Pal_Mem_free(d);
}

// A null domain sets the default entry. Names of three characters or fewer are refused with
// Cookies_Err_BadPolicy, and so is an entry that could not be added.
int Cookies_setPolicy(Kelda_Context *ctx, const uint16_t *domain, int policy) {
  if (ctx == nullptr) return Error_MissingArgument;
  Cookies *c = loadedStoreOf(ctx);
  if (c == nullptr) return 0;
  char *d = domain != nullptr ? narrow(domain) : dup("default");
  if (d == nullptr || strlen(d) <= 3) {
    Pal_Mem_free(d);
    return Cookies_Err_BadPolicy;
  }
  lock(c);
  int err = Cookies_addPolicyMem(c, d, policy);
  // The policy holds for this run even if its file cannot be written; that failure is not
  // returned.
  if (err == 0) Error_signalOomIfOom(writePolicies(c, ctx));
  unlock(c);
  Pal_Mem_free(d);
  return err == 0 ? 0 : Cookies_Err_BadPolicy;
}

int Cookies_policy(Kelda_Context *ctx, const uint16_t *domain) {
  Cookies *c = loadedStoreOf(ctx);
  // Without a store no cookie can be kept, so the answer is block.
  if (c == nullptr) return Cookies_Policy_Block;
  char *d = domain != nullptr ? narrow(domain) : nullptr;
  lock(c);
  int policy;
  if (domain == nullptr) {
    policy = Cookies_Policy_Accept;
    for (const Cookies_Policy *p = c->policies; p != nullptr; p = p->next)
      if (strcmp(p->domain, "default") == 0) policy = p->policy;
  } else {
    // A domain that could not be converted is looked up as an empty text. No entry is short enough
    // to match it, so the default applies.
    policy = Cookies_lookupPolicy(c, d != nullptr ? d : "");
  }
  unlock(c);
  Pal_Mem_free(d);
  return policy;
}
