// A sheet's drawing part: each anchor's geometry, and each top-level shape,
// picture, connector, graphic frame or group handed to a DrawingML shape
// context together with the index of its anchor; once the sheet's rows and
// columns are sized, every object is placed by its anchor. Markup
// compatibility blocks are read through their fallback only.
#include <string.h>

#include "libraries/drawingml/drawingml.h"
#include "libraries/drawingml/drawingml_autoshape.h"
#include "libraries/excel/compact_table.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/strings/text/ustring.h"

// Expat callbacks drive a small state machine held in one struct: the depth at which an anchor, a
// forwarded object or a skipped block opened tells its own end element from the others. While an
// object is open, its events go straight to its shape context; otherwise they fill the newest
// anchor. Objects name their anchor by index because both arrays move as they grow. Calls run
// initialise, parse, process, finalise: process needs the row and column sizes, and the size
// callback reports during parsing how far two-cell anchors reach. The first error stops further
// handling.
struct Ssml_SsDrawing {
  Ooxml_Context *ooxml;
  // A copy that initialise makes and finalise frees; the Ooxml_Context and the callback context
  // are borrowed.
  uint16_t *partName;
  int (*sizeCallback)(void *, int32_t, int32_t);
  void *callbackContext;
  char *prefixes[Ooxml_Slot_Count];
  Ooxml_XmlnsScopes xmlnsScopes; // the declarations below the root, each until its element ends
  int error;
  // Open elements, the root counting as 1, so a start and its end see the same number.
  int32_t depth;
  // The anchor being read.
  Ssml_Anchor *anchors;
  int32_t anchorCount, anchorCapacity;
  int32_t anchorDepth; // -1 outside an anchor
  bool gotFrom, gotTo, gotPos, gotExt;
  int marker;          // 1 from, 2 to
  int field;           // 0 colOff, 1 rowOff, 2 col, 3 row, -1 none
  // Row 0 is for from and row 1 for to, with columns numbered as field. endAnchor wants all four
  // set in a marker that the anchor's kind needs.
  bool fields[2][4];
  char text[32];
  int32_t textLength;
  // The open top-level object and the blocks skipped.
  Drawingml_AutoShape *open;
  int32_t openDepth;
  int32_t skipDepth; // inside an mc:Choice: -1 none
  // Owns the shape contexts; open is a second pointer to the newest one while it is being fed.
  Ssml_DrawingObject *objects;
  int32_t objectCount, objectCapacity;
};

namespace {

enum {
  X_absoluteAnchor = 0, X_col = 4, X_colOff = 5, X_cxnSp = 6, X_ext = 7, X_from = 8, X_graphicFrame = 9, X_grpSp = 10,
  X_oneCellAnchor = 13, X_pic = 14, X_pos = 15, X_row = 16, X_rowOff = 17, X_sp = 18, X_to = 21, X_twoCellAnchor = 22
};

OoxmlTagId xdr(int index) { return Ooxml_TagId_make(Ooxml_Slot_SpreadsheetDrawing, index); }
OoxmlTagId mc(int index) { return Ooxml_TagId_make(Ooxml_Slot_MarkupCompatibility, index); }

// Elements inside an open object do not get this far, so a picture within a group has no entry of
// its own.
bool isObject(OoxmlTagId id) {
  return id == xdr(X_sp) || id == xdr(X_cxnSp) || id == xdr(X_graphicFrame) || id == xdr(X_pic) || id == xdr(X_grpSp);
}

// Zero is ignored, and a later error cannot replace the first one.
void fail(Ssml_SsDrawing *d, int err) {
  if (err != 0 && d->error == 0) d->error = err;
}

// A sheet's last column and row (0-based), and the largest EMU offset whose
// length fits 16.16 inches: anchors are held to these before they are
// converted, so that no product leaves 64 bits.
const int64_t LastColumn = 0x3FFF, LastRow = 0xFFFFF;
// Comes to 29,963,059,186 EMU, so the product with 65536 in emuToInches stays near 2 to the power
// 51.
const int64_t MaxEmu = (int64_t)0x7FFFFFFF * 914400 / 65536;

int64_t clampTo(int64_t v, int64_t low, int64_t high) { return v < low ? low : v > high ? high : v; }

// Reads a sign and the leading digits: "-5" gives -5, "12a" gives 12, and null or no digits give
// 0. Once the value reaches 2 to the power 50 further digits are dropped, which keeps the
// multiplication by ten within 64 bits.
int64_t readInt64(const char *text) {
  if (text == nullptr) return 0;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') text++;
  int64_t v = 0;
  for (; *text >= '0' && *text <= '9'; text++)
    if (v < ((int64_t)1 << 50)) v = v * 10 + (*text - '0');
  return negative ? -v : v;
}

// Takes over the shape only when it returns 0; after a failure the caller still has to destroy it.
int addObject(Ssml_SsDrawing *d, Drawingml_AutoShape *shape) {
  if (d->objectCount == d->objectCapacity) {
    int32_t capacity = d->objectCapacity == 0 ? 8 : d->objectCapacity * 2;
    auto *grown = (Ssml_DrawingObject *)Pal_Mem_realloc(d->objects, (size_t)capacity * sizeof(Ssml_DrawingObject));
    if (grown == nullptr) return Error_OutOfMemory;
    d->objects = grown;
    d->objectCapacity = capacity;
  }
  d->objects[d->objectCount++] = {shape, d->anchorDepth >= 0 ? d->anchorCount - 1 : -1, 0, {0, 0, 0, 0}};
  return 0;
}

void startAnchor(Ssml_SsDrawing *d, OoxmlTagId id) {
  if (d->anchorCount == d->anchorCapacity) {
    int32_t capacity = d->anchorCapacity == 0 ? 8 : d->anchorCapacity * 2;
    auto *grown = (Ssml_Anchor *)Pal_Mem_realloc(d->anchors, (size_t)capacity * sizeof(Ssml_Anchor));
    if (grown == nullptr) return fail(d, Error_OutOfMemory);
    d->anchors = grown;
    d->anchorCapacity = capacity;
  }
  // The array may have just moved, so a reference to an anchor must not be kept across a call to
  // startAnchor. The memory is not zeroed by realloc, hence the memset.
  Ssml_Anchor &a = d->anchors[d->anchorCount++];
  memset(&a, 0, sizeof a);
  a.kind = id == xdr(X_absoluteAnchor) ? 1 : id == xdr(X_oneCellAnchor) ? 2 : 3;
  d->anchorDepth = d->depth;
  // These flags describe the newest anchor alone and must start clear, or an incomplete anchor
  // would pass on what the one before it supplied.
  d->gotFrom = d->gotTo = d->gotPos = d->gotExt = false;
  memset(d->fields, 0, sizeof d->fields);
}

void endAnchor(Ssml_SsDrawing *d) {
  Ssml_Anchor &a = d->anchors[d->anchorCount - 1];
  d->anchorDepth = -1;
  bool fromOk = d->gotFrom && d->fields[0][0] && d->fields[0][1] && d->fields[0][2] && d->fields[0][3];
  bool toOk = d->gotTo && d->fields[1][0] && d->fields[1][1] && d->fields[1][2] && d->fields[1][3];
  // A two-cell anchor needs both markers in full, a one-cell anchor from and ext, an absolute one
  // pos and ext. Anything less fails the whole drawing.
  bool ok = a.kind == 3 ? fromOk && toOk : a.kind == 2 ? fromOk && d->gotExt : d->gotPos && d->gotExt;
  if (!ok) return fail(d, Drawingml_Error_BadColour);
  if (a.kind == 3 && d->sizeCallback != nullptr) {
    // Positions are 0-based and the callback takes counts: a to marker at column 4, row 9 reports
    // 5 columns and 10 rows.
    int64_t columns = clampTo(a.to[2], 0, LastColumn) + 1, rows = clampTo(a.to[3], 0, LastRow) + 1;
    if (columns > 0 && rows > 0) d->sizeCallback(d->callbackContext, (int32_t)columns, (int32_t)rows);
  }
}

void XMLCALL startElement(void *user, const char *name, const char **attributes) {
  auto *d = (Ssml_SsDrawing *)user;
  if (d->error != 0) return;
  // Counted before the skip test because endElement counts down inside skipped blocks too.
  d->depth++;
  if (d->skipDepth >= 0) return;
  if (Ooxml_XmlnsScopes_declare(&d->xmlnsScopes, d->depth, d->prefixes, attributes) == 0)
    return fail(d, Error_OutOfMemory);
  // The declarations above come first even for a forwarded element, since the shape context was
  // given this same prefixes array.
  if (d->open != nullptr) {
    int err = Drawingml_AutoShape_addStartElement(d->open, name, attributes);
    if (err != 0) fail(d, err);
    return;
  }
  OoxmlTagId id = Ooxml_getTagId(name, d->prefixes, d->ooxml->names);
  if (id == mc(1)) { // mc:Choice: its alternative is left for the fallback
    // endElementAt clears this at the Choice's own end. The Fallback is not special: its children
    // are read as if they stood directly in the anchor.
    d->skipDepth = d->depth;
    return;
  }
  if (id == xdr(X_absoluteAnchor) || id == xdr(X_oneCellAnchor) || id == xdr(X_twoCellAnchor)) {
    if (d->anchorDepth < 0) startAnchor(d, id);
    return;
  }
  if (d->anchorDepth >= 0 && isObject(id)) {
    Drawingml_AutoShape *shape = nullptr;
    Edr_Obj provisional = (Edr_Obj)d->ooxml->translationData;
    if (!Drawingml_AutoShape_createContext(&shape, d->ooxml, d->prefixes, d, provisional, nullptr))
      return fail(d, Drawingml_Error_BadColour);
    int err = Drawingml_AutoShape_addStartElement(shape, name, attributes);
    // From here the list owns the shape. On an error before that it is destroyed below, so
    // finalise does not meet it again.
    if (err == 0) err = addObject(d, shape);
    if (err != 0) {
      Drawingml_AutoShape_destroyContext(&shape);
      return fail(d, err);
    }
    d->open = shape;
    d->openDepth = d->depth;
    return;
  }
  if (d->anchorDepth < 0) return;
  Ssml_Anchor &a = d->anchors[d->anchorCount - 1];
  if (id == xdr(X_from) || id == xdr(X_to)) {
    d->marker = id == xdr(X_from) ? 1 : 2;
    (d->marker == 1 ? d->gotFrom : d->gotTo) = true;
  } else if (d->marker != 0 && (id == xdr(X_col) || id == xdr(X_colOff) || id == xdr(X_row) || id == xdr(X_rowOff))) {
    d->field = id == xdr(X_colOff) ? 0 : id == xdr(X_rowOff) ? 1 : id == xdr(X_col) ? 2 : 3;
    d->textLength = 0;
  } else if (id == xdr(X_pos) || id == xdr(X_ext)) {
    bool pos = id == xdr(X_pos);
    const char *x = Ssml_Utils_attribute(attributes, pos ? "x" : "cx");
    const char *y = Ssml_Utils_attribute(attributes, pos ? "y" : "cy");
    // The flag stays false when a coordinate is missing, and endAnchor then rejects an anchor that
    // needs it.
    if (x == nullptr || y == nullptr) return;
    int64_t *target = pos ? a.pos : a.ext;
    target[0] = readInt64(x);
    target[1] = readInt64(y);
    (pos ? d->gotPos : d->gotExt) = true;
  }
}

void endElementAt(Ssml_SsDrawing *d, const char *name, int32_t depth) {
  if (d->skipDepth >= 0) {
    if (depth == d->skipDepth) d->skipDepth = -1;
    return;
  }
  if (d->open != nullptr) {
    int err = Drawingml_AutoShape_addEndElement(d->open);
    if (err != 0) return fail(d, err);
    // The object's own end has been forwarded as well, so the context sees balanced elements
    // before it is told that its data is complete.
    if (depth == d->openDepth) {
      Drawingml_AutoShape_setDataComplete(d->open);
      d->open = nullptr;
    }
    return;
  }
  if (d->anchorDepth < 0) return;
  if (depth == d->anchorDepth) return endAnchor(d);
  OoxmlTagId id = Ooxml_getTagId(name, d->prefixes, d->ooxml->names);
  if (id == xdr(X_from) || id == xdr(X_to)) {
    d->marker = 0;
  } else if (d->field >= 0 && d->marker != 0 &&
             (id == xdr(X_col) || id == xdr(X_colOff) || id == xdr(X_row) || id == xdr(X_rowOff))) {
    d->text[d->textLength] = 0;
    // An empty element leaves its flag false, which makes the anchor incomplete instead of placing
    // it at 0.
    if (d->textLength > 0) {
      Ssml_Anchor &a = d->anchors[d->anchorCount - 1];
      int64_t v = readInt64(d->text);
      // Columns and rows are raised to 0; the offsets, fields 0 and 1, may stay negative.
      if (d->field >= 2 && v < 0) v = 0;
      (d->marker == 1 ? a.from : a.to)[d->field] = v;
      d->fields[d->marker - 1][d->field] = true;
    }
    d->field = -1;
  }
}

// The element's end read under its own declarations, which then end.
void XMLCALL endElement(void *user, const char *name) {
  auto *d = (Ssml_SsDrawing *)user;
  if (d->error != 0) return;
  // The element's own depth is taken before the count drops, to compare with the depths stored at
  // its start.
  int32_t depth = d->depth--;
  endElementAt(d, name, depth);
  Ooxml_XmlnsScopes_leave(&d->xmlnsScopes, depth, d->prefixes);
}

void XMLCALL characters(void *user, const char *text, int length) {
  auto *d = (Ssml_SsDrawing *)user;
  if (d->error != 0 || d->skipDepth >= 0) return;
  if (d->open != nullptr) {
    int err = Drawingml_AutoShape_addCharacterData(d->open, text, length);
    if (err != 0) fail(d, err);
    return;
  }
  if (d->field < 0) return;
  // Expat may deliver one number in several pieces, so they are appended. At most 31 characters
  // are kept, leaving room for the terminator.
  for (int i = 0; i < length && d->textLength < (int32_t)sizeof d->text - 1; i++)
    if (text[i] != ' ' && text[i] != '\n' && text[i] != '\r' && text[i] != '\t') d->text[d->textLength++] = text[i];
}

int checkError(void *user) { return ((Ssml_SsDrawing *)user)->error; }

// One inch is 914400 EMU and 65536 in 16.16, so 457200 gives 32768.
int64_t emuToInches(int64_t emu) { return clampTo(emu, -MaxEmu, MaxEmu) * 65536 / 914400; }

} // namespace

int32_t toInchesX(const CompactTable_TableSizes *layout, int64_t column, int64_t emu) {
  int64_t x = emuToInches(emu);
  column = clampTo(column, 0, LastColumn + 1);
  if (layout != nullptr && column > 0) {
    if (column > layout->columnCount) {
      x += layout->totalWidth + (column - layout->columnCount) * (int64_t)layout->defaultColumnWidth;
    } else {
      for (int64_t k = 0; k < column; k++) x += layout->columnWidths[k];
    }
  }
  return Pal_saturate32Symmetric(x);
}

int32_t toInchesY(const CompactTable_TableSizes *layout, int64_t row, int64_t emu) {
  int64_t y = emuToInches(emu);
  row = clampTo(row, 0, LastRow + 1);
  if (layout != nullptr && row > 0) {
    // Rows past the sized ones take the default height. Otherwise the bottom of the row before is
    // this row's top, and row 0 adds nothing.
    if (row > layout->rowCount)
      y += layout->totalHeight + (row - layout->rowCount) * (int64_t)layout->defaultRowHeight;
    else
      y += CompactTable_rowBottom(layout, (int32_t)row - 1);
  }
  return Pal_saturate32Symmetric(y);
}

int Ssml_SsDrawing_initialise(Ssml_SsDrawing **out, Ooxml_Context *ooxml, const uint16_t *partName,
                              int (*sizeCallback)(void *, int32_t, int32_t), void *callbackContext) {
  if (out == nullptr || ooxml == nullptr || partName == nullptr) return Error_MissingArgument;
  *out = nullptr;
  auto *d = (Ssml_SsDrawing *)Pal_Mem_calloc(1, sizeof(Ssml_SsDrawing));
  if (d == nullptr) return Error_OutOfMemory;
  d->partName = ustrdup(partName);
  if (d->partName == nullptr) {
    Pal_Mem_free(d);
    return Error_OutOfMemory;
  }
  d->ooxml = ooxml;
  d->sizeCallback = sizeCallback;
  d->callbackContext = callbackContext;
  // Zero is a valid field number, so "none" has to be -1 here and calloc's zeros are not enough.
  d->anchorDepth = -1;
  d->skipDepth = -1;
  d->field = -1;
  *out = d;
  return 0;
}

int Ssml_SsDrawing_parse(Ssml_SsDrawing *d) {
  if (d == nullptr || d->ooxml == nullptr || d->ooxml->package == nullptr || d->partName == nullptr)
    return Error_MissingArgument;
  XML_Parser parser = nullptr;
  int err = Ooxml_Parser_create(d, nullptr, &parser);
  if (err != 0) return err;
  XML_SetElementHandler(parser, startElement, endElement);
  XML_SetCharacterDataHandler(parser, characters);
  err = Ooxml_Parser_parse(d->ooxml->package, parser, d->partName, checkError);
  Ooxml_Parser_destroy(parser);
  // An error recorded by a handler counts even when the parser itself reports none; an object
  // still open at the end is an error too.
  if (err == 0) err = d->error;
  if (err == 0 && d->open != nullptr) err = Drawingml_Error_BadColour;
  return err;
}

// Boxes are computed afresh from the anchors, which stay unchanged, so a new layout can be applied
// by calling this again.
int Ssml_SsDrawing_process(Ssml_SsDrawing *d, const CompactTable_TableSizes *layout, int32_t left, int32_t top) {
  if (d == nullptr) return Error_MissingArgument;
  for (int32_t i = 0; i < d->objectCount; i++) {
    Ssml_DrawingObject &o = d->objects[i];
    if (o.shape == nullptr || o.anchor < 0 || o.anchor >= d->anchorCount) continue;
    const Ssml_Anchor &a = d->anchors[o.anchor];
    int64_t box[4];
    switch (a.kind) {
    case 1:
      box[0] = (int64_t)toInchesX(layout, 0, a.pos[0]) + left;
      box[1] = (int64_t)toInchesY(layout, 0, a.pos[1]) + top;
      break;
    case 2:
    case 3:
      box[0] = (int64_t)toInchesX(layout, a.from[2], a.from[0]) + left;
      box[1] = (int64_t)toInchesY(layout, a.from[3], a.from[1]) + top;
      break;
    default: continue;
    }
    if (a.kind == 3) {
      box[2] = (int64_t)toInchesX(layout, a.to[2], a.to[0]) + left;
      box[3] = (int64_t)toInchesY(layout, a.to[3], a.to[1]) + top;
    } else {
      // An extent is a plain length, converted without the layout and added to the corner already
      // found.
      box[2] = box[0] + toInchesX(nullptr, 0, a.ext[0]);
      box[3] = box[1] + toInchesY(nullptr, 0, a.ext[1]);
    }
    // Each edge was summed in 64 bits, as two 32-bit terms can exceed 32 bits; it is limited only
    // here.
    int32_t placed[4] = {Pal_saturate32Symmetric(box[0]), Pal_saturate32Symmetric(box[1]),
                         Pal_saturate32Symmetric(box[2]), Pal_saturate32Symmetric(box[3])};
    memcpy(o.box, placed, sizeof placed);
    o.placed = 1;
    int err = Drawingml_AutoShape_setXfrm(o.shape, placed);
    // A shape that cannot take its box does not stop the remaining ones from being placed.
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  }
  return 0;
}

void Ssml_SsDrawing_finalise(Ssml_SsDrawing *d) {
  if (d == nullptr) return;
  // Shapes go first, since their contexts were created with d and its prefixes, both released
  // below.
  for (int32_t i = 0; i < d->objectCount; i++) Drawingml_AutoShape_destroyContext(&d->objects[i].shape);
  Pal_Mem_free(d->objects);
  Pal_Mem_free(d->anchors);
  Pal_Mem_free(d->partName);
  Ooxml_XmlnsScopes_finalise(&d->xmlnsScopes, d->prefixes);
  Ooxml_clearXmlns(d->prefixes);
  Pal_Mem_free(d);
}

int32_t Ssml_SsDrawing_objectCount(const Ssml_SsDrawing *d) { return d != nullptr ? d->objectCount : 0; }

// The pointer leads into the growing array, so it holds until another object is added or the
// drawing is finalised.
Ssml_DrawingObject *Ssml_SsDrawing_object(Ssml_SsDrawing *d, int32_t index) {
  return d != nullptr && index >= 0 && index < d->objectCount ? &d->objects[index] : nullptr;
}

const uint16_t *Ssml_SsDrawing_partName(const Ssml_SsDrawing *d) { return d != nullptr ? d->partName : nullptr; }
