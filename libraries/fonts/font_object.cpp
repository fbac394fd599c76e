/*
 * Builds font objects, loads them from font files and takes them apart again. A load picks the
 * kind from the extension, then for each face creates an object, opens its stream, has the
 * TrueType loader fill it in and closes the stream. An object made from a base copies the base's
 * metrics and holds a count on it for as long as it lives. That count governs only the stream:
 * when it falls to 0 the stream is closed, while memory goes only through Font_Object_destroy.
 */
#include "libraries/fonts/font_object.h"

#include <string.h>

#include "libraries/files/url.h"
#include "libraries/fonts/font_context.h"
#include "libraries/fonts/font_error.h"
#include "libraries/fonts/font_lang.h"
#include "libraries/fonts/font_stream.h"
#include "libraries/fonts/font_stroke.h"
#include "libraries/fonts/font_truetype.h"
#include "libraries/fonts/font_units.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"

int Font_Object_defaultFindGlyphClass(Font_Object *, uint16_t, int *glyphClass) {
  *glyphClass = 0;
  return 0;
}

int Font_Object_defaultGlyphSubst(Font_Object *, int, const uint16_t *, uint16_t *, uint8_t *, int) {
  return 0;
}

int Font_Object_applyKerns(Font_Object *, const uint16_t *, int, int, const uint8_t *, int16_t *) {
  return 0;
}

// With a base, the ctx argument is overridden by the base's own. Without one, the line metrics
// start as Font_Object_Unset so that a loader's values can be told from absent ones, and
// Font_Object_createDone replaces what is still unset.
int Font_Object_create(Kelda_Context *ctx, uint32_t kind, uintptr_t value, Font_Object *base,
                       Font_Object **object) {
  *object = nullptr;
  Font_Object *o = (Font_Object *)Pal_Mem_calloc(1, sizeof *o);
  if (o == nullptr) return Error_OutOfMemory;
  o->kind = kind;
  o->value = value;
  o->ctx = ctx;
  if (base) {
    o->base = base;
    // Paired with the Font_Object_deref in Font_Object_destroy.
    Font_Object_ref(base);
    o->ctx = base->ctx;
    o->lang = base->lang;
    o->encodingKind = base->encodingKind;
    o->characteristics = base->characteristics;
    o->headFlags = base->headFlags;
    o->unitsPerEm = base->unitsPerEm;
    o->glyphCount = base->glyphCount;
    o->glyphCount2 = base->glyphCount2;
    o->underlinePosition = base->underlinePosition;
    o->lineThickness = base->lineThickness;
    o->overlinePosition = base->overlinePosition;
    o->ascent = base->ascent;
    o->descent = base->descent;
    o->xMin = base->xMin;
    o->yMin = base->yMin;
    o->xMax = base->xMax;
    o->yMax = base->yMax;
  } else {
    o->lang = Font_Lang_create();
    if (o->lang == nullptr) {
      Pal_Mem_free(o);
      return Error_OutOfMemory;
    }
    o->underlinePosition = o->lineThickness = o->overlinePosition = Font_Object_Unset;
    o->ascent = o->descent = Font_Object_Unset;
  }
  // These three slots can be called without a null test. The others stay null until a kind fills
  // them, which is why the metric functions below test getWidths and mapCharsToGlyphs.
  o->findGlyphClass = Font_Object_defaultFindGlyphClass;
  o->glyphSubst = Font_Object_defaultGlyphSubst;
  o->applyKerns = Font_Object_applyKerns;
  *object = o;
  return 0;
}

// To be called once the loader has stored what the font supplies. The order matters: the box is
// settled before the ascent check, which may borrow from it.
void Font_Object_createDone(Font_Object *o) {
  if (o->underlinePosition == Font_Object_Unset) o->underlinePosition = -1784;
  if (o->lineThickness == Font_Object_Unset) o->lineThickness = 800;
  if (o->overlinePosition == Font_Object_Unset) o->overlinePosition = 14600;
  if (o->ascent == Font_Object_Unset) o->ascent = 14600;
  if (o->descent == Font_Object_Unset) o->descent = -3536;
  // A box without width or height counts as absent, the zero-filled one included, and its four
  // sides are replaced together.
  if (o->xMax <= o->xMin || o->yMax <= o->yMin) {
    o->xMin = -9312;
    o->yMin = -5024;
    o->xMax = 33232;
    o->yMax = 16496;
  }
  // Unset values must be gone by now, since 0x7FFFFFFF minus a negative descent would overflow.
  // With ascent and descent both 0 and the default box, the result is 16496 and -5024.
  if (o->ascent - o->descent <= 0) {
    o->ascent = o->yMax;
    o->descent = o->yMin;
  }
  o->lineGap = 0;
}

void Font_Object_destroy(Font_Object *o) {
  if (o == nullptr) return;
  // A clone gives back only its count on the base, its names and itself; the translator, language
  // set and stream are left untouched.
  if (o->flags & Font_Object_Flag_Clone) {
    if (o->base) Error_signalOomIfOom(Font_Object_deref(o->base));
    Pal_Mem_free(o->names);
    Pal_Mem_free(o);
    return;
  }
  if (o->base) Error_signalOomIfOom(Font_Object_deref(o->base));
  if (o->translator.release) o->translator.release(o->translator.data);
  // A derived object shares the base's language set, so only an object without a base frees it.
  if (o->base == nullptr) Font_Lang_destroy(o->lang);
  o->lang = nullptr;
  Pal_Mem_free(o->names);
  o->names = nullptr;
  // A destroyObject hook takes over the stream and the object's memory, so o must not be touched
  // after the call.
  if (o->destroyObject) o->destroyObject(o);
  else {
    Font_Stream_destroy(o->stream);
    Pal_Mem_free(o);
  }
}

void Font_Object_ref(Font_Object *o) { o->users++; }

// A count already at 0 stays there, so a surplus call returns 0 and closes nothing.
int Font_Object_deref(Font_Object *o) {
  if (o->users > 0 && --o->users == 0 && o->stream) return Font_Stream_close(o->stream);
  return 0;
}

int Font_Object_getName(const Font_Object *o, char *buffer, size_t size) {
  if (size == 0) return 0;
  Pal_strncpy(buffer, o->names ? o->names : "", size);
  return 0;
}

// Names that would make the list too long are dropped without an error, and the word is still
// replaced. When memory runs out, both names and word keep their old values.
int Font_Object_setCharacteristics(Font_Object *o, const char *names, uint32_t word) {
  size_t have = o->names ? Pal_strlen(o->names) : 0, add = names ? Pal_strlen(names) : 0;
  if (add && have + 1 + add < 253) {
    // Two bytes more than the texts: the colon and the terminator. ":Foo" plus "Bar" takes 4 + 3 +
    // 2 = 9 bytes and gives ":Foo:Bar". A first name gets the leading colon too.
    char *n = (char *)Pal_Mem_realloc(o->names, have + add + 2);
    if (n == nullptr) return Error_OutOfMemory;
    n[have] = ':';
    memcpy(n + have + 1, names, add + 1);
    o->names = n;
  }
  o->characteristics = word;
  return 0;
}

// Asks getWidths for a run of one glyph, with font index 0 on both sides. A font without that slot
// gives zeros and no error.
int Font_Object_getGlyphMetrics(Font_Object *o, uint16_t glyph, int32_t values[2]) {
  values[0] = values[1] = 0;
  if (o->getWidths == nullptr) return 0;
  uint8_t index = 0;
  int16_t x = 0;
  uint16_t advance = 0;
  int error = o->getWidths(o, &glyph, 1, 0, &index, &x, &advance);
  if (error) return error;
  values[0] = advance;
  values[1] = x;
  return 0;
}

int Font_Object_getScaledGlyphMetrics(Font_Object *o, uint16_t glyph, int32_t size, int32_t out[2]) {
  int32_t v[2];
  int error = Font_Object_getGlyphMetrics(o, glyph, v);
  if (error) return error;
  out[0] = Font_Units_scale(v[0], size);
  out[1] = v[1];
  return 0;
}

int Font_Object_getMetrics(Font_Object *o, uint16_t character, int32_t size, int32_t out[2]) {
  out[0] = out[1] = 0;
  if (o->mapCharsToGlyphs == nullptr) return 0;
  uint16_t glyph = 0;
  uint8_t index = 0;
  int remaining = 1;
  int error = o->mapCharsToGlyphs(o, &character, 1, 0, &glyph, &index, &remaining);
  // Glyph 0 means the character is not mapped, so its width is not reported and out keeps its
  // zeros.
  if (error || glyph == 0) return error;
  return Font_Object_getScaledGlyphMetrics(o, glyph, size, out);
}

void Font_Object_getOriginalValues(const Font_Object *o, int16_t *ascent, int16_t *descent, int32_t *box) {
  if (ascent) *ascent = (int16_t)Font_Units_toDesign(o->ascent, o->unitsPerEm);
  if (descent) *descent = (int16_t)Font_Units_toDesign(o->descent, o->unitsPerEm);
  if (box) {
    box[0] = Font_Units_toDesign(o->xMin, o->unitsPerEm);
    box[1] = Font_Units_toDesign(o->yMin, o->unitsPerEm);
    box[2] = Font_Units_toDesign(o->xMax, o->unitsPerEm);
    box[3] = Font_Units_toDesign(o->yMax, o->unitsPerEm);
  }
}

void Font_Object_getCharacterIndices(const Font_Object *o, uint16_t *first, uint16_t *last) {
  *first = (uint16_t)o->firstChar;
  *last = (uint16_t)o->lastChar;
}

int Font_Object_getNumberOfGlyphs(const Font_Object *o) { return o->glyphCount; }

// The returned text belongs to the object: Font_Object_setCharacteristics may move it and
// Font_Object_destroy frees it.
const char *Font_Object_getDefaultName(const Font_Object *o) {
  switch (o->kind) {
  case Font_Kind_Embedded:
  case Font_Kind_Forged:
  case Font_Kind_Altered:
  case Font_Kind_Synthesised: return nullptr;
  default: return o->names;
  }
}

int Font_Internal_getFormat(const Url *url, uint32_t *kind) {
  *kind = Font_Kind_Unknown;
  uint16_t *ext = nullptr;
  int error = Url_getPathExtension(url, &ext);
  // Failures other than lack of memory count as having no extension, which leaves the kind
  // unknown.
  if (error == Error_OutOfMemory) return error;
  if (ext == nullptr) return 0;
  char e[4] = {0, 0, 0, 0};
  int n = 0;
  // Reading up to four characters lets a longer extension such as "ttfx" fail the length test.
  // Codes from 128 up become '?', because narrowing 0x0174 to a char would give 't'.
  for (; ext[n] && n < 4; n++) e[n] = (char)Pal_tolower(ext[n] < 128 ? ext[n] : '?');
  if (n == 3 && ext[3] == 0) {
    if (memcmp(e, "ttf", 3) == 0) *kind = Font_Kind_TrueType;
    else if (memcmp(e, "ttc", 3) == 0) *kind = Font_Kind_CollectionFace;
    else if (memcmp(e, "ef1", 3) == 0) *kind = Font_Kind_Ef1;
    else if (memcmp(e, "ffs", 3) == 0) *kind = Font_Kind_Stroke;
  }
  Pal_Mem_free(ext);
  return 0;
}

static int loadFace(Kelda_Context *ctx, const Url *url, uint32_t kind, uint32_t offset, int preferred,
                    bool names, Font_Object **out) {
  *out = nullptr;
  Font_Object *o = nullptr;
  int error = Font_Object_create(ctx, kind, 0, nullptr, &o);
  if (error) return error;
  // Set before the steps that can fail, so that Font_Object_destroy releases a half-loaded face
  // through the same hook.
  o->destroyObject = Font_TrueType_destroyObject;
  error = Font_Stream_createOpen(ctx, url, Font_Stream_BigEndian, &o->stream);
  if (error == 0) error = Font_TrueType_loadFont(o, offset, preferred);
  if (error == 0 && names) error = Font_TrueType_loadCharacteristics(o);
  // An sfnt of stroke glyphs is a stroke font whatever its name.
  o->kind = error == 0 && Font_Stroke_isStrokeFont(o) ? (uint32_t)Font_Kind_Stroke : kind;
  // The stream is closed after failures too, but stays attached to the object. A close error is
  // reported only when nothing failed earlier.
  int closeError = o->stream ? Font_Stream_close(o->stream) : 0;
  if (error == 0) error = closeError;
  if (error) {
    Font_Object_destroy(o);
    return error;
  }
  *out = o;
  return 0;
}

int Font_Object_loadFont(Kelda_Context *ctx, const Url *url, Font_Object **objects, int *count) {
  *count = 0;
  uint32_t kind = Font_Kind_Unknown;
  int error = Font_Internal_getFormat(url, &kind);
  if (error) return error;
  if (kind == Font_Kind_Unknown) return Error_Font_Unsupported;
  // A stroke file is refused before it is opened unless the context has its stroke state.
  if (kind == Font_Kind_Stroke && (ctx == nullptr || Fonts_slot(ctx)->fonts == nullptr || Fonts_slot(ctx)->fonts->stroke == nullptr))
    return Error_Font_Unsupported;
  if (kind == Font_Kind_CollectionFace) {
    uint32_t offsets[Font_Object_MaxFaces];
    int faces = 0;
    error = Font_Ttc_getHeader(ctx, url, &faces, offsets, Font_Object_MaxFaces);
    for (int i = 0; error == 0 && i < faces; i++) {
      error = loadFace(ctx, url, kind, offsets[i], Font_Encoding_PreferNone, true, &objects[i]);
      // The count moves only after a success, so the cleanup touches finished faces only. If the
      // third of four fails, two are destroyed and the count returns to 0.
      if (error == 0) *count = i + 1;
    }
    if (error) {
      for (int i = 0; i < *count; i++) Font_Object_destroy(objects[i]);
      *count = 0;
    }
    return error;
  }
  // A single-face file starts at offset 0. For Ef1 the call to Font_TrueType_loadCharacteristics
  // is skipped.
  error = loadFace(ctx, url, kind, 0, Font_Encoding_PreferUnicode, kind != Font_Kind_Ef1, &objects[0]);
  if (error == 0) *count = 1;
  return error;
}
