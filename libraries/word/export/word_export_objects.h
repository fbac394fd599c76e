// Pictures, floating drawn objects and text boxes of the .doc save: the
// picture bytes copied from the source (or a new picture written) into the
// output's "Data" stream with the character modifiers that point at them,
// the shape anchors of floating drawings, the text-box slots the walks fill
// and their tables, and the copy of the source's drawing group.
//
// Source pictures are found again through KeldaListImageId (the source
// fcPic on a picture box, the shape id on a drawn object or text box). A
// save never changes the document: the old-to-new picture offsets are kept
// in the save's state and applied to the document only after a save over
// the source has replaced it (MSWord_Export_applyPictureMoves).
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"
#include "libraries/word/export/word_export_tables.h"

enum {
  Word_Err_NoStyleRule = 3906,  // a group with style ids but no style rule
  Word_Err_TextboxTaken = 3907, // two text boxes with the same number
  Export_Part_Main = 0, Export_Part_Headers = 2, Export_Part_Textboxes = 6, Export_Part_HeaderTextboxes = 7
};

typedef struct MSWord_ExportFSPA {
  int32_t cp;
  int32_t spid, xaLeft, yaTop, xaRight, yaBottom;
  uint16_t flags; // fHdr, bx:2, by:2, wr:4, wrk:4, fRcaSimple, fBelowText, fAnchorLock
} MSWord_ExportFSPA;

typedef struct MSWord_ExportTXBXS {
  int32_t iNextReuse, cReusable;
  int16_t fReusable;
  int32_t reserved, lid, txidUndo;
  int32_t limitCp;
} MSWord_ExportTXBXS;

typedef struct MSWord_ExportPictureMove {
  int32_t styleId;
  uint32_t from, to;
} MSWord_ExportPictureMove;

// The save's object state; index 0 the main story's, 1 the headers'.
typedef struct MSWord_ExportObjects {
  int storyPart; // 0 main, 2 headers, 6 main text boxes, 7 header text boxes
  MSWord_ExportPictureMove *moves;
  int32_t moveCount;
  MSWord_ExportFSPA *fspa[2];
  int32_t fspaCount[2];
  struct Edr_Object **textboxes[2]; // claimed; a slot may be null
  int32_t textboxCount[2];
  MSWord_ExportTXBXS *txbxs[2];
  int32_t txbxsCount[2];
  MSWord_ExportPictureMove *dataMoves; // field data copied: from, to (styleId unused)
  int32_t dataMoveCount;
} MSWord_ExportObjects;

// The context's object state, created on first use; null out of memory.
MSWord_ExportObjects *MSWord_Export_objects(MSWord_ExportContext *context);
void MSWord_Export_destroyObjects(MSWord_ExportContext *context);

// The character modifiers of a picture box (the first child of a picture
// group); its data copied or written into the output "Data" stream. index
// is unused (one picture a box). *modifiers is new.
int MSWord_Export_Picture(MSWord_ExportContext *context, struct Edr_Object *picture, int index, uint8_t **modifiers,
                          uint32_t *length);
// A field code's data mark: the source's data at place (a link's or a form
// field's, its length first) copied once into the output "Data" stream, and
// the mark's modifiers (special, field data, the copy's place; special
// alone when the source holds no such data) in mods[12], *length long.
int MSWord_Export_FieldData(MSWord_ExportContext *context, uint32_t place, uint8_t mods[12], uint32_t *length);
// The OLE-object modifiers of a group whose rule holds KeldaWordTagObj;
// *length 0 otherwise.
int MSWord_Export_Embedded_Obj(MSWord_ExportContext *context, struct Edr_Object *group, uint8_t **modifiers,
                               uint32_t *length);
// fields: dxaGoal, dyaGoal, mx, my (in and out).
int getPictureSize(struct Edr *document, struct Edr_Object *picture, int32_t fields[4]);
void scaleDimension(int32_t natural, int32_t current, int32_t *goal, int32_t *scale);

int MSWord_ExpMgr_InlineGroupPic(MSWord_ExportContext *context, struct Edr_Object *group, const int32_t *styleIds,
                                 int32_t cp);
int MSWord_exportFSPATable(Ole_stream *stream, const MSWord_ExportFSPA *list, int32_t count, int32_t lastCp,
                           uint32_t *fc, uint32_t *lcb);
int MSWord_exportEscherInfo(MSWord_ExportContext *context);

int MSWord_ExpMgr_insertTxbxObj(MSWord_ExportContext *context, struct Edr_Object *textbox);
int MSWord_ExpMgr_appendTXBXS(MSWord_ExportContext *context, struct Edr_Object *textbox, int32_t limitCp);
int MSWord_ExpMgr_DummyTXBXS(MSWord_ExportContext *context, int32_t limitCp, int32_t number, int32_t iNextReuse,
                             int32_t cReusable);
int insertTXBXS(MSWord_ExportContext *context, int32_t number, const MSWord_ExportTXBXS *record);
int MSWord_exportTXBXSTable(Ole_stream *stream, const MSWord_ExportTXBXS *records, int32_t count, int32_t lastCp,
                            uint32_t *fc, uint32_t *lcb);
int MSWord_exportTxbxBkdTable(Ole_stream *stream, const MSWord_ExportTXBXS *records, int32_t count, int32_t lastCp,
                              uint32_t *fc, uint32_t *lcb);

// After a save over the source: each copied picture's KeldaListImageId
// becomes its offset in the new file (under the document's write lock).
int MSWord_Export_applyPictureMoves(struct Edr *document, const MSWord_ExportObjects *objects);
