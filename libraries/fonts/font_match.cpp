/*
 * Turns a list of requested family names and a packed style word into the ordered fonts of a
 * handle. Each candidate gets a cost made of a name part and a style part, and a cost up to 0xEFFF
 * means the name matched. Font_Match_create searches by name, then through aliases, then for a
 * default, and afterwards adds the primed fonts and adjusts for overrides, stroke weight, standard
 * widths and slant. Font_Match_prime fills the primed list and the locale name that those later
 * searches read, so it has to run after the library has its fonts.
 */
#include <string.h>

#include "libraries/fonts/font_context.h"
#include "libraries/fonts/font_derived.h"
#include "libraries/fonts/font_error.h"
#include "libraries/fonts/font_metrics.h"
#include "libraries/fonts/font_object.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/rasteriser/transform.h"

namespace {

// The three style differences add up to at most 0xFFF, so a cost without a name match lies between
// 0xF000 and 0xFFFF and one with a match stays below 0x1000. That gap is why callers can test
// against 0xEFFF.
const uint32_t kNoName = 0xF000, kNoCandidate = 0xFFFF;

// Gives 0 on a match and kNoName otherwise, so the result can be added straight into a cost. A
// whole entry must match: "uni" against "sans:unicode" stops at the "c" with i == n and fails.
uint32_t matchFamilies(const char *list, const char *name) {
  size_t n = name ? Pal_strlen(name) : 0;
  if (list == nullptr || n == 0) return kNoName;
  // Each ':'-separated entry is compared as it is walked, and left at its
  // first difference. Bytes that differ other than in bit 0x20 are never
  // the same letter in two cases.
  const char *p = list;
  while (*p) {
    size_t i = 0;
    // The tolower test is still needed after the 0x20 test, since "@" and "`" also differ in just
    // that bit without being letters.
    while (i < n && p[i] != ':' && p[i] != 0 &&
           (p[i] == name[i] || ((p[i] ^ name[i]) == 0x20 && Pal_tolower((unsigned char)p[i]) ==
                                                             Pal_tolower((unsigned char)name[i]))))
      i++;
    if (i == n && (p[i] == ':' || p[i] == 0)) return 0;
    const char *end = strchr(p + i, ':');
    if (end == nullptr) break;
    p = end + 1;
  }
  return kNoName;
}

uint32_t absDiff(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// The best library font for one name: first of the strictly smallest cost.
int closest(Font_Context *fc, const char *name, uint32_t request, Font_Object **font, uint32_t *cost) {
  *font = nullptr;
  *cost = kNoCandidate;
  // Names with this prefix are looked up in the embedded fonts alone. Finding nothing there is not
  // an error, so callers must check both the font and the cost.
  if (Pal_strncmp(name, "quarelEmbedded", 14) == 0) {
    *font = Font_Embedded_Fonts_match(fc->embedded, name, cost);
    return 0;
  }
  int error = Font_Local_checkFonts(fc->library);
  if (error) return error;
  for (int i = 0; i < fc->library->count; i++) {
    Font_Object *f = fc->library->entries[i].font;
    uint32_t c = Font_Match_cost(f, name, request);
    // On equal costs the earlier entry stays, so the order in which fonts were added to the
    // library decides ties.
    if (c < *cost) {
      *cost = c;
      *font = f;
    }
  }
  return 0;
}

// The first alias whose key equals the name decides: its comma-separated values are tried in order
// until one matches by name, and later aliases with the same key are not reached. Spaces around a
// comma stay part of the value, and a value is cut at 255 bytes. The last value's result is
// returned even when its cost is too high, so the caller has to check it.
int closestEquivalent(Font_Context *fc, const char *name, uint32_t request, Font_Object **font,
                      uint32_t *cost) {
  *font = nullptr;
  *cost = kNoCandidate;
  const Font_Local *lib = fc->library;
  for (int i = 0; lib && i < lib->aliasCount; i++) {
    if (Pal_strcasecmp(lib->aliases[i].key, name) != 0) continue;
    const char *p = lib->aliases[i].value;
    char alias[256];
    for (;;) {
      const char *end = Pal_strchr(p, ',');
      size_t n = end ? (size_t)(end - p) : Pal_strlen(p);
      if (n >= sizeof alias) n = sizeof alias - 1;
      memcpy(alias, p, n);
      alias[n] = 0;
      int error = closest(fc, alias, request, font, cost);
      if (error || *cost <= 0xEFFF || end == nullptr) return error;
      p = end + 1;
    }
  }
  return 0;
}

// The name comes from the primed locale, else from the first alias whose key starts with "*", else
// it is "sans-serif". The cost is then cleared so that the nearest style is accepted even when no
// font bears the name.
int anyFont(Font_Context *fc, uint32_t request, Font_Object **font, uint32_t *cost) {
  const char *name = fc->library ? fc->library->localeName : nullptr;
  for (int i = 0; name == nullptr && fc->library && i < fc->library->aliasCount; i++)
    if (fc->library->aliases[i].key[0] == '*') name = fc->library->aliases[i].value;
  if (name == nullptr) name = "sans-serif";
  int error = closest(fc, name, request, font, cost);
  *cost = 0;
  return error;
}

bool listed(Font_Object *const *list, int n, const Font_Object *f) {
  for (int i = 0; i < n; i++)
    if (list[i] == f) return true;
  return false;
}

} // namespace

// Each style field is compared on its own, so a difference in one cannot borrow from another. A
// font word of 0x106 against a request of 0x003 costs 0x100 + 0 + 3 = 0x103 when the name matches.
// Request bits above 0xF00 do not count.
uint32_t Font_Match_cost(const Font_Object *f, const char *name, uint32_t request) {
  uint32_t word = f->characteristics;
  return matchFamilies(f->names, name) + absDiff(word & 0xF00, request & 0xF00) +
         absDiff(word & 0xF0, request & 0xF0) + absDiff(word & 0xF, request & 0xF);
}

// The list must have room for Font_MaxHandleFonts entries. The primary count covers the fonts
// found for the names, before any additions, and an error leaves the list count at 0.
int Font_Match_create(Kelda_Context *ctx, Font_Context *fc, const char *const *names, int count,
                      uint32_t request, Font_Object **list, int *listCount, int *primaryCount,
                      Wasp_Transform *transform, Font_Object **altered) {
  int n = 0;
  *listCount = *primaryCount = 0;
  if (altered) *altered = nullptr;
  int error = 0;
  // A later pass runs only when the earlier ones found nothing at all, so one direct hit keeps
  // aliases and the default out. The default pass also sits inside the loop over names, so a
  // request without a single non-null name gets no default font.
  for (int pass = 0; pass < 3 && n == 0; pass++) {
    for (int i = 0; i < count && n < Font_MaxHandleFonts - 1; i++) {
      Font_Object *f = nullptr;
      uint32_t cost = kNoCandidate;
      if (names[i] == nullptr) continue;
      if (pass == 0) error = closest(fc, names[i], request, &f, &cost);
      else if (pass == 1) error = closestEquivalent(fc, names[i], request, &f, &cost);
      else error = anyFont(fc, request, &f, &cost);
      if (error) return error;
      if (cost > 0xEFFF || f == nullptr) continue;
      if (f->kind == Font_Kind_Altered) {
        // A document's widths over another font: the handle draws with
        // the font it alters.
        if (altered) *altered = f;
        f = f->base;
        // The altered font has been reported by now, and stays reported even when it has no base
        // to draw with.
        if (f == nullptr) continue;
      }
      if (!listed(list, n, f)) list[n++] = f;
    }
  }
  *primaryCount = n;
  for (int i = 0; i < fc->primedCount && n < Font_MaxHandleFonts - 1; i++)
    if (!listed(list, n, fc->primed[i])) list[n++] = fc->primed[i];
  // The loops above stop one short of the limit. A primed font that takes this last slot makes the
  // list full, and the override step below is then skipped.
  if (n == Font_MaxHandleFonts - 1)
    for (int i = 0; i < fc->primedCount; i++)
      if (!listed(list, n, fc->primed[i])) {
        list[n++] = fc->primed[i];
        break;
      }
  // An override font: a face named like the first font and "override"
  // draws first (but for Japanese), with the ascent and descent of the
  // font it displaces.
  int primaryAt = 0;
  if (n > 0 && n <= Font_MaxHandleFonts - 1 && list[0]->kind != Font_Kind_Forged && list[0]->names) {
    char first[256];
    size_t len = 0;
    while (list[0]->names[len] && list[0]->names[len] != ':' && len < sizeof first - 1) len++;
    memcpy(first, list[0]->names, len);
    first[len] = 0;
    Font_Object *over = nullptr;
    for (int k = 0; len && k < fc->library->count && over == nullptr; k++) {
      Font_Object *f = fc->library->entries[k].font;
      if (matchFamilies(f->names, first) == 0 && matchFamilies(f->names, "override") == 0) over = f;
    }
    if (over && over != list[0]) {
      int at = 0;
      while (at < n && list[at] != over) at++;
      if (at == n) list[n++] = over;
      const char *locale = ctx && ctx->core ? Pal_Locale_getNameFromIndex(ctx->core->localeIndex) : nullptr;
      if (locale == nullptr || Pal_strcasecmp(locale, "ja-jp") != 0) {
        Font_Object *displaced = list[0];
        // Moves the fonts before the override up by one and overwrites its old slot, so the count
        // stays right: [A, B, over] has at = 2 and becomes [over, A, B].
        memmove(&list[1], &list[0], (size_t)at * sizeof list[0]);
        list[0] = over;
        displaced->ascent = over->ascent;
        displaced->descent = over->descent;
        primaryAt = 1; // the requested font, now second
      }
    }
  }
  // Stroke fonts of another weight than asked: the library's face of that
  // weight, or a clone stroked at it (kept in the library for later requests).
  for (int i = 0; i < n; i++) {
    Font_Object *f = list[i];
    if (f->kind != Font_Kind_Stroke || (f->characteristics & 0xF) == (request & 0xF)) continue;
    char name[256];
    size_t len = 0;
    while (f->names && f->names[len] && f->names[len] != ':' && len < sizeof name - 1) len++;
    if (f->names) memcpy(name, f->names, len);
    name[len] = 0;
    Font_Object *best = nullptr;
    uint32_t cost = kNoCandidate;
    // The stroke font's own first name is searched again, this time for the weight. A font without
    // a name goes straight to cloning.
    error = len ? closest(fc, name, request, &best, &cost) : 0;
    if (error) return error;
    if (best && cost <= 0xEFFF && (best->characteristics & 0xF) == (request & 0xF)) {
      list[i] = best;
      continue;
    }
    // The clone is filed under the url of the font it came from; the url stays null when the
    // library does not hold that font.
    const Url *url = nullptr;
    for (int k = 0; k < fc->library->count && url == nullptr; k++)
      if (fc->library->entries[k].font == f) url = fc->library->entries[k].url;
    Font_Object *clone = nullptr;
    error = Font_Clone_create(f, request & 0xF, &clone);
    // From here the library destroys the clone along with its other entries. If adding fails, the
    // clone still belongs to this function.
    if (error == 0) error = Font_Local_addLibraryFont(fc->library, url, clone);
    if (error) {
      Font_Object_destroy(clone);
      return error;
    }
    list[i] = clone;
  }
  // Standard-14 widths: the primary font measures with the standard
  // font's widths of the first requested name.
  if ((request & 0x1000) && n > 0 && fc->metrics && names[0]) {
    Font_CoreMetrics *rec = nullptr;
    error = Font_Metrics_getCoreMetrics(ctx, fc->metrics, names[0], &rec);
    if (error) return error;
    if (rec && rec->getWidths) {
      Font_Object *synth = nullptr;
      error = Font_Synthesis_create(list[primaryAt], rec, &synth);
      if (error) {
        // A record that no font refers to is dropped again. The reference is counted only once the
        // synthesised font exists.
        if (rec->refs == 0) Font_Metrics_delCoreMetrics(fc->metrics, rec);
        return error;
      }
      rec->refs++;
      list[primaryAt] = synth;
    }
  }
  // An italic slant when no italic or oblique face was found.
  if (transform && (request & 0x300) && n && !(list[0]->characteristics & 0x300)) {
    Wasp_Transform slant = {0x10000, 0, 0x366A, 0x10000, 0, 0};
    Wasp_Transform_update(transform, &slant);
  }
  *listCount = n;
  return 0;
}

// The order of the names is the order in which the fonts are later appended to a handle. Only name
// matches are kept, so a library without such fonts primes few or none. With an empty library the
// earlier primed list and locale name stay as they were.
void Font_Match_prime(Kelda_Context *ctx, Font_Context *fc) {
  if (Font_Local_checkFonts(fc->library)) return;
  static const char *const kNames[] = {
      "language",   "lang-latn",  "lang-vi_vn", "lang-th_th", "lang-ar_ar", "lang-bn_in", "lang-gu_in",
      "lang-hi_in", "lang-ja_jp", "lang-kn_in", "lang-ko_kr", "lang-pa_in", "lang-ta_in", "lang-te_in",
      "lang-zh_cn", "lang-zh_tw", "unicode",    "addition",   "pictograms", "Dingbats",   "MathGreek"};
  int n = 0;
  for (const char *name : kNames) {
    Font_Object *f = nullptr;
    uint32_t cost = kNoCandidate;
    if (closest(fc, name, 3, &f, &cost) != 0) break;
    if (cost > 0xEFFF || f == nullptr || listed(fc->primed, n, f)) continue;
    fc->primed[n++] = f;
    if (n == Font_MaxHandleFonts) break;
  }
  if (n < Font_MaxHandleFonts && fc->spaces && !listed(fc->primed, n, fc->spaces)) fc->primed[n++] = fc->spaces;
  fc->primedCount = n;
  const char *locale = ctx && ctx->core ? Pal_Locale_getNameFromIndex(ctx->core->localeIndex) : nullptr;
  const char *lang = nullptr;
  if (locale) {
    if (Pal_strcasecmp(locale, "ja-jp") == 0) lang = "lang-ja_jp";
    else if (Pal_strcasecmp(locale, "ko-kr") == 0) lang = "lang-ko_kr";
    else if (Pal_strcasecmp(locale, "zh-cn") == 0) lang = "lang-zh_cn";
    else if (Pal_strcasecmp(locale, "zh-tw") == 0) lang = "lang-zh_tw";
  }
  // Set even when null, which clears the name left by an earlier locale and lets anyFont go on to
  // the "*" alias.
  fc->library->localeName = lang;
}
