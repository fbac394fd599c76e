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
struct Edr_StyleRule;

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

// Word properties as document style properties, added to rule: a run's
// character properties; a paragraph's (with its mark's font size); a
// section's page, margins, borders, columns, page-number format, line grid
// and the keys of its six master pages (even header, even footer, odd
// header, odd footer, first header, first footer; 0 for none).
int MSWord_Edr_TextGroup_createStyleRule(const WordCHP *chp, struct Edr_StyleRule *rule, wordDocInfo *info);
int MSWord_Edr_Paragraph_createStyleRule(const WordPAP *pap, const WordCHP *chp, struct Edr_StyleRule *rule);
int MSWord_Edr_Section_createStyleRule(const WordSEP *sep, const int32_t *keys, struct Edr_StyleRule *rule);

// Kinds of field the reader acts on.
enum { MSWord_Field_Other = 0, MSWord_Field_Hyperlink = 1, MSWord_Field_PageRef = 2, MSWord_Field_Page = 3 };

// The kind of a field from its code (the characters between its begin and
// separator marks) and, for HYPERLINK and PAGEREF, the link's target: a
// target holding "\" or "/" as it stands ("\\" read as one), any other
// as "#" and the bookmark's name. *target is new (caller frees) or null.
// 1 on out of memory.
int MSWord_Edr_TextGroup_fieldTarget(const uint16_t *code, int32_t length, int *kind, uint16_t **target);
