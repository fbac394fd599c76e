// Highlighting laid-out text between two display positions.
//
// A display position names one unit of laid-out text: the page, the
// container and the laid-out object holding it, the text piece of that
// object (compact text has several, a text run one) and the unit's offset
// in the piece. Layout_selectText measures every selected piece between two
// positions, joins the pieces of a line so that they neither gap nor
// overlap, and gives each piece's outline to its container's decorations in
// the search colours of the document's visual data. The caller holds the
// document and visual-data read locks.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

struct Edr;
struct Edr_Layout_Page;
struct Layout_Container;
struct Layout_Extract;
typedef struct Edr_Layout_StaticObject Edr_Layout_StaticObject;

typedef struct Layout_DisplayPosition {
  struct Edr *doc;
  int32_t pageNumber;
  struct Edr_Layout_Page *page;
  struct Layout_Container *container;
  Edr_Layout_StaticObject *object;
  int32_t substring; // text piece of the object, from 0
  int32_t offset;    // unit in that piece
  uint32_t flags;    // bit 0: the search's start point lies in this piece
} Layout_DisplayPosition;

// Highlight modes: bit 1 the search-list colours (else the search colours),
// bit 2 replaces an identical highlight already shown.
enum {
  Layout_Select_Current = 1,
  Layout_Select_Listed = 2,
  Layout_Select_MadeCurrent = 5,
  Layout_Select_Demoted = 6
};

// Highlights the units from start to end (both included), page by page.
// *firstLine (when given) gets the box of the highlight's first line on its
// page, or {0x7FFFFFFF, 0x7FFFFFFF, -0x80000000, -0x80000000} when nothing
// was highlighted. 0, 1 (no memory) or the first measuring or drawing error.
int Layout_selectText(struct Edr *doc, const Layout_DisplayPosition *start,
                      const Layout_DisplayPosition *end, BoundingBox *firstLine, int mode);

// The paragraph a text object belongs to: its nearest block ancestor, else
// its parent. Highlights and matches never leave one paragraph.
struct Edr_Object *Layout_paragraphOf(struct Edr *doc, struct Edr_Object *obj);

// Removes the search and selection highlights (not the focus) of every
// container of every page, nested groups included.
void Layout_deselectAll(struct Edr *doc);

// The box (in the coordinates of the object's container) of units first to
// last of the extraction record's current piece, whose text is text of
// length units. 0 or the measuring error.
int Layout_getSubstringBox(struct Layout_Extract *record, const uint16_t *text, int32_t length,
                           int32_t first, int32_t last, BoundingBox *box);
