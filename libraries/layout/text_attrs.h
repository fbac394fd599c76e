// Text attributes of laid-out text, in their least form: the font handle,
// size and spacing a text run is drawn with, and the document's shared
// cache of such records (reference counted, looked up by value). Measuring
// here is a fixed advance per character until the font engine measures.
#pragma once

#include <stdint.h>

struct Font_Handle;

// Decoration flags (only white-space collapsing is used in this form).
enum { Layout_Text_Collapse = 0x10 };

typedef struct Layout_TextAttrs {
  struct Font_Handle *font; // closed with the object when it owns its resource
  int32_t fontSize;         // 16.16 points
  int32_t letterSpacing;    // 16.16 inches
  int32_t wordSpacing;      // 16.16 inches, added per space
  int32_t advance;          // 16.16 inches per character (stand-in measuring)
  // Cache bookkeeping (not compared).
  int32_t refCount;
  struct Layout_TextAttrsCache *cache;
  struct Layout_TextAttrs *nextCached;
  uint32_t decoration; // Layout_Text_* flags
} Layout_TextAttrs;

typedef struct Layout_TextAttrsCache {
  Layout_TextAttrs *first;
} Layout_TextAttrsCache;

// *out = the cached record equal to attrs (one more reference), or a new
// cached copy; 0 or 1 (*out null).
int Layout_TextAttrs_getCached(Layout_TextAttrsCache *cache, const Layout_TextAttrs *attrs,
                               Layout_TextAttrs **out);
// Drops one reference of a cached record; the last frees it. Null allowed.
void Layout_TextAttrs_releaseCached(Layout_TextAttrs *attrs);
// Frees an owned record; null allowed.
void Layout_TextAttrs_destroy(Layout_TextAttrs *attrs);
// Closes the record's font handle (the record keeps no handle after).
void Layout_TextAttrs_closeFont(Layout_TextAttrs *attrs);
// Width of count characters of text; 0.
int Layout_TextAttrs_measure(const Layout_TextAttrs *attrs, const uint16_t *text, int32_t count,
                             int32_t *width);
