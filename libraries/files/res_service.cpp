// The resource service: "res" addresses turned into "file" addresses and
// opened by the service that holds them, localised inside theme-package
// archives (a member in a folder named after the locale comes first).
#include <string.h>

#include "libraries/files/file_fss.h"
#include "libraries/files/file_service.h"
#include "libraries/files/mcf_archive.h"
#include "libraries/files/url.h"
#include "libraries/files/url_qstring.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Opens "res" addresses by rewriting them as "file" addresses and handing those on to another
// service. ResFss_open looks for ".mcf/" in the address: without it the file service gets the
// rewritten text, with it the archive service is tried with up to three member names, the ones in
// a locale folder before the plain one. The file's slot records which service took it. fileUrl
// carries the privacy flag across in both cases.
uint16_t lower(uint16_t c) { return c >= 'A' && c <= 'Z' ? (uint16_t)(c + 32) : c; }

// A "file" Url of text, keeping the privacy of the "res" address: a
// document's address never reaches the authorities only private addresses
// may use.
Url *fileUrl(const uint16_t *text, const Url *res) {
  Url *url = Url_create(text);
  if (url != nullptr) Url_setPrivate(url, Url_isPrivate(res));
  return url;
}

// Makes one attempt at one member name. The slot changes only on success, so after a miss
// ResFss_open can try the next name on the same file; the temporary Url is destroyed either way.
int openFileInMcf(File *file, const uint16_t *text, const Url *res, uint32_t mode, uint32_t *granted,
                  Kelda_Context *context) {
  Url *url = fileUrl(text, res);
  if (url == nullptr) return Error_OutOfMemory;
  int err = McfFss_open(file, url, mode, granted, context);
  if (err == 0) file->slot = Fs_Slot_Mcf;
  Url_destroy(url);
  return err;
}

// work = prefix + folder (lower-cased) + "/" + member, as a new string.
uint16_t *memberText(const uint16_t *prefix, size_t prefixLength, const char *folder, const uint16_t *member) {
  size_t f = folder != nullptr ? Pal_strlen(folder) : 0, m = ustrlen(member);
  uint16_t *out = (uint16_t *)Pal_Mem_malloc((prefixLength + f + 1 + m + 1) * sizeof(uint16_t));
  if (out == nullptr) return nullptr;
  memcpy(out, prefix, prefixLength * sizeof(uint16_t));
  size_t k = prefixLength;
  if (f > 0) {
    for (size_t i = 0; i < f; i++) out[k++] = lower((uint16_t)(unsigned char)folder[i]);
    out[k++] = '/';
  }
  memcpy(out + k, member, (m + 1) * sizeof(uint16_t));
  return out;
}

// The value of the first "locale" pair of the query, as a new 8-bit text;
// null when there is none.
char *queryLocale(const uint16_t *query) {
  size_t n = ustrlen(query);
  char *narrow = (char *)Pal_Mem_malloc(n + 1);
  if (narrow == nullptr) return nullptr;
  // A unit above 0xFF becomes '?' because a plain cast would drop its high byte: 0x016C would turn
  // into 0x6C, the letter l, and could fake a match.
  for (size_t i = 0; i < n; i++) narrow[i] = query[i] < 0x100 ? (char)query[i] : '?';
  narrow[n] = 0;
  Url_QString *qs = nullptr;
  Url_QString_create(narrow, n, &qs);
  Pal_Mem_free(narrow);
  if (qs == nullptr) return nullptr;
  Url_QString_NameValue *pairs = Url_QString_decode(qs);
  Url_QString_destroy(qs);
  char *value = nullptr;
  for (Url_QString_NameValue *p = pairs; p != nullptr; p = p->next) {
    const char *a = p->name;
    const char *b = "locale";
    while (*a != 0 && *b != 0 && lower((uint16_t)(unsigned char)*a) == (uint16_t)*b) a++, b++;
    // Both strings must end together, so "Locale" matches but "loc" and "locales" do not. The
    // first match ends the search even when it has no value.
    if (*a == 0 && *b == 0) {
      if (p->value != nullptr) {
        size_t v = Pal_strlen(p->value);
        value = (char *)Pal_Mem_malloc(v + 1);
        if (value != nullptr) memcpy(value, p->value, v + 1);
      }
      break;
    }
  }
  Url_QString_NameValue_destroy(pairs);
  return value;
}

} // namespace

int ResFss_initialise(Kelda_Context *) { return 0; }
void ResFss_finalise(Kelda_Context *) {}

int ResFss_open(File *file, const Url *url, uint32_t mode, uint32_t *grantedMode, Kelda_Context *context) {
  *grantedMode = 0;
  // The query is left out here and fetched separately, so it neither reaches the rewritten address
  // nor is searched for ".mcf/".
  uint16_t *text = Url_toString(url, Url_Scheme | Url_Authority | Url_Path);
  if (text == nullptr) return Error_OutOfMemory;
  uint16_t *query = nullptr;
  if (!Url_extractSegment(url, Url_Query, &query)) {
    Pal_Mem_free(text);
    return Error_OutOfMemory;
  }
  size_t n = ustrlen(text);
  long mcf = -1;
  for (size_t i = 0; i + 5 <= n && mcf < 0; i++) {
    if (text[i] == '.' && lower(text[i + 1]) == 'm' && lower(text[i + 2]) == 'c' && lower(text[i + 3]) == 'f' &&
        text[i + 4] == '/') {
      mcf = (long)i;
    }
  }
  const char *locale = Pal_getLocale();
  size_t localeLength = locale != nullptr ? Pal_strlen(locale) : 0;
  int err = 0;
  // The rewriting below skips three units; with a shorter text the unsigned n - 3 would wrap
  // round.
  if (n < 3) err = File_Err_BadUrl;
  // "file" in place of "res".
  uint16_t *work = err == 0 ? (uint16_t *)Pal_Mem_malloc((n + localeLength + 3) * sizeof(uint16_t)) : nullptr;
  if (err == 0 && work == nullptr) err = Error_OutOfMemory;
  if (err == 0) {
    static const uint16_t kFile[] = {'f', 'i', 'l', 'e'};
    memcpy(work, kFile, sizeof kFile);
    if (mcf < 0) {
      memcpy(work + 4, text + 3, (n - 3 + 1) * sizeof(uint16_t));
      Url *plain = fileUrl(work, url);
      if (plain == nullptr) {
        err = Error_OutOfMemory;
      } else {
        err = FileFss_open(file, plain, mode, grantedMode, context);
        if (err == 0) file->slot = Fs_Slot_File;
        Url_destroy(plain);
      }
    } else {
      size_t archiveEnd = (size_t)mcf + 5; // through the "/" of ".mcf/"
      memcpy(work + 4, text + 3, (archiveEnd - 3) * sizeof(uint16_t));
      size_t prefix = 4 + archiveEnd - 3;
      const uint16_t *member = text + archiveEnd;
      // Starting from "no member" lets the plain name be tried when there is no locale at all.
      int answer = Mcf_Err_NoMember;
      bool tried = false;
      if (query != nullptr) {
        char *asked = queryLocale(query);
        if (asked != nullptr && Pal_strlen(asked) == localeLength && localeLength > 0) {
          uint16_t *name = memberText(work, prefix, asked, member);
          answer = name != nullptr ? openFileInMcf(file, name, url, mode, grantedMode, context) : Error_OutOfMemory;
          tried = true;
          Pal_Mem_free(name);
        }
        Pal_Mem_free(asked);
      }
      if ((!tried || answer == Mcf_Err_NoMember) && file->slot != Fs_Slot_Mcf && localeLength > 0) {
        uint16_t *name = memberText(work, prefix, locale, member);
        answer = name != nullptr ? openFileInMcf(file, name, url, mode, grantedMode, context) : Error_OutOfMemory;
        Pal_Mem_free(name);
      }
      // Only a missing member leads on to the plain name; any other error, such as out of memory,
      // is returned as it is.
      if (answer == Mcf_Err_NoMember && file->slot != Fs_Slot_Mcf) {
        uint16_t *name = memberText(work, prefix, nullptr, member);
        answer = name != nullptr ? openFileInMcf(file, name, url, mode, grantedMode, context) : Error_OutOfMemory;
        Pal_Mem_free(name);
      }
      err = answer;
    }
  }
  Pal_Mem_free(text);
  Pal_Mem_free(query);
  Pal_Mem_free(work);
  return err;
}

int Fs_Systems_registerResFss(struct Kelda_Context *context, int flag) {
  // Entries not set here stay zero. A file opened through this service carries the slot of the
  // file or archive service, not Fs_Slot_Res.
  Fss s = {};
  s.name = "Res";
  s.initialise = ResFss_initialise;
  s.finalise = ResFss_finalise;
  s.open = ResFss_open;
  return Fs_registerService(context, Fs_Slot_Res, &s, flag);
}
