#include "libraries/fonts/font_derived.h"

#include <stdio.h>
#include <string.h>

#include "libraries/files/file_veneer.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font_context.h"
#include "libraries/fonts/font_error.h"
#include "libraries/fonts/font_handle.h"
#include "libraries/fonts/font_lang.h"
#include "libraries/fonts/font_object.h"
#include "libraries/fonts/font_stream.h"
#include "libraries/fonts/font_truetype.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"

namespace {

/* ---- the spaces font ------------------------------------------------------------------ */

const uint16_t kSpaceCodes[] = {0x0000, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                0x2005, 0x2006, 0x200B, 0x205F, 0x2060, 0xFEFF};
const uint16_t kSpaceAdvances[] = {0, 8192, 16384, 8192, 16384, 5461, 4096, 2730, 0, 3640, 0, 0};
const int kSpaceCount = 12;

int spacesMap(Font_Object *, const uint16_t *chars, int count, int fontIndex, uint16_t *glyphs,
              uint8_t *fontIndexOf, int *remaining) {
  for (int i = 0; i < count && *remaining > 0; i++) {
    if (glyphs[i] != 0) continue;
    int lo = 0, hi = kSpaceCount;
    while (lo < hi) {
      int m = (lo + hi) / 2;
      if (kSpaceCodes[m] < chars[i]) lo = m + 1;
      else hi = m;
    }
    if (lo == 0 || lo >= kSpaceCount || kSpaceCodes[lo] != chars[i]) continue;
    glyphs[i] = (uint16_t)lo;
    fontIndexOf[i] = (uint8_t)((fontIndexOf[i] & ~7) | (fontIndex & 7));
    --*remaining;
  }
  return 0;
}

int spacesWidths(Font_Object *, const uint16_t *glyphs, int count, int fontIndex, const uint8_t *fontIndexOf,
                 int16_t *xOffsets, uint16_t *advances) {
  for (int i = 0; i < count; i++) {
    if ((fontIndexOf[i] & 7) != fontIndex) continue;
    advances[i] = glyphs[i] < kSpaceCount ? kSpaceAdvances[glyphs[i]] : 0;
    if (xOffsets) xOffsets[i] = 0;
  }
  return 0;
}

int noOutline(Font_Object *, uint16_t, Font_Outline **outline) {
  *outline = nullptr;
  return 0;
}

/* ---- embedded TrueType ---------------------------------------------------------------------- */

struct EmbeddedData {
  void *bytes;
  uint32_t blockId;
  Kelda_Context *ctx;
};

// Without a character map every character is the glyph of its number.
int identityMap(Font_Object *font, const uint16_t *chars, int count, int fontIndex, uint16_t *glyphs,
                uint8_t *fontIndexOf, int *remaining) {
  for (int i = 0; i < count && *remaining > 0; i++) {
    if (glyphs[i] != 0 || chars[i] == 0 || chars[i] >= font->glyphCount) continue;
    glyphs[i] = chars[i];
    fontIndexOf[i] = (uint8_t)((fontIndexOf[i] & ~7) | (fontIndex & 7));
    --*remaining;
  }
  return 0;
}

void destroyEmbedded(Font_Object *font) {
  EmbeddedData *d = (EmbeddedData *)font->data[Font_Data_Other];
  font->data[Font_Data_Other] = nullptr;
  Font_Stream_destroy(font->stream);
  font->stream = nullptr;
  if (d) {
    FileVeneer_withdrawBlock(d->ctx, d->blockId);
    Pal_Mem_free(d->bytes);
    Pal_Mem_free(d);
  }
  Font_TrueType_destroyObject(font);
}

struct EmbeddedSet {
  Font_Object **fonts;
  int count, capacity;
  uint32_t counter; // names embedded fonts without showing addresses
};

EmbeddedSet *setOf(Font_Context *fc) { return (EmbeddedSet *)fc->embedded; }

} // namespace

int Font_Spaces_initialise(Kelda_Context *ctx) {
  Font_Context *fc = ctx->fonts;
  Font_Object *o = nullptr;
  int error = Font_Object_create(ctx, Font_Kind_Spaces, 0, nullptr, &o);
  if (error) return error;
  static const char kName[] = "%QuarelFont{Spaces}%";
  o->names = (char *)Pal_Mem_malloc(sizeof kName);
  if (o->names == nullptr) {
    Font_Object_destroy(o);
    return Error_OutOfMemory;
  }
  memcpy(o->names, kName, sizeof kName);
  o->characteristics = 3;
  o->unitsPerEm = 16384;
  o->encodingKind = 62;
  Font_Lang_feed(o->lang, kSpaceCodes + 1, kSpaceCount - 1);
  o->mapCharsToGlyphs = spacesMap;
  o->getWidths = spacesWidths;
  o->getOutline = noOutline;
  Font_Object_createDone(o);
  fc->spaces = o;
  return 0;
}

void Font_Spaces_finalise(Kelda_Context *ctx) {
  Font_Context *fc = ctx->fonts;
  if (fc == nullptr) return;
  Font_Object_destroy(fc->spaces);
  fc->spaces = nullptr;
}

int Font_Embedded_TrueType_getFont(Kelda_Context *ctx, const void *data, size_t length, Font_Object **out,
                                   int preferredKind, int) {
  *out = nullptr;
  Font_Context *fc = ctx ? ctx->fonts : nullptr;
  if (fc == nullptr) return Error_BadArgument;
  if (data == nullptr || length == 0 || length > 0x7FFFFFFF) return Error_BadArgument;
  if (fc->embedded == nullptr) {
    fc->embedded = Pal_Mem_calloc(1, sizeof(EmbeddedSet));
    if (fc->embedded == nullptr) return Error_OutOfMemory;
  }
  EmbeddedSet *set = setOf(fc);
  if (set->count == set->capacity) {
    int cap = set->capacity ? set->capacity * 2 : 4;
    Font_Object **a = (Font_Object **)Pal_Mem_realloc(set->fonts, (size_t)cap * sizeof *a);
    if (a == nullptr) return Error_OutOfMemory;
    set->fonts = a;
    set->capacity = cap;
  }
  EmbeddedData *d = (EmbeddedData *)Pal_Mem_calloc(1, sizeof *d);
  void *bytes = Pal_Mem_malloc(length);
  Font_Object *o = nullptr;
  int error = d && bytes ? Font_Object_create(ctx, Font_Kind_Embedded, 0, nullptr, &o) : Error_OutOfMemory;
  if (error) {
    Pal_Mem_free(d);
    Pal_Mem_free(bytes);
    return error;
  }
  memcpy(bytes, data, length);
  d->bytes = bytes;
  d->ctx = ctx;
  o->data[Font_Data_Other] = d;
  o->destroyObject = destroyEmbedded;
  error = FileVeneer_registerBlock(ctx, bytes, (uint32_t)length, (uint32_t)length, nullptr, &d->blockId);
  if (error) {
    Pal_Mem_free(bytes);
    d->bytes = nullptr;
    o->data[Font_Data_Other] = nullptr;
    Pal_Mem_free(d);
    o->destroyObject = nullptr;
    Font_Object_destroy(o);
    return error;
  }
  char text[64];
  snprintf(text, sizeof text, "file://root/RAM:%x/.ttf", (unsigned)d->blockId);
  uint16_t *wide = ustrdupchar(text);
  Url *url = wide ? Url_createPrivate(wide) : nullptr;
  Pal_Mem_free(wide);
  error = url ? Font_Stream_create(ctx, url, nullptr, 0, Font_Stream_BigEndian, &o->stream) : Error_OutOfMemory;
  Url_destroy(url);
  if (error == 0) error = Font_TrueType_loadFont(o, 0, preferredKind);
  if (error == 0 && Font_TrueType_info(o)->tableLength[Font_Tag_cmap] == 0) o->mapCharsToGlyphs = identityMap;
  if (error == 0) {
    char name[64];
    snprintf(name, sizeof name, "quarelEmbedded:TrueType:%u", (unsigned)++set->counter);
    size_t n = Pal_strlen(name);
    char *names = (char *)Pal_Mem_malloc(n + 1);
    if (names == nullptr) error = Error_OutOfMemory;
    else {
      memcpy(names, name, n + 1);
      Pal_Mem_free(o->names);
      o->names = names;
    }
  }
  if (error == 0 && o->stream) error = Font_Stream_close(o->stream);
  if (error) {
    Font_Object_destroy(o);
    return error;
  }
  o->flags |= Font_Object_Flag_Embedded;
  set->fonts[set->count++] = o;
  *out = o;
  return 0;
}

int Font_Embedded_TrueType_getNumGlyphs(const Font_Object *font) { return font ? font->glyphCount : 0; }

int Font_Embedded_TrueType_getName(const Font_Object *font, char *buffer, size_t size) {
  return Font_Object_getName(font, buffer, size);
}

Font_Object *Font_Embedded_Fonts_match(Font_Context *fc, const char *name) {
  EmbeddedSet *set = fc ? setOf(fc) : nullptr;
  for (int i = 0; set && name && i < set->count; i++)
    if (set->fonts[i]->names && Pal_strcmp(set->fonts[i]->names, name) == 0) return set->fonts[i];
  return nullptr;
}

void Font_Embedded_Fonts_destroy(Font_Context *fc) {
  EmbeddedSet *set = fc ? setOf(fc) : nullptr;
  if (set == nullptr) return;
  for (int i = set->count - 1; i >= 0; i--) Font_Object_destroy(set->fonts[i]);
  Pal_Mem_free(set->fonts);
  Pal_Mem_free(set);
  fc->embedded = nullptr;
}

void Font_Embedded_destroy(Kelda_Context *ctx, Font_Embedded *font) {
  Font_Context *fc = ctx ? ctx->fonts : nullptr;
  Font_Object *o = (Font_Object *)font;
  EmbeddedSet *set = fc ? setOf(fc) : nullptr;
  if (o == nullptr || set == nullptr) return;
  if (fc->mutexReady) Pal_Thread_doMutexLock(&fc->mutex);
  // Handles that still name it find their record emptied.
  for (int i = 0; i < fc->openCount; i++)
    if (fc->openFonts[i]->object == o) fc->openFonts[i]->object = nullptr;
  for (int i = 0; i < set->count; i++)
    if (set->fonts[i] == o) {
      memmove(&set->fonts[i], &set->fonts[i + 1], (size_t)(set->count - i - 1) * sizeof o);
      set->count--;
      Font_Object_destroy(o);
      break;
    }
  if (fc->mutexReady) Pal_Thread_doMutexUnlock(&fc->mutex);
}
