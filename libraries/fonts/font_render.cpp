// Drawing runs of text: glyphs from the coverage-mask cache or as paths
// from the path cache, and their underlines, overlines and strike-throughs.
// See font.h for the contract.
#include "libraries/fonts/font.h"
#include "libraries/fonts/font_cache.h"
#include "libraries/fonts/font_context.h"
#include "libraries/fonts/font_handle.h"
#include "libraries/fonts/font_object.h"
#include "libraries/fonts/font_outline.h"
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
constexpr int MaxLines = 7;

// The drawing state of one font of the handle for one run.
struct FontFigure {
  int masks;                 // coverage masks may be used
  Wasp_Transform transform;  // the run's transform, translation in design units
  int32_t scale;             // design units per text-space unit, 16.16
  int32_t resolution;        // the destination screen's
  Font_OpenFont *group;
  Font_Object *object;
};

struct Run {
  Font_Context *fc;
  const Font_RenderParams *params;
  uint32_t flags;
  FontFigure figures[Font_MaxHandleFonts];
  Wasp_Figure paint; // the figure shown for every glyph and line
  const int32_t *costs;
  int32_t *total;
};

typedef int (*GlyphFn)(Run *run, int font, uint16_t glyph, int32_t x);

// A font unit (1/16384 em) value in text space at size' s.
int32_t toText(int64_t v, int32_t s) { return (int32_t)(v * s / 65536); }
int32_t mul16(int64_t a, int64_t b) { return (int32_t)(a * b / 65536); }

// Shows mask or path at design-unit point (x, 0) of the figure.
// The fixed stroke of outlined glyphs: one device pixel, bevelled, butt ends.
Wasp_Stroke outlineStroke() {
  Wasp_Stroke s = {};
  s.flags = 1 | WASP_STROKE_FLAGS(Wasp_Stroke_Join_Bevel, Wasp_Stroke_Cap_Butt, Wasp_Stroke_Cap_Butt);
  s.width = 1;
  return s;
}

int show(Run *run, const FontFigure *f, Wasp_ClipMask *mask, Wasp_Path *path, int32_t x,
         int32_t fillRule, int stroked = 0) {
  Point p = {x, 0}, at;
  Wasp_Transform m = f->transform;
  m.tx = m.ty = 0;
  Wasp_Transform_transformPoint(&at, p, &m);
  at.x += f->transform.tx;
  at.y += f->transform.ty;
  Wasp_Figure *fig = &run->paint;
  Wasp_Transform placed = f->transform;
  if (mask) {
    fig->shapeKind = Wasp_FigureShape_ClipMask;
    fig->shape.clipMask.mask = mask;
    fig->shape.clipMask.unit = f->scale;
    fig->shape.clipMask.x = at.x;
    fig->shape.clipMask.y = at.y;
  } else {
    placed.tx = at.x;
    placed.ty = at.y;
    fig->shapeKind = Wasp_FigureShape_Path;
    fig->shape.path = {};
    fig->shape.path.path = path;
    fig->shape.path.level = 3;
    fig->shape.path.transform = &placed;
    fig->shape.path.fillRule = fillRule;
    if (stroked) {
      fig->shape.path.stroked = 1;
      fig->shape.path.stroke = outlineStroke();
    }
  }
  fig->plotter = nullptr;
  return Wasp_Figure_display(fig, run->params->fillEffects, run->params->effectData,
                             run->params->target);
}

// Renders path into a mask at the figure's matrix (no translation) and
// stores it; *mask the cached copy, or null when the cache refused it.
int makeMask(Run *run, const FontFigure *f, uint32_t key, Wasp_Path *path, int effect,
             Wasp_ClipMask **mask, int stroked = 0) {
  *mask = nullptr;
  Wasp_Transform m = f->transform;
  m.tx = m.ty = 0;
  Wasp_Figure fig = {};
  fig.shapeKind = Wasp_FigureShape_Path;
  fig.shape.path.path = path;
  fig.shape.path.level = 3;
  fig.shape.path.transform = &m;
  if (stroked) {
    fig.shape.path.stroked = 1;
    fig.shape.path.stroke = outlineStroke();
  }
  Wasp_ClipMask *made = nullptr;
  int err = Wasp_ClipMask_createFromPath(&made, &fig, run->params->target->screen, effect);
  if (err) return err;
  Wasp_ClipMask *cached = made;
  if (Font_ClipMaskCache_insertItem(run->fc->clipMaskCache, f->group, key, &f->transform,
                                    f->scale, f->resolution, &cached))
    *mask = cached;
  Wasp_ClipMask_destroy(made);
  return 0;
}

uint32_t glyphKey(uint16_t glyph, uint32_t flags) {
  if (flags & Font_Flag_EdgeUpLeft) return glyph | 0x40000000u;
  if (flags & Font_Flag_EdgeDownRight) return glyph | 0x80000000u;
  if (flags & Font_Flag_Outlined) return glyph | 0xC0000000u;
  return glyph;
}

int drawGlyph(Run *run, int font, uint16_t glyph, int32_t x) {
  FontFigure *f = &run->figures[font];
  int32_t at = mul16(x, f->scale);
  uint32_t key = glyphKey(glyph, run->flags);
  Font_Context *fc = run->fc;
  int masks = f->masks && fc->clipMaskCache;
  Wasp_ClipMask *mask = nullptr;
  if (masks && Font_ClipMaskCache_claimItem(fc->clipMaskCache, f->group, key, &f->transform,
                                            f->scale, f->resolution, &mask))
    return show(run, f, mask, nullptr, at, 0);

  Wasp_Path *path = nullptr, *own = nullptr;
  if (!Font_PathCache_claimItem(fc->pathCache, f->group, glyph, &path)) {
    Font_Outline *outline = nullptr;
    int err = f->object->getOutline ? f->object->getOutline(f->object, glyph, &outline)
                                    : Error_BadArgument;
    if (err) return err;
    err = Font_Outline_toPath(outline, &own);
    Font_Outline_destroy(outline);
    if (err) return err;
    Wasp_Path_compress(own);
    path = own;
    if (fc->pathCache) {
      int stored = Font_PathCache_insertItem(fc->pathCache, f->group, glyph, &path);
      Wasp_Path_destroy(own);
      own = nullptr;
      if (!stored) return 0; // larger than the whole cache: not drawn
    }
  }
  int err = 0;
  // Outlined glyphs are stroked instead of filled (edge effects win).
  int outlined = (run->flags & Font_Flag_Outlined) &&
                 !(run->flags & (Font_Flag_EdgeUpLeft | Font_Flag_EdgeDownRight));
  if (path->count >= 2) {
    path->resolution = f->scale;
    if (masks) {
      int effect = run->flags & Font_Flag_EdgeUpLeft     ? Wasp_ClipMask_OutlineUpLeft
                   : run->flags & Font_Flag_EdgeDownRight ? Wasp_ClipMask_OutlineDownRight
                                                          : 0;
      err = makeMask(run, f, key, path, effect, &mask, outlined);
      if (err == 0 && mask) err = show(run, f, mask, nullptr, at, 0);
    } else {
      err = show(run, f, nullptr, path, at, 0, outlined);
    }
  }
  Wasp_Path_destroy(own);
  return err;
}

int costGlyph(Run *run, int font, uint16_t glyph, int32_t) {
  FontFigure *f = &run->figures[font];
  Wasp_ClipMask *mask = nullptr;
  int hit = Font_ClipMaskCache_claimItem(run->fc->clipMaskCache, f->group, glyph, &f->transform,
                                         f->scale, f->resolution, &mask);
  *run->total += run->costs[hit ? 0 : 1];
  return 0;
}

// The decoration lines of font 0: offsets (design units) below or above
// the baseline, and their thickness.
struct Lines {
  int count;
  int32_t thickness;
  int32_t offsets[MaxLines];
};

void setupLines(Lines *l, const Font_Object *font, uint32_t flags, int underlines,
                int32_t thickness) {
  int64_t u = font->unitsPerEm;
  int32_t d = thickness > 0 ? thickness : (int32_t)(u * font->lineThickness / 16384);
  int n = (flags & Font_Flag_Strike ? 1 : flags & Font_Flag_OtherDecoration ? 2 : 0) +
          (flags & Font_Flag_Overline ? 1 : 0) +
          (flags & Font_Flag_Underline ? (underlines > 0 ? underlines : 0) : 0);
  if (n > MaxLines) n = MaxLines;
  int k = 0;
  int32_t h = (int32_t)(u * font->overlinePosition / 49152);
  if (flags & Font_Flag_Strike) {
    l->offsets[k++] = h - d;
  } else if (flags & Font_Flag_OtherDecoration) {
    l->offsets[k++] = h;
    if (k < n) l->offsets[k++] = h - 2 * d;
  }
  if ((flags & Font_Flag_Overline) && k < n)
    l->offsets[k++] = (int32_t)(u * font->overlinePosition / 16384) - d;
  int32_t y = (int32_t)(u * font->underlinePosition / 16384) - d;
  while (k < n) {
    l->offsets[k++] = y;
    y -= 2 * d;
  }
  l->count = n;
  l->thickness = d;
}

// Draws the lines from start to end (design units of font 0).
int renderLines(Run *run, const Lines *l, int32_t start, int32_t end) {
  if (end < start) {
    int32_t t = start;
    start = end;
    end = t;
  }
  FontFigure *f = &run->figures[0];
  int32_t width = end - start;
  if (width == 0) return 0; // an empty segment (a run starting at a skipped glyph)
  for (int i = 0; i < l->count; i++) {
    uint32_t key = ((uint32_t)width & 0xFFFF) | ((uint32_t)l->thickness << 16) | LineKeyBit;
    int masks = f->masks && run->fc->clipMaskCache && width < 0x10000 && l->thickness < 0x100;
    FontFigure placed = *f;
    Point p = {start, l->offsets[i]}, at;
    Wasp_Transform m = f->transform;
    m.tx = m.ty = 0;
    Wasp_Transform_transformPoint(&at, p, &m);
    placed.transform.tx += at.x;
    placed.transform.ty += at.y;
    Wasp_ClipMask *mask = nullptr;
    if (masks && Font_ClipMaskCache_claimItem(run->fc->clipMaskCache, f->group, key,
                                              &f->transform, f->scale, f->resolution, &mask)) {
      int err = show(run, &placed, mask, nullptr, 0, 0);
      if (err) return err;
      continue;
    }
    Wasp_Path *rect = nullptr;
    int err = Wasp_Path_create(&rect, f->scale);
    if (err) return err;
    if (!(err = Wasp_Path_moveTo(rect, 0, 0)) && !(err = Wasp_Path_lineTo(rect, width, 0)) &&
        !(err = Wasp_Path_lineTo(rect, width, l->thickness)) &&
        !(err = Wasp_Path_lineTo(rect, 0, l->thickness)))
      err = Wasp_Path_close(rect);
    if (err == 0 && masks) {
      err = makeMask(run, f, key, rect, 0, &mask);
      if (err == 0 && mask) err = show(run, &placed, mask, nullptr, 0, 0);
    } else if (err == 0) {
      err = show(run, &placed, nullptr, rect, 0, 0);
    }
    Wasp_Path_destroy(rect);
    if (err) return err;
  }
  return 0;
}

int isSpace(uint16_t c) { return c == 0x20 || c == 0xA0; }

int renderCore(Font_Handle *h, int32_t size, uint32_t flags, const Font_Decoration *decoration,
               const uint16_t *text, int length, int32_t letterSpacing, int32_t wordSpacing,
               const Wasp_Transform *transform, const BoundingBox *clipBox, Run *run,
               GlyphFn glyphFn) {
  const int32_t s = (size + 9) / 18;
  if (s <= 0 || length <= 0) return 0; // invisible text draws nothing
  Font_lock(h);
  uint8_t *fontOf = nullptr;
  uint16_t *glyphs = nullptr, *advances = nullptr, *chars = nullptr;
  int16_t *bearings = nullptr;
  uint32_t used = 0;
  int count = 0;
  int err = Font_calculateWidths(h, flags, text, length, &fontOf, &glyphs, &bearings, &advances,
                                 &chars, &used, &count);
  if (err) goto done;
  {
    int32_t letter = letterSpacing ? (int32_t)((int64_t)letterSpacing * 65536 / s) : 0;
    int32_t word = wordSpacing ? (int32_t)((int64_t)wordSpacing * 65536 / s) : 0;
    if (flags & DecorationFlags) used |= 1;
    Wasp_Transform composed = h->transform;
    if (transform) Wasp_Transform_update(&composed, transform);
    const Font_RenderParams *pr = run->params;
    int32_t resolution = pr->target && pr->target->screen ? pr->target->screen->colour.resolution : 0;
    int highest = 0;
    for (int i = 0; i < h->count && i < Font_MaxHandleFonts; i++) {
      if (!(used & (1u << i))) continue;
      highest = i;
      FontFigure *f = &run->figures[i];
      f->group = h->fonts[i];
      f->object = h->fonts[i]->object;
      int64_t w = (int64_t)f->object->unitsPerEm * 262144 / s;
      f->scale = w > 0 && w <= 0x7FFFFFFF ? (int32_t)w : 1;
      f->transform = composed;
      if (pr->extraTransform) Wasp_Transform_update(&f->transform, pr->extraTransform);
      f->transform.tx = mul16(f->transform.tx, f->scale);
      f->transform.ty = mul16(f->transform.ty, f->scale);
      f->masks = !(flags & Font_Flag_NoMasks);
      f->resolution = resolution;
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
      BoundingBox box = {left < 0 ? left : 0, toText(descent, s), toText(width, s),
                         toText(ascent, s)};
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
    int32_t x = 0;
    int seen = 0;
    for (int i = 0; i < count; i++) {
      int p = flags & Font_Flag_RightToLeft ? count - 1 - i : i;
      if (glyphs[p] == 0xFFFF) continue;
      int font = fontOf[p] & 7;
      int32_t lsb = toText(bearings[p], s), adv = toText(advances[p], s);
      uint32_t kind = h->fonts[font]->object->kind;
      int draw = kind == Font_Kind_Forged || kind == Font_Kind_Embedded ||
                 !(isSpace(chars[p]) || (glyphs[p] == 0 && (flags & Font_Flag_SkipMissing)));
      if (draw && cull && adv != 0 && lsb < adv) {
        int visibleGlyph = x + lsb < clipX1 && x + adv > clipX0;
        if (!visibleGlyph && seen) break;
        if (!visibleGlyph) draw = 0;
        else seen = 1;
      }
      if (draw) {
        err = glyphFn(run, font, glyphs[p], x);
        if (err == NothingToDraw) err = 0;
        if (err) goto done;
      }
      x += adv + toText(letter + (chars[p] == 0x20 ? word : 0), s);
    }
    if ((flags & DecorationFlags) && glyphFn == drawGlyph) {
      Lines lines;
      FontFigure *f0 = &run->figures[0];
      setupLines(&lines, f0->object, flags, decoration ? decoration->underlineCount : 1,
                 decoration && decoration->thickness > 0 ? mul16(decoration->thickness, f0->scale)
                                                         : 0);
      int rtl = (flags & Font_Flag_RightToLeft) != 0;
      int spaces = decoration && decoration->underlineSpaces;
      int64_t pen = rtl ? toText(width, s) : 0;
      int open = 1;
      int32_t start = mul16(pen, f0->scale);
      for (int i = 0; i <= count; i++) {
        int ends = i == count ||
                   (!spaces && (isSpace(chars[i]) ||
                                (glyphs[i] == 0 && (flags & Font_Flag_SkipMissing))));
        if (ends) {
          if (open && lines.count) {
            err = renderLines(run, &lines, start, mul16(pen, f0->scale));
            if (err) goto done;
          }
          open = 0;
        } else if (!open) {
          open = 1;
          start = mul16(pen, f0->scale);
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

int renderPass(Font_Handle *h, int32_t size, uint32_t flags, const Font_Decoration *decoration,
               const uint16_t *text, int count, int32_t letterSpacing, int32_t wordSpacing,
               const Wasp_Transform *transform, const BoundingBox *clipBox,
               const Font_RenderParams *params, int grey) {
  Run run = {};
  run.fc = h->context;
  run.params = params;
  run.flags = flags;
  if (params->paint) {
    run.paint.colourKind = params->paint->colourKind;
    run.paint.colour = params->paint->colour;
    run.paint.alphaKind = params->paint->alphaKind;
    run.paint.alpha = params->paint->alpha;
  } else {
    run.paint.colourKind = Wasp_FigureSource_Constant;
    run.paint.colour.constant.format = 8;
    run.paint.alphaKind = Wasp_FigureSource_Constant;
    run.paint.alpha.constant.format = 1;
    run.paint.alpha.constant.value = 255;
  }
  if (grey && run.paint.colourKind == Wasp_FigureSource_Constant)
    run.paint.colour.constant.value = run.paint.colour.constant.format == 1 ? (uint32_t)(grey & 0xFF)
                                                                             : (uint32_t)grey;
  return renderCore(h, size, flags, decoration, text, count, letterSpacing, wordSpacing,
                    transform, clipBox, &run, drawGlyph);
}

} // namespace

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
  Run run = {};
  run.fc = h->context;
  run.params = params;
  run.flags = flags;
  run.costs = costs;
  run.total = total;
  return renderCore(h, size, flags, decoration, text, count, letterSpacing, wordSpacing,
                    transform, clipBox, &run, costGlyph);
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
