// Drawing runs of text: glyphs from the coverage-mask cache or as paths
// from the path cache, and their underlines, overlines and strike-throughs.
// See font.h for the contract.
#include "libraries/fonts/font.h"
#include "libraries/fonts/font_cache.h"
#include "libraries/fonts/font_context.h"
#include "libraries/fonts/font_handle.h"
#include "libraries/fonts/font_object.h"
#include "libraries/fonts/font_outline.h"
#include "libraries/fonts/font_render.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/clipmask.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_error.h"

namespace {

constexpr int NothingToDraw = Error_Wasp_PathUnusable; // 266
constexpr uint32_t DecorationFlags = Font_Flag_Underline | Font_Flag_Overline |
                                     Font_Flag_Strike | Font_Flag_OtherDecoration;
constexpr uint32_t LineKeyBit = 0x1000000;

// A font unit (1/16384 em) value in text space at size' s.
int32_t toText(int64_t v, int32_t s) { return (int32_t)(v * s / 65536); }
int32_t mul16(int64_t a, int64_t b) { return (int32_t)(a * b / 65536); }

// The fixed stroke of outlined glyphs: one device pixel, bevelled, butt ends.
Wasp_Stroke outlineStroke() {
  Wasp_Stroke s = {};
  s.flags = 1 | WASP_STROKE_FLAGS(Wasp_Stroke_Join_Bevel, Wasp_Stroke_Cap_Butt, Wasp_Stroke_Cap_Butt);
  s.width = 1;
  return s;
}

int showMask(Font_Figure *f, Wasp_ClipMask *mask, int32_t x, int32_t y) {
  f->object = mask;
  f->flags |= Font_Figure_IsMask;
  f->flags &= ~(uint32_t)Font_Figure_Stroked;
  return Font_Figure_show(f, x, y);
}

int showPath(Font_Figure *f, Wasp_Path *path, int32_t x, int32_t y, int stroked) {
  f->object = path;
  f->flags &= ~(uint32_t)(Font_Figure_IsMask | Font_Figure_Stroked);
  if (stroked) f->flags |= Font_Figure_Stroked;
  return Font_Figure_show(f, x, y);
}

// Renders path into a mask at the figure's matrix (no translation) and
// stores it under key. *mask is the mask to draw: the cached copy, or, when
// the cache cannot hold it, the mask just made, which is also handed back in
// *owned for the caller to destroy once drawn.
int makeMask(Font_Context *fc, Font_OpenFont *group, const Font_Figure *f, uint32_t key, Wasp_Path *path,
             int effect, Wasp_ClipMask **mask, Wasp_ClipMask **owned, int stroked) {
  *mask = nullptr;
  *owned = nullptr;
  Wasp_Transform m = f->transform;
  m.tx = m.ty = 0;
  Wasp_Figure fig = {};
  fig.shapeKind = Wasp_FigureShape_Path;
  fig.shape.path.path = path;
  fig.shape.path.level = 3;
  fig.shape.path.transform = &m;
  fig.shape.path.fillRule = f->fillSetting;
  if (stroked) {
    fig.shape.path.stroked = 1;
    fig.shape.path.stroke = outlineStroke();
  }
  Wasp_ClipMask *made = nullptr;
  // The whole glyph: a cached mask is drawn wherever the glyph appears.
  int err = Wasp_ClipMask_createFromPath(&made, &fig, f->target->screen, effect, nullptr);
  if (err) return err;
  Wasp_ClipMask *cached = made;
  if (Font_ClipMaskCache_insertItem(fc->clipMaskCache, group, key, &f->transform, f->scale, f->resolution,
                                    &cached)) {
    *mask = cached;
    Wasp_ClipMask_destroy(made);
  } else {
    *mask = *owned = made; // larger than the whole cache: drawn once from this copy
  }
  return 0;
}

uint32_t glyphKey(uint16_t glyph, uint32_t flags) {
  if (flags & Font_Flag_EdgeUpLeft) return glyph | 0x40000000u;
  if (flags & Font_Flag_EdgeDownRight) return glyph | 0x80000000u;
  if (flags & Font_Flag_Outlined) return glyph | 0xC0000000u;
  return glyph;
}

// The drawing glyph function: from the mask cache (a mask made at this
// very size: one reduced from a larger mask would draw the glyph otherwise
// than a first draw at this size does), else from the path cache or the
// outline, through a new cached mask or as a path.
int renderTextGlyph(const Font_GlyphWalk *w) {
  int font = w->fontIndex[w->position] & 7;
  uint16_t glyph = w->glyphs[w->position];
  Font_OpenFont *group = w->fonts[font];
  Font_Figure *f = group->figure;
  Font_Context *fc = w->fontContext;
  int32_t at = mul16(w->x, w->scales[font]);
  uint32_t key = glyphKey(glyph, w->flags);
  int masks = (f->flags & Font_Figure_Masks) && fc->clipMaskCache;
  Wasp_ClipMask *mask = nullptr;
  if (masks && Font_ClipMaskCache_claimExact(fc->clipMaskCache, group, key, &f->transform, f->scale,
                                            f->resolution, &mask))
    return showMask(f, mask, at, 0);

  Wasp_Path *path = nullptr, *own = nullptr;
  if (!Font_PathCache_claimItem(fc->pathCache, group, glyph, &path)) {
    Font_Outline *outline = nullptr;
    Font_Object *object = f->fontObject;
    int err = object->getOutline ? object->getOutline(object, glyph, &outline) : Error_BadArgument;
    if (err) return err;
    err = Font_Outline_toPath(outline, &own);
    Font_Outline_destroy(outline);
    if (err) return err;
    path = own;
    if (fc->pathCache) {
      // Only a path kept in the cache is worth the compact form.
      Wasp_Path_compress(own);
      if (Font_PathCache_insertItem(fc->pathCache, group, glyph, &path)) {
        Wasp_Path_destroy(own);
        own = nullptr;
      } // else larger than the whole cache: drawn from this copy
    } else {
      Wasp_Path_complete(own);
    }
  }
  int err = 0;
  // Outlined glyphs are stroked instead of filled (edge effects win).
  int outlined = (w->flags & Font_Flag_Outlined) && !(w->flags & (Font_Flag_EdgeUpLeft | Font_Flag_EdgeDownRight));
  if (path->count >= 2) {
    path->resolution = f->scale;
    if (masks) {
      int effect = w->flags & Font_Flag_EdgeUpLeft     ? Wasp_ClipMask_OutlineUpLeft
                   : w->flags & Font_Flag_EdgeDownRight ? Wasp_ClipMask_OutlineDownRight
                                                        : 0;
      Wasp_ClipMask *made = nullptr;
      err = makeMask(fc, group, f, key, path, effect, &mask, &made, outlined);
      if (err == 0) err = showMask(f, mask, at, 0);
      Wasp_ClipMask_destroy(made);
    } else {
      err = showPath(f, path, at, 0, outlined);
    }
  }
  Wasp_Path_destroy(own);
  return err;
}

struct CostData {
  const int32_t *costs;
  int32_t *total;
};

// The costing glyph function: a claim as a draw would make it.
int costGlyph(const Font_GlyphWalk *w) {
  int font = w->fontIndex[w->position] & 7;
  Font_OpenFont *group = w->fonts[font];
  const Font_Figure *f = group->figure;
  const CostData *cd = (const CostData *)w->callerData;
  Wasp_ClipMask *mask = nullptr;
  int hit = Font_ClipMaskCache_claimExact(w->fontContext->clipMaskCache, group, w->glyphs[w->position],
                                         &f->transform, f->scale, f->resolution, &mask);
  *cd->total += cd->costs[hit ? 0 : 1];
  return 0;
}

int isSpace(uint16_t c) { return c == 0x20 || c == 0xA0; }

// A control character (a tab, a line end) has no visible form: its
// missing-glyph box is never drawn. The pen still moves by its advance;
// layout gives a tab its own width.
int isControl(uint16_t c) { return c < 0x20; }

// The run's paint: the caller's colour and alpha sources, else opaque
// black; a constant colour becomes grey for the engraved copy and the
// edge effects.
void makePaint(const Font_RenderParams *params, int grey, Wasp_Figure *paint) {
  *paint = {};
  if (params->paint) {
    paint->colourKind = params->paint->colourKind;
    paint->colour = params->paint->colour;
    paint->alphaKind = params->paint->alphaKind;
    paint->alpha = params->paint->alpha;
  } else {
    paint->colourKind = Wasp_FigureSource_Constant;
    paint->colour.constant.format = 8;
    paint->alphaKind = Wasp_FigureSource_Constant;
    paint->alpha.constant.format = 1;
    paint->alpha.constant.value = 255;
  }
  if (grey && paint->colourKind == Wasp_FigureSource_Constant)
    paint->colour.constant.value =
        paint->colour.constant.format == 1 ? (uint32_t)(grey & 0xFF) : (uint32_t)grey;
}

int renderPass(Font_Handle *h, int32_t size, uint32_t flags, const Font_Decoration *decoration,
               const uint16_t *text, int count, int32_t letterSpacing, int32_t wordSpacing,
               const Wasp_Transform *transform, const BoundingBox *clipBox,
               const Font_RenderParams *params, int grey) {
  Wasp_Figure paint;
  makePaint(params, grey, &paint);
  Font_RenderParams pass = *params;
  pass.paint = &paint;
  return Font_renderCore(h, size, flags, decoration, text, count, letterSpacing, wordSpacing, transform,
                         clipBox, &pass, renderTextGlyph, nullptr);
}

} // namespace

int Font_Figure_create(Font_Object *fontObject, Font_Figure **figure) {
  *figure = (Font_Figure *)Pal_Mem_calloc(1, sizeof(Font_Figure));
  if (*figure == nullptr) return Error_OutOfMemory;
  (*figure)->fontObject = fontObject;
  return 0;
}

void Font_Figure_destroy(Font_Figure *figure) { Pal_Mem_free(figure); }

void Font_Figure_setup(Font_Figure *f, const Font_RenderParams *params, const Wasp_Transform *figureTransform,
                       int32_t sizePrime, int32_t scale, uint32_t flags) {
  (void)sizePrime;
  if (params->paint) {
    f->figure.colourKind = params->paint->colourKind;
    f->figure.colour = params->paint->colour;
    f->figure.alphaKind = params->paint->alphaKind;
    f->figure.alpha = params->paint->alpha;
  } else {
    makePaint(params, 0, &f->figure);
  }
  f->figure.plotter = nullptr;
  f->target = params->target;
  f->resolution = params->target && params->target->screen ? params->target->screen->colour.resolution : 0;
  f->transform = *figureTransform;
  f->fillEffects = params->fillEffects;
  f->effectData = params->effectData;
  // Every outline this engine reads (TrueType, Type 1, CFF) fills by the
  // non-zero rule.
  f->fillSetting = 0;
  f->scale = scale;
  f->object = nullptr;
  f->flags = flags & Font_Flag_NoMasks ? 0 : Font_Figure_Masks;
}

int Font_Figure_show(Font_Figure *f, int32_t x, int32_t y) {
  Point p = {x, y}, at;
  Wasp_Transform m = f->transform;
  m.tx = m.ty = 0;
  Wasp_Transform_transformPoint(&at, p, &m);
  at.x += f->transform.tx;
  at.y += f->transform.ty;
  Wasp_Figure *fig = &f->figure;
  Wasp_Transform placed = f->transform;
  if (f->flags & Font_Figure_IsMask) {
    fig->shapeKind = Wasp_FigureShape_ClipMask;
    fig->shape.clipMask.mask = (Wasp_ClipMask *)f->object;
    fig->shape.clipMask.unit = f->scale;
    fig->shape.clipMask.x = at.x;
    fig->shape.clipMask.y = at.y;
  } else {
    placed.tx = at.x;
    placed.ty = at.y;
    fig->shapeKind = Wasp_FigureShape_Path;
    fig->shape.path = {};
    fig->shape.path.path = (Wasp_Path *)f->object;
    fig->shape.path.level = 3;
    fig->shape.path.transform = &placed;
    fig->shape.path.fillRule = f->fillSetting;
    if (f->flags & Font_Figure_Stroked) {
      fig->shape.path.stroked = 1;
      fig->shape.path.stroke = outlineStroke();
    }
  }
  fig->plotter = nullptr;
  int err = Wasp_Figure_display(fig, f->fillEffects, f->effectData, f->target);
  if (fig->shapeKind == Wasp_FigureShape_Path) fig->shape.path.transform = nullptr; // placed goes out of scope
  return err;
}

int Font_Lines_create(Font_Object *fontObject, Font_Lines **lines) {
  *lines = (Font_Lines *)Pal_Mem_calloc(1, sizeof(Font_Lines));
  if (*lines == nullptr) return Error_OutOfMemory;
  (*lines)->fontObject = fontObject;
  return 0;
}

void Font_Lines_destroy(Font_Lines *lines) { Pal_Mem_free(lines); }

void Font_Lines_setup(Font_Lines *l, uint32_t flags, int underlines, int32_t thickness) {
  const Font_Object *font = l->fontObject;
  int64_t u = font->unitsPerEm;
  int32_t d = thickness > 0 ? thickness : (int32_t)(u * font->lineThickness / 16384);
  int n = (flags & Font_Flag_Strike ? 1 : flags & Font_Flag_OtherDecoration ? 2 : 0) +
          (flags & Font_Flag_Overline ? 1 : 0) +
          (flags & Font_Flag_Underline ? (underlines > 0 ? underlines : 0) : 0);
  if (n > Font_Lines_Max) n = Font_Lines_Max;
  int k = 0;
  int32_t h = (int32_t)(u * font->overlinePosition / 49152);
  if (flags & Font_Flag_Strike) {
    l->offsets[k++] = h - d;
  } else if (flags & Font_Flag_OtherDecoration) {
    l->offsets[k++] = h;
    if (k < n) l->offsets[k++] = h - 2 * d;
  }
  if ((flags & Font_Flag_Overline) && k < n) l->offsets[k++] = (int32_t)(u * font->overlinePosition / 16384) - d;
  int32_t y = (int32_t)(u * font->underlinePosition / 16384) - d;
  while (k < n) {
    l->offsets[k++] = y;
    y -= 2 * d;
  }
  l->count = n;
  l->thickness = d;
  l->startX = l->endX = 0;
}

void Font_Lines_start(Font_Lines *lines, int32_t x) { lines->startX = x; }

void Font_Lines_end(Font_Lines *lines, int32_t x) { lines->endX = x; }

int Font_Lines_render(Font_Context *fc, Font_OpenFont *group, Font_Lines *l, Font_Figure *f) {
  int32_t start = l->startX, end = l->endX;
  if (end < start) {
    int32_t t = start;
    start = end;
    end = t;
  }
  int32_t width = end - start;
  if (width == 0) return 0; // an empty segment (a run starting at a skipped glyph)
  for (int i = 0; i < l->count; i++) {
    uint32_t key = ((uint32_t)width & 0xFFFF) | ((uint32_t)l->thickness << 16) | LineKeyBit;
    // Keys hold 16 bits of width and 8 of thickness: longer lines are paths.
    int masks = (f->flags & Font_Figure_Masks) && fc->clipMaskCache && width < 0x10000 && l->thickness < 0x100;
    Wasp_ClipMask *mask = nullptr;
    if (masks && Font_ClipMaskCache_claimExact(fc->clipMaskCache, group, key, &f->transform, f->scale,
                                              f->resolution, &mask)) {
      int err = showMask(f, mask, start, l->offsets[i]);
      if (err) return err;
      continue;
    }
    Wasp_Path *rect = nullptr;
    int err = Wasp_Path_create(&rect, f->scale);
    if (err) return err;
    if (!(err = Wasp_Path_moveTo(rect, 0, 0)) && !(err = Wasp_Path_lineTo(rect, width, 0)) &&
        !(err = Wasp_Path_lineTo(rect, width, l->thickness)) && !(err = Wasp_Path_lineTo(rect, 0, l->thickness)))
      err = Wasp_Path_close(rect);
    int32_t fill = f->fillSetting;
    f->fillSetting = 0;
    if (err == 0 && masks) {
      Wasp_ClipMask *made = nullptr;
      err = makeMask(fc, group, f, key, rect, 0, &mask, &made, 0);
      if (err == 0) err = showMask(f, mask, start, l->offsets[i]);
      Wasp_ClipMask_destroy(made);
    } else if (err == 0) {
      err = showPath(f, rect, start, l->offsets[i], 0);
    }
    f->fillSetting = fill;
    Wasp_Path_destroy(rect);
    if (err) return err;
  }
  return 0;
}

int Font_renderCore(Font_Handle *h, int32_t size, uint32_t flags, const Font_Decoration *decoration,
                    const uint16_t *text, int length, int32_t letterSpacing, int32_t wordSpacing,
                    const Wasp_Transform *transform, const BoundingBox *clipBox, const Font_RenderParams *params,
                    Font_GlyphFunction glyphFunction, void *callerData) {
  const int32_t s = (size + 9) / 18;
  if (s <= 0 || length <= 0) return 0; // invisible text draws nothing
  Font_lock(h);
  uint8_t *fontOf = nullptr;
  uint16_t *glyphs = nullptr, *advances = nullptr, *chars = nullptr;
  int16_t *bearings = nullptr;
  uint32_t used = 0;
  int count = 0;
  int32_t scales[Font_MaxHandleFonts] = {};
  int err = Font_calculateWidths(h, flags, text, length, &fontOf, &glyphs, &bearings, &advances, &chars, &used,
                                 &count);
  if (err) goto done;
  {
    int32_t letter = letterSpacing ? (int32_t)((int64_t)letterSpacing * 65536 / s) : 0;
    int32_t word = wordSpacing ? (int32_t)((int64_t)wordSpacing * 65536 / s) : 0;
    if (flags & DecorationFlags) used |= 1;
    Wasp_Transform composed = h->transform;
    if (transform) Wasp_Transform_update(&composed, transform);
    int highest = 0;
    for (int i = 0; i < h->count && i < Font_MaxHandleFonts; i++) {
      if (!(used & (1u << i))) continue;
      highest = i;
      int64_t w = (int64_t)h->fonts[i]->object->unitsPerEm * 262144 / s;
      scales[i] = w > 0 && w <= 0x7FFFFFFF ? (int32_t)w : 1;
      Wasp_Transform figureTransform = composed;
      if (params->extraTransform) Wasp_Transform_update(&figureTransform, params->extraTransform);
      figureTransform.tx = mul16(figureTransform.tx, scales[i]);
      figureTransform.ty = mul16(figureTransform.ty, scales[i]);
      Font_Figure_setup(h->fonts[i]->figure, params, &figureTransform, s, scales[i], flags);
    }
    int64_t width = 0;
    for (int i = 0; i < count; i++) {
      if (glyphs[i] == 0xFFFF) continue;
      width += advances[i] ? advances[i] + letter : 0;
      if (chars[i] == 0x20) width += word;
    }
    if (count > 0) width -= letter;
    int cull = 0;
    int32_t clipX0 = 0, clipX1 = 0;
    if (clipBox) {
      int32_t ascent = 0, descent = 0;
      for (int i = 0; i <= highest && i < h->count; i++) {
        const Font_Object *o = h->fonts[i]->object;
        if (o->ascent > ascent) ascent = o->ascent;
        if (o->descent < descent) descent = o->descent;
      }
      int32_t left = count > 0 ? toText(bearings[0], s) : 0;
      if (count > 0 && bearings[0] == 0 && advances[0] == 0) left = -4096;
      BoundingBox box = {left < 0 ? left : 0, toText(descent, s), toText(width, s), toText(ascent, s)};
      if (box.x0 > box.x1) box.x1 = box.x0;
      BoundingBox runBox = box;
      BoundingBox_transform(&runBox, &composed);
      BoundingBox visible;
      BoundingBox_intersect2(&runBox, clipBox, &visible);
      if (visible.x0 >= visible.x1 || visible.y0 >= visible.y1) goto done;
      if (!BoundingBox_isBoxInside(clipBox, &runBox)) {
        BoundingBox_transformInverse(&visible, &composed);
        clipX0 = visible.x0;
        clipX1 = visible.x1;
        cull = 1;
      }
    }
    Font_GlyphWalk walk = {h->context, scales, h->fonts, fontOf, glyphs, 0, 0, callerData, flags};
    int32_t x = 0;
    int seen = 0;
    for (int i = 0; i < count; i++) {
      int p = flags & Font_Flag_RightToLeft ? count - 1 - i : i;
      if (glyphs[p] == 0xFFFF) continue;
      int font = fontOf[p] & 7;
      int32_t lsb = toText(bearings[p], s), adv = toText(advances[p], s);
      uint32_t kind = h->fonts[font]->object->kind;
      // A document's own font draws what its encoding maps, even a space
      // or a control code; never a control character it lacks.
      int own = kind == Font_Kind_Forged || kind == Font_Kind_Embedded;
      int draw = own ? !(isControl(chars[p]) && glyphs[p] == 0)
                     : !(isSpace(chars[p]) || isControl(chars[p]) ||
                         (glyphs[p] == 0 && (flags & Font_Flag_SkipMissing)));
      if (draw && cull && adv != 0 && lsb < adv) {
        int visibleGlyph = x + lsb < clipX1 && x + adv > clipX0;
        if (!visibleGlyph && seen) break;
        if (!visibleGlyph) draw = 0;
        else seen = 1;
      }
      if (draw) {
        walk.x = x;
        walk.position = p;
        err = glyphFunction(&walk);
        if (err == NothingToDraw) err = 0;
        if (err) goto done;
      }
      x += adv + toText(letter + (chars[p] == 0x20 ? word : 0), s);
    }
    if ((flags & DecorationFlags) && glyphFunction == renderTextGlyph) {
      Font_OpenFont *f0 = h->fonts[0];
      Font_Lines *lines = f0->lines;
      Font_Lines_setup(lines, flags, decoration ? decoration->underlineCount : 1,
                       decoration && decoration->thickness > 0 ? mul16(decoration->thickness, scales[0]) : 0);
      int rtl = (flags & Font_Flag_RightToLeft) != 0;
      int spaces = decoration && decoration->underlineSpaces;
      int64_t pen = rtl ? toText(width, s) : 0;
      int open = 1;
      Font_Lines_start(lines, mul16(pen, scales[0]));
      for (int i = 0; i <= count; i++) {
        int ends = i == count ||
                   (!spaces && (isSpace(chars[i]) || (glyphs[i] == 0 && (flags & Font_Flag_SkipMissing))));
        if (ends) {
          if (open && lines->count) {
            Font_Lines_end(lines, mul16(pen, scales[0]));
            err = Font_Lines_render(h->context, f0, lines, f0->figure);
            if (err) goto done;
          }
          open = 0;
        } else if (!open) {
          open = 1;
          Font_Lines_start(lines, mul16(pen, scales[0]));
        }
        if (i == count) break;
        if (glyphs[i] == 0xFFFF) continue;
        int32_t step = toText((int64_t)advances[i] + letter + (chars[i] == 0x20 ? word : 0), s);
        pen += rtl ? -step : step;
      }
    }
  }
done:
  Font_unlock(h);
  return err;
}

int Font_renderText(Font_Handle *h, int32_t size, uint32_t flags,
                    const Font_Decoration *decoration, const uint16_t *text, int count,
                    int32_t letterSpacing, int32_t wordSpacing, const Wasp_Transform *transform,
                    const BoundingBox *clipBox, const Font_RenderParams *params) {
  if (h == nullptr || params == nullptr || params->target == nullptr ||
      params->target->screen == nullptr || (text == nullptr && count > 0))
    return Error_BadArgument;
  if (flags & Font_Flag_Engraved) {
    Wasp_Transform moved = transform ? *transform : *Wasp_Transform_getId();
    Wasp_Transform_translate(&moved, size / 1728, -size / 1728);
    int err = renderPass(h, size, flags, decoration, text, count, letterSpacing, wordSpacing,
                         &moved, clipBox, params, 0xC0C0C0);
    if (err) return err;
    return renderPass(h, size, flags, decoration, text, count, letterSpacing, wordSpacing,
                      transform, clipBox, params, 0);
  }
  int grey = flags & (Font_Flag_EdgeUpLeft | Font_Flag_EdgeDownRight) ? 0x808080 : 0;
  return renderPass(h, size, flags, decoration, text, count, letterSpacing, wordSpacing, transform,
                    clipBox, params, grey);
}

int Font_getRenderTextCost(Font_Handle *h, int32_t size, uint32_t flags,
                           const Font_Decoration *decoration, const uint16_t *text, int count,
                           int32_t letterSpacing, int32_t wordSpacing,
                           const Wasp_Transform *transform, const BoundingBox *clipBox,
                           const Font_RenderParams *params, const int32_t costs[2],
                           int32_t *total) {
  *total = 0;
  if (h == nullptr || params == nullptr || costs == nullptr) return Error_BadArgument;
  CostData cd = {costs, total};
  return Font_renderCore(h, size, flags, decoration, text, count, letterSpacing, wordSpacing, transform, clipBox,
                         params, costGlyph, &cd);
}

int Font_getBoundingBox(Font_Handle *h, int32_t size, uint32_t flags,
                        const Font_Decoration *decoration, const uint16_t *text, int count,
                        int32_t letterSpacing, int32_t wordSpacing,
                        const Wasp_Transform *transform, BoundingBox *box) {
  int32_t b[4] = {0, 0, 0, 0};
  int err = Font_measureText(h, size, flags, decoration, Font_NoLimit, text, count,
                             letterSpacing, wordSpacing, nullptr, b);
  *box = {b[0], b[1], b[2], b[3]};
  if (err == 0 && transform) BoundingBox_transform(box, transform);
  return err;
}
