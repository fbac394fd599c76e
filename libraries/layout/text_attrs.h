// Text attributes of laid-out text and the fonts layout opens.
//
// A text object carries its font and decoration settings as a small
// Layout_TextAttrs record. Many objects share the same settings, so each
// document keeps one cache of them with use counts: a laid-out text object
// points at a cached record and releases it when destroyed; unused records
// stay until the cache is compacted at the end of a layout pass. Beside it
// each document keeps the font handles its layout opened, keyed by family
// text and style word, so a family is opened once per document.
//
// Measuring goes through the font engine (Font_measureText).
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/render/text_attrs.h"

struct Font_Embedded;
struct Font_Handle;
struct Font_Lang;
struct Font_Object;

// Records in lists by a hash of what is compared: a long document holds
// thousands of different runs' attributes.
enum { Layout_TextAttrsCache_Lists = 256 };
typedef struct Layout_TextAttrsCache {
  Layout_TextAttrs *first[Layout_TextAttrsCache_Lists];
} Layout_TextAttrsCache;

typedef struct Layout_Font {
  struct Font_Handle *font; // owned
  uint32_t style;
  uint16_t *family; // owned; null when the request had no family
  int32_t inUse;
  struct Layout_Font *next;
} Layout_Font;

// An embedded font the document let go while handles of the list used it.
typedef struct Layout_RetiredFont {
  struct Font_Embedded *font;
  Kelda_Context *ctx;
  struct Layout_RetiredFont *next;
} Layout_RetiredFont;

// The handles layout opened; those whose font the document let go wait in
// retired until no laid-out text uses them, the fonts in fonts until no
// handle does: a page drawn by the tiling thread keeps what it draws with.
typedef struct Layout_FontList {
  Layout_Font *first;
  Layout_Font *retired;
  Layout_RetiredFont *fonts;
} Layout_FontList;

/* ---- the attribute cache ------------------------------------------------------- */

void Layout_TextAttrs_initialise(Layout_TextAttrsCache *cache);
// *out = the cached record equal to attrs with one more use (moved one step
// towards the head when it is now used more than its predecessor), or a new
// record at the head. 0 or 1 (*out null).
int Layout_TextAttrs_getCached(Layout_TextAttrsCache *cache, const Layout_TextAttrs *attrs,
                               Layout_TextAttrs **out);
// One use fewer (never below 0); the record stays cached. Null allowed.
void Layout_TextAttrs_releaseCached(Layout_TextAttrs *attrs);
// Frees every record no longer used.
void Layout_TextAttrs_compact(Layout_TextAttrsCache *cache);
// Frees every record; null allowed.
void Layout_TextAttrs_finalise(Layout_TextAttrsCache *cache);
// Frees an owned record; null allowed.
void Layout_TextAttrs_destroy(Layout_TextAttrs *attrs);
// Closes the record's font handle (for records that own theirs).
void Layout_TextAttrs_closeFont(Layout_TextAttrs *attrs);
// Width (16.16 inches) of count characters of text without a limit; 0 or
// the font engine's error. Without a font the width is 0.
int Layout_TextAttrs_measure(const Layout_TextAttrs *attrs, const uint16_t *text, int32_t count,
                             int32_t *width);

/* ---- layout fonts ----------------------------------------------------------------- */

// The handle for a family text (null: no family) and style word, opened on
// first use and kept by the list. 0, 1 or Font_open's error.
int Layout_Font_get(Kelda_Context *ctx, Layout_FontList *list, const uint16_t *family,
                    uint32_t style, const struct Font_Lang *language, struct Font_Handle **font);
void Layout_Font_layoutStarting(Layout_FontList *list);
void Layout_Font_layoutFinished(Layout_FontList *list);
// Takes every entry whose handle uses the embedded font off the list, so
// that no new text is laid out with it, and takes the font: the handles
// are closed and the font destroyed by Layout_Font_sweep once nothing laid
// out uses them. 0 when taken; 1 when no handle uses the font, which the
// caller then destroys at once.
int Layout_Font_removeFont(Layout_FontList *list, struct Font_Embedded *font, Kelda_Context *ctx);
// Closes the retired handles no record of cache uses, then destroys the
// retired fonts no handle left uses.
void Layout_Font_sweep(Layout_FontList *list, const Layout_TextAttrsCache *cache);
void Layout_Font_finalise(Layout_FontList *list);
