// What the files of the story-part reader share: the record of one part's
// walk (the stack of open blocks, the property targets, the open fields,
// the drawing and VML state, the markup being kept), and the handlers each
// file gives the element dispatch in document_reader.cpp.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/ooxml/wordml/document_reader.h"

#include "libraries/drawing/edr_picture.h"
#include "libraries/drawingml/drawingml_autoshape.h"
#include "libraries/drawingml/drawingml_vml.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_clone.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/files/url.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/ooxml_values.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/ooxml/wordml/header_footer.h"
#include "libraries/ooxml/wordml/wordml_field.h"
#include "libraries/ooxml/wordml/numbering.h"
#include "libraries/ooxml/wordml/styles.h"
#include "libraries/ooxml/wordml/table_format.h"
#include "libraries/ooxml/wordml/theme_settings.h"
#include "libraries/ooxml/wordml/wordml_records.h"
#include "libraries/ooxml/wordml/wordml_tags.h"
#include "libraries/ooxml/wordml/wp_drawing.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/xml_tree.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"

namespace document_reader {

enum BlockType { Block_Section = 0, Block_Paragraph, Block_Run, Block_TextBox, Block_Header, Block_Table,
                 Block_Hyperlink, Block_Dead };

enum { Wordml_Table_MaxCells = 64 }; // cells of a row kept for its second styling

enum {
  Section_Shown = 0x01, // a section block's: it stands in the document from its start
  Para_SectionEnd = 0x04,
  Para_PageBreak = 0x10,
  Para_Hidden = 0x20,
  Para_RenderedBreak = 0x80
};

struct Block {
  int type;
  Edr *document;
  Edr_Obj obj; // claimed
  // section
  SectionPr sectPr;
  // paragraph
  ParagraphPr pPr;
  RunPr markRPr;
  int32_t fontSize;
  uint32_t flags;
  // run
  RunPr rPr;
  char *symFont;
  int deleted;  // the run's parent is w:del
  int inserted; // the run stands in a w:ins
  // table
  Table *table;
  Edr_Obj row, rowGroup, tableGroup; // claimed
  int tableDepth;                    // 1 for an outermost table
  TableCellPr *savedCells;           // the current row's cell properties, for styling the last row again
  int32_t savedCount;
  // An outermost table of the section shown while it is read is joined to
  // the section once its rows would fill the first page (handedOver), so
  // that page is laid out before the table ends; its later rows are then
  // built apart (rowApart) and joined as they end. The paragraphs of the
  // current cell and the most of any cell of the current row count the
  // row's lines towards the page.
  int handedOver;
  int rowApart;
  int64_t cellLines, rowLines;
  int strayRow; // the open row was started for a cell standing outside a row
  // hyperlink
  Url *url;
  // The property elements of the paragraph, its mark or the run that the
  // property parsers do not read, kept as read for saving (XmlTrees whose
  // roots hold them), or null.
  XmlTree *pPrKept, *markRPrKept, *rPrKept;
};

// An open w:dir, w:bdo, w:customXml or w:smartTag element: the reader level
// it stands at and, for one inside a paragraph, that paragraph and (for the
// first Wordml_Run_MaxWrappers of them there) its markup, which the runs
// inside keep for saving.
struct Wrapper {
  int level;
  Block *paragraph;
  Wordml_Wrapper kept;
};

// Which handler an element's events go to: the markup being kept as read
// takes all that the kept element holds; a drawing (w:drawing) what stands
// in it, in a VML picture too; a VML picture what stands in it, but for the
// text its text boxes hold, which the story reads; the story all else. A
// mode is entered at its element's start (Mode_Kept at an element kept,
// Mode_Drawing at w:drawing, Mode_Vml at w:pict or w:object) and left at
// that element's end, back to the mode it was entered from.
enum Parse_Mode { Mode_Story, Mode_Kept, Mode_Drawing, Mode_Vml, Mode_Count };

// The record of one story part's walk. What every family of elements reads
// comes first; each family then keeps its own state, which only its own
// file (named beside it) changes, the others through the functions it
// offers below:
//   para       paragraphs, runs and the text being read (document_reader_paragraphs.cpp)
//   props      the property element being read (document_reader.cpp)
//   fld        fields and page numbers (document_reader_fields.cpp)
//   draw       drawings, VML pictures and the page background (document_reader_drawings.cpp)
//   rev        revisions: insertions, deletions and moves (document_reader_revisions.cpp)
//   keep       markup kept as read for saving (document_reader_kept.cpp)
//   readAhead  the body's first section read ahead and shown early (document_reader_ahead.cpp,
//              document_reader_sections.cpp)
// Tables keep their state in their blocks (Block::table, document_reader_tables.cpp).
//
// The mode (document_reader.cpp) is set as a kept element, a drawing or a
// VML picture starts and ends; the text of a w:t, w:delText or w:instrText
// is flushed before any element starts.
struct Parse {
  // Shared by every family.
  Wordml_Reader reader;
  Wordml_Context *tc;
  Opc_Part *part;
  const uint16_t *partName;
  Edr_Obj parent;
  Block **blocks; // the open blocks, innermost last
  int blockCount, blockCapacity;
  Opc_Rels *rels; // the part's relationships, read at their first use
  int relsOpened;
  int relsError; // of reading rels, once read
  int headerMode;
  int deferred;
  Parse_Mode mode;
  Parse_Mode entered[Mode_Count]; // the modes entered from, innermost last
  int enteredCount;

  struct Paragraphs {
    Edr_Obj previous; // claimed
    ParagraphPr previousPPr;
    // text of the w:t, w:delText or w:instrText being read
    char *text;
    size_t textLength, textCapacity;
    int collecting; // 1 text, 2 instruction
  } para;

  // The property element being read (null when none) and its parser.
  struct Properties {
    RunPr *rPrT;
    ParagraphPr *pPrT;
    SectionPr *sectPrT;
    TablePr *tblPrT;
    TableRowPr *trPrT;
    TableCellPr *tcPrT;
    RunPr_Ml *rPrMl;
    ParagraphPr_Ml *pPrMl;
    SectionPr_Ml *sectPrMl;
    TablePr_Ml *tblPrMl;
    TableRowPr_Ml *trPrMl;
    TableCellPr_Ml *tcPrMl;
  } props;

  struct Fields {
    Field *fields; // the open fields, innermost last
    int fieldCount, fieldCapacity;
    Edr_Obj *pageNumbers; // claimed page-number groups waiting for their section's format
    int pageNumberCount, pageNumberCapacity;
  } fld;

  // Drawings (w:drawing), VML pictures (w:pict) and the page background
  // (w:background): for every element open inside a VML picture whether it
  // went to the VML reader (1) or was read here (0).
  struct Drawings {
    WpDrawingInfo *drawing; // made at the first w:drawing
    int inDrawing;
    Vml_Info *vml;
    uint8_t *vmlKinds;
    int vmlDepth, vmlCapacity;
    Edr_StyleRule *background; // the page background, given to every section
    XmlTree *kept; // the markup of the drawing being read, for saving
    // The markup of the w:pict or w:object being read, for saving (its text
    // boxes' content, read into the document, left out): the reader level of
    // the w:txbxContent being left out (0 outside one), and whether the
    // element being started went into the markup.
    XmlTree *keptVml;
    int keptVmlTextBox;
    int keptVmlStarted;
  } draw;

  struct Revisions {
    // The open w:del's id, author and date, kept on the runs it deletes.
    char *delId, *delAuthor, *delDate;
    int delDepth;
    // The same of the open w:ins, kept on the runs it inserts.
    char *insId, *insAuthor, *insDate;
    int insDepth;
    // Reader levels of the open w:moveFrom elements (moved-away text, read
    // like a deletion), innermost last.
    int moveFromLevels[8];
    int moveFromCount;
  } rev;

  struct KeptMarkup {
    Wrapper *wrappers; // the open wrapper elements, innermost last
    int wrapperCount, wrapperCapacity;
    uint32_t wrapperSerial;
    // Markup being kept as read (a custom element's w:customXmlPr, property
    // elements no parser reads): the tree it goes into and the depth reached
    // in it, 0 when none is being kept.
    XmlTree *captureTree;
    int capture;
    int captureInDrawing; // the element captured stands in a drawing's kept markup
  } keep;

  // The body's first section read ahead (in the main part): the properties
  // the body's first section takes when the body starts, or, while that
  // section's w:sectPr alone is read (probing), the record it is read into
  // (aheadRead then tells it was).
  // The first section then stands in the document from the body's start.
  // The first w:sectPr the reader meets (aheadPending until then) is, when
  // it stands where the section's would, read into checked (aheadChecking)
  // and taken only if it differs from what was read ahead. The section's
  // first page is laid out while the section is read (showing), once what
  // has been read would fill showLines lines (a line a body paragraph, and
  // its text at Show_CharTwips a character), at most Show_Passes times, and
  // not after half the part (partSize bytes) has been read.
  struct ReadAhead {
    SectionPr *ahead;
    int probing;
    int aheadRead;
    int aheadPending;
    int aheadChecking;
    SectionPr checked;
    int showing;
    int showPasses;
    int64_t showParagraphs, showText, showLines;
    uint32_t partSize;
  } readAhead;

  // The table rows' and cells' records read last, for equal ones to share.
  Wordml_RecordShare share;
};

enum {
  Show_Passes = 3,
  Show_LineTwips = 240, // a line of 12 points
  Show_CharTwips = 100  // a character's width at 10 points
};

template <size_t N> bool isOneOf(OoxmlTagId tag, const OoxmlTagId (&tags)[N]) {
  for (OoxmlTagId t : tags)
    if (t == tag) return true;
  return false;
}

// Attributes of an element that nothing here acts on are kept, as read,
// as named attributes of its group ("w:" and the local name) for saving.
struct KeptAttribute {
  OoxmlTagId tag;
  const char16_t *name;
};

// document_reader.cpp
int Block_create(int type, Edr *document, Block **out);
void Block_destroy(Block *b);
int push(Parse *p, Block *b);
Block *top(Parse *p);
Block *pop(Parse *p);
Block *peekOfType(Parse *p, int type);
int pushGroupBlock(Parse *p, int type, int32_t groupType, Block **out);
const char *att(Parse *p, OoxmlTagId tag, const char **a);
OoxmlTagId parentTag(Parse *p);
int appendChars(Parse *p, Edr_Obj parent, const uint16_t *chars, int count);
int appendGroupWithChar(Parse *p, Edr_Obj parent, int32_t groupType, uint16_t ch);
int addStyle(Parse *p, Edr_Obj group, Edr_StyleRule **rule, int32_t *nameOut);
int partRels(Parse *p, Opc_Rels **rels);
int relUrl(Parse *p, const char *id, Url **url);
bool localNameIs(const char *name, const char *local);
const char *attByLocalName(Parse *p, const char *local, const char **a);

// A new record of a part's walk (*err the first failure of making its
// property parsers, the record then still to be deleted), and its end.
Parse *Document_newParse(Wordml_Context *tc, Opc_Part *part, const uint16_t *partName, Edr_Obj parent, int headerMode,
                         int *err);
void Document_deleteParse(Parse *p);
// The mode entered at an element's start, and left at its end (nothing
// when it is not the current one).
void Document_enterMode(Parse *p, Parse_Mode mode);
void Document_leaveMode(Parse *p, Parse_Mode mode);
// The property element starting reads into record; null once it ends.
void Document_readRunPr(Parse *p, RunPr *record);
void Document_readParagraphPr(Parse *p, ParagraphPr *record);
void Document_readSectionPr(Parse *p, SectionPr *record);
void Document_readTablePr(Parse *p, TablePr *record);
void Document_readTableRowPr(Parse *p, TableRowPr *record);
void Document_readCellPr(Parse *p, TableCellPr *record);

// document_reader_ahead.cpp
// Reads bytes (a document element whose body holds one w:sectPr) and puts
// that element's properties into *out (*found 1), attaching nothing to the
// document. 0 or the read's error.
int Document_readSection(Wordml_Context *tc, const char *bytes, size_t length, SectionPr *out, int *found);
// The main part of a document shown while it loads: its first section read
// ahead into *ahead, which the body's first section then takes; *whole and
// *wholeLength as Document_readFirstSectionAhead gives them.
int Document_startReadAhead(Parse *p, SectionPr *ahead, char **whole, size_t *wholeLength);
// Scans the main part for the w:sectPr of the body's first section and,
// when it is sure of it, reads it into *out (*found 1). A short part's
// bytes come back in *whole (the caller frees them; the part is then read
// to its end), else the part is rewound. 0, or memory and shutdown.
int Document_readFirstSectionAhead(Wordml_Context *tc, Opc_Part *part, SectionPr *out, int *found, char **whole,
                                   size_t *wholeLength);

// document_reader_paragraphs.cpp
int startParagraph(Parse *p, const char **a);
int startRun(Parse *p, const char **a);
int startPPr(Parse *p);
int startRPr(Parse *p);
int Document_pPrEnd(Parse *p);
int Document_rPrEnd(Parse *p, OoxmlTagId parent);
Block *runBlock(Parse *p);
int Document_tabEnd(Parse *p, OoxmlTagId parent);
int Document_crEnd(Parse *p, OoxmlTagId parent);
int Document_brEnd(Parse *p, OoxmlTagId parent, const char *type);
int Document_rEnd(Parse *p);
int Document_symEnd(Parse *p, const char **a);
int Document_lastRenPgBreakEnd(Parse *p);
int Document_pEnd(Parse *p, const char **pAttributes);
int addHyphen(Parse *p, bool soft);
void Document_paragraphsInitialise(Parse *p);
void Document_paragraphsFinalise(Parse *p);
// Text of the element starting is collected (kind 1 text, 2 a field's
// instruction); the text given is added to what is being collected; the
// text collected goes to the run (or the open field's instruction).
void Document_collect(Parse *p, int kind);
int Document_collectText(Parse *p, const char *text, int length);
int Document_flushText(Parse *p);

// document_reader_sections.cpp
int startBody(Parse *p);
// w:sectPr: its properties go to the section it ends (one inside a text box
// is passed over, *skip set); the first the body meets is checked against
// the section read ahead.
int startSectPr(Parse *p, const char **a, int *skip);
int startHdr(Parse *p);
int startTxbxContent(Parse *p);
int Document_bodyEnd(Parse *p);
int Document_sectPrEnd(Parse *p, OoxmlTagId parent);
bool Document_isAheadSectPr(Parse *p, OoxmlTagId parent);
int Document_showFirstPage(Parse *p);
// Whether what the shown section has read would fill its first page.
bool Document_pageFilled(Parse *p);
// The section shown while it is read, when the reader stands between its
// blocks or between the rows of an outermost table in it; else null.
Block *Document_shownSection(Parse *p);
int Document_txbxContentEnd(Parse *p);
int Document_hdrEnd(Parse *p);
// Counts towards the shown section's first page: text read, lines of a
// table's row; the first page is no longer shown as the part is read.
void Document_countShownText(Parse *p, int length);
void Document_countShownLines(Parse *p, int64_t lines);
void Document_stopShowing(Parse *p);
// After an element's end (at byte at of the part): the shown section's
// first page laid out once what was read would fill it.
int Document_showAfterEnd(Parse *p, OoxmlTagId tag, int64_t at);
void Document_readAheadFinalise(Parse *p);

// document_reader_tables.cpp
int startTable(Parse *p);
Block *tableBlock(Parse *p);
int startRow(Parse *p, const char **a);
// w:tc: a cell of the current row; one outside a row in a table is read as
// a row of its own, one outside a table passed over (*skip set).
int startCell(Parse *p, const char **a, int *skip);
int endTblPr(Parse *p);
int endGridCol(Parse *p, const char **a);
int endRow(Parse *p);
int endCell(Parse *p);
int endTable(Parse *p);
int Document_tcPr(Parse *p);
// w:tblPr, w:tblPrEx and w:trPr: the table's or row's properties receive
// what follows.
int Document_tablePropertiesStart(Parse *p, OoxmlTagId tag);
// Counts the row just ended towards the shown section's first page and,
// once the rows read would fill it and no vertical merge is open, joins
// the table to the section and lays that page out. 0, or memory and
// shutdown.
int Document_showTableRows(Parse *p);
// A paragraph of a cell of the outermost table ended, or a cell.
void Document_countCellParagraph(Parse *p);
void Document_countCell(Parse *p);

// document_reader_fields.cpp
Field *openField(Parse *p);
void destroyField(Field *f);
int startHyperlink(Parse *p, const char **a);
void popField(Parse *p);
int startFldChar(Parse *p, const char **a);
int Document_bookmark(Parse *p, const char **a, int start);
int Document_fldSimple(Parse *p, const char **a);
int endFldSimple(Parse *p);
int Document_subDocEnd(Parse *p, OoxmlTagId parent, const char **a);
int givePageNumbersFormat(Parse *p, const SectionPr *sp);
int resultRun(Parse *p, Field *f, Edr_Obj run);
int endHyperlink(Parse *p);
void Document_fieldsFinalise(Parse *p);

// document_reader_drawings.cpp
int startDrawing(Parse *p, const char *name, const char **a, int *skip);
int endDrawing(Parse *p);
int startInVml(Parse *p, OoxmlTagId tag, const char *name, const char **a, int *handled);
int endVml(Parse *p, OoxmlTagId tag);
int Document_pict(Parse *p, OoxmlTagId tag, int *skip, const char *name, const char **a);
int Document_background(Parse *p, const char **a, int *skip);
// An element inside a VML picture: its markup kept for saving (its text
// boxes' content left out), then the VML reader's or the text box's;
// *handled when nothing is left for the story to read.
int startInVmlPicture(Parse *p, OoxmlTagId tag, const char *name, const char **a, int *handled);
// An element inside w:drawing.
int startInDrawing(Parse *p, OoxmlTagId tag, const char *name, const char **a, int *skip);
// After an element started (the VML depth depth before it): a skipped one
// leaves the record of open VML elements and the kept markup as it found
// them. Returns err, or the kept markup's failure.
int Document_vmlStartEnded(Parse *p, int depth, int skip, int err);
// An element's end inside a VML picture; *done when nothing is left for the
// story to do.
int Document_endInVml(Parse *p, OoxmlTagId tag, bool *done);
void Document_drawingsFinalise(Parse *p);

// document_reader_revisions.cpp
bool isRevisionChange(OoxmlTagId tag);
int Document_ins(Parse *p);
void clearDeletion(Parse *p);
int startDel(Parse *p, const char **a);
void endDel(Parse *p);
void clearInsertion(Parse *p);
int startInsertion(Parse *p, const char **a);
void endInsertion(Parse *p);
int startMoveFrom(Parse *p, const char **a);
void endMoveFrom(Parse *p);

// document_reader_kept.cpp
int startWrapper(Parse *p, const char *name, const char **a);
void endWrapper(Parse *p);
int keepWrappers(Parse *p, Edr_Obj run, Block *para);
int keepAttributes(Parse *p, Edr_Obj group, const char **a, const KeptAttribute *kept, size_t count);
int keepElement(Parse *p, XmlTree **tree, const char *name, const char **a);
XmlTree **keptProperties(Parse *p, OoxmlTagId tag);
int toPropertyParser(Parse *p, OoxmlTagId tag, const char *name, const char **a, int *skip);
// Keeps the element starting, with all it holds, in tree (standing in a
// drawing's kept markup when inDrawing); an element inside it; the end of
// one, *over once the kept element itself ended (*inDrawing: it stood in
// a drawing's markup).
void Document_keepInto(Parse *p, XmlTree *tree, int inDrawing);
int Document_keepStart(Parse *p, const char *name, const char **a);
int Document_keepEnd(Parse *p, bool *over, bool *inDrawing);
// The innermost wrapper's properties element kept with it.
int Document_keepWrapperProperties(Parse *p, const char *name, const char **a);
void Document_keptFinalise(Parse *p);

} // namespace document_reader
