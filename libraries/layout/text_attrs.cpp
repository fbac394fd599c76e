#include "libraries/layout/text_attrs.h"

#include "libraries/platform/memory/pal_mem.h"

namespace {

int sameAttrs(const Layout_TextAttrs *a, const Layout_TextAttrs *b) {
  return a->decoration == b->decoration && a->font == b->font && a->fontSize == b->fontSize &&
         a->letterSpacing == b->letterSpacing && a->wordSpacing == b->wordSpacing &&
         a->advance == b->advance;
}

} // namespace

int Layout_TextAttrs_getCached(Layout_TextAttrsCache *cache, const Layout_TextAttrs *attrs,
                               Layout_TextAttrs **out) {
  *out = nullptr;
  for (Layout_TextAttrs *c = cache->first; c != nullptr; c = c->nextCached) {
    if (sameAttrs(c, attrs)) {
      c->refCount++;
      *out = c;
      return 0;
    }
  }
  Layout_TextAttrs *n = (Layout_TextAttrs *)Pal_Mem_malloc(sizeof(Layout_TextAttrs));
  if (n == nullptr) return 1;
  *n = *attrs;
  n->refCount = 1;
  n->cache = cache;
  n->nextCached = cache->first;
  cache->first = n;
  *out = n;
  return 0;
}

void Layout_TextAttrs_releaseCached(Layout_TextAttrs *attrs) {
  if (attrs == nullptr || --attrs->refCount > 0) return;
  if (attrs->cache != nullptr) {
    Layout_TextAttrs **link = &attrs->cache->first;
    while (*link != nullptr && *link != attrs) link = &(*link)->nextCached;
    if (*link == attrs) *link = attrs->nextCached;
  }
  Pal_Mem_free(attrs);
}

void Layout_TextAttrs_destroy(Layout_TextAttrs *attrs) { Pal_Mem_free(attrs); }

void Layout_TextAttrs_closeFont(Layout_TextAttrs *attrs) { attrs->font = nullptr; }

int Layout_TextAttrs_measure(const Layout_TextAttrs *attrs, const uint16_t *text, int32_t count,
                             int32_t *width) {
  int64_t w = 0;
  for (int32_t i = 0; i < count; i++) {
    w += attrs->advance + attrs->letterSpacing;
    if (text[i] == 32) w += attrs->wordSpacing;
  }
  *width = (int32_t)w;
  return 0;
}
