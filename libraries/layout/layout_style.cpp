/*
 * Reads style properties and turns them into what layout works with: clamped lengths, colours,
 * strokes, edge widths and the current block's box. Property reads go through the helper code,
 * which returns the kind of value found; the getters built on it accept the kinds they know and
 * otherwise report 0. Layout_State_CurrentBlock_init brings these together for a new block, in a
 * fixed order: position, containing width, margins, width, flags, alignment. For absolute and
 * relative blocks it ends in positionBox, which replaces the state's positioned box.
 */
#include "libraries/layout/layout_style.h"

#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/layout/layout_state.h"
#include "libraries/layout/packer.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// Percentages are 16.16 fixed point, so Full is 100 percent (100 * 65536). NoBase marks a base
// width that is not known, against which a percentage cannot be resolved.
enum : int32_t { Full = 0x640000, NoBase = 0x7FFFFFFF };

// Offsets are exempt from length clamping, both here in code and in
// Layout_Style_getRelOrAbsLength.
bool isOffset(int32_t property) {
  return property == Edr_StyleP_Left || property == Edr_StyleP_Top || property == Edr_StyleP_Right ||
         property == Edr_StyleP_Bottom;
}

// A property's value code and words; a length comes clamped.
int32_t code(const Edr_Style_Context *s, int32_t property, Edr_Style_Word *words = nullptr) {
  // A caller that passes no words wants the kind alone, so the values land in a local array and no
  // clamping is needed.
  uint16_t c = 0;
  Edr_Style_Word w[2] = {};
  Edr_Style_getProperty(s, property, &c, words != nullptr ? words : w);
  if (c == Edr_StyleV__Length && words != nullptr && !isOffset(property))
    words[0].i = Layout_Style_clampLength(words[0].i);
  return c;
}

// When nonzero, stricter rules apply below: positions read as static, a percentage width fills its
// base, hidden overflow counts only for small boxes, and margins, borders and padding are capped.
int isTessalin(const Edr_Style_Context *s) { return Edr_Style_Context_isTessalin(s); }

// Decides what a styled width or height measures: the content box when compliant, the box with
// padding and borders when not. A style without a document counts as compliant.
int compliantLayout(const Edr_Style_Context *s) {
  Edr *doc = Edr_Style_Context_getEdr((Edr_Style_Context *)s);
  return doc == nullptr || Edr_isCompliantLayout(doc);
}

Layout_Colour fromStyle(const Edr_Style_Color &c) { return Layout_Colour{c.r, c.g, c.b, c.a}; }

// Transforms run in list order, each on the result of the one before, so reordering the list
// changes the colour.
void applyTransforms(Edr_Style_Color *c, const Edr_Style_ColorTransform *t) {
  for (; t != nullptr; t = t->next) Edr_Style_Color_transform(c, t->kind, t->amount);
}

const Edr_Style_Palette *paletteOf(const Edr_Style_Context *s) {
  Edr_Style_Word w[2] = {};
  if (code(s, Edr_StyleP_KeldaPalette, w) != Edr_StyleV__Palette) return nullptr;
  return (const Edr_Style_Palette *)w[0].p;
}

} // namespace

int32_t Layout_Style_clampLength(int32_t value) {
  return value > Layout_Style_LengthLimit ? Layout_Style_LengthLimit
                                          : value < -Layout_Style_LengthLimit ? -Layout_Style_LengthLimit : value;
}

void Layout_Style_getValue(const Edr_Style_Context *style, int32_t property, int32_t *value) {
  *value = code(style, property);
}

int Layout_Style_propHasValue(const Edr_Style_Context *style, int32_t property, int32_t c) {
  return code(style, property) == c;
}

int Layout_Style_propHasEitherValue(const Edr_Style_Context *style, int32_t property, int32_t c1,
                                    int32_t c2) {
  int32_t c = code(style, property);
  return c == c1 || c == c2;
}

// On a return of 0 *value is left alone, here and in Layout_Style_getLength, so callers preset it
// or set a default afterwards.
int Layout_Style_getNumber(const Edr_Style_Context *style, int32_t property, int32_t *value) {
  Edr_Style_Word w[2] = {};
  if (code(style, property, w) != Edr_StyleV__Number) return 0;
  *value = w[0].i;
  return 1;
}

int Layout_Style_getLength(const Edr_Style_Context *style, int32_t property, int32_t *value) {
  Edr_Style_Word w[2] = {};
  if (code(style, property, w) != Edr_StyleV__Length) return 0;
  *value = w[0].i;
  return 1;
}

int Layout_isDisplayBlock(const Edr_Style_Context *style) {
  switch (code(style, Edr_StyleP_Display)) {
  case Edr_StyleV__Wap_Marquee: case Edr_StyleV_Block: case Edr_StyleV_Compact:
  case Edr_StyleV_Drawing: case Edr_StyleV_ListItem: case Edr_StyleV_RunIn: case Edr_StyleV_Table:
  case Edr_StyleV_TableCell: case Edr_StyleV_TableRow: case Edr_StyleV_KeldaMultiColumn:
  case Edr_StyleV_KeldaFramesVertical: case Edr_StyleV_KeldaFramesHorizontal:
  case Edr_StyleV_KeldaNewContextBlock:
    return 1;
  default:
    return 0;
  }
}

// Works on magnitudes, so halves round away from zero for both signs: 50 percent (0x320000) of
// 1001 gives 501 and of -1001 gives -501. The 64-bit product cannot overflow, and the result is
// cut to the 32-bit range.
int32_t percentage(int32_t base, int32_t percent) {
  if (percent == 0) return 0;
  int negative = (base < 0) != (percent < 0);
  int64_t b = base < 0 ? -(int64_t)base : base;
  int64_t p = percent < 0 ? -(int64_t)percent : percent;
  int64_t r = p == Full ? b : (b * p + Full / 2) / Full;
  if (r > 0x7FFFFFFF) r = 0x7FFFFFFF;
  return (int32_t)(negative ? -r : r);
}

int Layout_Style_getRelOrAbsLength(const Edr_Style_Context *style, int32_t property,
                                   int32_t *value, int32_t base) {
  Edr_Style_Word w[2] = {};
  int32_t c = code(style, property, w);
  if (c == Edr_StyleV__Length) {
    *value = w[0].i;
    return 1;
  }
  if (c != Edr_StyleV__Percent) return 0;
  // Without a usable base the percentage counts as not set, and callers fall back as if the
  // property were absent.
  if (base == 0 || base == NoBase) return 0;
  // Here the percentage itself is ignored: 30 percent and 80 percent both give the full base.
  if (property == Edr_StyleP_Width && isTessalin(style)) {
    *value = base;
    return 1;
  }
  // Reports the property as set without writing *value, so the caller's preset stands. The callers
  // in this file preset 0.
  if (base == Layout_Unset) return 1;
  *value = percentage(base, w[0].i);
  if (!isOffset(property)) *value = Layout_Style_clampLength(*value);
  return 1;
}

// Unlike the length getters, this one writes its output in both cases, null when the value is not
// a rule.
int Layout_Style_getRule(const Edr_Style_Context *style, int32_t property, void **rule) {
  Edr_Style_Word w[2] = {};
  *rule = code(style, property, w) == Edr_StyleV__Rule ? w[0].p : nullptr;
  return *rule != nullptr;
}

void *Layout_Style_getString(const Edr_Style_Context *style, int32_t property) {
  Edr_Style_Word w[2] = {};
  return code(style, property, w) == Edr_StyleV__String ? w[0].p : nullptr;
}

void *Layout_Style_getTransform(const Edr_Style_Context *style, int32_t property) {
  Edr_Style_Word w[2] = {};
  return code(style, property, w) == Edr_StyleV__Transform ? w[0].p : nullptr;
}

void *Layout_Style_getColumns(const Edr_Style_Context *style, int32_t property) {
  Edr_Style_Word w[2] = {};
  return code(style, property, w) == Edr_StyleV__Columns ? w[0].p : nullptr;
}

int Layout_Style_isBlink(const Edr_Style_Context *style) {
  return code(style, Edr_StyleP_TextDecoration) == Edr_StyleV_Blink;
}

// Visible overrides a hidden parent, while an unset value takes the inherited one. Collapse hides
// only where the caller says so; elsewhere it inherits as well.
int Layout_Style_isHidden(const Edr_Style_Context *style, int collapseHides, int inherited) {
  switch (code(style, Edr_StyleP_Visibility)) {
  case Edr_StyleV_Hidden: return 1;
  case Edr_StyleV_Collapse: return collapseHides ? 1 : inherited;
  case Edr_StyleV_Visible: return 0;
  default: return inherited;
  }
}

int Layout_Style_isOverflowHidden(const Edr_Style_Context *style) {
  if (code(style, Edr_StyleP_Overflow) != Edr_StyleV_Hidden) return 0;
  if (!isTessalin(style)) return 1;
  int32_t v = 0;
  // The height is looked at only when the width is not a length. A width of 3000 is therefore not
  // clipped even if the height is 100.
  if (Layout_Style_getLength(style, Edr_StyleP_Width, &v)) return v < 2730;
  if (Layout_Style_getLength(style, Edr_StyleP_Height, &v)) return v < 2730;
  return 0;
}

// Fixed is laid out as absolute, so callers have three cases to handle.
int32_t Layout_Style_getPosition(const Edr_Style_Context *style) {
  if (isTessalin(style)) return Edr_StyleV_Static;
  switch (code(style, Edr_StyleP_Position)) {
  case Edr_StyleV_Absolute: case Edr_StyleV_Fixed: return Edr_StyleV_Absolute;
  case Edr_StyleV_Relative: return Edr_StyleV_Relative;
  default: return Edr_StyleV_Static;
  }
}

int32_t Layout_Style_getTextAlign(const Edr_Style_Context *style) {
  int32_t c = code(style, Edr_StyleP_TextAlign);
  // An unset alignment falls to the side where the direction starts: right for right-to-left text,
  // left otherwise.
  if (c != 0) return c;
  return code(style, Edr_StyleP_Direction) == Edr_StyleV_Rtl ? Edr_StyleV_Right : Edr_StyleV_Left;
}

int Layout_Style_getLineHeight(const Edr_Style_Context *style, int32_t fontSize, int32_t *value) {
  Edr_Style_Word w[2] = {};
  int32_t c = code(style, Edr_StyleP_LineHeight, w);
  if (c == Edr_StyleV__Length) {
    *value = w[0].i;
    return 1;
  }
  // A plain number is a 16.16 factor of the font size: 0x18000 (1.5) with a size of 1000 gives
  // 1500. The product is formed in 64 bits and then clamped. Other kinds return 0, leaving *value
  // alone.
  if (c == Edr_StyleV__Number) {
    *value = Layout_Style_clampLength(Layout_sat(((int64_t)fontSize * w[0].i) >> 16));
    return 1;
  }
  return 0;
}

// 0 means no line, and the border code relies on that to drop the width as well. Styles without a
// stroke of their own share a near one, such as wave with double.
int32_t Layout_Style_getStroke(const Edr_Style_Context *style, int32_t property) {
  switch (code(style, property)) {
  case Edr_StyleV_Dotted: case Edr_StyleV_DotDotDash: return 2;
  case Edr_StyleV_Dashed: case Edr_StyleV_DotDash: return 3;
  case Edr_StyleV_Solid: return 4;
  case Edr_StyleV_Double: case Edr_StyleV_Wave: case Edr_StyleV_WaveDouble: return 5;
  case Edr_StyleV_Groove: return 6;
  case Edr_StyleV_Ridge: return 7;
  case Edr_StyleV_Inset: return 8;
  case Edr_StyleV_Outset: return 9;
  default: return 0;
  }
}

void Layout_Style_getColor(const Edr_Style_Context *style, int32_t property, Layout_Colour *colour,
                           int standardColour) {
  Edr_Style_Word w[2] = {};
  // This property wins over the requested one and returns at once, so neither the palette nor the
  // opacity touches it.
  if (code(style, Edr_StyleP_KeldaAltColor, w) == Edr_StyleV__Color) {
    *colour = Layout_Colour{w[0].bytes[0], w[0].bytes[1], w[0].bytes[2], w[0].bytes[3]};
    return;
  }
  Edr_Style_Color c = {0, 0, 0, 0};
  int32_t kind = code(style, property, w);
  if (kind == Edr_StyleV_GradientFilled) {
    // A gradient is reduced to one flat colour, that of its first stop. Opaque white remains when
    // no gradient with stops is found.
    c = Edr_Style_Color{255, 255, 255, 255};
    Edr_Style_Word g[2] = {};
    const Edr_Style_Gradient *gradient = nullptr;
    if (code(style, Edr_StyleP_KeldaGradient, g) == Edr_StyleV__Gradient) {
      gradient = (const Edr_Style_Gradient *)g[0].p;
    } else {
      // The gradient may be set on the parent instead, and the search goes up one level only. The
      // parent context obtained here has to be destroyed again.
      Edr_Style_Context *parent = Edr_Style_Context_getParent((Edr_Style_Context *)style);
      if (parent != nullptr) {
        if (code(parent, Edr_StyleP_KeldaGradient, g) == Edr_StyleV__Gradient)
          gradient = (const Edr_Style_Gradient *)g[0].p;
        Edr_Style_Context_destroy(parent); // the gradient stays with the child's chain
      }
    }
    if (gradient != nullptr && gradient->count > 0) {
      const Edr_Style_GradientStop &stop = gradient->stops[0];
      // A nonzero kind means the stop names a palette entry. If the palette or the entry is
      // missing, the colour stays black with the stop's alpha and the transforms are skipped.
      if (stop.kind != 0) {
        c = Edr_Style_Color{0, 0, 0, stop.index.alpha};
        const Edr_Style_Palette *pal = paletteOf(style);
        if (pal != nullptr && stop.index.index < pal->count) {
          Edr_Style_Color e = pal->colors[stop.index.index];
          c.r = e.r;
          c.g = e.g;
          c.b = e.b;
          applyTransforms(&c, stop.index.transforms);
        }
      } else {
        c = stop.color;
      }
    }
  } else if (kind == Edr_StyleV_Transparent) {
    *colour = Layout_Colour{0, 0, 0, 0};
    // Returns before the opacity step; the alpha is already 0.
    return;
  } else if (kind == Edr_StyleV__ColorIndex) {
    // The word packs the palette index in its low 16 bits and the alpha in the next 8: 0x00FF0003
    // is entry 3, fully opaque. The bounds check keeps a stale index from reading past the
    // palette.
    uint16_t index = (uint16_t)(w[0].u & 0xFFFF);
    c = Edr_Style_Color{0, 0, 0, (uint8_t)(w[0].u >> 16)};
    const Edr_Style_Palette *pal = paletteOf(style);
    if (pal != nullptr && index < pal->count) {
      Edr_Style_Color e = pal->colors[index];
      c.r = e.r;
      c.g = e.g;
      c.b = e.b;
      applyTransforms(&c, (const Edr_Style_ColorTransform *)w[1].p);
    }
  } else if (kind == Edr_StyleV__Color) {
    c = Edr_Style_Color{w[0].bytes[0], w[0].bytes[1], w[0].bytes[2], w[0].bytes[3]};
  } else {
    Edr_Style_setStandardColor(&c, standardColour);
  }
  int32_t opacity = 0;
  // Opacity applies only to a fully opaque colour; one with its own alpha keeps it. The number is
  // 16.16, so 0x8000 gives alpha 127, and 0x10000 or more leaves 255.
  if (c.a == 255 && Layout_Style_getNumber(style, Edr_StyleP_KeldaOpacity, &opacity)) {
    if (opacity <= 0)
      c.a = 0;
    else if (opacity < 0x10000)
      c.a = (uint8_t)(((int64_t)opacity * 255) >> 16);
  }
  *colour = fromStyle(c);
}

// Fills in *side in every case and returns 1 only when there is something to draw: a stroke, a
// nonzero width and a colour that is not fully transparent.
int Layout_setOneBorder(Layout_BorderSide *side, const Edr_Style_Context *style,
                        int32_t sideProperty) {
  int32_t styleP, colourP, widthP;
  // An outline replaces the side's own border whichever side is asked for. styleP then stays
  // unset, which is fine because it is read only in the other branch.
  int32_t kind = Layout_Style_getStroke(style, Edr_StyleP_OutlineStyle);
  if (kind != 0) {
    colourP = Edr_StyleP_OutlineColor;
    widthP = Edr_StyleP_OutlineWidth;
  } else {
    switch (sideProperty) {
    case Edr_StyleP_BorderTopStyle:
      styleP = sideProperty, colourP = Edr_StyleP_BorderTopColor, widthP = Edr_StyleP_BorderTopWidth;
      break;
    case Edr_StyleP_BorderRightStyle:
      styleP = sideProperty, colourP = Edr_StyleP_BorderRightColor,
      widthP = Edr_StyleP_BorderRightWidth;
      break;
    case Edr_StyleP_BorderBottomStyle:
      styleP = sideProperty, colourP = Edr_StyleP_BorderBottomColor,
      widthP = Edr_StyleP_BorderBottomWidth;
      break;
    case Edr_StyleP_KeldaBorderTl2brStyle:
      styleP = sideProperty, colourP = Edr_StyleP_KeldaBorderTl2brColor,
      widthP = Edr_StyleP_KeldaBorderTl2brWidth;
      break;
    case Edr_StyleP_KeldaBorderTr2blStyle:
      styleP = sideProperty, colourP = Edr_StyleP_KeldaBorderTr2blColor,
      widthP = Edr_StyleP_KeldaBorderTr2blWidth;
      break;
    default:
      // The left side is also the answer for a property that is not one of the sides above.
      styleP = Edr_StyleP_BorderLeftStyle, colourP = Edr_StyleP_BorderLeftColor,
      widthP = Edr_StyleP_BorderLeftWidth;
      break;
    }
    kind = Layout_Style_getStroke(style, styleP);
  }
  side->stroke = kind;
  side->width = 0;
  if (kind != 0 && !Layout_Style_getLength(style, widthP, &side->width)) side->width = 0;
  Layout_Style_getColor(style, colourP, &side->colour, 1);
  return side->stroke != 0 && side->width != 0 && side->colour.a != 0;
}

void Layout_getStrokeAttrs(const Edr_Style_Context *style, Layout_StrokeAttrs *a) {
  if (!Layout_Style_getLength(style, Edr_StyleP_KeldaStrokeWidth, &a->width)) a->width = 655;
  int32_t join = code(style, Edr_StyleP_KeldaJoinStyle);
  int j = join == Edr_StyleV_Bevel ? 2 : join == Edr_StyleV_Round ? 1 : 0;
  auto cap = [&](int32_t property) {
    int32_t c = code(style, property);
    return c == Edr_StyleV_Round ? 1 : c == Edr_StyleV_Square ? 2 : c == Edr_StyleV_Triangle ? 3 : 0;
  };
  // Bits 1 and 2 hold the join, 3 and 4 the start cap, 5 and 6 the end cap. A round join with a
  // square start and a triangle end gives 2 + 16 + 96 = 114.
  a->flags = (uint8_t)((j << 1) | (cap(Edr_StyleP_KeldaStartCapStyle) << 3) |
                       (cap(Edr_StyleP_KeldaEndCapStyle) << 5));
  a->fixed = 0x10000;
  if (!Layout_Style_getLength(style, Edr_StyleP_KeldaTriangleCapWidth, &a->capWidth))
    a->capWidth = 3276;
  if (!Layout_Style_getLength(style, Edr_StyleP_KeldaTriangleCapLength, &a->capLength))
    a->capLength = 6553;
  a->dash = nullptr;
}

namespace {

// Follows the same precedence as Layout_setOneBorder, outline first, so the room set aside agrees
// with the line drawn.
void borderWidths(const Edr_Style_Context *s, Layout_Edges *b) {
  int32_t outline = Layout_Style_getStroke(s, Edr_StyleP_OutlineStyle);
  if (outline != 0) {
    int32_t w = 0;
    if (!Layout_Style_getLength(s, Edr_StyleP_OutlineWidth, &w)) w = 0;
    b->top = b->bottom = b->left = b->right = w;
    return;
  }
  auto side = [&](int32_t styleP, int32_t widthP) {
    int32_t w = 0;
    // A width without a visible stroke takes no room.
    if (Layout_Style_getStroke(s, styleP) == 0 || !Layout_Style_getLength(s, widthP, &w)) w = 0;
    return w;
  };
  b->top = side(Edr_StyleP_BorderTopStyle, Edr_StyleP_BorderTopWidth);
  b->bottom = side(Edr_StyleP_BorderBottomStyle, Edr_StyleP_BorderBottomWidth);
  b->left = side(Edr_StyleP_BorderLeftStyle, Edr_StyleP_BorderLeftWidth);
  b->right = side(Edr_StyleP_BorderRightStyle, Edr_StyleP_BorderRightWidth);
}

void edges(const Edr_Style_Context *s, Layout_Edges *e, int32_t top, int32_t bottom, int32_t left,
           int32_t right, int32_t base) {
  // All four sides resolve percentages against the same base, a width, even top and bottom. Auto
  // and unset values become 0.
  auto get = [&](int32_t property) {
    int32_t v = 0;
    if (!Layout_Style_getRelOrAbsLength(s, property, &v, base)) v = 0;
    return v;
  };
  e->top = get(top);
  e->bottom = get(bottom);
  e->left = get(left);
  e->right = get(right);
}

// The reflow limits of one edge record's left and right.
void limitHorizontal(Layout_Edges *e, int64_t limit, int32_t replacement, int rtl) {
  // The end side gives way first, the start side only if that is not enough. With limit 1000 and
  // replacement 50, left 400 and right 900 become 400 and 50; left 1200 and right 900 both become
  // 50. Right-to-left text swaps the order.
  if ((int64_t)e->left + e->right <= limit) return;
  int32_t *first = rtl ? &e->left : &e->right, *second = rtl ? &e->right : &e->left;
  *first = replacement;
  if ((int64_t)e->left + e->right > limit) *second = replacement;
}

} // namespace

// Any of the three outputs may be null. Percentages in margins and padding are taken of
// containingWidth.
void Layout_Style_getMargins(const Edr_Style_Context *s, Layout_Edges *margins,
                             Layout_Edges *borders, Layout_Edges *padding,
                             int32_t containingWidth) {
  Layout_Edges b = {}, p = {}, m = {};
  borderWidths(s, &b);
  edges(s, &p, Edr_StyleP_PaddingTop, Edr_StyleP_PaddingBottom, Edr_StyleP_PaddingLeft,
        Edr_StyleP_PaddingRight, containingWidth);
  edges(s, &m, Edr_StyleP_MarginTop, Edr_StyleP_MarginBottom, Edr_StyleP_MarginLeft,
        Edr_StyleP_MarginRight, containingWidth);
  if (isTessalin(s)) {
    int shrink = Edr_Style_Context_shrinkMargin(s);
    // The limit is for left and right together. For a width of 400000 it is 3125 when shrinking,
    // otherwise 103082 because half the width is more; the replacement is 3125 either way.
    int64_t limit = shrink ? containingWidth / 128
                           : (containingWidth / 2 < 103082 ? containingWidth / 2 : 103082);
    int32_t replacement = containingWidth / 128;
    int rtl = code(s, Edr_StyleP_Direction) == Edr_StyleV_Rtl;
    limitHorizontal(&m, limit, replacement, rtl);
    limitHorizontal(&b, limit, replacement, rtl);
    limitHorizontal(&p, limit, replacement, rtl);
    // Runs after the limits, which let negative sums through. A negative left margin is dropped
    // too, unless it lies beyond -682665: -700000 is kept.
    if (m.right < 0) m.right = 0;
    if (m.left < 0 && m.left >= -682665) m.left = 0;
    int32_t vlimit = shrink ? 5461 : 68266;
    int32_t *vertical[4] = {&m.top, &m.bottom, &p.top, &p.bottom};
    // A value over the limit falls to 5461, not to the limit itself: without shrinking, 68000
    // stays and 70000 becomes 5461. Top and bottom borders are not capped.
    for (int32_t *v : vertical)
      if (*v > vlimit) *v = 5461;
  }
  if (margins != nullptr) *margins = m;
  if (borders != nullptr) *borders = b;
  if (padding != nullptr) *padding = p;
}

int Layout_Style_getWidth(const Edr_Style_Context *s, int32_t *width, int contentBox,
                          int32_t containingWidth) {
  int32_t w = 0, v = 0;
  int present = Layout_Style_getRelOrAbsLength(s, Edr_StyleP_Width, &w, containingWidth);
  // Without a width the block would fill the containing width, so the maximum is compared with
  // that. In 1000, a maximum of 600 becomes the width, while 1200 changes nothing and the width
  // stays absent.
  if (Layout_Style_getRelOrAbsLength(s, Edr_StyleP_MaxWidth, &v, containingWidth) && v > 0 &&
      v < (present ? w : containingWidth)) {
    w = v;
    present = 1;
  }
  v = 0;
  // Applied after the maximum, so the minimum wins a conflict: width 500 with maximum 300 and
  // minimum 400 ends at 400.
  if (Layout_Style_getRelOrAbsLength(s, Edr_StyleP_MinWidth, &v, containingWidth) && v > 0 &&
      v > (present ? w : containingWidth)) {
    w = v;
    present = 1;
  }
  if (!present) return 0;
  Layout_Edges b, p;
  borderWidths(s, &b);
  edges(s, &p, Edr_StyleP_PaddingTop, Edr_StyleP_PaddingBottom, Edr_StyleP_PaddingLeft,
        Edr_StyleP_PaddingRight, containingWidth);
  // Converts between the styled size and the one asked for. With width 1000 and 100 of borders and
  // padding, a compliant document gives 1000 for the content box and 1100 outside; otherwise it is
  // 900 and 1000.
  int32_t extra = b.left + b.right + p.left + p.right;
  if (compliantLayout(s))
    *width = contentBox ? w : w + extra;
  else
    *width = contentBox ? w - extra : w;
  return 1;
}

// Only absolute lengths count as a height; a percentage is treated as absent. containingWidth
// serves the padding percentages alone.
int Layout_Style_getHeight(const Edr_Style_Context *s, int32_t *height, int contentBox,
                           int32_t containingWidth) {
  int32_t h = 0, v = 0;
  int present = Layout_Style_getLength(s, Edr_StyleP_Height, &h);
  if (Layout_Style_getLength(s, Edr_StyleP_MinHeight, &v) && v > 0) {
    // A minimum on its own acts as the height: with none set and a minimum of 300, h becomes 300.
    if (!present) h = 0;
    if (h < v) h = v;
    present = 1;
  }
  if (Layout_Style_getLength(s, Edr_StyleP_MaxHeight, &v) && v > 0) {
    if (!present) h = 0;
    if (h > v) h = v;
    present = 1;
  }
  if (!present) return 0;
  Layout_Edges b, p;
  borderWidths(s, &b);
  edges(s, &p, Edr_StyleP_PaddingTop, Edr_StyleP_PaddingBottom, Edr_StyleP_PaddingLeft,
        Edr_StyleP_PaddingRight, containingWidth);
  int32_t extra = b.top + b.bottom + p.top + p.bottom;
  if (compliantLayout(s))
    *height = contentBox ? h : h + extra;
  else
    *height = contentBox ? h - extra : h;
  return 1;
}

namespace {

// The box a positioned block lays out in: from its offsets, width and
// height within the positioned box (absolute), or the free area (relative).
void positionBox(Layout_State *state, const Edr_Style_Context *s, int32_t leftInset, int32_t containing,
                 int absolute) {
  // y grows upward: y1 is the top edge and y0 the bottom, so a top offset is subtracted from y1
  // and a bottom offset added to y0. Until the margins and borders come off at the end, box is the
  // block's margin box.
  Layout_CurrentBlock *b = &state->block;
  int hasWidth = (state->flags & Layout_Flag_HasWidth) != 0;
  int32_t height = 0;
  // The height asked for includes borders and padding, matching b->width. 0 stands for no height
  // from here on.
  if (!Layout_Style_getHeight(s, &height, 0, containing) || height < 0) height = 0;
  BoundingBox freeArea = {0, 0, 0, 0};
  if (state->packer != nullptr) {
    BoundingBox *a = nullptr;
    Packer_firstFreeArea(state->packer, &a, Packer_LeftToRight);
    if (a != nullptr) freeArea = *a;
  }
  int64_t hm = (int64_t)b->margins.left + b->margins.right;
  int64_t vm = (int64_t)b->margins.top + b->margins.bottom;
  BoundingBox box = state->positionedBox;
  // Not just the exact no-bottom marker but any y0 below this value reads as having no bottom.
  const int32_t unsetBelow = -1431655763;
  int32_t bottomOffset = 0;
  if (absolute) {
    // The positioned box may have no bottom (or no right edge).
    int64_t pw64 = (int64_t)box.x1 - box.x0, ph = (int64_t)box.y1 - box.y0;
    // The differences are taken in 64 bits because an edge at the unbounded marker would overflow
    // 32.
    int32_t pw = pw64 > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)pw64;
    // Top and bottom percentages refer to the box's height. When it has no bottom that height is
    // meaningless, so the width serves as the base.
    int32_t vbase = ph > 0x2AAAAAAA ? pw : (int32_t)ph;
    int32_t top = 0, bottom = 0, left = 0, right = 0;
    int hasTop = Layout_Style_getRelOrAbsLength(s, Edr_StyleP_Top, &top, vbase);
    int hasBottom = Layout_Style_getRelOrAbsLength(s, Edr_StyleP_Bottom, &bottom, vbase);
    int hasLeft = Layout_Style_getRelOrAbsLength(s, Edr_StyleP_Left, &left, pw);
    int hasRight = Layout_Style_getRelOrAbsLength(s, Edr_StyleP_Right, &right, pw);
    if (hasBottom) bottomOffset = bottom;
    if (hasLeft || hasRight) b->offsetFlags |= 1;
    if (hasTop || hasBottom) b->offsetFlags |= 2;
    int hasHeight = height > 0;
    // Without a top offset the block starts at the top of the free area, where normal flow has got
    // to.
    box.y1 = hasTop ? box.y1 - top : freeArea.y1;
    int y0set = box.y0 >= unsetBelow;
    // Top and height together fix the box, and a bottom offset is then ignored.
    if (hasTop && hasHeight) {
      box.y0 = (int32_t)(box.y1 - height - vm);
    } else if (hasTop && hasBottom) {
      if (y0set) box.y0 += bottom;
    } else if (hasHeight && hasBottom) {
      // With height and bottom but no top, the block stands on the bottom edge: y0 at -1000,
      // bottom 100 and height 300 give -900 to -600 without margins. If there is no bottom to
      // stand on, it hangs from y1 instead.
      if (!y0set) {
        box.y0 = (int32_t)(box.y1 - height - vm);
      } else {
        box.y0 += bottom;
        box.y1 = (int32_t)(box.y0 + height + vm);
      }
    } else if (hasHeight) {
      box.y0 = (int32_t)(box.y1 - height - vm);
    } else if (hasBottom) {
      if (y0set) box.y0 += bottom;
    }
    // Offsets that cross or meet still leave one unit of height inside the margins, so the box
    // does not turn inside out.
    if (box.y0 >= box.y1) box.y0 = (int32_t)(box.y1 - vm - 1);
    // Left and width win over right. In a box from 0 to 1000 with left 100 and right 200, the
    // block spans 100 to 800; with a width of 300 and no margins it spans 100 to 400.
    if (hasLeft) {
      box.x0 += left;
      if (!hasRight) box.x1 = freeArea.x1;
      if (hasWidth)
        box.x1 = (int32_t)(box.x0 + b->width + hm);
      else if (hasRight)
        box.x1 -= right;
    } else if (!hasRight) {
      // With neither side set the block stays where flow would put it: the layout area's left edge
      // plus the inset.
      box.x0 = (state->packer != nullptr ? Packer_getLayoutArea(state->packer)->x0 : box.x0) +
               leftInset;
      box.x1 = freeArea.x1;
      if (hasWidth) box.x1 = (int32_t)(box.x0 + b->width + hm);
    } else if (hasWidth) {
      // Right and width without left: the box is measured back from its right edge.
      box.x1 -= right;
      box.x0 = (int32_t)(box.x1 - b->width - hm);
    } else {
      box.x1 -= right;
    }
    // When the edges cross, the anchored one is kept: the right edge if a right offset is set,
    // otherwise the left. The other moves to leave one unit inside the margins.
    if (box.x1 < box.x0) {
      if (!hasRight)
        box.x1 = (int32_t)(box.x0 + hm + 1);
      else
        box.x0 = (int32_t)(box.x1 - hm - 1);
    }
  } else {
    // A relative block's own offsets are not applied here. A floated one starts from the whole
    // area, others from the free area.
    box = (state->flags & Layout_Flag_Floated) ? state->area : freeArea;
    if (b->width > 0 && hasWidth) box.x1 = (int32_t)(box.x0 + b->width + hm);
    if (height > 0) box.y0 = (int32_t)(box.y1 - height - vm);
  }
  // Leaves the padding box, which later absolute blocks are placed in. Width 1000 with side
  // margins 50 and borders 10 makes a margin box from 0 to 1100 and a result from 60 to 1040.
  box.x0 += b->margins.left + b->borders.left;
  box.x1 -= b->margins.right + b->borders.right;
  box.y1 -= b->margins.top + b->borders.top;
  if (box.y0 != Layout_Unset && box.y0 >= unsetBelow)
    box.y0 += b->margins.bottom + b->borders.bottom;
  else
    box.y0 = bottomOffset - 766306;
  state->positionedBox = box;
}

} // namespace

// Call this after Layout_State_pushBlock: it overwrites the current block and looks at the stack
// top for the enclosing one.
void Layout_State_CurrentBlock_init(Layout_State *state, const Edr_Style_Context *s,
                                    int32_t leftInset, int32_t rightInset) {
  Layout_CurrentBlock *b = &state->block;
  b->rightInset = rightInset;
  b->leftInset = leftInset;
  // Clears what belongs to a single block. The lower bits, such as Wrap and Rtl, carry over from
  // the enclosing block, and popBlock puts the outer flags back.
  state->flags &= ~(uint32_t)0x7FF0000; // bits 16 to 26
  b->savedClearance = Layout_Unset;

  b->position = Layout_Style_getPosition(s);
  int absolute = b->position == Edr_StyleV_Absolute;
  int relative = b->position == Edr_StyleV_Relative;
  if (absolute) state->flags |= Layout_Flag_Absolute;
  if (relative) state->flags |= Layout_Flag_Relative;

  // Has to be read before positionBox replaces the positioned box with this block's own.
  int32_t containing = absolute ? state->positionedBox.x1 - state->positionedBox.x0
                                : state->containingWidth;
  // Margin and padding percentages use the packer's full width where there is one, while the
  // block's width below resolves against containing.
  int32_t base = state->packer != nullptr ? Packer_maxWidth(state->packer) : containing;
  Layout_Style_getMargins(s, &b->margins, &b->borders, &b->padding, base);

  b->display = code(s, Edr_StyleP_Display);
  b->direction = code(s, Edr_StyleP_Direction);
  b->floating = code(s, Edr_StyleP_Float);
  if (b->floating != 0) state->flags |= Layout_Flag_Floated;
  b->textAlign = Layout_Style_getTextAlign(s);
  state->rightmostX = 0;
  state->lowestY = 0;

  int32_t width = 0;
  b->width = 0;
  if (Layout_Style_getWidth(s, &width, 0, containing)) {
    state->flags |= Layout_Flag_HasWidth;
    b->width = width < 0 ? -width : width;
  }
  // Outside reflow a marquee gets this nominal width in place of its styled one; freeWidth below
  // keeps the room it really has.
  if (b->display == Edr_StyleV__Wap_Marquee && state->mode != 2) {
    state->flags |= Layout_Flag_HasWidth | Layout_Flag_Marquee;
    b->width = 0x2AAAAAAA;
  }
  // Checked in paged mode only. In 1000, a width of 950 with margins of 50 each needs 1050 and
  // sets the flag, which makes Layout_State_blockNeedsPacker ask for a packer. The sum is 64-bit
  // because of the marquee width.
  if ((state->flags & Layout_Flag_HasWidth) && state->mode == 0 &&
      (int64_t)containing < (int64_t)b->margins.left + b->width + b->margins.right)
    state->flags |= Layout_Flag_Overflow;

  if (code(s, Edr_StyleP_Left) != Edr_StyleV_Auto) state->flags |= Layout_Flag_LeftSet;
  if (code(s, Edr_StyleP_Right) != Edr_StyleV_Auto) state->flags |= Layout_Flag_RightSet;
  if (Layout_Style_isOverflowHidden(s)) state->flags |= Layout_Flag_OverflowHidden;
  uint32_t offsets = Layout_Flag_LeftSet | Layout_Flag_RightSet;
  // A floated or absolute block takes its content's width unless that is already settled, by a
  // width or by left and right both being set.
  if (state->flags & (Layout_Flag_Floated | Layout_Flag_Absolute)) {
    state->flags |= Layout_Flag_ShrinkToFit;
    if ((state->flags & Layout_Flag_HasWidth) || (state->flags & offsets) == offsets)
      state->flags &= ~(uint32_t)Layout_Flag_ShrinkToFit;
  }
  if (code(s, Edr_StyleP_CounterReset) == Edr_StyleV_ListItem) state->flags |= Layout_Flag_ListReset;

  b->blockAlign = 0;
  b->freeWidth = containing;
  b->offsetFlags = 0;
  b->contentLeft = b->contentRight = 0;
  b->lineStartX = b->lineEndX = 0;
  b->marginInterruptions = 0;
  // The enclosing block's text alignment also aligns this block, unless auto margins below decide
  // otherwise. Positioned blocks do not take it over.
  if (!absolute && !relative && state->shared != nullptr && state->shared->top != nullptr)
    b->blockAlign = state->shared->top->block.textAlign;

  int leftAuto = code(s, Edr_StyleP_MarginLeft) == Edr_StyleV_Auto;
  int rightAuto = code(s, Edr_StyleP_MarginRight) == Edr_StyleV_Auto;
  int leftSet = (state->flags & Layout_Flag_LeftSet) != 0;
  int rightSet = (state->flags & Layout_Flag_RightSet) != 0;
  int hasWidth = (state->flags & Layout_Flag_HasWidth) != 0;
  // Two auto margins centre a block in flow. An absolute one is centred only with left, right and
  // width all set; with both offsets but no width the alignment stays 0, otherwise it goes to the
  // side that is set.
  if (leftAuto && rightAuto) {
    if (!absolute)
      b->blockAlign = Edr_StyleV_Center;
    else if (leftSet && rightSet && hasWidth)
      b->blockAlign = Edr_StyleV_Center;
    else if (!(leftSet && rightSet))
      b->blockAlign = rightSet ? Edr_StyleV_Right : Edr_StyleV_Left;
  } else if (leftAuto) {
    // A lone auto margin takes the spare room and pushes the block to the other side. For an
    // absolute block this needs a right offset to push against.
    b->blockAlign = !absolute || rightSet ? Edr_StyleV_Right : Edr_StyleV_Left;
  } else if (rightAuto) {
    b->blockAlign = absolute && rightSet && !leftSet ? Edr_StyleV_Right : Edr_StyleV_Left;
  }
  int32_t natural = b->direction == Edr_StyleV_Rtl ? Edr_StyleV_Right : Edr_StyleV_Left;
  // The side where the direction starts is stored as 0, so a nonzero value means the block really
  // has to be moved.
  if (b->blockAlign == natural) b->blockAlign = 0;

  // Comes last because it reads the margins, borders, width and flags set above, and adds to
  // offsetFlags after it was cleared.
  if (absolute || relative) positionBox(state, s, leftInset, containing, absolute);
}
