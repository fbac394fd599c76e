// The text a laid-out object shows and where it lies in the document's
// text. A laid-out text run may point straight into its text object or hold
// a copy that differs in case and in replaced formatting characters (after
// reflow); the offset conversions match the two. White space here is a
// character up to U+0020, or U+3000.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

struct Edr;
struct Edr_Object;
struct Edr_Layout_Page;
struct Layout_CompactTable_Extract;
struct CompactText_Reader;
typedef struct Edr_Layout_StaticObject Edr_Layout_StaticObject;

typedef struct Layout_Extract {
  struct CompactText_Reader *compact; // extraction state of a compact text object, else null
  Edr_Layout_StaticObject *object;
  int32_t ownsText;
  uint16_t *text;
  int32_t length;
  int32_t trailing; // white space of the document counted after the run
} Layout_Extract;

// 0 or 1 (no memory; *record null).
int Layout_extractStart(Layout_Extract **record, Edr_Layout_StaticObject *object);
int Layout_extractRestart(Layout_Extract *record, Edr_Layout_StaticObject *object);
// Null allowed.
void Layout_extractFinish(Layout_Extract *record);
// The compact text's number of pieces, 1 for other kinds.
int Layout_extractCountSubstrings(Edr_Layout_StaticObject *object);
// The current piece's box (compact text: on error the object's own box and
// the error), other kinds the object's box moved by its offset.
int Layout_extractTextBox(Layout_Extract *record, BoundingBox *box);
// The run's text (valid until the next call or finish) and length. With
// the document text docText of docLength given, white space of the
// document just after the run is added as trailing white space. A style
// that collapses white space gets one space per run of it. A compact text
// object gives its next piece on each call (length 0 at the end); in mode 1
// its glyph codes are turned into characters through the object's font.
// 0 or an error (1 when the mode-1 copy cannot be made; outputs not set).
int Layout_extractText(Layout_Extract *record, const uint16_t **text, int32_t *length,
                       const uint16_t *docText, int32_t docLength, int mode);
// The whole text of a run's text object: 1 to go on, 0 at the end of a
// compact table.
int Layout_extractObjectFullText(Edr_Layout_StaticObject *object, const uint16_t **text,
                                 int32_t *length, struct Layout_CompactTable_Extract **table);
// Offset in textObj's text at which run starts; *found is 1 when the run
// was matched. 0 or an error.
int Edr_Visual_getEdrTextOffset(struct Edr *doc, struct Edr_Object *textObj,
                                Edr_Layout_StaticObject *run, struct Edr_Layout_Page *firstPage,
                                int32_t *offset, int *found);
// The document offset of point (x, y) relative to the run and whether the
// point lies after the middle of its character. 0 or an error.
int Edr_Visual_getTextOffsetAtObjPoint(struct Edr *doc, Edr_Layout_StaticObject *run,
                                       struct Edr_Layout_Page *firstPage, int32_t x, int32_t y,
                                       int32_t *offset, int *after);
