// Writing the slides of a presentation read by the direct reader.
//
// Every shape the reader makes carries two string properties: "SaveShapeTag"
// (the kind of element it came from: spTree, grpSp, sp, cxnSp,
// graphicFrame, pic or other) and "SaveShapeIndex" ("slide:index", the
// element's place in its slide's shape tree in document order, the tree
// itself being 0). A save parses each slide part again, takes the shape
// elements out of the tree and puts them back in the document's order:
// a shape still in the document keeps its source element, brought up to
// date where the document changed it; a new shape gets an element from a
// template; a deleted shape's element is dropped. "SaveShapeSig" holds a
// digest of what the writer would change (geometry, fill and line, text)
// as it was when the indexes were given, so that an unedited shape keeps
// its source bytes. New pictures become media parts: JPEG for an image
// decoded from a JPEG, PNG (with its alpha) for any other.
#pragma once

#include <stdint.h>

#include "libraries/ooxml/ooxml_context.h"

struct Edr;
struct Edr_Object;
struct Image_Handle;

// An entry of a save's list of new pictures: the picture, the number of
// the media part it was written to and whether that part is a JPEG (else a
// PNG).
typedef struct Pptx_NewImage {
  struct Image_Handle *image;
  int32_t number;
  int32_t jpeg;
} Pptx_NewImage;

// Remembers the element a shape group came from ("other" for a tag that
// is none of the six shape kinds).
int Pptx_Save_Slide_setSaveShapeTag(struct Edr *doc, struct Edr_Object *object, OoxmlTagId tag);
// Numbers the shapes of every slide below root and records their digests.
int Pptx_Save_Slide_assignIndexes(struct Edr *doc, struct Edr_Object *root);

// Test seam: with force set, every shape saved on ctx's engine is written as
// if the document had changed it (its text, fill, line and geometry rebuilt
// from the model); other engines are untouched. 0, or Error_OutOfMemory.
int Pptx_Save_Slide_Test_forceRewrite(struct Kelda_Context *ctx, int force);
