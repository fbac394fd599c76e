// The plain-text document agent and its reader. A text file is decoded to
// 16-bit text in a detected or configured encoding and built as monospaced
// text on pages (groups of style name 1); "http://" and "https://"
// addresses become link groups (style name 2). Documents that load on
// demand get a first pass that only finds the page starts (every 66th line,
// lines wrapping after 85 characters), reading at first only as far as the
// first page's end and the rest when the page processor asks, and each
// page is built when it is asked for from the page table: the offset of the chunk the page starts
// in, the index of its first character in that chunk's text, the
// decoder's state at the chunk's start, and whether the page's first
// character begins a line (so that a page read alone marks a leading space
// as the whole document's pass does).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/core/agent_list.h"
#include "libraries/edr/edr.h"
#include "libraries/strings/codepages/uconv.h"

struct File;

enum { Txt_ChunkSize = 4096, Txt_LinesPerPage = 65, Txt_ColumnsPerLine = 85 };

typedef struct Txt_PageStart {
  uint64_t offset;          // file offset of the chunk the page starts in
  int32_t index;            // first unit of the page within that chunk's text
  Uconv_FilterState state;  // the decoder's state at the chunk's start
  int32_t lineStart;        // 1 when the unit before the page is a line end
} Txt_PageStart;

typedef struct Txt_Context {
  Kelda_Context *ctx;
  Edr *doc;
  Edr_Obj root; // claimed
  struct File *file;
  Uconv_Filter filter;
  Uconv_FilterState state;
  Txt_PageStart *pages; // pageCount entries and, once the first pass ends, the end entry
  int32_t capacity;
  int32_t pageCount; // page starts found
  int paragraph;
  int paged;
  // the first pass: it reads on from scanOffset while scanning is 1; the
  // pages before the last start found are whole (each has its section),
  // and the last one too once the text has ended
  uint64_t scanOffset;
  int scanning;
  int scanError; // the error that ended the first pass early; 0: none
  // the first pass's counters
  int32_t column, line;
  int boundaryFound;
  int afterLineEnd;         // the last unit the first pass saw ends a line
  // 1 when the next unit processText reads begins a line (carried across
  // calls, so that chunk and page boundaries do not change the text)
  int lineStart;
  // text carried from one processText call to the next (an undecided link)
  uint16_t *carry;
  int32_t carryLength;
} Txt_Context;

int DA_Txt_initialise(Kelda_Context *ctx, DocumentAgent *agent);
void DA_Txt_finalise(Kelda_Context *ctx, DocumentAgent *agent);
// 100 for text/plain (any case), else 0.
int DA_Txt_evaluateMimeType(Kelda_Context *ctx, DocumentAgent *agent, const uint16_t *mime, int *score);
// 50 and file type 29 when the first 1024 bytes are text, else 0.
int DA_Txt_evaluateContent(Kelda_Context *ctx, DocumentAgent *agent, struct File *file, int *score,
                           uint32_t *fileType);
int DA_Txt_translate(Kelda_Context *ctx, DocumentAgent *agent, void *pageSettings, struct File *file, void *doc,
                     void *rootGroup);
int DA_Txt_translatePage(void *doc, int page);
// The agent's findPages: Txt_Parse_findPages on the document's context;
// 0 with *more 0 for a document read whole.
int DA_Txt_findPages(void *doc, int wanted, int *more);
void DA_Txt_finaliseContext(void *doc);

// Reads file into doc under root. pageSettings (or null) are 32-bit words:
// the third the left and right margins, the fourth the top and bottom.
// The file is the reader's from now on.
int Txt_Parse(Kelda_Context *ctx, struct File *file, Edr *doc, Edr_Obj root, const int32_t *pageSettings);
// Builds page n of a document read on demand; 8 for a null context or a
// page out of range (one the first pass has not found whole yet).
int Txt_Parse_translatePage(Txt_Context *context, int page);
// Goes on with the first pass of a document read on demand, which reads
// only as far as its first page before the load goes on: finds pages
// until the document holds wanted pages or the text ends, each found
// page a placeholder. *more is 1 while pages are left to find. 0, 8 for a
// null context or one read whole, or the error that ended the pass (given
// again to every later call: the pages found stay as they are).
int Txt_Parse_findPages(Txt_Context *context, int wanted, int *more);
// Closes the file and frees the context. Null allowed.
void Txt_Parse_finaliseContext(Txt_Context *context);

// Internal steps, shared with the tests.
int processText(Txt_Context *c, Edr_Obj group, const uint16_t *text, int32_t length, int paragraph, int last);
int createUrlGroup(Txt_Context *c, Edr_Obj parent, const uint16_t *text, int32_t length);
int addLinkStyle(struct Edr_StyleSheet *sheet, int32_t state, const uint8_t colour[4]);
int getPageBoundaries(Txt_Context *c, const uint16_t *text, int32_t length, uint64_t offset,
                      const Uconv_FilterState *state);
int placeHolderPage(Txt_Context *c, int page);
