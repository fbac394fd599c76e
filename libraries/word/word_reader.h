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
// pages of 512 bytes, read at load). The text is read in the file's order,
// so a search starts at the page found last.
typedef struct MSWord_Bte {
  uint32_t count;
  uint32_t *fc;
  uint8_t *pages;
  uint32_t last;  // the page found last
  int ascending;  // 1 when the offsets rise throughout (set at load)
} MSWord_Bte;

enum { MSWord_PageSize = 512 };

// Loads a bin table (pair WordFib_PlcfBteChpx or WordFib_PlcfBtePapx) and
// its pages; an absent table is empty. A Word 6 table that lists fewer
// pages than its FIB counts goes on with the pages that follow its last one
// on disk. 3600 for a table outside its stream.
int MSWord_Bte_load(wordDocInfo *info, int pair, MSWord_Bte *bte);
void MSWord_Bte_release(MSWord_Bte *bte);
// The properties of the run holding the file offset: *bytes and *available
// point into the page (null: default properties). Paragraph tables give
// the PAPX (its count byte first), character tables the CHPX (its length
// byte first). The last FC of a page belongs to its last character run but
// to no paragraph run. 3844 when no page or run holds the offset.
int MSWord_Bte_find(MSWord_Bte *bte, uint32_t fc, int paragraphs, int word97, const uint8_t **bytes,
                    uint32_t *available);
// The page holding the file offset (the table's last offset counting as
// its last page's), or count when none.
uint32_t MSWord_Bte_page(MSWord_Bte *bte, uint32_t fc);

// Word properties as document style properties, added to rule: a run's
// character properties; a paragraph's (with its mark's font size); a
// section's page, margins, borders, columns, page-number format, line grid
// and the keys of its six master pages (even header, even footer, odd
// header, odd footer, first header, first footer; 0 for none).
int MSWord_Edr_TextGroup_createStyleRule(const WordCHP *chp, struct Edr_StyleRule *rule, wordDocInfo *info);
int MSWord_Edr_Paragraph_createStyleRule(const WordPAP *pap, const WordCHP *chp, struct Edr_StyleRule *rule);
int MSWord_Edr_Section_createStyleRule(const WordSEP *sep, const int32_t *keys, struct Edr_StyleRule *rule);

// A field code's data mark (a special U+0001 whose data, a link's or a form
// field's, stands in the "Data" stream) as the reader keeps it in the code:
// the mark followed by three private-use units holding the data's place,
// 11, 11 and 10 bits from the lowest. MSWord_FieldData_units is the length
// of the kept mark at code[i] (0 when none stands there) and *place the
// data's place.
enum { MSWord_FieldData_Length = 4 };
int32_t MSWord_FieldData_units(const uint16_t *code, int32_t i, int32_t n, uint32_t *place);
void MSWord_FieldData_put(uint16_t *to, uint32_t place);

// Kinds of field the reader acts on.
enum { MSWord_Field_Other = 0, MSWord_Field_Hyperlink = 1, MSWord_Field_PageRef = 2, MSWord_Field_Page = 3 };

// The kind of a field from its code (the characters between its begin and
// separator marks) and, for HYPERLINK and PAGEREF, the link's target: a
// target holding "\" or "/" as it stands ("\\" read as one), any other
// as "#" and the bookmark's name. *target is new (caller frees) or null.
// 1 on out of memory.
int MSWord_Edr_TextGroup_fieldTarget(const uint16_t *code, int32_t length, int *kind, uint16_t **target);

// The builders of one load, each a step of the driver's walk: the document
// record (the group names, the default rules, the bin tables), a section
// record per section (its SEP, its group and its table state; also made
// over a master page's group for a header or footer story), a paragraph
// record per paragraph and a run group per run. Every create hands out its
// record even when it fails after allocating, for the matching release.
typedef struct MSWord_Edr_Document MSWord_Edr_Document;
typedef struct MSWord_Edr_Section MSWord_Edr_Section;
typedef struct MSWord_Edr_MasterPage MSWord_Edr_MasterPage;
typedef struct MSWord_Edr_Paragraph MSWord_Edr_Paragraph;
typedef struct MSWord_Edr_TextGroup MSWord_Edr_TextGroup;
struct Edr;
struct Edr_Object;

// The document record over doc and its root group; loads the bin tables
// when info has its streams. 1 on out of memory.
int MSWord_Edr_Document_create(struct Edr *doc, struct Edr_Object *root, wordDocInfo *info, const WordDOP *dop,
                               MSWord_Edr_Document **out);
void MSWord_Edr_Document_destroy(MSWord_Edr_Document **record);

// The section starting at cp: its properties, its headers and footers as
// master pages, its group last under the root. *out is set whenever the
// record was made, failure or not.
int MSWord_Edr_Section_create(int32_t cp, MSWord_Edr_Document *document, MSWord_Edr_Section **out);
// The paragraphs of [start, end) of the current story into the section.
int MSWord_Edr_Section_addParagraphs(int32_t start, int32_t end, MSWord_Edr_Section *section, wordDocInfo *info);
// Closes the section's open table, releases its group and frees the record;
// gives the table's result.
int MSWord_Edr_Section_release(MSWord_Edr_Section **section);

// A master page with the next key; its header or footer group (with the
// section's header or footer margin) comes with a section record over it.
int MSWord_Edr_MasterPage_create(MSWord_Edr_Document *document, MSWord_Edr_MasterPage **out);
int MSWord_Edr_MasterPage_createHeader(MSWord_Edr_MasterPage *page, MSWord_Edr_Section **out,
                                       const MSWord_Edr_Section *section);
int MSWord_Edr_MasterPage_createFooter(MSWord_Edr_MasterPage *page, MSWord_Edr_Section **out,
                                       const MSWord_Edr_Section *section);
int MSWord_Edr_MasterPage_release(MSWord_Edr_MasterPage **page);

// The paragraph holding cp, up to its mark, in the section's text being
// read: its group (none for a row end) with its rule, record and list
// number. *out stays null when cp lies outside that text.
int MSWord_Edr_Paragraph_create(int32_t cp, MSWord_Edr_Section *section, MSWord_Edr_Paragraph **out, int flag);
// The runs of the paragraph from start up to *end (cut at the paragraph);
// *end becomes the position after the paragraph's mark.
int MSWord_Edr_Paragraph_addText(int32_t start, int32_t *end, MSWord_Edr_Paragraph *paragraph, wordDocInfo *info);
// Ends the paragraph's text, tells the table state, frees the record.
int MSWord_Edr_Paragraph_release(MSWord_Edr_Paragraph **paragraph);

// The characters [first, end) of one run into the paragraph; *next is end.
int MSWord_Edr_TextGroup_add(int32_t first, int32_t end, int32_t *next, MSWord_Edr_Paragraph *paragraph);
// Text that is not in the file (a list number) as its own run in the
// CHP's look, hidden when asked; nothing for an empty text or a row end.
int MSWord_Edr_TextGroup_addGeneratedText(const WordCHP *chp, MSWord_Edr_Paragraph *paragraph, const uint16_t *text,
                                          int32_t length, int hidden);
// The end of a paragraph's text: a paragraph that shows nothing gets an
// empty run in its mark's look, which gives it its line height.
int MSWord_Edr_TextGroup_paragraphEnd(MSWord_Edr_Paragraph *paragraph);
// Makes the run's group (last under its parent, in its style) when it has
// none yet.
int MSWord_Edr_TextGroup_createEdr(MSWord_Edr_TextGroup *run);
