// The .doc document agent and the driver that reads a file into a
// document: recognition by MIME type and by content, the bin tables of
// character and paragraph runs with their 512-byte pages, and the walk over
// the main text that makes one paragraph group per paragraph mark and one
// run group per stretch of equal character properties, each styled by a
// shared rule made from the Word properties.
//
// Every number taken from the file is bounded: bin tables are cut to their
// stream, a page whose run count or offsets leave the page is treated as
// holding no properties, and text that cannot be reached through the piece
// table ends the walk with the reader's code (the driver then reports 3840,
// read with losses, for what it kept).
#pragma once

#include <stdint.h>

#include "libraries/word/word_doc_info.h"

struct Kelda_Context;
struct DocumentAgent;
struct File;

// The agent's fill function for the engine's agent table.
int MSWord_initialise(struct Kelda_Context *ctx, struct DocumentAgent *agent);
int Msword_translateDocument(struct Kelda_Context *ctx, struct DocumentAgent *agent, void *loadData,
                             struct File *file, void *doc, void *rootGroup);

// One bin table: count + 1 file offsets, the page of each entry (count
// pages of 512 bytes, read at load).
typedef struct MSWord_Bte {
  uint32_t count;
  uint32_t *fc;
  uint8_t *pages;
} MSWord_Bte;

enum { MSWord_PageSize = 512 };

// Loads a bin table (pair WordFib_PlcfBteChpx or WordFib_PlcfBtePapx) and
// its pages; an absent table is empty. 3600 for a table outside its stream.
int MSWord_Bte_load(wordDocInfo *info, int pair, MSWord_Bte *bte);
void MSWord_Bte_release(MSWord_Bte *bte);
// The properties of the run holding the file offset: *bytes and *available
// point into the page (null: default properties). Paragraph tables give
// the PAPX (its count byte first), character tables the CHPX (its length
// byte first). 3844 when no page holds the offset.
int MSWord_Bte_find(const MSWord_Bte *bte, uint32_t fc, int paragraphs, int word97, const uint8_t **bytes,
                    uint32_t *available);
