// Source records a spreadsheet reader keeps for the writer: which record, how
// long, where its body lies in the source workbook stream, and optionally a
// block of following bytes (continuations and the like) that belong to it.
// A list is a head and a tail pointer; whoever holds it at the end frees it
// with CompactTable_Record_destroyAll.
#pragma once

#include <stdint.h>

typedef struct CompactTable_RecordBlock {
  uint32_t start;  // stream offset
  uint32_t length; // bytes
} CompactTable_RecordBlock;

typedef struct CompactTable_Record {
  uint16_t type;
  uint16_t length;
  uint32_t offset; // of the body, just after its header; 0 for synthetic entries
  CompactTable_RecordBlock *block;
  struct CompactTable_Record *next;
} CompactTable_Record;

// Allocates an entry without a block: where 1 appends after the tail, 0
// puts it before the head (an empty list takes it as head and tail either
// way). 8 for another where (nothing kept), 1 out of memory. *out (when
// given) receives the entry.
int CompactTable_Record_store(CompactTable_Record **head, CompactTable_Record **tail, int where,
                              uint16_t type, uint16_t length, uint32_t offset,
                              CompactTable_Record **out);
CompactTable_Record *CompactTable_Record_getNext(const CompactTable_Record *record);
uint16_t CompactTable_Record_getType(const CompactTable_Record *record);
uint16_t CompactTable_Record_getLength(const CompactTable_Record *record);
uint32_t CompactTable_Record_getOffset(const CompactTable_Record *record);
// 0, or 16 for a null record.
int CompactTable_Record_setOffset(CompactTable_Record *record, uint32_t offset);
// The block's start and length; 0 without a record or a block.
uint32_t CompactTable_Record_getBlockOffset(const CompactTable_Record *record);
uint32_t CompactTable_Record_getBlockLength(const CompactTable_Record *record);
// Give the record a block when it has none, then set the value: 16 for a
// null record, 1 out of memory.
int CompactTable_Record_setBlockOffset(CompactTable_Record *record, uint32_t offset);
int CompactTable_Record_setBlockLength(CompactTable_Record *record, uint32_t length);
// Frees every entry and its block; clears both ends.
void CompactTable_Record_destroyAll(CompactTable_Record **head, CompactTable_Record **tail);

// A zeroed block, or null out of memory.
CompactTable_RecordBlock *CompactTable_RecordBlock_create(void);
void CompactTable_RecordBlock_destroy(CompactTable_RecordBlock *block);
uint32_t CompactTable_RecordBlock_getStartPosition(const CompactTable_RecordBlock *block);
uint32_t CompactTable_RecordBlock_getLength(const CompactTable_RecordBlock *block);
void CompactTable_RecordBlock_setStartPosition(CompactTable_RecordBlock *block, uint32_t start);
void CompactTable_RecordBlock_setLength(CompactTable_RecordBlock *block, uint32_t length);
