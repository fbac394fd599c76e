/*
 * Shares text attribute records and font handles between the runs of a layout. Equal attribute
 * sets resolve to one counted record in a hashed cache; family and style pairs resolve to one open
 * handle in a font list. Records hold plain pointers to handles without owning them, so a handle
 * withdrawn with its embedded font is parked on a retired list until no cached record refers to
 * it. Compacting the cache before sweeping the fonts lets more of them go, since even unreferenced
 * records still hold their handles back.
 */
#include "libraries/layout/text_attrs.h"

#include "libraries/fonts/font.h"
#include "libraries/fonts/font_derived.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Equality for sharing. The space count matters only as zero or not, so a request with 3 can be
// answered by a cached record holding 1; callers must not expect their own count back.
int sameAttrs(const Layout_TextAttrs *a, const Layout_TextAttrs *b) {
  return a->fontStyle == b->fontStyle && a->decoration == b->decoration &&
         a->fontSize == b->fontSize && a->font == b->font &&
         a->letterSpacing == b->letterSpacing && a->wordSpacing == b->wordSpacing &&
         a->level == b->level &&
         a->underlineCount == b->underlineCount &&
         a->underlineThickness == b->underlineThickness &&
         (a->underlineSpaces == 0) == (b->underlineSpaces == 0);
}

// The list of records that may equal attrs (the fields sameAttrs compares).
Layout_TextAttrs **listOf(Layout_TextAttrsCache *cache, const Layout_TextAttrs *a) {
  // Whatever is mixed in here must be compared in sameAttrs, and in the same form. A field hashed
  // more finely than it is compared would send equal records to different lists, and they would no
  // longer be found.
  uint64_t h = 0x9E3779B97F4A7C15ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
  mix(a->fontStyle), mix(a->decoration), mix((uint32_t)a->fontSize), mix((uint64_t)(uintptr_t)a->font >> 4);
  mix((uint32_t)a->letterSpacing), mix((uint32_t)a->wordSpacing), mix(a->level);
  mix((uint32_t)a->underlineCount), mix((uint32_t)a->underlineThickness), mix(a->underlineSpaces == 0);
  return &cache->first[(h ^ (h >> 29) ^ (h >> 47)) % Layout_TextAttrsCache_Lists];
}

int isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Trims white space and one pair of matching quotes around [*s, *e).
void trim(const char **s, const char **e) {
  while (*s < *e && isSpace(**s)) (*s)++;
  while (*e > *s && isSpace((*e)[-1])) (*e)--;
  // One pair only, and at least two characters, so a lone quote is kept. White space just inside
  // the quotes goes too: "' Arial '" gives Arial.
  if (*e - *s >= 2 && (**s == '"' || **s == '\'') && (*e)[-1] == **s) {
    (*s)++;
    (*e)--;
    while (*s < *e && isSpace(**s)) (*s)++;
    while (*e > *s && isSpace((*e)[-1])) (*e)--;
  }
}

} // namespace

// Must run before the first lookup, which follows the list heads straight away.
void Layout_TextAttrs_initialise(Layout_TextAttrsCache *cache) {
  for (Layout_TextAttrs *&list : cache->first) list = nullptr;
}

// Finds or adds the shared record and takes one reference for the caller, to be given back with
// Layout_TextAttrs_releaseCached. On a miss the caller's struct is copied, so it may be temporary.
// Returns 1 with *out null when memory runs out.
int Layout_TextAttrs_getCached(Layout_TextAttrsCache *cache, const Layout_TextAttrs *attrs,
                               Layout_TextAttrs **out) {
  *out = nullptr;
  Layout_TextAttrs **first = listOf(cache, attrs);
  Layout_TextAttrs *prev = nullptr, *prevPrev = nullptr;
  for (Layout_TextAttrs *c = *first; c != nullptr; c = c->nextCached) {
    if (sameAttrs(c, attrs)) {
      c->refCount++;
      // Often used records drift forward one place per hit. With counts A 3, B 3, a hit on B makes
      // it 4 and the list becomes B, A; had A been at 5, the order would stay. The successor must
      // be read from c before c is pointed at prev, or the rest of the list would be lost.
      if (prev != nullptr && prev->refCount < c->refCount) {
        // One step towards the head.
        prev->nextCached = c->nextCached;
        c->nextCached = prev;
        if (prevPrev != nullptr)
          prevPrev->nextCached = c;
        else
          *first = c;
      }
      *out = c;
      return 0;
    }
    prevPrev = prev;
    prev = c;
  }
  Layout_TextAttrs *n = (Layout_TextAttrs *)Pal_Mem_malloc(sizeof(Layout_TextAttrs));
  if (n == nullptr) return 1;
  *n = *attrs;
  n->refCount = 1;
  n->nextCached = *first;
  *first = n;
  *out = n;
  return 0;
}

// Only lowers the count. A record at zero stays in its list, where a later lookup can take it up
// again, until the cache is compacted.
void Layout_TextAttrs_releaseCached(Layout_TextAttrs *attrs) {
  if (attrs != nullptr && attrs->refCount > 0) attrs->refCount--;
}

// Frees records with no references left. Walking by the address of the link removes the head and
// inner records alike, and the link moves on only past a kept record. Font handles are left open,
// as they belong to the font list.
void Layout_TextAttrs_compact(Layout_TextAttrsCache *cache) {
  for (Layout_TextAttrs *&list : cache->first) {
    Layout_TextAttrs **link = &list;
    while (*link != nullptr) {
      Layout_TextAttrs *c = *link;
      if (c->refCount <= 0) {
        *link = c->nextCached;
        Pal_Mem_free(c);
      } else {
        link = &c->nextCached;
      }
    }
  }
}

// Frees all records whatever their counts, so pointers handed out earlier are invalid afterwards.
void Layout_TextAttrs_finalise(Layout_TextAttrsCache *cache) {
  if (cache == nullptr) return;
  for (Layout_TextAttrs *&list : cache->first)
    while (list != nullptr) {
      Layout_TextAttrs *c = list;
      list = c->nextCached;
      Pal_Mem_free(c);
    }
}

void Layout_TextAttrs_destroy(Layout_TextAttrs *attrs) { Pal_Mem_free(attrs); }

// Clearing the field makes a later measurement return width 0 instead of using a closed handle.
// Other records with the same handle are not updated.
void Layout_TextAttrs_closeFont(Layout_TextAttrs *attrs) {
  Font_close(attrs->font);
  attrs->font = nullptr;
}

// Gives the width of the measured box with no limit on the line. A missing font or an empty run
// counts as success with width 0, and on an error the width also stays 0.
int Layout_TextAttrs_measure(const Layout_TextAttrs *attrs, const uint16_t *text, int32_t count,
                             int32_t *width) {
  *width = 0;
  if (attrs->font == nullptr || count <= 0) return 0;
  Font_Decoration d;
  Layout_TextAttrs_decoration(attrs, &d);
  int32_t box[4] = {};
  int fit = 0;
  int err = Font_measureText(attrs->font, attrs->fontSize, attrs->decoration, &d, Font_NoLimit,
                             text, count, attrs->letterSpacing, attrs->wordSpacing, &fit, box);
  if (err != 0) return err;
  *width = box[2] - box[0];
  return 0;
}

/* ---- layout fonts ------------------------------------------------------------------- */

int Layout_Font_get(Kelda_Context *ctx, Layout_FontList *list, const uint16_t *family,
                    uint32_t style, const Font_Lang *language, Font_Handle **font) {
  *font = nullptr;
  // The family string is matched whole, before any splitting, so "Arial,Helvetica" and "Arial,
  // Helvetica" get separate entries. A null family matches only an entry without one. Retired
  // entries are not searched, so a withdrawn font is not handed out again from there.
  for (Layout_Font *f = list->first; f != nullptr; f = f->next) {
    int match = family == nullptr ? f->family == nullptr
                                  : f->family != nullptr && ustrcmp(f->family, family) == 0;
    if (match && f->style == style) {
      f->inUse = 1;
      *font = f->font;
      return 0;
    }
  }
  Layout_Font *entry = (Layout_Font *)Pal_Mem_calloc(1, sizeof(Layout_Font));
  if (entry == nullptr) return 1;
  char *utf8 = nullptr;
  const char *names[8];
  int count = 0;
  if (family != nullptr) {
    entry->family = ustrdup(family);
    if (entry->family == nullptr) {
      Pal_Mem_free(entry);
      return 1;
    }
    const uint16_t *f = family;
    while (*f == ',' || *f == ' ' || *f == '\t' || *f == '\n' || *f == '\r') f++;
    size_t size8 = 0, size16 = 0;
    Ustring_calculateUtf8AndUnicodeSizes(f, &size8, &size16);
    utf8 = (char *)Pal_Mem_malloc(size8 + 1);
    if (utf8 == nullptr) {
      Pal_Mem_free(entry->family);
      Pal_Mem_free(entry);
      return 1;
    }
    Ustring_copyUnicodeToUtf8(utf8, f);
    const char *s = utf8, *e = utf8;
    while (*e != 0) e++;
    trim(&s, &e);
    // Split at commas into names; each is cut in place.
    char *p = (char *)s;
    char *end = (char *)e;
    *end = 0;
    // Takes up to eight names, in order; further ones are ignored. For Arial, "Times New Roman"
    // the first pass ends at the comma and yields Arial, the second skips the space, runs to the
    // end and yields Times New Roman without its quotes.
    while (p < end && count < 8) {
      while (p < end && (*p == ',' || isSpace(*p))) p++;
      if (p >= end) break;
      char *q = p;
      while (q < end && *q != ',') q++;
      const char *ns = p, *ne = q;
      trim(&ns, &ne);
      *(char *)ne = 0;
      // A name that is empty after trimming, such as a bare pair of quotes, is dropped.
      if (ne > ns) names[count++] = ns;
      p = q + 1;
    }
  }
  // Reached for a null family or one of separators only; Font_open still gets one name.
  if (count == 0) {
    names[0] = "";
    count = 1;
  }
  int err = Font_open(ctx, names, count, style, nullptr, &entry->font);
  // The names point into this buffer, so it can be freed only once Font_open has returned.
  Pal_Mem_free(utf8);
  if (err == 0 && language != nullptr) err = Font_setLanguage(entry->font, language);
  // The entry is not linked yet, so a failure in opening or setting the language leaves the list
  // as it was.
  if (err != 0) {
    Font_close(entry->font);
    Pal_Mem_free(entry->family);
    Pal_Mem_free(entry);
    return err;
  }
  entry->style = style;
  entry->inUse = 1;
  entry->next = list->first;
  list->first = entry;
  *font = entry->font;
  return 0;
}

// Clears the marks that Layout_Font_get sets again on each entry the new layout asks for.
void Layout_Font_layoutStarting(Layout_FontList *list) {
  for (Layout_Font *f = list->first; f != nullptr; f = f->next) f->inUse = 0;
}

void Layout_Font_layoutFinished(Layout_FontList *) {}

// Withdraws an embedded font. A return of 1 means no handle contains it and nothing was changed or
// destroyed here; 0 means it must stay alive for now, normally with a record that lets
// Layout_Font_sweep destroy it.
int Layout_Font_removeFont(Layout_FontList *list, Font_Embedded *font, Kelda_Context *ctx) {
  const Font_Object *object = (const Font_Object *)font;
  // A font no handle uses goes at once.
  bool used = false;
  for (Layout_Font *f = list->first; f != nullptr && !used; f = f->next) used = Font_handleContainsObject(f->font, object);
  // Retired handles count as well: an entry withdrawn for another font may contain this one too.
  for (Layout_Font *f = list->retired; f != nullptr && !used; f = f->next) used = Font_handleContainsObject(f->font, object);
  if (!used) return 1;
  Layout_Font **link = &list->first;
  while (*link != nullptr) {
    Layout_Font *f = *link;
    if (Font_handleContainsObject(f->font, object)) {
      *link = f->next;
      // The entry moves with its handle still open, because cached attributes may still point to
      // it.
      f->next = list->retired;
      list->retired = f;
    } else {
      link = &f->next;
    }
  }
  Layout_RetiredFont *r = (Layout_RetiredFont *)Pal_Mem_calloc(1, sizeof *r);
  // Without memory for the record the font is kept for the document's
  // life: destroying it under handles that use it would be worse.
  if (r == nullptr) {
    Error_setIgnoreErrOom();
    return 0;
  }
  r->font = font;
  r->ctx = ctx;
  r->next = list->fonts;
  list->fonts = r;
  return 0;
}

namespace {

// Looks at every record regardless of its count, since one at zero can still be returned by a
// lookup.
bool cacheUses(const Layout_TextAttrsCache *cache, const Font_Handle *font) {
  for (const Layout_TextAttrs *list : cache->first)
    for (const Layout_TextAttrs *c = list; c != nullptr; c = c->nextCached)
      if (c->font == font) return true;
  return false;
}

bool handlesUse(Layout_Font *f, const Font_Object *object) {
  for (; f != nullptr; f = f->next)
    if (Font_handleContainsObject(f->font, object)) return true;
  return false;
}

void closeEntry(Layout_Font *f) {
  Font_close(f->font);
  Pal_Mem_free(f->family);
  Pal_Mem_free(f);
}

} // namespace

// Closes the retired handles first, then destroys fonts that no remaining handle contains. In this
// order a font whose last handle is closed here goes in the same sweep; the other way round it
// would wait for the next one. A null cache means no records hold anything back.
void Layout_Font_sweep(Layout_FontList *list, const Layout_TextAttrsCache *cache) {
  for (Layout_Font **link = &list->retired; *link != nullptr;) {
    Layout_Font *f = *link;
    if (cache != nullptr && cacheUses(cache, f->font)) {
      link = &f->next;
      continue;
    }
    *link = f->next;
    closeEntry(f);
  }
  for (Layout_RetiredFont **link = &list->fonts; *link != nullptr;) {
    Layout_RetiredFont *r = *link;
    const Font_Object *object = (const Font_Object *)r->font;
    if (handlesUse(list->retired, object) || handlesUse(list->first, object)) {
      link = &r->next;
      continue;
    }
    *link = r->next;
    // Uses the context stored at removal, which must still exist at this point.
    Font_Embedded_destroy(r->ctx, r->font);
    Pal_Mem_free(r);
  }
}

void Layout_Font_finalise(Layout_FontList *list) {
  if (list == nullptr) return;
  while (list->first != nullptr) {
    Layout_Font *f = list->first;
    list->first = f->next;
    closeEntry(f);
  }
  // With the first list empty and no cache given, the sweep closes all retired handles and so can
  // destroy all recorded fonts. Attribute records that outlive this call keep dangling font
  // pointers and must not be measured.
  Layout_Font_sweep(list, nullptr);
}
