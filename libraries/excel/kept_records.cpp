#include "libraries/excel/kept_records.h"

#include "libraries/platform/memory/pal_mem.h"

int CompactTable_Record_store(CompactTable_Record **head, CompactTable_Record **tail, int where,
                              uint16_t type, uint16_t length, uint32_t offset,
                              CompactTable_Record **out) {
  if (out != nullptr) *out = nullptr;
  if (head == nullptr || tail == nullptr || (where != 0 && where != 1)) return 8;
  auto *r = (CompactTable_Record *)Pal_Mem_calloc(1, sizeof(CompactTable_Record));
  if (r == nullptr) return 1;
  r->type = type;
  r->length = length;
  r->offset = offset;
  if (*head == nullptr) {
    *head = *tail = r;
  } else if (where == 1) {
    (*tail)->next = r;
    *tail = r;
  } else {
    r->next = *head;
    *head = r;
  }
  if (out != nullptr) *out = r;
  return 0;
}

CompactTable_Record *CompactTable_Record_getNext(const CompactTable_Record *r) {
  return r != nullptr ? r->next : nullptr;
}
uint16_t CompactTable_Record_getType(const CompactTable_Record *r) { return r != nullptr ? r->type : 0; }
uint16_t CompactTable_Record_getLength(const CompactTable_Record *r) { return r != nullptr ? r->length : 0; }
uint32_t CompactTable_Record_getOffset(const CompactTable_Record *r) { return r != nullptr ? r->offset : 0; }

int CompactTable_Record_setOffset(CompactTable_Record *r, uint32_t offset) {
  if (r == nullptr) return 16;
  r->offset = offset;
  return 0;
}

uint32_t CompactTable_Record_getBlockOffset(const CompactTable_Record *r) {
  return r != nullptr ? CompactTable_RecordBlock_getStartPosition(r->block) : 0;
}
uint32_t CompactTable_Record_getBlockLength(const CompactTable_Record *r) {
  return r != nullptr ? CompactTable_RecordBlock_getLength(r->block) : 0;
}

namespace {
int ensureBlock(CompactTable_Record *r) {
  if (r == nullptr) return 16;
  if (r->block == nullptr) r->block = CompactTable_RecordBlock_create();
  return r->block == nullptr ? 1 : 0;
}
} // namespace

int CompactTable_Record_setBlockOffset(CompactTable_Record *r, uint32_t offset) {
  int err = ensureBlock(r);
  if (err == 0) r->block->start = offset;
  return err;
}

int CompactTable_Record_setBlockLength(CompactTable_Record *r, uint32_t length) {
  int err = ensureBlock(r);
  if (err == 0) r->block->length = length;
  return err;
}

void CompactTable_Record_destroyAll(CompactTable_Record **head, CompactTable_Record **tail) {
  if (head != nullptr) {
    CompactTable_Record *r = *head;
    while (r != nullptr) {
      CompactTable_Record *next = r->next;
      Pal_Mem_free(r->block);
      Pal_Mem_free(r);
      r = next;
    }
    *head = nullptr;
  }
  if (tail != nullptr) *tail = nullptr;
}

CompactTable_RecordBlock *CompactTable_RecordBlock_create(void) {
  return (CompactTable_RecordBlock *)Pal_Mem_calloc(1, sizeof(CompactTable_RecordBlock));
}
void CompactTable_RecordBlock_destroy(CompactTable_RecordBlock *block) { Pal_Mem_free(block); }
uint32_t CompactTable_RecordBlock_getStartPosition(const CompactTable_RecordBlock *b) {
  return b != nullptr ? b->start : 0;
}
uint32_t CompactTable_RecordBlock_getLength(const CompactTable_RecordBlock *b) {
  return b != nullptr ? b->length : 0;
}
void CompactTable_RecordBlock_setStartPosition(CompactTable_RecordBlock *b, uint32_t start) {
  if (b != nullptr) b->start = start;
}
void CompactTable_RecordBlock_setLength(CompactTable_RecordBlock *b, uint32_t length) {
  if (b != nullptr) b->length = length;
}
