// Drawings of a WordprocessingML part: the WordprocessingML drawing
// elements (wp:inline, wp:anchor with their extent, position, wrapping and
// document properties) read here, every other element of a w:drawing
// collected by a DrawingML drawing context and drawn into a picture group
// of the run at the end of w:drawing.
#pragma once

#include <stdint.h>

#include "libraries/ooxml/ooxml_context.h"

struct Edr;
struct Edr_Object;
struct Drawingml_AutoShape;
typedef struct Wordml_Context Wordml_Context;

enum { WpDrawing_MaxDepth = 256 };

typedef struct WpDrawingInfo {
  Wordml_Context *tc;
  const uint16_t *partName; // of the part being read, for its relationships
  struct Opc_Rels *partRels; // that part's relationships when already read (not owned), or null
  int kind;                 // 2 none yet, 0 anchored, 1 inline
  int behindDoc;
  int64_t cx, cy;           // EMU
  int hRel, vRel;           // reference codes, 8 when not given
  int32_t id;
  int64_t hOffset, vOffset; // EMU
  int32_t relativeHeight;
  int wrapType;             // 0 none, 1 square, 2 tight, 3 through, 4 top and bottom
  int wrapSide;             // 0 both, 1 largest, 2 left, 3 right, 4 not given
  int depth;
  OoxmlTagId stack[WpDrawing_MaxDepth];
  uint8_t forwarded[WpDrawing_MaxDepth]; // the element went to the drawing context
  struct Drawingml_AutoShape *shape;
} WpDrawingInfo;

// Starts a drawing read inside run (the provisional target). 0, 1 out of
// memory, 32001 when the drawing context cannot be made.
int WpDrawingInfo_initialise(WpDrawingInfo *info, Wordml_Context *tc, const uint16_t *partName, char **prefixes,
                             struct Edr_Object *run);
void WpDrawingInfo_finalise(WpDrawingInfo *info);
// Every element inside w:drawing (w:drawing itself excluded).
int WpDrawing_startElement(WpDrawingInfo *info, const char *name, OoxmlTagId tag, const char **attributes);
int WpDrawing_endElement(WpDrawingInfo *info);
int WpDrawing_characterData(WpDrawingInfo *info, const char *text, int length);
// Draws the collected drawing into picture, a group of run.
int WpDrawing_drawObject(WpDrawingInfo *info, struct Edr *doc, struct Edr_Object *run, struct Edr_Object *picture,
                         int hidden);
// The relationship resolver given to the drawing context.
int handleRelsCallback(void *info, const char *id, char *buffer, int size, int *needed);
// The anchor's relative-to codes of a position keyword, for writing
// back: horizontally Column 1, Page 6, Margin 4; vertically Paragraph 6,
// Page 5, Margin 3; anything else 8.
int WpDrawing_imageAnchorStyleToHRel(uint16_t keyword);
int WpDrawing_imageAnchorStyleToVRel(uint16_t keyword);
