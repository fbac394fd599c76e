// The chart legend: its frame, then one entry per series (per category
// for pies and doughnuts), each a symbol drawn like its series and a text,
// in one column or in wrapping rows, stopping at the legend's bottom edge.
#include "libraries/drawing/chart/chart_layout.h"

#include "libraries/drawing/drawing_layout_internal.h"
#include "libraries/layout/layout_state.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/rasteriser/box.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style_ids.h"

namespace {

// How an entry's symbol is drawn: a filled box, nothing, a line with the marker on it, the marker
// alone, or a circle.
enum { LegendBox, LegendNone, LegendLine, LegendMarker, LegendCircle };

// Kinds without a case of their own, such as stock, get no symbol but keep their text and their
// place in the list.
int legendSymbol(const Edr_Chart_Series *s) {
  switch (s->chartType) {
  case Edr_Chart_Kind_Column:
  case Edr_Chart_Kind_Bar:
  case Edr_Chart_Kind_Area:
  case Edr_Chart_Kind_FilledRadar:
    return LegendBox;
  case Edr_Chart_Kind_Line:
  case Edr_Chart_Kind_Radar:
    return LegendLine;
  case Edr_Chart_Kind_Scatter:
    return s->marker != nullptr ? LegendMarker : LegendLine;
  case Edr_Chart_Kind_Bubble:
    return LegendCircle;
  default:
    return LegendNone;
  }
}

} // namespace

// Looks at the first series alone and takes the larger of its values and its category labels, so a
// value without a label still counts: 5 values with 3 labels give 5. No series gives 0, on which
// the legend draws nothing.
int32_t getCategoryItemCount(const Edr_Chart_SeriesCollection *collection) {
  const Edr_Chart_Series *s = Edr_Chart_SeriesCollection_getSeries(collection, 0);
  if (s == nullptr) return 0;
  int32_t n = Edr_Chart_Category_getCount(s->category);
  return s->values.count > n ? s->values.count : n;
}

// Leaves the longest label in *text, a string the caller must free. Longest means most characters,
// not widest when drawn. *text can stay null, so the caller has to test it; the return value is 0
// on each path.
int getLongestCategoryLabel(const Edr_Chart_SeriesCollection *collection, Kelda_Context *context, int32_t textLimit,
                            uint16_t **text, int32_t *length) {
  *text = nullptr;
  *length = 0;
  Edr_Chart_Category *category = Edr_Chart_SeriesCollection_getCategory(collection, 1);
  int32_t count = getCategoryItemCount(collection);
  // Without a category a single label, asked for at index count, stands for all of them.
  if (category == nullptr) {
    *text = Edr_Chart_Category_getLabel(nullptr, 1, nullptr, textLimit, context, count);
    *length = *text != nullptr ? ustrlen(*text) : 0;
    return 0;
  }
  for (int32_t i = 0; i < count; i++) {
    uint16_t *t = Edr_Chart_Category_getLabel(category, 1, nullptr, textLimit, context, i);
    int32_t l = t != nullptr ? ustrlen(t) : 0;
    // Each label is a new string, so one of the two is freed every round: the earlier longest when
    // the new one wins, else the new one. On a tie the first stays. An empty label can be kept
    // with length 0, which is why the legend checks the length too.
    if (t != nullptr && (*text == nullptr || l > *length)) {
      Pal_Mem_free(*text);
      *text = t;
      *length = l;
    } else {
      Pal_Mem_free(t);
    }
  }
  return 0;
}

// Measures the text once, with the box height as its size, and scales down in proportion when it
// is too wide: a box 6000 wide and 8000 high with text measuring 9600 gives 6000 * 8000 / 9600 =
// 5000. The result is held between 4000 and 8000.
int Layout_Chart_fitTextToBox(Layout_State *state, const Edr_Chart_TextProperties *properties,
                              const Edr_Chart_Box *box, const uint16_t *text, int32_t available, int32_t lines,
                              int limitByLines, int32_t *size) {
  if (state == nullptr || properties == nullptr || box == nullptr || size == nullptr) return Error_MissingArgument;
  int64_t bw = (int64_t)box->x1 - box->x0, bh = (int64_t)box->y1 - box->y0;
  // An empty or reversed box leaves *size as it was, so the caller keeps the size it came with.
  if (bw <= 0 || bh <= 0) return 0;
  // Works on a copy, since the legend passes a size pointer that points into properties itself.
  Edr_Chart_TextProperties at = *properties;
  at.fontSize = Pal_saturate32(bh);
  int64_t m = 0;
  if (text != nullptr && text[0] != 0) {
    struct Layout_TextAttrs *attrs = Layout_Chart_TextProperties_createTextAttrs(&at, state);
    if (attrs == nullptr) return Error_OutOfMemory;
    int32_t w = 0;
    int err = Layout_TextAttrs_measure(attrs, text, ustrlen(text), &w);
    Pal_Mem_free(attrs);
    if (err != 0) return err;
    m = w;
  }
  int64_t s = bw >= m || m == 0 ? bh : bw * bh / m;
  // Each line counts as two text sizes, the step used for a column of entries. With 5 lines, size
  // 5000 and 40000 available, 50000 is too much and the size drops to 40000 / 10 = 4000. The lower
  // bound is applied last and wins, so a long list can still need more than is available.
  if (limitByLines && lines > 0 && 2 * (int64_t)lines * s > available) s = available / (2 * (int64_t)lines);
  *size = s > 8000 ? 8000 : s < 4000 ? 4000 : (int32_t)s;
  return 0;
}

// Draws the frame, fits one text size for all entries, places the first symbol and text, then
// moves both boxes on from entry to entry. The first error ends the work, and what was drawn
// before it is not taken back here.
int Layout_Chart_Legend_display(Layout_State *state, const Edr_Chart_Legend *legend, const Edr_Chart_Box *background,
                                const Edr_Chart_Box *, const Edr_Chart_SeriesCollection *collection,
                                const Edr_Style_Palette *palette, int32_t textLimit, int threeD) {
  if (state == nullptr || background == nullptr) return Error_MissingArgument;
  if (legend == nullptr || collection == nullptr) return 0;
  int byCategory = Edr_Chart_Series_isPieCollection(collection) || Edr_Chart_Series_isDoughnutCollection(collection);
  int32_t count = byCategory ? getCategoryItemCount(collection) : collection->count;
  if (count == 0) return 0;
  // A count that passes these two checks is positive, as the divisions by count below need.
  if (count < 0) return Error_BadArgument;
  if (legend->textProperties == nullptr) return Error_MissingArgument;
  const Edr_Chart_Box &box = legend->box;
  const Edr_Chart_Pattern *lp = legend->pattern;
  int err = Layout_Chart_displayBoxRelative(state, &box, background, lp != nullptr ? lp->fillColour : nullptr,
                                            lp != nullptr && lp->fillColour == nullptr ? lp->gradient : nullptr,
                                            lp != nullptr ? lp->lineColour : nullptr);
  if (err != 0) return err;
  int64_t width = (int64_t)box.x1 - box.x0, height = (int64_t)box.y1 - box.y0;
  // Entries go in a column when flag bit 0 asks for it or when the legend is taller than wide.
  int vertical = (legend->flags & 1) || height > width;
  int64_t cw = vertical ? width : width / count, ch = vertical ? height / count : height;
  // The part of a cell left for text: a quarter goes to the symbol, then a tenth of the rest on
  // both sides, and a tenth of the height at top and bottom. A cell of 10000 by 5000 gives a =
  // 100, b = 75 and c = 50, so x runs from 3250 to 9250 and y from 500 to 4500.
  int64_t a = cw / 100, b = (cw - 25 * a) / 100, c = ch / 100;
  Edr_Chart_Box fit = {Pal_saturate32(box.x0 + 25 * a + 10 * b), Pal_saturate32(box.y0 + 10 * c),
                       Pal_saturate32(box.x0 + cw - 10 * b), Pal_saturate32(box.y0 + ch - 10 * c)};
  // The text size: the longest entry fitted to one cell.
  Edr_Chart_TextProperties text = *legend->textProperties;
  uint16_t *longest = nullptr;
  int32_t longestLength = 0;
  const uint16_t *seriesLongest = nullptr;
  if (byCategory) {
    // longest belongs to this function and must be freed on each way out from here; seriesLongest
    // is not freed.
    getLongestCategoryLabel(collection, state->ctx, textLimit, &longest, &longestLength);
    if (longest != nullptr && longestLength > 0)
      err = Layout_Chart_fitTextToBox(state, &text, &fit, longest, Pal_saturate32(height), count, vertical,
                                      &text.fontSize);
  } else {
    Edr_Chart_SeriesCollection_getLongestName(collection, &seriesLongest, &longestLength);
    if (seriesLongest != nullptr && longestLength > 0)
      err = Layout_Chart_fitTextToBox(state, &text, &fit, seriesLongest, Pal_saturate32(height), count, vertical,
                                      &text.fontSize);
  }
  if (err != 0) {
    Pal_Mem_free(longest);
    return err;
  }
  text.align = Edr_StyleV_Left;
  text.verticalAlign = Edr_StyleV_Center;
  // The size is 0 when the legend gave none and no fit replaced it. s is a divisor below, so it
  // must not stay 0.
  if (text.fontSize == 0) text.fontSize = 15000;
  int64_t s = text.fontSize;
  Edr_Chart_Box symbolBox, textBox;
  int64_t pitch = 0;
  if (vertical) {
    // The block is centred when the height holds two text sizes per entry, else it starts s / 2
    // below the top. With height 60000, 3 entries and s = 5000, first is 30000 + 2500 - 15000 =
    // 17500 and the last entry ends at 42500, leaving 17500 above and below.
    int64_t first = height / (count * s) >= 2 ? box.y0 + height / 2 + s / 2 - count * s : box.y0 + s / 2;
    symbolBox = {Pal_saturate32(box.x0 + s / 2), Pal_saturate32(first), Pal_saturate32(box.x0 + 3 * s / 2),
                 Pal_saturate32(first + s)};
    textBox = {Pal_saturate32(box.x0 + 2 * s), Pal_saturate32(first), box.x1, Pal_saturate32(first + s)};
  } else {
    int32_t mw = 0;
    const uint16_t *measure = longest != nullptr ? longest : seriesLongest;
    if (measure != nullptr && measure[0] != 0) {
      struct Layout_TextAttrs *attrs = Layout_Chart_TextProperties_createTextAttrs(&text, state);
      if (attrs != nullptr) {
        err = Layout_TextAttrs_measure(attrs, measure, ustrlen(measure), &mw);
        Pal_Mem_free(attrs);
      }
    }
    if (err != 0) {
      Pal_Mem_free(longest);
      return err;
    }
    if (mw <= 0) mw = 1;
    // One step holds the symbol of width s, a gap of s / 4, the measured text and another s / 4
    // before the next symbol.
    pitch = mw + 3 * s / 2;
    int64_t total = count * pitch;
    // Entries that together take at most half the width are placed around the middle; otherwise
    // the row starts near the top left corner and may wrap.
    int centred = total > 0 && width / total >= 2;
    int64_t left = centred ? box.x0 + width / 2 + s / 4 - count * (pitch + s) / 2 : box.x0 + s / 4;
    int64_t textLeft = centred ? box.x0 + width / 2 + 3 * s / 2 - count * (pitch + s) / 2 : box.x0 + 3 * s / 2;
    int64_t top = centred ? box.y0 + height / 2 - s / 2 : box.y0 + s / 2;
    symbolBox = {Pal_saturate32(left), Pal_saturate32(top), Pal_saturate32(left + s), Pal_saturate32(top + s)};
    textBox = {Pal_saturate32(textLeft), Pal_saturate32(top), Pal_saturate32(textLeft + pitch),
               Pal_saturate32(top + s)};
  }
  Pal_Mem_free(longest);
  // Wrapped rows start again from these positions.
  const Edr_Chart_Box firstSymbol = symbolBox, firstText = textBox;
  for (int32_t e = 0; e < count; e++) {
    // The first entry that would cross the bottom edge ends the list; one that just touches the
    // edge is still drawn.
    if (textBox.y1 > box.y1) break;
    const Edr_Chart_Series *series = byCategory ? Edr_Chart_SeriesCollection_getSeries(collection, 0)
                                                : Edr_Chart_SeriesCollection_getSeries(collection, e);
    const Edr_Chart_Pattern *p = nullptr;
    int kind = LegendBox;
    uint16_t *label = nullptr;
    const uint16_t *entryText = nullptr;
    if (byCategory && series != nullptr) {
      // A pattern for the single point goes before that of the whole series.
      p = Edr_Chart_Pattern_search(series->pointPatterns, e);
      if (p == nullptr) p = series->seriesPatterns;
      label = Edr_Chart_Category_getLabel(Edr_Chart_SeriesCollection_getCategory(collection, 1), 1, nullptr,
                                          textLimit, state->ctx, e);
      entryText = label;
    } else if (series != nullptr) {
      p = series->seriesPatterns;
      kind = legendSymbol(series);
      entryText = Edr_Chart_Series_getName(series);
    }
    // Made for each entry even when p is set, because it also fills in for a pattern without a
    // fill; freed at the end of the round.
    Edr_Chart_Pattern *d = Edr_Chart_Pattern_default(e, palette);
    if (d == nullptr) {
      Pal_Mem_free(label);
      return Error_OutOfMemory;
    }
    Point centre = {Pal_saturate32(((int64_t)symbolBox.x0 + symbolBox.x1) / 2),
                    Pal_saturate32(((int64_t)symbolBox.y0 + symbolBox.y1) / 2)};
    const Edr_Style_Color *pointColour = p != nullptr && p->fillColour != nullptr ? p->fillColour : d->fillColour;
    switch (kind) {
    case LegendBox: {
      const Edr_Style_Color *fill = d->fillColour;
      const Edr_Style_Gradient *gradient = d->gradient;
      const Edr_Style_Color *line = d->lineColour;
      if (p != nullptr) {
        // Fill and gradient are replaced as a pair, so a default is not mixed with the pattern's
        // own. The line colour is taken from the pattern even when it is null.
        if (p->fillColour != nullptr || p->gradient != nullptr) {
          fill = p->fillColour;
          gradient = p->gradient;
        }
        line = p->lineColour;
      }
      err = Layout_Chart_displayBoxRelative(state, &symbolBox, background, fill, fill != nullptr ? nullptr : gradient,
                                            line);
      break;
    }
    // Kinds other than LegendBox come from legendSymbol alone, so series is not null in the cases
    // that read its marker.
    case LegendMarker:
      err = Layout_Chart_Marker_display(state, &centre, background, series->marker, e);
      break;
    case LegendCircle:
      err = Layout_Chart_displayMarkerRelative(state, 1536, &centre, background, pointColour, e);
      break;
    case LegendLine: {
      // With threeD set the line takes the pattern's fill colour. A pattern that lacks the wanted
      // colour gets no line, and just the marker call follows.
      const Edr_Style_Color *colour = p == nullptr ? d->fillColour : threeD ? p->fillColour : p->lineColour;
      Point from = {symbolBox.x0, centre.y}, to = {symbolBox.x1, centre.y};
      if (colour != nullptr) err = Layout_Chart_displayLineRelative(state, &from, &to, background, colour, 30);
      if (err == 0) err = Layout_Chart_Marker_display(state, &centre, background, series->marker, e);
      break;
    }
    default:
      break;
    }
    if (err == 0 && entryText != nullptr && entryText[0] != 0) {
      // The text call takes over the copy when it returns 0 and leaves it here on an error.
      // entryText itself can't be handed over: it is the series' name, or the label freed below.
      uint16_t *copy = ustrdup(entryText);
      err = copy == nullptr ? Error_OutOfMemory
                            : Layout_Chart_displayTextRelative(state, &text, &textBox, background, copy, 1);
      if (err != 0) Pal_Mem_free(copy);
    }
    Pal_Mem_free(label);
    Edr_Chart_Pattern_destroy(d);
    if (err != 0) return err;
    // The next entry's place.
    if (vertical) {
      symbolBox.y0 = Pal_saturate32(symbolBox.y0 + 2 * s);
      symbolBox.y1 = Pal_saturate32(symbolBox.y1 + 2 * s);
      textBox.y0 = Pal_saturate32(textBox.y0 + 2 * s);
      textBox.y1 = Pal_saturate32(textBox.y1 + 2 * s);
    } else {
      symbolBox.x0 = Pal_saturate32(symbolBox.x0 + pitch);
      symbolBox.x1 = Pal_saturate32(symbolBox.x1 + pitch);
      textBox.x0 = Pal_saturate32(textBox.x0 + pitch);
      textBox.x1 = Pal_saturate32(textBox.x1 + pitch);
      // No room for another entry, so go back to the first column, one row of 2 * s lower. down
      // counts from the first row: with s = 4000 the second row lies 8000 below it and the third
      // 16000. The test follows a step, so an entry wider than the legend still gets a row to
      // itself.
      if ((int64_t)textBox.x1 - s / 4 > box.x1) {
        int64_t down = (int64_t)symbolBox.y0 - firstSymbol.y0 + 2 * s;
        symbolBox = {firstSymbol.x0, Pal_saturate32(firstSymbol.y0 + down), firstSymbol.x1,
                     Pal_saturate32(firstSymbol.y1 + down)};
        textBox = {firstText.x0, Pal_saturate32(firstText.y0 + down), firstText.x1,
                   Pal_saturate32(firstText.y1 + down)};
      }
    }
  }
  return 0;
}
