// The navigator; see navigator.h.
#include "libraries/network/navigator.h"

#include <string.h>

#include "libraries/files/url.h"
#include "libraries/network/network_slot.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Chooses the User-Agent text for a request from a stored mode, a default mode and a table of host
// suffixes. Navigator_initialise reads the default, puts the navigator in the context's slot and
// has Nav_uaExceptionsInitialise build the table: suffixes reversed, lowered and sorted, with the
// length each shares with its predecessor. Navigator_getUrlSpecificCompatMode prepares the host
// the same way and walks the table once. Before initialisation and after finalisation the slot is
// null, and mode lookups fall back to Navigator_DefaultMode.
const char *const nav_uaStringsTable[4] = {
    "Mozilla/4.0 (compatible; MSIE 5.01; Windows NT) Quarel-Kelda-Browser/1.0",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT) Quarel-Kelda-Browser/1.0",
    "Mozilla/5.0 (Windows NT 5.1; U) Gecko/2007 Quarel-Kelda-Browser/1.0",
    "Mozilla/5.0 (Windows NT 5.1; U) Quarel/1.0",
};

// Each type carries its own \0 and the rows join without a separator, so a row missing its last \0
// would fuse two types.
#define NAV_MIME_LIST                                                                                          \
  u"text/plain\0application/pdf\0application/powerpoint\0application/vnd.ms-excel\0application/msword\0"    \
  u"application/zip\0image/gif\0image/jpeg\0image/x-wmf\0image/png\0image/x-ms-bmp\0image/x-emf\0"          \
  u"video/x-msvideo\0video/quicktime\0video/mpeg\0"
const char16_t nav_mimeStrs[] = NAV_MIME_LIST; // the literal's own NUL ends the list

Navigator *navigator(Kelda_Context *ctx) { return ctx != nullptr ? Network_slot(ctx)->navigator : nullptr; }

int defaultModeOf(Kelda_Context *ctx) {
  Navigator *nav = navigator(ctx);
  return nav != nullptr ? nav->defaultMode : Navigator_DefaultMode;
}

// mode indexes the table unchecked, so callers pass 0 to 3; Navigator_initialise keeps defaultMode
// in that range.
uint16_t *builtIn(int mode) { return ustrdupchar(nav_uaStringsTable[mode]); }

// Resets the fields as well, so the table can be rebuilt or freed again on the same navigator.
void freeTable(Navigator *nav) {
  for (int i = 0; i < nav->count; i++) Pal_Mem_free(nav->exceptions[i].suffix);
  Pal_Mem_free(nav->exceptions);
  Pal_Mem_free(nav->commonPrefix);
  nav->exceptions = nullptr;
  nav->commonPrefix = nullptr;
  nav->count = nav->capacity = 0;
}

// Adds every comma-separated piece of list with mode; false when memory ran
// out.
bool addExceptions(Navigator *nav, const char *list, int mode) {
  const char *p = list;
  while (*p != 0) {
    const char *end = strchr(p, ',');
    size_t n = end != nullptr ? (size_t)(end - p) : strlen(p);
    // Empty pieces are dropped: "a.com,,b.org" adds two entries. An empty suffix would match
    // whatever host reached it.
    if (n > 0) {
      if (nav->count == nav->capacity) {
        int grown = nav->capacity + 10;
        Nav_Exception *e = (Nav_Exception *)Pal_Mem_realloc(nav->exceptions, (size_t)grown * sizeof *e);
        // exceptions still points to the old block here, so the caller's freeTable releases the
        // entries added so far.
        if (e == nullptr) return false;
        nav->exceptions = e;
        nav->capacity = grown;
      }
      uint16_t *wide = nullptr;
      if (Uconv_toUnicodeN(p, n, &wide, 1, nullptr) != 0 || wide == nullptr) return false;
      // Reversal turns a suffix test into a prefix test: ".a.com" is stored as "moc.a.".
      ustrreverse(wide);
      ustrtolower(wide);
      nav->exceptions[nav->count].suffix = wide;
      nav->exceptions[nav->count].mode = mode;
      nav->count++;
    }
    if (end == nullptr) break;
    p = end + 1;
  }
  return true;
}

int commonStart(const uint16_t *a, const uint16_t *b) {
  int n = 0;
  while (a[n] != 0 && a[n] == b[n]) n++;
  return n;
}

} // namespace

// One suffix listed for two modes compares equal, so the sort alone decides which entry comes
// first and gets matched.
int compareException(const void *a, const void *b) {
  return ustrcmp(((const Nav_Exception *)a)->suffix, ((const Nav_Exception *)b)->suffix);
}

int Nav_uaExceptionsInitialise(Kelda_Context *ctx) {
  Navigator *nav = navigator(ctx);
  if (nav == nullptr) return 0;
  freeTable(nav);
  for (int mode = 0; mode < 4; mode++) {
    char key[32] = "compatmode.exceptions";
    size_t at = strlen(key);
    key[at] = (char)('0' + mode);
    key[at + 1] = 0;
    uint16_t *value = Pal_Properties_getString(ctx, ctx->properties, key, nullptr);
    if (value == nullptr) continue;
    char *utf8 = nullptr;
    int err = Uconv_fromUnicode(value, &utf8, 1, ctx);
    Pal_Mem_free(value);
    bool ok = err == 0 && utf8 != nullptr && addExceptions(nav, utf8, mode);
    Pal_Mem_free(utf8);
    if (!ok) {
      freeTable(nav);
      return Error_OutOfMemory;
    }
  }
  if (nav->count == 0) return 0;
  Nav_Exception *trimmed = (Nav_Exception *)Pal_Mem_realloc(nav->exceptions, (size_t)nav->count * sizeof *trimmed);
  // When trimming fails the larger block stays in use, with capacity unchanged.
  if (trimmed != nullptr) {
    nav->exceptions = trimmed;
    nav->capacity = nav->count;
  }
  nav->commonPrefix = (int *)Pal_Mem_calloc((size_t)nav->count, sizeof(int));
  if (nav->commonPrefix == nullptr) {
    freeTable(nav);
    return Error_OutOfMemory;
  }
  // Sorting has to come before commonPrefix is filled, since that describes neighbours; calloc
  // already gave entry 0 its 0.
  Pal_qsort(nav->exceptions, (size_t)nav->count, sizeof(Nav_Exception), compareException);
  for (int i = 1; i < nav->count; i++)
    nav->commonPrefix[i] = commonStart(nav->exceptions[i - 1].suffix, nav->exceptions[i].suffix);
  return 0;
}

// Leaves the navigator in place with count 0, so URL lookups then return the current mode.
void Nav_uaExceptionsFinalise(Kelda_Context *ctx) {
  Navigator *nav = navigator(ctx);
  if (nav != nullptr) freeTable(nav);
}

int Navigator_initialise(Kelda_Context *ctx) {
  Navigator *nav = (Navigator *)Pal_Mem_calloc(1, sizeof *nav);
  if (nav == nullptr) return Error_OutOfMemory;
  uint32_t mode = Pal_Properties_getInt(ctx, ctx->properties, "compatmode.default", Navigator_DefaultMode);
  // mode is unsigned, so this one test covers whatever lies outside 0 to 3.
  nav->defaultMode = mode > 3 ? Navigator_DefaultMode : (int)mode;
  nav->plugins = (Navigator_Plugins *)Pal_Mem_calloc(1, sizeof *nav->plugins);
  if (nav->plugins == nullptr) {
    Pal_Mem_free(nav);
    return Error_OutOfMemory;
  }
  nav->plugins->mimeTypes = (const uint16_t *)nav_mimeStrs;
  // The slot is filled first because Nav_uaExceptionsInitialise and, after a failure,
  // Navigator_finalise find the navigator through ctx.
  Network_slot(ctx)->navigator = nav;
  if (Nav_uaExceptionsInitialise(ctx) != 0) {
    Navigator_finalise(ctx);
    return Error_OutOfMemory;
  }
  return 0;
}

void Navigator_finalise(Kelda_Context *ctx) {
  Navigator *nav = navigator(ctx);
  if (nav == nullptr) return;
  freeTable(nav);
  Pal_Mem_free(nav->plugins);
  Pal_Mem_free(nav);
  Network_slot(ctx)->navigator = nullptr;
}

uint16_t *Navigator_getUaStringForMode(Kelda_Context *ctx, int mode) {
  if (mode >= 0 && mode < 4) return builtIn(mode);
  return Pal_Properties_getString(ctx, ctx->properties, "UserAgent", nullptr);
}

uint16_t *Navigator_getUserAgentString(Kelda_Context *ctx) {
  uint16_t *text = Pal_Properties_getString(ctx, ctx->properties, "UserAgent", nullptr);
  if (text != nullptr) return text;
  text = builtIn(defaultModeOf(ctx));
  if (text != nullptr) Pal_Properties_setString(ctx, ctx->properties, "UserAgent", text, 1);
  return text;
}

int Navigator_getCompatibilityMode(Kelda_Context *ctx, uint16_t **userAgent) {
  int def = defaultModeOf(ctx);
  uint32_t mode = Pal_Properties_getInt(ctx, ctx->properties, "NavCompatMode", (uint32_t)def);
  if (mode > Navigator_UserMode) mode = (uint32_t)def;
  // Asking for the text can store "UserAgent" as a side effect; a null userAgent avoids that, as
  // in Navigator_getUrlSpecificCompatMode.
  if (userAgent != nullptr) *userAgent = Navigator_getUserAgentString(ctx);
  return (int)mode;
}

void Navigator_setCompatibilityMode(Kelda_Context *ctx, int mode, const uint16_t *customText) {
  // Without a navigator the requested mode and customText are ignored and the built-in default is
  // stored.
  if (navigator(ctx) == nullptr) {
    uint16_t *text = builtIn(Navigator_DefaultMode);
    Pal_Properties_setInt(ctx, ctx->properties, "NavCompatMode", Navigator_DefaultMode, 1);
    Pal_Properties_setString(ctx, ctx->properties, "UserAgent", text, 1);
    Pal_Mem_free(text);
    return;
  }
  if (mode < 0 || mode > Navigator_UserMode) mode = defaultModeOf(ctx);
  Pal_Properties_setInt(ctx, ctx->properties, "NavCompatMode", (uint32_t)mode, 1);
  if (mode == Navigator_UserMode) {
    Pal_Properties_setString(ctx, ctx->properties, "UserAgent", customText, 1);
  } else {
    uint16_t *text = builtIn(mode);
    Pal_Properties_setString(ctx, ctx->properties, "UserAgent", text, 1);
    Pal_Mem_free(text);
  }
}

int Navigator_getUrlSpecificCompatMode(Kelda_Context *ctx, const Url *url) {
  Navigator *nav = navigator(ctx);
  if (nav == nullptr) return Navigator_DefaultMode;
  int current = Navigator_getCompatibilityMode(ctx, nullptr);
  if (nav->count == 0 || current != nav->defaultMode || url == nullptr) return current;
  uint16_t *user = nullptr, *password = nullptr, *host = nullptr;
  uint16_t port = 0;
  Url_splitAuthority(url, &user, &password, &host, &port);
  Pal_Mem_free(user);
  Pal_Mem_free(password);
  if (host == nullptr || host[0] == 0) {
    Pal_Mem_free(host);
    return current;
  }
  ustrreverse(host);
  ustrtolower(host);
  // Entries are sorted, so a suffix comes before its extensions and the
  // walk meets the shortest match first. matched counts the host's units
  // that agree with the entry last compared.
  int result = current;
  // Example: with "moc.a." and "moc.b." in the table, host x.b.com becomes "moc.b.x". Entry 0
  // agrees on 4 units and fails at a against b; entry 1 shares 4, so comparing resumes at unit 4
  // and reaches the suffix's end at 6, a match.
  int matched = 0;
  for (int k = 0; k < nav->count; k++) {
    const uint16_t *suffix = nav->exceptions[k].suffix;
    if (k > 0) {
      int shared = nav->commonPrefix[k];
      // matched stays right for the skipped entry, so the next commonPrefix can be tested against
      // it.
      if (shared > matched) continue; // fails where the previous one failed
      // After "moc.a.x" with host "moc.a.y", matched is 6; "moc.b." shares 4, so it is already
      // above the host.
      if (shared < matched) break;    // sorts after the host from here on
    }
    while (suffix[matched] != 0 && suffix[matched] == host[matched]) matched++;
    if (suffix[matched] == 0) {
      result = nav->exceptions[k].mode;
      break;
    }
    // A host that ends first has 0 here: a.com, as "moc.a", stops at the last dot of "moc.a.", so
    // ".a.com" does not match a.com itself. Later entries sort higher still.
    if (host[matched] < suffix[matched]) break;
  }
  Pal_Mem_free(host);
  return result;
}

uint16_t *Navigator_getUrlSpecificUaString(Kelda_Context *ctx, const Url *url) {
  return Navigator_getUaStringForMode(ctx, Navigator_getUrlSpecificCompatMode(ctx, url));
}

// *plugins points at the navigator's own record, not a copy; Navigator_finalise frees it.
int Navigator_getPlugins(Kelda_Context *ctx, int *available, Navigator_Plugins **plugins) {
  Navigator *nav = navigator(ctx);
  *available = nav != nullptr && nav->plugins != nullptr ? 1 : 0;
  *plugins = *available ? nav->plugins : nullptr;
  return 0;
}
