#include "libraries/excel/xls_formulas.h"

#include <string.h>

#include "libraries/excel/xls_bytes.h"
#include "libraries/formula/ssheet_bytecode.h"
#include "libraries/formula/ssheet_translate.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

enum : uint16_t { RecordShrfmla = 0x04BC, RecordShrfmlaOld = 0x00BC, RecordArray = 0x0221 };
enum : uint8_t { TokenExp = 0x01, TokenTbl = 0x02 };
// The fixed part of a FORMULA body before its tokens.
constexpr uint32_t FormulaHead = 22;

// The formula at (row, column) of the sorted list, or null.
CompactTable_Formula *findAt(const ArrayListPtr *list, int32_t row, int32_t column) {
  if (list == nullptr) return nullptr;
  int low = 0, high = ArrayListPtr_size(list);
  while (low < high) {
    int mid = low + (high - low) / 2;
    void *p = nullptr;
    ArrayListPtr_get(list, mid, &p);
    auto *f = (CompactTable_Formula *)p;
    if (f->row == row && f->column == column) return f;
    if (f->row < row || (f->row == row && f->column < column))
      low = mid + 1;
    else
      high = mid;
  }
  return nullptr;
}

// A new record at the cell with the file's tokens (tokenLength of them,
// then array data up to totalLength) widened into engine bytecode. 0 with
// *out null when the tokens cannot be read; 1 out of memory.
int translated(int32_t row, int32_t column, const uint8_t *tokens, uint32_t tokenLength, uint32_t totalLength,
               CompactTable_Formula **out) {
  *out = nullptr;
  if (tokenLength == 0 || tokenLength > totalLength || totalLength > 0xFFFF) return 0;
  SSheet_FormulaRecord record = {nullptr, (uint16_t)tokenLength, (uint16_t)totalLength};
  int err = SSheet_translateBytecode(&record, (uint8_t *)tokens, nullptr, nullptr);
  if (err == 1) return 1;
  if (err != 0 || record.tokens == nullptr) return 0;
  CompactTable_Formula *f = CompactTable_Formula_create();
  if (f == nullptr) {
    Pal_Mem_free(record.tokens);
    return 1;
  }
  f->row = row;
  f->column = column;
  f->bytecode = record.tokens;
  f->tokenLength = record.tokenLength;
  f->totalLength = record.totalLength;
  *out = f;
  return 0;
}

// Turns the relative references of a shared formula's tokens (offsets from
// the cell that uses them) into references from the master's cell, which
// keep their relative flags so that copies can be shifted.
void anchorReferences(CompactTable_Formula *master) {
  auto *tokens = (uint8_t *)master->bytecode;
  uint32_t length = master->tokenLength, position = 0;
  while (position < length) {
    uint8_t code = 0;
    if (SSheet_findCellRef(tokens, length, &position, &code) != 0 || position >= length) break;
    uint8_t *t = tokens + position;
    uint32_t size = SSheet_tokenSizes[code];
    if (size > length - position) break;
    if (code == SSheet_tRefN || code == SSheet_tAreaN) {
      int corners = code == SSheet_tRefN ? 1 : 2;
      for (int k = 0; k < corners; k++) {
        uint8_t *rowField = t + 1 + 3 * k;
        uint8_t *wordField = t + 1 + 3 * corners + 2 * k;
        uint32_t word = SSheet_read16(wordField);
        if (word & 0x8000) {
          int32_t offset = (int16_t)(SSheet_read24(rowField) & 0xFFFF);
          SSheet_write24(rowField, (uint32_t)(master->row + offset) & 0xFFFF);
        }
        if (word & 0x4000) {
          int32_t offset = (int8_t)(word & 0xFF);
          word = (word & 0xC000) | ((uint32_t)(master->column + offset) & 0xFF);
          SSheet_write16(wordField, word);
        }
      }
      t[0] = (uint8_t)(t[0] - (SSheet_tRefN - SSheet_tRef)); // the same class, absolute kind
    }
    position += size > 0 ? size : 1;
  }
}

// The master's bytecode moved to the dependent's cell.
int shiftedCopy(const CompactTable_Formula *master, int32_t row, int32_t column, CompactTable_Formula **out) {
  *out = nullptr;
  CompactTable_Formula *f = CompactTable_Formula_create();
  auto *tokens = (uint8_t *)Pal_Mem_malloc(master->totalLength > 0 ? master->totalLength : 1);
  if (f == nullptr || tokens == nullptr) {
    CompactTable_Formula_destroy(f);
    Pal_Mem_free(tokens);
    return 1;
  }
  memcpy(tokens, master->bytecode, master->totalLength);
  f->row = row;
  f->column = column;
  f->kind = CompactTable_Formula_Shared;
  f->sharedIndex = master->sharedIndex;
  f->bytecode = tokens;
  f->tokenLength = master->tokenLength;
  f->totalLength = master->totalLength;
  uint32_t position = 0;
  while (position < f->tokenLength) {
    uint8_t code = 0;
    if (SSheet_findCellRef(tokens, f->tokenLength, &position, &code) != 0 || position >= f->tokenLength) break;
    if (SSheet_tokenSizes[code] > f->tokenLength - position) break;
    CompactTable_ChangeFormulaRef(tokens, &position, master, f, code);
  }
  *out = f;
  return 0;
}

// Lists the formula read at (row, column), or a record without tokens for
// one that cannot be kept.
int keep(Excel_SheetFormulas *s, int32_t row, int32_t column, CompactTable_Formula *f) {
  if (f == nullptr) {
    s->dropped++;
    f = CompactTable_Formula_create();
    if (f == nullptr) return 1;
    f->row = row;
    f->column = column;
  }
  f->flags |= CompactTable_Formula_FromSource;
  return CompactTable_addFormulaToList(&s->list, f);
}

int dropOutside(void *p, void *data) {
  auto *f = (const CompactTable_Formula *)p;
  auto *limits = (const uint32_t *)data;
  return (uint32_t)f->row >= limits[0] || (uint32_t)f->column >= limits[1] ? -3 : 0;
}

} // namespace

int Excel_SheetFormulas_hold(Excel_SheetFormulas *s, const uint8_t *body, uint32_t length) {
  int err = Excel_SheetFormulas_settle(s, 0, nullptr, 0);
  if (err != 0) return err;
  if (length < 4) return 0;
  if (length <= FormulaHead) return keep(s, (int32_t)Xls_le16(body), (int32_t)Xls_le16(body + 2), nullptr);
  s->pending = (uint8_t *)Pal_Mem_malloc(length);
  if (s->pending == nullptr) return 1;
  memcpy(s->pending, body, length);
  s->pendingLength = length;
  return 0;
}

int Excel_SheetFormulas_settle(Excel_SheetFormulas *s, uint16_t nextType, const uint8_t *next, uint32_t nextLength) {
  uint8_t *b = s->pending;
  if (b == nullptr) return 0;
  uint32_t n = s->pendingLength;
  s->pending = nullptr;
  s->pendingLength = 0;
  int32_t row = (int32_t)Xls_le16(b), column = (int32_t)Xls_le16(b + 2);
  uint32_t tokenLength = Xls_le16(b + 20);
  const uint8_t *tokens = b + FormulaHead;
  uint32_t available = n - FormulaHead;
  bool shared = (Xls_le16(b + 14) & 0x0008) != 0;
  CompactTable_Formula *f = nullptr;
  int err = 0;
  if (shared && (nextType == RecordShrfmla || nextType == RecordShrfmlaOld)) {
    // The first cell of a shared formula: the tokens are in SHRFMLA.
    if (nextLength >= 10) {
      err = translated(row, column, next + 10, Xls_le16(next + 8), nextLength - 10, &f);
      if (f != nullptr) {
        f->kind = CompactTable_Formula_SharedMaster;
        f->sharedIndex = s->masterCount++;
        anchorReferences(f);
      }
    }
  } else if (tokens[0] == TokenExp && tokenLength == 5 && available >= 5 && shared) {
    // Another cell of a shared formula: the master's tokens, shifted.
    const CompactTable_Formula *master = findAt(s->list, (int32_t)Xls_le16(tokens + 1), (int32_t)Xls_le16(tokens + 3));
    if (master != nullptr && master->kind == CompactTable_Formula_SharedMaster)
      err = shiftedCopy(master, row, column, &f);
  } else if (tokens[0] == TokenExp || tokens[0] == TokenTbl) {
    // The anchor of an array formula keeps the array's tokens and range;
    // cells inside an array and data tables keep their values only.
    if (tokens[0] == TokenExp && nextType == RecordArray && nextLength >= 14 && tokenLength == available) {
      err = translated(row, column, next + 14, Xls_le16(next + 12), nextLength - 14, &f);
      auto *range = f != nullptr ? (CompactTable_CellAddress *)Pal_Mem_malloc(2 * sizeof(CompactTable_CellAddress))
                                 : nullptr;
      if (f != nullptr && range == nullptr) {
        CompactTable_Formula_destroy(f);
        f = nullptr;
        err = 1;
      } else if (f != nullptr) {
        range[0] = {(int32_t)Xls_le16(next), (int32_t)next[4]};
        range[1] = {(int32_t)Xls_le16(next + 2), (int32_t)next[5]};
        f->kind = CompactTable_Formula_Array;
        f->range = range;
      }
    }
  } else {
    err = translated(row, column, tokens, tokenLength, available, &f);
  }
  Pal_Mem_free(b);
  if (err != 0) return err;
  return keep(s, row, column, f);
}

ArrayListPtr *Excel_SheetFormulas_take(Excel_SheetFormulas *s, uint32_t rows, uint32_t columns) {
  Pal_Mem_free(s->pending);
  s->pending = nullptr;
  ArrayListPtr *list = s->list;
  s->list = nullptr;
  uint32_t limits[2] = {rows, columns};
  if (list != nullptr) ArrayListPtr_enumerate(list, dropOutside, limits);
  return list;
}

void Excel_SheetFormulas_finalise(Excel_SheetFormulas *s) {
  Pal_Mem_free(s->pending);
  s->pending = nullptr;
  CompactTable_cleanupCellFormula(&s->list);
}
