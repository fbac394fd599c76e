// The sheet's cell store: its cells flat or in chunks, and the runs of
// plain constants (numbers, truth values, errors, shared strings) a chunk
// may hold as their values alone, each naming one of its chunk's looks.
#include <string.h>

#include "libraries/excel/compact_table.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

const int32_t ChunkCells = CompactTable_CellStore_ChunkCells;
// A chunk of records grown past this by inserts is split in two.
const int32_t SplitCells = 2 * ChunkCells;

// A chunk of runs' block: the runs, the looks, a look byte a cell (the
// values after them aligned), the value slots.
size_t lookBytesAt(int32_t runCount) { return (size_t)runCount * sizeof(CompactTable_NumberRun); }
size_t kindBytesAt(int32_t runCount, int32_t lookCount) {
  return lookBytesAt(runCount) + (size_t)lookCount * sizeof(CompactTable_CellLook);
}
size_t valueBytesAt(int32_t runCount, int32_t lookCount, int32_t count) {
  return (kindBytesAt(runCount, lookCount) + (size_t)count + 7) & ~(size_t)7;
}
size_t blockBytes(int32_t runCount, int32_t lookCount, int32_t count) {
  return valueBytesAt(runCount, lookCount, count) + (size_t)count * sizeof(uint64_t);
}

const CompactTable_CellLook *chunkLooks(const CompactTable_CellChunk *k) {
  return (const CompactTable_CellLook *)(void *)((char *)k->runs + lookBytesAt(k->runCount));
}
const uint8_t *chunkKinds(const CompactTable_CellChunk *k) {
  return (const uint8_t *)k->runs + kindBytesAt(k->runCount, k->lookCount);
}
const uint64_t *chunkValues(const CompactTable_CellChunk *k) {
  return (const uint64_t *)(void *)((char *)k->runs + valueBytesAt(k->runCount, k->lookCount, k->count));
}

// The chunk holding index (the store in chunks, index in range): the
// hinted one or the next, else found by halves.
int32_t chunkOf(const CompactTable_CellStore *store, int32_t index) {
  auto *st = const_cast<CompactTable_CellStore *>(store); // the hint alone changes
  int32_t h = st->hintChunk;
  if (h >= 0 && h < st->chunkCount && index >= st->chunks[h].first) {
    if (index < st->chunks[h].first + st->chunks[h].count) return h;
    if (h + 1 < st->chunkCount && index < st->chunks[h + 1].first + st->chunks[h + 1].count) {
      st->hintChunk = h + 1;
      return h + 1;
    }
  }
  int32_t lo = 0, hi = st->chunkCount - 1;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo + 1) / 2;
    if (st->chunks[mid].first <= index) lo = mid;
    else hi = mid - 1;
  }
  st->hintChunk = lo;
  return lo;
}

// The chunk holding the cell at index (in range) and the cell's offset in it.
const CompactTable_CellChunk *chunkAt(const CompactTable_CellStore *st, int32_t index, int32_t *offset) {
  const CompactTable_CellChunk *k = &st->chunks[chunkOf(st, index)];
  *offset = index - k->first;
  return k;
}

// The run of a chunk of runs holding the chunk's cell at offset: the hinted
// one or the next, else found by halves.
const CompactTable_NumberRun *runOf(const CompactTable_CellStore *store, const CompactTable_CellChunk *k,
                                    int32_t offset) {
  auto *st = const_cast<CompactTable_CellStore *>(store);
  int32_t h = st->hintRun;
  for (int32_t r = h; r >= 0 && r <= h + 1 && r < k->runCount; r++)
    if (offset >= k->runs[r].start && offset < k->runs[r].start + k->runs[r].count) {
      st->hintRun = r;
      return &k->runs[r];
    }
  int32_t lo = 0, hi = k->runCount - 1;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo + 1) / 2;
    if (k->runs[mid].start <= offset) lo = mid;
    else hi = mid - 1;
  }
  st->hintRun = lo;
  return &k->runs[lo];
}

// The record of a chunk of runs' cell at offset, of the run holding it.
void fillCell(const CompactTable_CellStore *st, const CompactTable_CellChunk *k, const CompactTable_NumberRun *run,
              int32_t offset, CompactTable_CellData *cell) {
  const CompactTable_CellLook *look = &chunkLooks(k)[chunkKinds(k)[offset]];
  uint64_t slot = chunkValues(k)[offset];
  memset(cell, 0, sizeof *cell);
  cell->row = run->row;
  cell->column = run->column + (offset - run->start);
  cell->xfIndex = look->xf;
  cell->ruleIndex = look->rule;
  cell->type = look->type;
  cell->valueType = look->valueType;
  if (look->type == CompactTable_CellType_SharedString) {
    cell->sharedString = (int32_t)slot;
    cell->text = st->strings != nullptr ? (*st->strings)[cell->sharedString].text : nullptr;
    return;
  }
  cell->sharedString = -1;
  memcpy(&cell->held, &slot, sizeof slot);
}

// The value slot of a plain cell: a shared string's index, else its held value.
uint64_t slotOf(const CompactTable_CellData *cell) {
  if (cell->type == CompactTable_CellType_SharedString) return (uint32_t)cell->sharedString;
  static_assert(sizeof cell->held == sizeof(uint64_t), "a held value takes a slot");
  uint64_t slot = 0;
  if (cell->valueType == CompactTable_Value_Int || cell->valueType == CompactTable_Value_Bool) {
    int32_t v = cell->held.integer;
    memcpy(&slot, &v, sizeof v);
  } else {
    memcpy(&slot, &cell->held, sizeof slot);
  }
  return slot;
}

CompactTable_CellLook lookOf(const CompactTable_CellData *cell) {
  CompactTable_CellLook look = {};
  look.xf = cell->xfIndex;
  look.rule = cell->ruleIndex;
  look.type = (uint8_t)cell->type;
  look.valueType = (uint8_t)cell->valueType;
  return look;
}

bool sameLook(const CompactTable_CellLook &a, const CompactTable_CellLook &b) {
  return a.xf == b.xf && a.rule == b.rule && a.type == b.type && a.valueType == b.valueType;
}

// Every cell of a chunk of runs, in order, filled into out[0..count).
void fillAll(const CompactTable_CellStore *st, const CompactTable_CellChunk *k, CompactTable_CellData *out) {
  for (int32_t r = 0; r < k->runCount; r++) {
    const CompactTable_NumberRun *run = &k->runs[r];
    for (int32_t j = 0; j < (int32_t)run->count; j++) fillCell(st, k, run, (int32_t)run->start + j, &out[run->start + j]);
  }
}

// Gives a chunk of runs full records in their place: 0 or 1 out of memory.
int unpack(const CompactTable_CellStore *st, CompactTable_CellChunk *k) {
  if (k->cells != nullptr) return 0;
  int32_t capacity = k->count > 0 ? k->count : 1;
  auto *cells = (CompactTable_CellData *)Pal_Mem_malloc((size_t)capacity * sizeof(CompactTable_CellData));
  if (cells == nullptr) return 1;
  fillAll(st, k, cells);
  Pal_Mem_free(k->runs);
  k->runs = nullptr;
  k->runCount = k->lookCount = 0;
  k->cells = cells;
  k->capacity = capacity;
  return 0;
}

void freeChunk(CompactTable_CellChunk *k) {
  Pal_Mem_free(k->cells);
  Pal_Mem_free(k->runs);
  memset(k, 0, sizeof *k);
}

// Room for n more chunk headers at position at, the later ones moved up.
int openChunks(CompactTable_CellStore *st, int32_t at, int32_t n) {
  if (CompactTable_growArray((void **)&st->chunks, &st->chunkCapacity, (int64_t)st->chunkCount + n,
                             sizeof(CompactTable_CellChunk)) != 0)
    return 1;
  memmove(&st->chunks[at + n], &st->chunks[at], (size_t)(st->chunkCount - at) * sizeof(CompactTable_CellChunk));
  memset(&st->chunks[at], 0, (size_t)n * sizeof(CompactTable_CellChunk));
  st->chunkCount += n;
  return 0;
}

void shiftFirsts(CompactTable_CellStore *st, int32_t from, int32_t by) {
  for (int32_t c = from; c < st->chunkCount; c++) st->chunks[c].first += by;
}

// Splits a chunk of records grown too large into two halves; nothing when
// memory runs out (the chunk stays whole).
void splitChunk(CompactTable_CellStore *st, int32_t c) {
  CompactTable_CellChunk *k = &st->chunks[c];
  int32_t half = k->count / 2, rest = k->count - half;
  auto *cells = (CompactTable_CellData *)Pal_Mem_malloc((size_t)(rest > ChunkCells ? rest : ChunkCells) *
                                                        sizeof(CompactTable_CellData));
  if (cells == nullptr) return;
  if (openChunks(st, c + 1, 1) != 0) {
    Pal_Mem_free(cells);
    return;
  }
  k = &st->chunks[c];
  memcpy(cells, &k->cells[half], (size_t)rest * sizeof(CompactTable_CellData));
  CompactTable_CellChunk *n = &st->chunks[c + 1];
  n->first = k->first + half;
  n->count = rest;
  n->capacity = rest > ChunkCells ? rest : ChunkCells;
  n->cells = cells;
  k->count = half;
}

// Lays a chunk of runs out again: the cells drop marks taken out (null:
// none), a run begun at each cell of one of the cutCount columns cuts, and
// each cell that follows the one before it in its row joined to that one's
// run. Where no run is cut (the kept cells of each run lie together and no
// cut falls inside a run) the chunk keeps its block, which only shrinks,
// and nothing is allocated; else the chunk takes a new block. 0, or 1 out
// of memory (the chunk as it was). A chunk left without cells has no block.
int relayRuns(CompactTable_CellChunk *k, const bool *drop, const int32_t *cuts, int cutCount) {
  int32_t oldRuns = k->runCount, looks = k->lookCount, oldCount = k->count;
  auto isCut = [&](int32_t column) {
    for (int i = 0; i < cutCount; i++)
      if (cuts[i] == column) return true;
    return false;
  };
  // The runs and cells it will hold, and whether a run is cut.
  int32_t runs = 0, count = 0, row = -1, column = -2;
  bool cut = false;
  for (int32_t r = 0; r < oldRuns; r++) {
    const CompactTable_NumberRun &run = k->runs[r];
    bool kept = false;
    for (int32_t j = 0; j < (int32_t)run.count; j++) {
      int32_t c = (int32_t)run.column + j;
      if (drop != nullptr && drop[run.start + j]) continue;
      if ((int32_t)run.row != row || c != column + 1 || isCut(c)) {
        runs++;
        cut = cut || kept;
      }
      kept = true;
      count++;
      row = (int32_t)run.row;
      column = c;
    }
  }
  if (count == 0) {
    Pal_Mem_free(k->runs);
    k->runs = nullptr;
    k->count = k->runCount = k->lookCount = 0;
    return 0;
  }
  char *from = (char *)k->runs;
  char *to = cut ? (char *)Pal_Mem_malloc(blockBytes(runs, looks, count)) : from;
  if (to == nullptr) return 1;
  // Each part is written at or below where it is read from, in order, so
  // that the chunk's own block can take the result.
  auto *made = (CompactTable_NumberRun *)(void *)to;
  int32_t n = -1;
  row = -1;
  column = -2;
  for (int32_t r = 0, at = 0; r < oldRuns; r++) {
    CompactTable_NumberRun run = ((const CompactTable_NumberRun *)(void *)from)[r];
    for (int32_t j = 0; j < (int32_t)run.count; j++) {
      int32_t c = (int32_t)run.column + j;
      if (drop != nullptr && drop[run.start + j]) continue;
      if ((int32_t)run.row != row || c != column + 1 || isCut(c)) {
        CompactTable_NumberRun &m = made[++n];
        memset(&m, 0, sizeof m);
        m.row = run.row;
        m.column = (uint32_t)c;
        m.start = (uint32_t)at;
      }
      made[n].count++;
      at++;
      row = (int32_t)run.row;
      column = c;
    }
  }
  memmove(to + lookBytesAt(runs), from + lookBytesAt(oldRuns), (size_t)looks * sizeof(CompactTable_CellLook));
  const uint8_t *oldKinds = (const uint8_t *)from + kindBytesAt(oldRuns, looks);
  auto *kinds = (uint8_t *)to + kindBytesAt(runs, looks);
  for (int32_t j = 0, m = 0; j < oldCount; j++)
    if (drop == nullptr || !drop[j]) kinds[m++] = oldKinds[j];
  const char *oldValues = from + valueBytesAt(oldRuns, looks, oldCount);
  char *values = to + valueBytesAt(runs, looks, count);
  for (int32_t j = 0, m = 0; j < oldCount; j++)
    if (drop == nullptr || !drop[j]) memmove(values + (size_t)m++ * sizeof(uint64_t), oldValues + (size_t)j * sizeof(uint64_t), sizeof(uint64_t));
  if (cut) {
    Pal_Mem_free(from);
  } else if (blockBytes(runs, looks, count) < blockBytes(oldRuns, looks, oldCount)) {
    // Giving the rest back is harmless to skip.
    void *smaller = Pal_Mem_realloc(to, blockBytes(runs, looks, count));
    if (smaller != nullptr) to = (char *)smaller;
  }
  k->runs = (CompactTable_NumberRun *)(void *)to;
  k->runCount = runs;
  k->count = count;
  return 0;
}

// Lays a chunk of runs out in a new block with the plain cell put in at
// offset (0 to count), each cell that follows the one before it in its row
// joined to that one's run: 0, 1 out of memory, or 2 where the chunk cannot
// take it (its looks or cells full); the chunk as it was unless 0.
int insertIntoRuns(const CompactTable_CellStore *st, CompactTable_CellChunk *k, int32_t offset,
                   const CompactTable_CellData *cell) {
  if (k->count >= 1023) return 2;
  CompactTable_CellLook look = lookOf(cell);
  int32_t l = 0, looks = k->lookCount;
  while (l < looks && !sameLook(chunkLooks(k)[l], look)) l++;
  if (l == looks && looks == 255) return 2;
  if (l == looks) looks++;
  int32_t count = k->count + 1;
  // The cells in order, the new one among them: fn(row, column, look, value).
  auto each = [&](auto fn) {
    for (int32_t j = 0; j <= k->count; j++) {
      if (j == offset) fn((int32_t)cell->row, (int32_t)cell->column, (uint8_t)l, slotOf(cell));
      if (j == k->count) break;
      const CompactTable_NumberRun *run = runOf(st, k, j);
      fn((int32_t)run->row, (int32_t)run->column + (j - (int32_t)run->start), chunkKinds(k)[j], chunkValues(k)[j]);
    }
  };
  int32_t runs = 0, row = -1, column = -2;
  each([&](int32_t r, int32_t c, uint8_t, uint64_t) {
    runs += r != row || c != column + 1;
    row = r;
    column = c;
  });
  auto *block = (char *)Pal_Mem_malloc(blockBytes(runs, looks, count));
  if (block == nullptr) return 1;
  auto *made = (CompactTable_NumberRun *)(void *)block;
  memcpy(block + lookBytesAt(runs), chunkLooks(k), (size_t)k->lookCount * sizeof(CompactTable_CellLook));
  if (l == k->lookCount) memcpy(block + lookBytesAt(runs) + (size_t)l * sizeof look, &look, sizeof look);
  auto *kinds = (uint8_t *)block + kindBytesAt(runs, looks);
  auto *values = (uint64_t *)(void *)(block + valueBytesAt(runs, looks, count));
  int32_t n = -1, at = 0;
  row = -1;
  column = -2;
  each([&](int32_t r, int32_t c, uint8_t kind, uint64_t value) {
    if (r != row || c != column + 1) {
      CompactTable_NumberRun &m = made[++n];
      memset(&m, 0, sizeof m);
      m.row = (uint32_t)r;
      m.column = (uint32_t)c;
      m.start = (uint32_t)at;
    }
    made[n].count++;
    kinds[at] = kind;
    values[at++] = value;
    row = r;
    column = c;
  });
  Pal_Mem_free(k->runs);
  k->runs = made;
  k->runCount = runs;
  k->lookCount = looks;
  k->count = count;
  return 0;
}

// Whether two runs of the chunk lie side by side in one row.
bool runsTouch(const CompactTable_CellChunk *k) {
  for (int32_t r = 0; r + 1 < k->runCount; r++)
    if (k->runs[r].row == k->runs[r + 1].row && k->runs[r].column + k->runs[r].count == k->runs[r + 1].column) return true;
  return false;
}

// Whether a run of the chunk holds a cell of column at and one of column at - 1.
bool runCrosses(const CompactTable_CellChunk *k, int32_t at) {
  for (int32_t r = 0; r < k->runCount; r++)
    if ((int32_t)k->runs[r].column < at && (int32_t)(k->runs[r].column + k->runs[r].count) > at) return true;
  return false;
}

// Whether the cell's address fits a run's fields.
bool inRunRange(const CompactTable_CellData *cell) {
  return cell->row >= 0 && cell->row < (1 << 20) && cell->column >= 0 && cell->column < (1 << 14);
}

} // namespace

int CompactTable_CellStore_isPlainNumber(const CompactTable_CellData *cell) {
  return cell != nullptr && cell->type == CompactTable_CellType_Number &&
         (cell->valueType == CompactTable_Value_Int || cell->valueType == CompactTable_Value_Double ||
          cell->valueType == CompactTable_Value_Bool || cell->valueType == CompactTable_Value_Error) &&
         cell->text == nullptr && cell->fontIndex == 0 && cell->sharedString == -1 && inRunRange(cell);
}

int CompactTable_CellStore_isPlainString(const CompactTable_CellData *cell) {
  return cell != nullptr && cell->type == CompactTable_CellType_SharedString &&
         cell->valueType == CompactTable_Value_String && cell->held.runs_ == nullptr && cell->text != nullptr &&
         cell->fontIndex == 0 && cell->sharedString >= 0 && inRunRange(cell);
}

int CompactTable_isPackableXf(const CompactTable_Workbook *wb, const CompactTable_XF *xf, int number, uint32_t noLine) {
  if (wb == nullptr || xf == nullptr) return 0;
  for (int s = 0; s < 4; s++)
    if (xf->borderStyle[s] != noLine) return 0;
  if ((xf->grbit2 & 7) == 6 || (xf->grbit2 >> 8) != 0) return 0;
  return !number || CompactTable_isPlainNumberFormat(CompactTable_Workbook_getFormatStringByIndex(wb, xf->ifmt)) != 0;
}

const CompactTable_CellData *CompactTable_CellStore_read(const CompactTable_CellStore *st, int32_t index,
                                                         CompactTable_CellData *scratch) {
  if (st->chunks == nullptr) return &st->flat[index];
  const CompactTable_CellChunk *k = &st->chunks[chunkOf(st, index)];
  int32_t offset = index - k->first;
  if (k->cells != nullptr) return &k->cells[offset];
  const CompactTable_NumberRun *run = runOf(st, k, offset);
  fillCell(st, k, run, offset, scratch);
  return scratch;
}

const CompactTable_CellData *CompactTable_CellStore_records(const CompactTable_CellStore *st, int32_t index,
                                                            int32_t *end) {
  if (st->chunks == nullptr) {
    *end = st->count;
    return &st->flat[index];
  }
  const CompactTable_CellChunk *k = &st->chunks[chunkOf(st, index)];
  if (k->cells == nullptr) return nullptr;
  *end = k->first + k->count;
  return &k->cells[index - k->first];
}

int CompactTable_CellStore_inRuns(const CompactTable_CellStore *st, int32_t index) {
  if (st == nullptr || st->chunks == nullptr || index < 0 || index >= st->count) return 0;
  return st->chunks[chunkOf(st, index)].cells == nullptr;
}

void CompactTable_CellStore_address(const CompactTable_CellStore *st, int32_t index, int32_t *row, int32_t *column) {
  if (st->chunks == nullptr) {
    *row = st->flat[index].row;
    *column = st->flat[index].column;
    return;
  }
  int32_t offset = 0;
  const CompactTable_CellChunk *k = chunkAt(st, index, &offset);
  if (k->cells != nullptr) {
    *row = k->cells[offset].row;
    *column = k->cells[offset].column;
    return;
  }
  const CompactTable_NumberRun *run = runOf(st, k, offset);
  *row = run->row;
  *column = run->column + (offset - run->start);
}

int32_t CompactTable_CellStore_row(const CompactTable_CellStore *st, int32_t index) {
  int32_t row = 0, column = 0;
  CompactTable_CellStore_address(st, index, &row, &column);
  return row;
}

int32_t CompactTable_CellStore_column(const CompactTable_CellStore *st, int32_t index) {
  int32_t row = 0, column = 0;
  CompactTable_CellStore_address(st, index, &row, &column);
  return column;
}

int CompactTable_CellStore_chunkFirst(const CompactTable_CellStore *st, int32_t chunk, int32_t *row, int32_t *column) {
  const CompactTable_CellChunk *k = &st->chunks[chunk];
  if (k->count <= 0) return 0;
  if (k->cells != nullptr) {
    *row = k->cells[0].row;
    *column = k->cells[0].column;
    return 1;
  }
  // The first run begins at the chunk's first cell: the shared hint is left
  // as it was.
  *row = k->runs[0].row;
  *column = k->runs[0].column;
  return 1;
}

int32_t CompactTable_CellStore_lowerBoundInChunk(const CompactTable_CellStore *st, int32_t chunk, int32_t row,
                                                 int32_t column) {
  const CompactTable_CellChunk *k = &st->chunks[chunk];
  auto before = [&](int32_t r, int32_t c) { return r < row || (r == row && c < column); };
  if (k->cells != nullptr) {
    int32_t lo = 0, hi = k->count;
    while (lo < hi) {
      int32_t mid = lo + (hi - lo) / 2;
      if (before(k->cells[mid].row, k->cells[mid].column)) lo = mid + 1;
      else hi = mid;
    }
    return k->first + lo;
  }
  // The runs by halves, each run's cells one row's consecutive columns: the
  // last run beginning at or before the address holds it or ends before it.
  int32_t lo = 0, hi = k->runCount;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    const CompactTable_NumberRun &m = k->runs[mid];
    if (before((int32_t)m.row, (int32_t)m.column) || ((int32_t)m.row == row && (int32_t)m.column == column)) lo = mid + 1;
    else hi = mid;
  }
  if (lo == 0) return k->first;
  const CompactTable_NumberRun &r = k->runs[lo - 1];
  if ((int32_t)r.row == row && column < (int32_t)(r.column + r.count))
    return k->first + (int32_t)r.start + (column - (int32_t)r.column);
  return k->first + (int32_t)(r.start + r.count);
}

uint16_t CompactTable_CellStore_xf(const CompactTable_CellStore *st, int32_t index) {
  if (st->chunks == nullptr) return st->flat[index].xfIndex;
  int32_t offset = 0;
  const CompactTable_CellChunk *k = chunkAt(st, index, &offset);
  if (k->cells != nullptr) return k->cells[offset].xfIndex;
  return chunkLooks(k)[chunkKinds(k)[offset]].xf;
}

CompactTable_CellData *CompactTable_CellStore_edit(CompactTable_CellStore *st, int32_t index) {
  if (st == nullptr || index < 0 || index >= st->count) return nullptr;
  if (st->chunks == nullptr) return &st->flat[index];
  CompactTable_CellChunk *k = &st->chunks[chunkOf(st, index)];
  if (unpack(st, k) != 0) return nullptr;
  return &k->cells[index - k->first];
}

int CompactTable_CellStore_insertHeld(CompactTable_CellStore *st, int32_t index, const CompactTable_CellData *cell) {
  if (st == nullptr || st->chunks == nullptr || st->chunkCount == 0 || index < 0 || index > st->count ||
      cell == nullptr || !(CompactTable_CellStore_isPlainNumber(cell) ||
                           (st->strings != nullptr && CompactTable_CellStore_isPlainString(cell))))
    return 2;
  // The chunk holding index, or the one ending there when the cell goes on
  // a row of its.
  int32_t c = index == st->count ? st->chunkCount - 1 : chunkOf(st, index);
  if (c > 0 && index == st->chunks[c].first) {
    int32_t row = 0, column = 0;
    CompactTable_CellStore_address(st, index - 1, &row, &column);
    if (row == cell->row) c--;
  }
  CompactTable_CellChunk *k = &st->chunks[c];
  if (k->cells != nullptr) return 2;
  int err = insertIntoRuns(st, k, index - k->first, cell);
  if (err != 0) return err;
  st->count++;
  shiftFirsts(st, c + 1, 1);
  st->hintRun = 0;
  return 0;
}

CompactTable_CellData *CompactTable_CellStore_insert(CompactTable_CellStore *st, int32_t index) {
  if (st == nullptr || index < 0 || index > st->count) return nullptr;
  if (st->chunks == nullptr) {
    if (CompactTable_growArray((void **)&st->flat, &st->capacity, (int64_t)st->count + 1,
                               sizeof(CompactTable_CellData)) != 0)
      return nullptr;
    memmove(&st->flat[index + 1], &st->flat[index], (size_t)(st->count - index) * sizeof(CompactTable_CellData));
    st->count++;
    memset(&st->flat[index], 0, sizeof(CompactTable_CellData));
    return &st->flat[index];
  }
  if (st->chunkCount == 0) {
    if (openChunks(st, 0, 1) != 0) return nullptr;
  }
  // The chunk holding index, or the last one for an index past the end.
  int32_t c = index == st->count ? st->chunkCount - 1 : chunkOf(st, index);
  CompactTable_CellChunk *k = &st->chunks[c];
  if (unpack(st, k) != 0 || CompactTable_growArray((void **)&k->cells, &k->capacity, (int64_t)k->count + 1,
                                               sizeof(CompactTable_CellData)))
    return nullptr;
  int32_t offset = index - k->first;
  memmove(&k->cells[offset + 1], &k->cells[offset], (size_t)(k->count - offset) * sizeof(CompactTable_CellData));
  memset(&k->cells[offset], 0, sizeof(CompactTable_CellData));
  k->count++;
  st->count++;
  shiftFirsts(st, c + 1, 1);
  if (k->count > SplitCells) {
    splitChunk(st, c);
    k = &st->chunks[chunkOf(st, index)];
    return &k->cells[index - k->first];
  }
  return &k->cells[offset];
}

int CompactTable_CellStore_remove(CompactTable_CellStore *st, int32_t index) {
  if (st == nullptr || index < 0 || index >= st->count) return 0;
  if (st->chunks == nullptr) {
    memmove(&st->flat[index], &st->flat[index + 1], (size_t)(st->count - index - 1) * sizeof(CompactTable_CellData));
    st->count--;
    return 0;
  }
  int32_t c = chunkOf(st, index);
  CompactTable_CellChunk *k = &st->chunks[c];
  if (unpack(st, k) != 0) return 1;
  int32_t offset = index - k->first;
  memmove(&k->cells[offset], &k->cells[offset + 1], (size_t)(k->count - offset - 1) * sizeof(CompactTable_CellData));
  k->count--;
  st->count--;
  shiftFirsts(st, c + 1, -1);
  if (k->count == 0) {
    freeChunk(k);
    memmove(&st->chunks[c], &st->chunks[c + 1], (size_t)(st->chunkCount - c - 1) * sizeof(CompactTable_CellChunk));
    st->chunkCount--;
  }
  return 0;
}

int CompactTable_CellStore_setHeld(CompactTable_CellStore *st, int32_t index, const CompactTable_CellData *cell) {
  if (st == nullptr || st->chunks == nullptr || index < 0 || index >= st->count || cell == nullptr) return 2;
  CompactTable_CellChunk *k = &st->chunks[chunkOf(st, index)];
  int32_t offset = index - k->first;
  if (k->cells != nullptr || !CompactTable_CellStore_isPlainNumber(cell)) return 2;
  const CompactTable_NumberRun *run = runOf(st, k, offset);
  if ((int32_t)run->row != cell->row || (int32_t)run->column + (offset - (int32_t)run->start) != cell->column) return 2;
  CompactTable_CellLook look = lookOf(cell);
  int32_t l = 0;
  while (l < k->lookCount && !sameLook(chunkLooks(k)[l], look)) l++;
  if (l == k->lookCount) {
    // A look of its own: the block grows by one look, the bytes and values
    // after it moved up.
    if (k->lookCount == 255) return 2;
    int32_t looks = k->lookCount;
    auto *block = (char *)Pal_Mem_realloc(k->runs, blockBytes(k->runCount, looks + 1, k->count));
    if (block == nullptr) return 1;
    size_t oldKinds = kindBytesAt(k->runCount, looks), oldValues = valueBytesAt(k->runCount, looks, k->count);
    memmove(block + valueBytesAt(k->runCount, looks + 1, k->count), block + oldValues, (size_t)k->count * sizeof(uint64_t));
    memmove(block + kindBytesAt(k->runCount, looks + 1), block + oldKinds, (size_t)k->count);
    k->runs = (CompactTable_NumberRun *)(void *)block;
    k->lookCount = looks + 1;
    memcpy((void *)&chunkLooks(k)[looks], &look, sizeof look);
  }
  ((uint8_t *)chunkKinds(k))[offset] = (uint8_t)l;
  ((uint64_t *)chunkValues(k))[offset] = slotOf(cell);
  return 0;
}

int CompactTable_CellStore_flatten(CompactTable_CellStore *st) {
  if (st == nullptr || st->chunks == nullptr) return 0;
  CompactTable_CellData *flat = nullptr;
  if (st->count > 0) {
    flat = (CompactTable_CellData *)Pal_Mem_malloc((size_t)st->count * sizeof(CompactTable_CellData));
    if (flat == nullptr) return 1;
  }
  for (int32_t c = 0; c < st->chunkCount; c++) {
    CompactTable_CellChunk *k = &st->chunks[c];
    if (k->cells != nullptr) {
      memcpy(&flat[k->first], k->cells, (size_t)k->count * sizeof(CompactTable_CellData));
    } else {
      fillAll(st, k, &flat[k->first]);
    }
    freeChunk(k);
  }
  Pal_Mem_free(st->chunks);
  st->chunks = nullptr;
  st->chunkCount = st->chunkCapacity = 0;
  Pal_Mem_free(st->flat);
  st->flat = flat;
  st->capacity = st->count;
  return 0;
}

int CompactTable_CellStore_reserveFlat(CompactTable_CellStore *st, int32_t count) {
  if (st == nullptr || CompactTable_CellStore_flatten(st) != 0) return 1;
  if (count <= st->capacity) return 0;
  auto *flat = (CompactTable_CellData *)Pal_Mem_realloc(st->flat, (size_t)count * sizeof(CompactTable_CellData));
  if (flat == nullptr) return 1;
  st->flat = flat;
  st->capacity = count;
  return 0;
}

CompactTable_CellData *CompactTable_CellStore_append(CompactTable_CellStore *st, const CompactTable_CellData *cell) {
  if (st == nullptr || cell == nullptr || st->count == 0x7FFFFFFF) return nullptr;
  if (st->flat != nullptr) {
    if (CompactTable_growArray((void **)&st->flat, &st->capacity, (int64_t)st->count + 1,
                               sizeof(CompactTable_CellData)) != 0)
      return nullptr;
    st->flat[st->count] = *cell;
    return &st->flat[st->count++];
  }
  CompactTable_CellChunk *k = st->chunkCount > 0 ? &st->chunks[st->chunkCount - 1] : nullptr;
  if (k == nullptr || k->cells == nullptr || k->count >= ChunkCells) {
    auto *cells = (CompactTable_CellData *)Pal_Mem_malloc((size_t)ChunkCells * sizeof(CompactTable_CellData));
    if (cells == nullptr) return nullptr;
    if (openChunks(st, st->chunkCount, 1) != 0) {
      Pal_Mem_free(cells);
      return nullptr;
    }
    k = &st->chunks[st->chunkCount - 1];
    k->first = st->count;
    k->cells = cells;
    k->capacity = ChunkCells;
  } else if (k->count >= k->capacity &&
             CompactTable_growArray((void **)&k->cells, &k->capacity, (int64_t)k->count + 1,
                                    sizeof(CompactTable_CellData)) != 0) {
    return nullptr;
  }
  k->cells[k->count] = *cell;
  st->count++;
  return &k->cells[k->count++];
}

int CompactTable_CellStore_packLast(CompactTable_CellStore *st, int32_t minimum,
                                    int (*keep)(void *data, int32_t index, const CompactTable_CellData *cell),
                                    void *data) {
  if (st == nullptr || st->chunks == nullptr || st->chunkCount == 0) return 0;
  CompactTable_CellChunk *last = &st->chunks[st->chunkCount - 1];
  if (last->cells == nullptr || last->count == 0 || last->count > SplitCells) return 0;
  if (minimum < 1) minimum = 1;
  const CompactTable_CellData *cells = last->cells;
  int32_t n = last->count, first = last->first;
  // Which cells may go into a run; a chunk without a stretch of minimum
  // of them is left as it is, before any working memory is taken.
  bool packable[SplitCells];
  int32_t stretch = 0, longest = 0;
  for (int32_t j = 0; j < n; j++) {
    packable[j] = (CompactTable_CellStore_isPlainNumber(&cells[j]) ||
                   (st->strings != nullptr && CompactTable_CellStore_isPlainString(&cells[j]))) &&
                  (keep == nullptr || keep(data, first + j, &cells[j]));
    stretch = packable[j] ? stretch + 1 : 0;
    if (stretch > longest) longest = stretch;
  }
  if (longest < minimum) return 0;
  // Pieces: stretches of at least minimum packable cells, and what lies
  // between them; the working arrays in one block.
  size_t scratch = (size_t)n * (sizeof(CompactTable_CellChunk) + sizeof(int32_t) + 1) + sizeof(int32_t);
  auto *work = (CompactTable_CellChunk *)Pal_Mem_malloc(scratch);
  if (work == nullptr) return 1;
  CompactTable_CellChunk *made = work;
  int32_t *starts = (int32_t *)(void *)(made + n);
  bool *numbers = (bool *)(starts + n + 1);
  int32_t pieces = 0;
  for (int32_t j = 0; j < n;) {
    int32_t e = j;
    while (e < n && packable[e]) e++;
    bool run = e - j >= minimum;
    if (!run) {
      // Records up to the next long enough stretch of numbers.
      e = j + 1;
      for (;;) {
        while (e < n && !packable[e]) e++;
        int32_t f = e;
        while (f < n && packable[f]) f++;
        if (e >= n || f - e >= minimum) break;
        e = f;
      }
    }
    starts[pieces] = j;
    numbers[pieces] = run;
    pieces++;
    j = e;
  }
  starts[pieces] = n;
  // The new chunks, built apart first so that nothing changes on failure.
  memset(made, 0, (size_t)pieces * sizeof(CompactTable_CellChunk));
  int err = 0;
  for (int32_t p = 0; p < pieces && err == 0; p++) {
    CompactTable_CellChunk *k = &made[p];
    int32_t from = starts[p], to = starts[p + 1];
    k->first = first + from;
    k->count = to - from;
    // The piece's cells kept as records: false out of memory.
    auto keepRecords = [&]() {
      k->cells = (CompactTable_CellData *)Pal_Mem_malloc((size_t)k->count * sizeof(CompactTable_CellData));
      if (k->cells == nullptr) return false;
      memcpy(k->cells, &cells[from], (size_t)k->count * sizeof(CompactTable_CellData));
      k->capacity = k->count;
      return true;
    };
    if (!numbers[p]) {
      if (!keepRecords()) err = 1;
      continue;
    }
    // A run goes on while its row's columns follow on; each cell names
    // one of the chunk's looks.
    CompactTable_CellLook looks[255];
    int32_t lookCount = 0, runs = 0;
    bool fits = true;
    for (int32_t j = from; j < to && fits; j++) {
      const CompactTable_CellData *a = &cells[j], *b = j > from ? &cells[j - 1] : nullptr;
      runs += b == nullptr || a->row != b->row || a->column != b->column + 1;
      CompactTable_CellLook look = lookOf(a);
      int32_t l = 0;
      while (l < lookCount && !sameLook(looks[l], look)) l++;
      if (l == lookCount) {
        if (lookCount == 255) fits = false;
        else looks[lookCount++] = look;
      }
    }
    if (!fits) {
      // Too many looks for one chunk's bytes: the cells keep their records.
      if (!keepRecords()) err = 1;
      continue;
    }
    k->runs = (CompactTable_NumberRun *)Pal_Mem_malloc(blockBytes(runs, lookCount, k->count));
    if (k->runs == nullptr) {
      err = 1;
      break;
    }
    k->runCount = runs;
    k->lookCount = lookCount;
    memcpy((void *)chunkLooks(k), looks, (size_t)lookCount * sizeof(CompactTable_CellLook));
    auto *kinds = (uint8_t *)chunkKinds(k);
    auto *values = (uint64_t *)chunkValues(k);
    int32_t r = -1;
    for (int32_t j = from; j < to; j++) {
      const CompactTable_CellData *a = &cells[j], *b = j > from ? &cells[j - 1] : nullptr;
      if (b == nullptr || a->row != b->row || a->column != b->column + 1) {
        CompactTable_NumberRun &run = k->runs[++r];
        memset(&run, 0, sizeof run);
        run.row = (uint32_t)a->row;
        run.column = (uint32_t)a->column;
        run.start = (uint32_t)(j - from);
      }
      k->runs[r].count++;
      CompactTable_CellLook look = lookOf(a);
      uint8_t l = 0;
      while (!sameLook(looks[l], look)) l++;
      kinds[j - from] = l;
      values[j - from] = slotOf(a);
    }
  }
  if (err == 0 && pieces > 1) err = openChunks(st, st->chunkCount, pieces - 1);
  if (err != 0) {
    for (int32_t p = 0; p < pieces; p++) freeChunk(&made[p]);
    Pal_Mem_free(work);
    return 1;
  }
  int32_t at = st->chunkCount - pieces;
  Pal_Mem_free(st->chunks[at].cells);
  memcpy(&st->chunks[at], made, (size_t)pieces * sizeof(CompactTable_CellChunk));
  Pal_Mem_free(work);
  return 0;
}

int CompactTable_CellStore_removeIf(CompactTable_CellStore *st,
                                    int (*drop)(void *data, CompactTable_CellData *cell), void *data) {
  if (st == nullptr) return 0;
  if (st->chunks == nullptr) {
    int32_t kept = 0;
    for (int32_t i = 0; i < st->count; i++) {
      if (drop(data, &st->flat[i])) continue;
      if (kept != i) st->flat[kept] = st->flat[i];
      kept++;
    }
    st->count = kept;
    return 0;
  }
  int err = 0;
  int32_t kept = 0, total = 0;
  for (int32_t c = 0; c < st->chunkCount; c++) {
    CompactTable_CellChunk *k = &st->chunks[c];
    if (err == 0 && k->cells == nullptr) {
      // A chunk of runs keeps its runs: without memory where the cells
      // that go make up whole runs or their ends.
      bool dropped[1024];
      bool any = false;
      if (k->count > 1024 && unpack(st, k) != 0) err = 1;
      for (int32_t j = 0; k->cells == nullptr && j < k->count; j++) {
        // Read from the chunk itself: the chunks before it have moved.
        CompactTable_CellData cell;
        fillCell(st, k, runOf(st, k, j), j, &cell);
        dropped[j] = drop(data, &cell) != 0;
        any = any || dropped[j];
      }
      if (any && k->cells == nullptr && relayRuns(k, dropped, nullptr, 0) != 0) err = 1;
    }
    if (err == 0 && k->cells != nullptr) {
      int32_t n = 0;
      for (int32_t j = 0; j < k->count; j++) {
        if (drop(data, &k->cells[j])) continue;
        if (n != j) k->cells[n] = k->cells[j];
        n++;
      }
      k->count = n;
    }
    k->first = total;
    total += k->count;
    if (k->count == 0) {
      st->hintChunk = st->hintRun = 0;
      freeChunk(k);
      continue;
    }
    if (kept != c) st->chunks[kept] = *k;
    kept++;
  }
  st->chunkCount = kept;
  st->count = total;
  return err;
}

int CompactTable_CellStore_splitLines(CompactTable_CellStore *st, int rows, int32_t line, int32_t cut) {
  // A row's cells make whole runs of their own already.
  if (st == nullptr || st->chunks == nullptr || rows) return 0;
  int32_t cuts[3] = {line, line + 1, cut};
  int cutCount = line >= 0 ? 2 : 0;
  if (cut > 0) cuts[cutCount++] = cut;
  for (int32_t c = 0; c < st->chunkCount; c++) {
    CompactTable_CellChunk *k = &st->chunks[c];
    bool split = false;
    for (int i = 0; k->cells == nullptr && i < cutCount && !split; i++) split = runCrosses(k, cuts[i]);
    if (split && relayRuns(k, nullptr, cuts, cutCount) != 0) return 1;
  }
  st->hintRun = 0;
  return 0;
}

int CompactTable_CellStore_moveLines(CompactTable_CellStore *st, int rows, int32_t at, int32_t delta) {
  if (st == nullptr) return 0;
  auto moved = [&](int32_t line) { return delta > 0 ? line >= at : line > at; };
  if (st->chunks == nullptr) {
    for (int32_t i = 0; i < st->count; i++) {
      CompactTable_CellData *cell = &st->flat[i];
      if (rows && moved(cell->row)) cell->row = cell->row + delta;
      if (!rows && moved(cell->column)) cell->column = cell->column + delta;
    }
    return 0;
  }
  // A run that the moved columns cut is split there first.
  int32_t edge = delta > 0 ? at : at + 1;
  for (int32_t c = 0; !rows && c < st->chunkCount; c++) {
    CompactTable_CellChunk *k = &st->chunks[c];
    if (k->cells == nullptr && runCrosses(k, edge) && relayRuns(k, nullptr, &edge, 1) != 0) return 1;
  }
  st->hintRun = 0;
  for (int32_t c = 0; c < st->chunkCount; c++) {
    CompactTable_CellChunk *k = &st->chunks[c];
    for (int32_t j = 0; k->cells != nullptr && j < k->count; j++) {
      CompactTable_CellData *cell = &k->cells[j];
      if (rows && moved(cell->row)) cell->row = cell->row + delta;
      if (!rows && moved(cell->column)) cell->column = cell->column + delta;
    }
    for (int32_t r = 0; k->cells == nullptr && r < k->runCount; r++) {
      CompactTable_NumberRun *run = &k->runs[r];
      if (rows && moved(run->row)) run->row = (uint32_t)((int32_t)run->row + delta);
      if (!rows && moved(run->column)) run->column = (uint32_t)((int32_t)run->column + delta);
    }
    // Runs that a deleted column parted meet again: one run, in place.
    if (!rows && delta < 0 && k->cells == nullptr && runsTouch(k)) relayRuns(k, nullptr, nullptr, 0);
  }
  return 0;
}

void CompactTable_CellStore_clear(CompactTable_CellStore *st, void (*freeCell)(void *data, CompactTable_CellData *cell),
                                  void *data) {
  if (st == nullptr) return;
  if (st->chunks == nullptr) {
    for (int32_t i = 0; freeCell != nullptr && i < st->count; i++) freeCell(data, &st->flat[i]);
  } else {
    for (int32_t c = 0; c < st->chunkCount; c++) {
      CompactTable_CellChunk *k = &st->chunks[c];
      for (int32_t j = 0; freeCell != nullptr && k->cells != nullptr && j < k->count; j++) freeCell(data, &k->cells[j]);
      freeChunk(k);
    }
    Pal_Mem_free(st->chunks);
  }
  Pal_Mem_free(st->flat);
  st->flat = nullptr;
  st->chunks = nullptr;
  st->count = st->capacity = st->chunkCount = st->chunkCapacity = 0;
}

int64_t CompactTable_CellStore_bytes(const CompactTable_CellStore *st) {
  if (st == nullptr) return 0;
  int64_t bytes = (int64_t)st->capacity * (int64_t)sizeof(CompactTable_CellData) +
                  (int64_t)st->chunkCapacity * (int64_t)sizeof(CompactTable_CellChunk);
  for (int32_t c = 0; c < st->chunkCount; c++) {
    const CompactTable_CellChunk *k = &st->chunks[c];
    bytes += k->cells != nullptr ? (int64_t)k->capacity * (int64_t)sizeof(CompactTable_CellData)
                                 : (int64_t)blockBytes(k->runCount, k->lookCount, k->count);
  }
  return bytes;
}

namespace {

// A stretch of cells in order, from next up to end, at the cell at next.
struct SortCursor {
  uint64_t key; // row, then column
  int32_t next, end;
};

uint64_t sortKey(const CompactTable_CellStore *st, int32_t i) {
  return (uint64_t)(uint32_t)CompactTable_CellStore_row(st, i) << 32 | (uint32_t)CompactTable_CellStore_column(st, i);
}

// Whether a comes before b: by address, then by the order cells came in.
bool sortBefore(const SortCursor &a, const SortCursor &b) { return a.key < b.key || (a.key == b.key && a.next < b.next); }

void siftDown(SortCursor *heap, int32_t count, int32_t at) {
  for (;;) {
    int32_t least = at, l = 2 * at + 1, r = l + 1;
    if (l < count && sortBefore(heap[l], heap[least])) least = l;
    if (r < count && sortBefore(heap[r], heap[least])) least = r;
    if (least == at) return;
    SortCursor t = heap[at];
    heap[at] = heap[least];
    heap[least] = t;
    at = least;
  }
}

} // namespace

int CompactTable_CellStore_sort(CompactTable_CellStore *st, int32_t minimum,
                                int (*keep)(void *data, int32_t index, const CompactTable_CellData *cell),
                                void (*place)(void *data, int32_t from, int32_t to),
                                void (*freeCell)(void *data, CompactTable_CellData *cell), void *data) {
  if (st == nullptr || st->chunks == nullptr || st->count < 2) return 0;
  const int32_t n = st->count;
  // The stretches in order: each starts where a cell does not come after
  // the one before it.
  int32_t stretches = 1;
  uint64_t previous = sortKey(st, 0);
  for (int32_t i = 1; i < n; i++) {
    uint64_t key = sortKey(st, i);
    stretches += key <= previous;
    previous = key;
  }
  if (stretches == 1) return 0;
  auto *heap = (SortCursor *)Pal_Mem_malloc((size_t)stretches * sizeof(SortCursor));
  auto *left = (int32_t *)Pal_Mem_malloc((size_t)st->chunkCount * sizeof(int32_t));
  if (heap == nullptr || left == nullptr) {
    Pal_Mem_free(heap);
    Pal_Mem_free(left);
    return 1;
  }
  for (int32_t c = 0; c < st->chunkCount; c++) left[c] = st->chunks[c].count;
  int32_t count = 0;
  for (int32_t i = 0; i < n; i++) {
    uint64_t key = sortKey(st, i);
    if (i == 0 || key <= previous) heap[count++] = {key, i, i + 1};
    else heap[count - 1].end = i + 1;
    previous = key;
  }
  for (int32_t at = count / 2 - 1; at >= 0; at--) siftDown(heap, count, at);

  CompactTable_CellStore out;
  memset(&out, 0, sizeof out);
  out.strings = st->strings;
  int err = 0;
  CompactTable_CellData scratch;
  for (int32_t m = 0; m < n && err == 0; m++) {
    SortCursor &top = heap[0];
    int32_t from = top.next;
    const CompactTable_CellData *cell = CompactTable_CellStore_read(st, from, &scratch);
    const CompactTable_CellChunk *last = out.chunkCount > 0 ? &out.chunks[out.chunkCount - 1] : nullptr;
    if (last != nullptr && last->cells != nullptr && last->count >= ChunkCells &&
        CompactTable_CellStore_packLast(&out, minimum, keep, data) != 0) {
      err = 1;
      break;
    }
    if (CompactTable_CellStore_append(&out, cell) == nullptr) {
      err = 1;
      break;
    }
    if (place != nullptr) place(data, from, m);
    // The chunk read from goes with its last cell; its place in the list
    // stays for the look-ups of the cells after it.
    int32_t c = chunkOf(st, from);
    if (--left[c] == 0) {
      Pal_Mem_free(st->chunks[c].cells);
      Pal_Mem_free(st->chunks[c].runs);
      st->chunks[c].cells = nullptr;
      st->chunks[c].runs = nullptr;
      st->chunks[c].runCount = st->chunks[c].lookCount = 0;
    }
    if (++top.next == top.end) {
      heap[0] = heap[--count];
    } else {
      top.key = sortKey(st, top.next);
    }
    siftDown(heap, count, 0);
  }
  if (err == 0 && CompactTable_CellStore_packLast(&out, minimum, keep, data) != 0) err = 1;
  if (err != 0) {
    // The cells not yet moved are let go; the store keeps the others.
    for (int32_t h = 0; h < count; h++)
      for (int32_t i = heap[h].next; i < heap[h].end; i++) {
        CompactTable_CellChunk *k = &st->chunks[chunkOf(st, i)];
        if (freeCell != nullptr && k->cells != nullptr) freeCell(data, &k->cells[i - k->first]);
      }
  }
  for (int32_t c = 0; c < st->chunkCount; c++) freeChunk(&st->chunks[c]);
  Pal_Mem_free(st->chunks);
  Pal_Mem_free(heap);
  Pal_Mem_free(left);
  st->chunks = out.chunks;
  st->chunkCount = out.chunkCount;
  st->chunkCapacity = out.chunkCapacity;
  st->count = out.count;
  st->hintChunk = st->hintRun = 0;
  return err;
}
