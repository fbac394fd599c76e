// Drawings, pictures, OLE objects and text boxes of a .doc document.
//
// Floating drawings are Office drawing records kept in the table stream (the
// drawing group) and anchored in the text by the character 0x08, whose
// shape anchor (FSPA) sits in a table per story (main text, headers). The
// reader loads both anchor tables and the whole drawing group once
// (buildEscherInfo); the text builder then calls, for each special
// character of a run with fSpec set:
//   0x01 picture      MSWord_Edr_Embedded_picture (or _ole2Object with fOle2)
//   0x08 drawn object MSWord_Edr_Embedded_officeArt
// each of which builds groups under the paragraph being built and carries
// the picture's size, anchoring, wrapping and z-order as style properties.
//
// KeldaListImageId lets the writer find a picture's bytes again; its
// meaning depends on what carries it: fcPic on a picture box (metafile or
// Office-drawing picture), the shape id (spid) on a floating drawn object,
// and the shape id on a text box. Those three places are in word_drawing.cpp
// (pictureBox, placeDrawnObject, MSWord_shapeCallback).
//
// Text boxes: a text-box shape (one with lTxid) gets a text-box group whose
// paragraphs come from the text-box story, divided into stories and, for
// chains of linked boxes, into break-descriptor ranges by four tables read
// by buildTextBoxPlcfs.
//
// Every number taken from the file is bounded before use: anchor tables
// shorter than 4 bytes are empty, picture headers and data must lie inside
// their stream before anything is allocated, lengths go through the
// reader's 64-bit clamped conversions.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"
#include "libraries/word/word_doc_info.h"

struct Edr;
struct Edr_Object;
struct Escher_Shape;
struct MSWord_Styling;

// Indexes of the text-box tables in wordDocInfo.txbx.
enum { WordTxbx_Main = 0, WordTxbx_Header = 1, WordTxbx_MainBkd = 2, WordTxbx_HeaderBkd = 3 };

// Group types of the document (the reader's dictionary numbers).
enum { MSWord_Group_Plain = 0, MSWord_Group_Shape = 13, MSWord_Group_PositionedPicture = 17,
       MSWord_Group_Picture = 18, MSWord_Group_TextBox = 24 };

// What the drawing code needs of the document being built. addText adds
// the paragraphs of [start, end) of a story (WordStory_*) under parent;
// reader is its first argument.
typedef struct MSWord_DocumentBuilder {
  struct Edr *doc;
  wordDocInfo *info;
  struct MSWord_Styling *styling;
  int (*addText)(void *reader, struct Edr_Object *parent, int32_t start, int32_t end, int story);
  void *reader;
  int textBoxDepth; // text boxes being filled inside one another
} MSWord_DocumentBuilder;

// The floating drawn object a paragraph holds (from its last 0x08): its
// outer and positioned groups (claimed) and its box in 16.16 inches.
typedef struct MSWord_DrawnObject {
  struct Edr_Object *outer, *positioned;
  int32_t left, top, width, height;
} MSWord_DrawnObject;

// One special character's run, as the text builder gives it.
typedef struct MSWord_RunContext {
  MSWord_DocumentBuilder *builder;
  struct Edr_Object *container; // the paragraph's group
  MSWord_DrawnObject *drawn;    // the paragraph's drawn-object slots
  const WordPAP *pap;
  const WordCHP *chp;
  int32_t objectTag;            // the object id of the field being read, 0 when none
  int fieldLevel;               // open fields
  const uint16_t *fieldCode;    // the innermost field's code (fieldCodeLength units), or null
  int32_t fieldCodeLength;
  int32_t fieldType;
} MSWord_RunContext;

// ---- drawings and anchors.
// buildSpa then buildDggInfo; a non-zero result fails the load.
int buildEscherInfo(wordDocInfo *info);
// Reads PlcspaMom and PlcspaHdr (an lcb below 4 gives an empty table).
int buildSpa(wordDocInfo *info);
// Reads the drawing group at fcDggInfo and each drawing it announces; a
// damaged drawing is skipped and its error returned at the end.
int buildDggInfo(wordDocInfo *info);
// Frees what buildEscherInfo read. Null accepted.
void MSWord_destroyEscherInfo(wordDocInfo *info);
// The anchor at an absolute cp of the story being built (info->currentStory):
// 3891 outside the main text and headers, 3853 when none holds cp.
int getFSPA(int32_t cp, WordFSPA *fspa, wordDocInfo *info);
// The drawing reader's shape callback (user is the MSWord_DocumentBuilder):
// builds the text-box group of a text-box shape emitted into parent.
int MSWord_shapeCallback(void *builder, struct Edr_Object *parent, struct Escher_Shape *shape,
                         const BoundingBox *anchor, int32_t rotation);

// ---- pictures, objects and drawn objects.
int MSWord_Edr_Embedded_picture(MSWord_RunContext *run);
int MSWord_Edr_Embedded_ole2Object(wordDocInfo *info, MSWord_RunContext *run);
int MSWord_Edr_Embedded_officeArt(MSWord_RunContext *run, int32_t cp);
// Places metafile bytes (length 0: an empty box) as an inline picture of
// width by height (16.16 inches) in the paragraph's container.
int handleWMF(MSWord_RunContext *run, const BoundingBox *box, int32_t width, int32_t height, const uint8_t *bytes,
              uint32_t length, MSWord_DocumentBuilder *builder);
// The object and field properties of run into rule: 0 or 1.
int addOleObjectStyle(MSWord_RunContext *run, struct Edr_StyleRule *rule, MSWord_DocumentBuilder *builder);
// Releases the paragraph's held drawn object (null accepted).
void MSWord_Edr_Paragraph_releaseDrawnObject(struct Edr *doc, MSWord_DrawnObject *drawn);

// ---- text boxes.
int buildTextBoxPlcfs(wordDocInfo *info);
// One PLCF of the table stream: *bytes (caller frees) and its count; an lcb
// of 0 gives none, a table shorter than lcb 3851.
int readTxbxPlcf(uint8_t **bytes, int32_t *count, uint32_t entrySize, uint32_t fc, uint32_t lcb, wordDocInfo *info);
void destroyTextBoxPlcfs(wordDocInfo *info);
// The cp range, relative to the text-box story, that box chainPosition of
// story shows: 3854 for a story index out of range.
int getTxbxTextSttEndCp(int32_t story, int32_t chainPosition, wordDocInfo *info, int32_t *start, int32_t *end);
// Adds the paragraphs of document cps [start, end) to the text-box group
// through the document builder (info->builder).
int MSWord_Edr_TextBox_addText(struct Edr *doc, int32_t start, int32_t end, struct Edr_Object *group,
                               wordDocInfo *info);
