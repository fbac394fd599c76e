// Path normalisation and Urls made from file names; see file.h.
#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/url_text.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"

// Returns a new string that the caller frees with Pal_Mem_free, or null for a null path or when
// memory runs out. Each flag turns on one repair.
uint16_t *File_fixPath(const uint16_t *path, int flags) {
  if (path == nullptr) return nullptr;
  size_t n = (size_t)ustrlen(path);
  // Two units beyond the path: one for an added leading slash, one for the terminator.
  uint16_t *d = (uint16_t *)Pal_Mem_malloc((n + 2) * sizeof(uint16_t));
  if (d == nullptr) return nullptr;
  size_t o = 0;
  // A leading backslash counts as a slash when backslashes are being converted; otherwise a second
  // slash would be put before it.
  if ((flags & File_Fix_LeadingSlash) && path[0] != '/' && !((flags & File_Fix_Backslashes) && path[0] == '\\')) {
    d[o++] = '/';
  }
  for (size_t i = 0; i < n; i++) {
    uint16_t u = path[i];
    if ((flags & File_Fix_Backslashes) && u == '\\') u = '/';
    // Testing o > 1 spares a double slash at the very start: "//a//b" becomes "//a/b".
    if ((flags & File_Fix_RepeatedSlashes) && u == '/' && o > 1 && d[o - 1] == '/') continue;
    d[o++] = u;
  }
  // A path that is just "/" keeps its slash.
  if ((flags & File_Fix_TrailingSlash) && o > 1 && d[o - 1] == '/') o--;
  d[o] = 0;
  return d;
}

char *File_fixPathUtf8(const char *name, const uint16_t *path, int flags) {
  (void)name;
  uint16_t *fixed = File_fixPath(path, flags);
  if (fixed == nullptr) return nullptr;
  char *utf8 = UrlText_toUtf8(fixed);
  Pal_Mem_free(fixed);
  if (utf8 == nullptr) Error_setIgnoreErrOom();
  return utf8;
}

int Url_fromFilename(const char *name, Url **url, int recognisePrefixes) {
  *url = nullptr;
  if (name == nullptr) return Error_MissingArgument;
  static const char *const kPrefixes[] = {"about:", "ram:",  "res:",     "http:",
                                          "https:", "file:", "dropbox:", "boxdotnet:"};
  if (recognisePrefixes) {
    for (const char *prefix : kPrefixes) {
      if (Ustring_strncasecmp(name, prefix, Pal_strlen(prefix)) != 0) continue;
      uint16_t *wide = UrlText_fromUtf8(name);
      if (wide == nullptr) return Error_OutOfMemory;
      *url = Url_create(wide);
      Pal_Mem_free(wide);
      return *url == nullptr ? 1 : 0;
    }
  }
  // The base below already ends in a slash, so one leading slash is dropped.
  if (name[0] == '/') name++;
  static const char kBase[] = "file://localhost/";
  uint16_t *wide = UrlText_fromUtf8(name);
  if (wide == nullptr) return Error_OutOfMemory;
  size_t special = 0;
  for (const uint16_t *p = wide; *p != 0; p++) {
    // These three would otherwise be read as an escape, a query or a fragment. Each grows from one
    // unit to three, hence 2 * special in the allocation.
    if (*p == '%' || *p == '?' || *p == '#') special++;
  }
  size_t baseLen = sizeof kBase - 1;
  size_t n = (size_t)ustrlen(wide);
  uint16_t *text = (uint16_t *)Pal_Mem_malloc((baseLen + n + 2 * special + 1) * sizeof(uint16_t));
  if (text == nullptr) {
    Pal_Mem_free(wide);
    return Error_OutOfMemory;
  }
  uint16_t *o = text;
  for (size_t i = 0; i < baseLen; i++) *o++ = (unsigned char)kBase[i];
  static const char hex[] = "0123456789ABCDEF";
  for (const uint16_t *p = wide; *p != 0; p++) {
    if (*p == '%' || *p == '?' || *p == '#') {
      *o++ = '%';
      *o++ = (uint16_t)hex[*p >> 4];
      *o++ = (uint16_t)hex[*p & 15];
    } else {
      *o++ = *p;
    }
  }
  *o = 0;
  Pal_Mem_free(wide);
  *url = Url_create(text);
  Pal_Mem_free(text);
  return *url == nullptr ? 1 : 0;
}

int Url_fromUtf16Filename(const uint16_t *name, Url **url, int recognisePrefixes) {
  *url = nullptr;
  if (name == nullptr) return Error_MissingArgument;
  char *utf8 = UrlText_toUtf8(name);
  if (utf8 == nullptr) return Error_OutOfMemory;
  // All failures in there leave *url null, so callers have nothing to destroy after an error.
  int err = Url_fromFilename(utf8, url, recognisePrefixes);
  Pal_Mem_free(utf8);
  return err;
}
