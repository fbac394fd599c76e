#include "libraries/excel/cell_fills.h"

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/styles/edr_style_values.h"

namespace {

const CompactTable_XF NoXf = {};

const CompactTable_XF *xfAt(const CompactTable *t, uint16_t x) {
  if (t->workbook == nullptr || x >= t->workbook->xfCount) return &NoXf;
  return &t->workbook->xfs[x];
}

void fromXf(CompactTable_Fill *f, const CompactTable_XF *xf) {
  memcpy(f->background, xf->rgbBack, 4);
  memcpy(f->foreground, xf->rgbFore, 4);
  f->pattern = (int32_t)xf->fls;
  f->backgroundIndex = xf->icvBack;
  f->foregroundIndex = xf->icvFore;
}

uint32_t pack(const uint8_t c[4]) {
  return (uint32_t)c[0] | (uint32_t)c[1] << 8 | (uint32_t)c[2] << 16 | (uint32_t)c[3] << 24;
}

const uint8_t *colourOf(const CompactTable *t, uint8_t index, const uint8_t *own) {
  if (index == CompactTable_OwnColour) return own;
  return t->workbook->palette[index < 56 ? index : 0];
}

} // namespace

int CompactTable_Tbl_getFill(const CompactTable *, const CompactTable_CellAddress *, CompactTable_Fill *) {
  // Sheets carry no table styles yet: no table area gives a fill.
  return 0;
}

int CompactTable_getCellFillColour(const CompactTable *t, const CompactTable_CellAddress *a, CompactTable_Fill *fill) {
  if (fill != nullptr) memset(fill, 0, sizeof *fill);
  if (t == nullptr || a == nullptr || fill == nullptr) return 0;
  fill->firstRow = a->row;
  fill->firstColumn = a->column;
  fromXf(fill, xfAt(t, CompactTable_getXfForCellAddress(t, a, nullptr)));
  if (fill->pattern != 0) return 1;
  return CompactTable_Tbl_getFill(t, a, fill);
}

uint32_t CompactTable_Fill_getRgb(const CompactTable *t, const CompactTable_Fill *fill) {
  if (t == nullptr || fill == nullptr || t->workbook == nullptr) {
    Edr_Style_Color c;
    Edr_Style_setStandardColor(&c, 17);
    uint8_t b[4] = {c.r, c.g, c.b, c.a};
    return pack(b);
  }
  const uint8_t *fore = colourOf(t, fill->foregroundIndex, fill->foreground);
  if (fill->pattern <= 1) return pack(fore);
  const uint8_t *back = colourOf(t, fill->backgroundIndex, fill->background);
  uint8_t mix[4] = {(uint8_t)((back[0] + fore[0]) / 2), (uint8_t)((back[1] + fore[1]) / 2),
                    (uint8_t)((back[2] + fore[2]) / 2), (uint8_t)((back[3] + fore[3]) / 4)};
  return pack(mix);
}

int CompactTable_foreachFill(CompactTable *t, CompactTable_FillFn callback, void *data) {
  if (t == nullptr || callback == nullptr || t->sizes == nullptr || t->sizes->rowsInUse <= 0) return 0;
  const CompactTable_CellStore *st = t->store;
  int32_t cursor = 0;
  int32_t rows = t->sizes->rowsInUse, columns = t->sizes->columnCount;
  for (int32_t r = 0; r < rows; r++) {
    for (int32_t c = 0; c < columns; c++) {
      if ((r + c) % 256 == 0 && t->context != nullptr) {
        int err = Pal_Thread_testShutdown(t->context);
        if (err != 0) return err;
      }
      CompactTable_CellAddress at = {r, c}, first, last;
      CompactTable_getAddressOfCellContainingAddress(t, &at, &first, &last);
      while (st != nullptr && cursor < st->count &&
             (st->cells[cursor].row < r || (st->cells[cursor].row == r && st->cells[cursor].column < c)))
        cursor++;
      uint16_t x;
      if (st != nullptr && cursor < st->count && st->cells[cursor].row == r && st->cells[cursor].column == c)
        x = st->cells[cursor++].xfIndex;
      else
        x = CompactTable_getDefaultXfForCellAddress(t, &first);
      if (first.row != r || first.column != c) continue;
      CompactTable_Fill fill = {};
      fill.firstRow = r;
      fill.firstColumn = c;
      fromXf(&fill, xfAt(t, x));
      if (first.row != last.row || first.column != last.column) fill.last = &last;
      if (fill.pattern == 0 && !CompactTable_Tbl_getFill(t, &at, &fill)) continue;
      int stop = 0;
      int err = callback(&fill, data, &stop);
      if (err != 0) return err;
      if (stop) return 0;
    }
  }
  return 0;
}

namespace {

struct Bin {
  uint32_t best;
  uint32_t distance;
  uint32_t weight;
  int used;
};

const uint8_t Levels[4] = {0x00, 0x80, 0xD0, 0xFF};

int level(uint8_t v) { return v > 240 ? 3 : v > 176 ? 2 : v < 65 ? 0 : 1; }

void addToBins(Bin *bins, const uint8_t c[4], uint32_t weight) {
  int i = level(c[0]) << 4 | level(c[1]) << 2 | level(c[2]);
  Bin &b = bins[i];
  b.used = 1;
  b.weight = b.weight > 0xFFFFFFFFu - weight ? 0xFFFFFFFFu : b.weight + weight;
  int dr = c[0] - Levels[(i >> 4) & 3], dg = c[1] - Levels[(i >> 2) & 3], db = c[2] - Levels[i & 3];
  uint32_t d = (uint32_t)((dr < 0 ? -dr : dr) + (dg < 0 ? -dg : dg) + (db < 0 ? -db : db));
  if (d < b.distance) {
    b.distance = d;
    b.best = pack(c);
  }
}

struct Gather {
  const CompactTable *t;
  uint32_t *out;
  int n, max;
  int overflow;
  Bin *bins;
};

// The colours a fill shows: its foreground, and its background when patterned.
int fillColours(const CompactTable *t, const CompactTable_Fill *f, const uint8_t *colours[2]) {
  colours[0] = colourOf(t, f->foregroundIndex, f->foreground);
  if (f->pattern < 2) return 1;
  colours[1] = colourOf(t, f->backgroundIndex, f->background);
  return 2;
}

int passA(const CompactTable_Fill *f, void *data, int *) {
  auto *g = (Gather *)data;
  const uint8_t *colours[2];
  int k = fillColours(g->t, f, colours);
  for (int i = 0; i < k; i++) {
    uint32_t c = pack(colours[i]);
    int seen = 0;
    for (int j = 0; j < g->n && !seen; j++) seen = g->out[j] == c;
    if (seen) continue;
    if (g->n == g->max) {
      g->n = 0;
      g->overflow = 1;
      return 1;
    }
    g->out[g->n++] = c;
  }
  return 0;
}

int passB(const CompactTable_Fill *f, void *data, int *) {
  auto *g = (Gather *)data;
  uint32_t weight = 1;
  if (f->last != nullptr) {
    uint64_t cells = (uint64_t)(f->last->row - f->firstRow + 1) * (uint64_t)(f->last->column - f->firstColumn + 1);
    weight = cells > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)cells;
  }
  const uint8_t *colours[2];
  int k = fillColours(g->t, f, colours);
  for (int i = 0; i < k; i++) addToBins(g->bins, colours[i], weight);
  return 0;
}

// Used bins' indexes, heaviest first (stable).
int heaviest(const Bin *bins, int order[64]) {
  int n = 0;
  for (int i = 0; i < 64; i++)
    if (bins[i].used) order[n++] = i;
  for (int i = 1; i < n; i++)
    for (int j = i; j > 0 && bins[order[j]].weight > bins[order[j - 1]].weight; j--) {
      int x = order[j];
      order[j] = order[j - 1];
      order[j - 1] = x;
    }
  return n;
}

} // namespace

int CompactTable_getFillColours(CompactTable *t, uint32_t **colours, int maximum, int *count) {
  if (colours != nullptr) *colours = nullptr;
  if (count != nullptr) *count = 0;
  if (t == nullptr || colours == nullptr || count == nullptr || maximum <= 0 || t->workbook == nullptr) return 16;
  auto *out = (uint32_t *)Pal_Mem_malloc((size_t)maximum * sizeof(uint32_t));
  if (out == nullptr) return 1;
  Bin bins[64];
  for (Bin &b : bins) b = {0, 0xFFFFFFFFu, 0, 0};
  Gather g = {t, out, 0, maximum, 0, bins};
  int err = CompactTable_foreachFill(t, passA, &g);
  if (err != 0 && err != 1) {
    Pal_Mem_free(out);
    return err;
  }
  if (!g.overflow && g.n == maximum) {
    *colours = out;
    *count = g.n;
    return 0;
  }
  int n = 0;
  int order[64];
  if (g.overflow) {
    err = CompactTable_foreachFill(t, passB, &g);
    if (err != 0) {
      Pal_Mem_free(out);
      return err;
    }
    int used = heaviest(bins, order);
    if (used > maximum) {
      for (int i = 0; i < maximum; i++) out[n++] = bins[order[i]].best;
    } else {
      for (int i = 0; i < 64; i++)
        if (bins[i].used) out[n++] = bins[i].best;
    }
  } else {
    n = g.n;
  }
  if (n < maximum) {
    if (!g.overflow)
      for (int i = 0; i < g.n; i++) {
        uint8_t c[4] = {(uint8_t)out[i], (uint8_t)(out[i] >> 8), (uint8_t)(out[i] >> 16), (uint8_t)(out[i] >> 24)};
        addToBins(bins, c, 1);
      }
    for (int i = 0; i < 56; i++) addToBins(bins, t->workbook->palette[i], 1);
    int used = heaviest(bins, order);
    for (int i = 0; i < used && n < maximum; i++) {
      uint32_t c = bins[order[i]].best;
      int seen = 0;
      for (int j = 0; j < n && !seen; j++) seen = out[j] == c;
      if (!seen) out[n++] = c;
    }
  }
  *colours = out;
  *count = n;
  return 0;
}
