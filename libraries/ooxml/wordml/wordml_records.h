// The per-object records the .docx reader leaves on the document for the
// writer and the editing code: every paragraph, run, table, row, cell,
// section and header keeps its direct WordprocessingML properties as they
// were written (not resolved), and the document keeps its styles, settings,
// theme and numbering in a Wordml_Document on the root group. The edit hooks
// bring the records in line with formatting changes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/ooxml/wordml/paragraph_pr.h"
#include "libraries/ooxml/wordml/run_pr.h"
#include "libraries/ooxml/wordml/section_pr.h"
#include "libraries/ooxml/wordml/table_format.h"
#include "libraries/ooxml/wordml/table_pr.h"

struct Edr;
struct Edr_Object;
struct Kelda_Context;
struct Opc;
struct Url;
struct Edr_StyleRule;
struct Edr_StyleSheet;
struct Word_Edit;

// The bytes of a picture's image as they stood in the package its markup
// was read from, taken when the picture is copied towards another document
// so that the copy is written whatever becomes of that package. Shared by
// the copies of a run (counted) and never changed once read.
typedef struct Wordml_ImageBytes {
  int32_t references;
  size_t length;
  unsigned char *data;
  uint16_t *mimeType; // the image's MIME type as its file gave it, or null
} Wordml_ImageBytes;

// The longest image a copied picture carries in memory; a longer one is
// read from its package when the copy is saved.
enum { Wordml_ImageBytes_MaxLength = 16 * 1024 * 1024 };

// An inline element a run stood in (w:dir, w:bdo, w:customXml, w:smartTag):
// its markup without the content (the element with its attributes and its
// property children, as read), and the number the reader gave the element,
// which every run inside it shares.
typedef struct Wordml_Wrapper {
  void *tree; // XmlTree
  uint32_t serial;
} Wordml_Wrapper;

// The most such elements kept around one run; deeper ones are read through
// and not written back.
enum { Wordml_Run_MaxWrappers = 8 };

typedef struct Wordml_Run {
  RunPr rPr;
  void *tree;     // opaque markup of drawing runs, or null
  uint32_t flags; // bit 0: follows a rendered page break; bit 1: a tracked deletion; bit 2: a tracked insertion
  // The tracked deletion's id, author and date as read (8-bit copies, each
  // null when absent), written back around the run.
  char *deletionId, *deletionAuthor, *deletionDate;
  // The same of the tracked insertion the run stands in.
  char *insertionId, *insertionAuthor, *insertionDate;
  // The pack URI of the package the kept markup was read from (its ids
  // name that package's relationships), or null; for a picture, the Url of
  // the image part its markup embeds there, or null.
  uint16_t *package;
  struct Url *image;
  // The image's bytes, once the picture has been copied out of the
  // document that read it; null before, or when they could not be taken.
  Wordml_ImageBytes *imageBytes;
  // The properties the run was read with and the rule it showed then,
  // taken by the first style edit of the run (both null before): an edit
  // that gives the run that rule again gives it these properties again.
  RunPr *readRPr;
  struct Edr_StyleRule *readRule;
  // The inline elements the run stood in between its paragraph (or
  // hyperlink) and itself, outermost first; null when none.
  Wordml_Wrapper *wrappers;
  int32_t wrapperCount;
  // The run's property elements the reader does not read (its language,
  // proofing, effects of extensions), kept as read: an XmlTree whose root
  // holds them, or null.
  void *rPrKept;
  // The place a picture of the kept markup was read at (its anchors and
  // offsets as the picture took them), readPlaced set; while the picture
  // stands there its markup's position is written as read.
  int32_t readPlaced;
  int32_t readVertical, readHorizontal, readTop, readLeft;
  // The run's revision ids (w:rsidR, w:rsidRPr, w:rsidDel) as read, 8-bit
  // copies each null when absent, written back on its w:r.
  char *rsidR, *rsidRPr, *rsidDel;
  // The form-field settings (w:ffData) of the field whose begin marker the
  // run holds, kept as read for its w:fldChar: an XmlTree whose root holds
  // them, or null.
  void *ffData;
  // On the run holding a field's begin marker (which has the properties of
  // the begin character's run): the records of the field's instruction run
  // and of its separator's run as read, each owned or null (the holding
  // run's own properties stand for a null one).
  struct Wordml_Run *fieldCode[2];
} Wordml_Run;

enum { Wordml_Run_RenderedBreak = 1, Wordml_Run_Deleted = 2, Wordml_Run_Inserted = 4 };

typedef struct Wordml_Paragraph {
  ParagraphPr pPr;
  RunPr markRPr;
  int32_t continuation; // 1 for a paragraph split off at a page break
  // A tracked deletion of the paragraph mark: set, and its id, author and
  // date as read (8-bit copies, each null when absent).
  int32_t markDeleted;
  char *markDeletionId, *markDeletionAuthor, *markDeletionDate;
  // The same of a tracked insertion of the paragraph mark.
  int32_t markInserted;
  char *markInsertionId, *markInsertionAuthor, *markInsertionDate;
  // The properties the paragraph was read with and the rule it showed then,
  // taken by its first edit (both null before): an edit that shows the
  // alignment or left margin read again gives it back the w:jc or w:ind
  // read.
  ParagraphPr *readPPr;
  struct Edr_StyleRule *readRule;
  // The paragraph's and its mark's property elements the reader does not
  // read (keeping with the next, page breaks before, frames, the mark's
  // language and the like), kept as read: XmlTrees whose roots hold them,
  // or null.
  void *pPrKept, *markRPrKept;
} Wordml_Paragraph;

typedef struct Wordml_Table {
  TablePr tblPr;
  TableGrid grid;
  int32_t refs; // holders: the tables sharing it and a reader's share list
} Wordml_Table;

typedef struct Wordml_TableRow {
  TableRowPr trPr;
  TablePr tblPrEx;
  // The row's revision ids (w:rsidR, w:rsidRPr, w:rsidDel, w:rsidTr) as
  // read, 8-bit copies each null when absent, written back on its w:tr.
  char *rsids[4];
  int32_t refs; // holders: the rows sharing it and a reader's share list
} Wordml_TableRow;

// A cell's record; equal cells read in one go share one (refs holders).
typedef struct Wordml_TableCell {
  TableCellPr tcPr;
  int32_t refs;
} Wordml_TableCell;

// The records a reader made last, most recent first, each a counted
// reference: a row or cell whose record would equal one of them takes it
// in place of a copy of its own (a long table's rows and cells are mostly
// alike). Zeroed to start; Wordml_RecordShare_finalise drops the
// references once the reading is done.
enum { Wordml_RecordShare_Slots = 4 };
typedef struct Wordml_RecordShare {
  Wordml_Table *tables[Wordml_RecordShare_Slots];
  Wordml_TableRow *rows[Wordml_RecordShare_Slots];
  Wordml_TableCell *cells[Wordml_RecordShare_Slots];
} Wordml_RecordShare;

void Wordml_RecordShare_finalise(Wordml_RecordShare *share);

typedef struct Wordml_Section {
  SectionPr sectPr;
} Wordml_Section;

typedef struct Wordml_Header {
  uint16_t *partName;
} Wordml_Header;

typedef struct Wordml_Document {
  struct Numbering *numbering;
  struct Styles *styles;
  struct Settings *settings;
  struct Theme *theme;
  struct Edr_StyleSheet *styleSheet; // not owned
  int32_t styleCounter;
  struct Word_Edit *edit;
  uint16_t *package; // the pack URI of the package the document was read from, or null
} Wordml_Document;

int Wordml_Document_create(Wordml_Document **out);
void Wordml_Document_destroy(Wordml_Document *record);
void Wordml_Opaque_destroyDocument(void *data, struct Edr_Object *obj, uint32_t slot);

/* ---- records: create / add / copy / dump / destroy ---- */

// Reads the file at url whole into a new record with one reference. *out
// is null (and 0 returned) when the file is longer than limit bytes; else
// the file layer's error, or 1 out of memory.
int Wordml_ImageBytes_read(struct Kelda_Context *context, const struct Url *url, size_t limit,
                           Wordml_ImageBytes **out);
// Drops one reference; the last frees the record. Null is ignored.
void Wordml_ImageBytes_release(Wordml_ImageBytes *bytes);

int Wordml_Run_create(Wordml_Run **out);
int Wordml_Run_addRpr(Wordml_Run *record, const RunPr *runPr);
// A run's record copied for the destination document (see Edr_PrivData_CopyFn):
// a picture copied out of the package that read it takes its image's bytes
// with it (shared when the source already has them).
int Wordml_Run_copy(void *data, void **newData, struct Edr *document, struct Edr_Object *obj);
char *Wordml_Run_dump(void *data);
void Wordml_Run_destroy(void *data, struct Edr_Object *obj, uint32_t slot);

int Wordml_Paragraph_create(struct Edr *document, Wordml_Paragraph **out);
int Wordml_Paragraph_addPpr(Wordml_Paragraph *record, const ParagraphPr *pPr);
int Wordml_Paragraph_addRpr(Wordml_Paragraph *record, const RunPr *runPr);
int Wordml_Paragraph_copy(void *data, void **newData, struct Edr *document, struct Edr_Object *obj);
char *Wordml_Paragraph_dump(void *data);
void Wordml_Paragraph_destroy(void *data, struct Edr_Object *obj, uint32_t slot);

int Wordml_Table_create(Wordml_Table **out);
int Wordml_Table_addTblPr(Wordml_Table *record, const TablePr *tblPr);
int Wordml_Table_addTblGrid(Wordml_Table *record, const TableGrid *grid);
int Wordml_Table_copy(void *data, void **newData, struct Edr *document, struct Edr_Object *obj);
void Wordml_Table_destroy(void *data, struct Edr_Object *obj, uint32_t slot);

int Wordml_TableRow_create(Wordml_TableRow **out);
int Wordml_TableRow_addTrPr(Wordml_TableRow *record, const TableRowPr *trPr);
int Wordml_TableRow_addTblPrEx(Wordml_TableRow *record, const TablePr *tblPrEx);
int Wordml_TableRow_copy(void *data, void **newData, struct Edr *document, struct Edr_Object *obj);
void Wordml_TableRow_destroy(void *data, struct Edr_Object *obj, uint32_t slot);

int Wordml_TableCell_create(Wordml_TableCell **out);
int Wordml_TableCell_addTcPr(Wordml_TableCell *record, const TableCellPr *tcPr);
int Wordml_TableCell_copy(void *data, void **newData, struct Edr *document, struct Edr_Object *obj);
void Wordml_TableCell_destroy(void *data, struct Edr_Object *obj, uint32_t slot);

int Wordml_Section_create(Wordml_Section **out);
int Wordml_Section_addSectPr(Wordml_Section *record, const SectionPr *sectPr);
void Wordml_Section_destroy(void *data, struct Edr_Object *obj, uint32_t slot);

int Wordml_Header_create(Wordml_Header **out);
int Wordml_Header_addPartName(Wordml_Header *record, const uint16_t *name);
void Wordml_Header_destroy(void *data, struct Edr_Object *obj, uint32_t slot);

/* ---- attachment: the object's record, made when absent ---- */

int Opaque_Edr_Run(struct Edr *document, struct Edr_Object *run, const RunPr *runPr, void *tree, uint32_t mark);
// Marks the run as a tracked deletion with the deletion's attributes (each
// may be null); the text stays in the document for showing and saving as
// deleted text.
int Opaque_Edr_RunDeleted(struct Edr *document, struct Edr_Object *run, const char *id, const char *author,
                          const char *date);
// Marks the paragraph's mark as a tracked deletion with its attributes.
int Opaque_Edr_ParagraphMarkDeleted(struct Edr *document, struct Edr_Object *paragraph, const char *id,
                                    const char *author, const char *date);
// The same two for a tracked insertion: the run (or the paragraph's mark)
// is saved inside a w:ins with these attributes (each may be null).
// Gives the run copies of the inline elements it stands in (count at most
// Wordml_Run_MaxWrappers, outermost first), in place of any it had.
int Opaque_Edr_RunWrappers(struct Edr *document, struct Edr_Object *run, const Wordml_Wrapper *wrappers,
                           int32_t count);
// Gives the run (the paragraph, its mark) the kept property markup,
// replacing any it had; the record takes the trees (null leaves a tree as
// it is), also when the call fails.
int Opaque_Edr_RunKept(struct Edr *document, struct Edr_Object *run, void *rPrKept);
int Opaque_Edr_ParagraphKept(struct Edr *document, struct Edr_Object *paragraph, void *pPrKept, void *markRPrKept);
// Gives the run the form-field settings of the field it begins, kept as
// read, in place of any it had; the record takes the tree (null leaves it
// as it is), also when the call fails.
int Opaque_Edr_RunFormField(struct Edr *document, struct Edr_Object *run, void *ffData);
int Opaque_Edr_RunInserted(struct Edr *document, struct Edr_Object *run, const char *id, const char *author,
                           const char *date);
int Opaque_Edr_ParagraphMarkInserted(struct Edr *document, struct Edr_Object *paragraph, const char *id,
                                     const char *author, const char *date);
int Opaque_Edr_Paragraph(struct Edr *document, struct Edr_Object *paragraph, const ParagraphPr *pPr,
                         const RunPr *markRPr, int32_t value);
int Opaque_Edr_Table(struct Edr *document, struct Edr_Object *rowGroup, const TablePr *tblPr,
                     const TableGrid *grid);
int Opaque_Edr_TableRow(struct Edr *document, struct Edr_Object *row, const TableRowPr *trPr,
                        const TablePr *exceptions);
int Opaque_Edr_TableCell(struct Edr *document, struct Edr_Object *cell, const TableCellPr *tcPr);
// The same two for a row or cell just read (its record holding no more than
// the row's revision ids): the record of share's equal to the one these
// would make is given in its place, else the new one joins share.
int Opaque_Edr_TableShared(struct Edr *document, struct Edr_Object *rowGroup, const TablePr *tblPr,
                           const TableGrid *grid, Wordml_RecordShare *share);
int Opaque_Edr_TableRowShared(struct Edr *document, struct Edr_Object *row, const TableRowPr *trPr,
                              const TablePr *exceptions, Wordml_RecordShare *share);
int Opaque_Edr_TableCellShared(struct Edr *document, struct Edr_Object *cell, const TableCellPr *tcPr,
                               Wordml_RecordShare *share);
// The cell's (row's, table's) record for changing: one of its own, copied
// first when it is shared. Null with *err 0 when it has none; null with
// the error in *err when the copy failed, the shared record then kept.
// err may be null.
Wordml_TableCell *Opaque_Edr_writableTableCell(struct Edr *document, struct Edr_Object *cell, int *err);
Wordml_TableRow *Opaque_Edr_writableTableRow(struct Edr *document, struct Edr_Object *row, int *err);
Wordml_Table *Opaque_Edr_writableTable(struct Edr *document, struct Edr_Object *rowGroup, int *err);
int Opaque_Edr_Section(struct Edr *document, struct Edr_Object *section, const SectionPr *sectPr);
int Opaque_Edr_Header(struct Edr *document, struct Edr_Object *group, const uint16_t *partName);
// The place the picture of the run's kept markup was read at.
int Opaque_Edr_RunPlace(struct Edr *document, struct Edr_Object *run, int vertical, int horizontal, int32_t top,
                        int32_t left);
// The run's kept markup was read from package (its pack URI) and embeds
// image (may be null); both copied.
int Opaque_Edr_RunPackage(struct Edr *document, struct Edr_Object *run, const uint16_t *package,
                          const struct Url *image);
// A new copy of the pack URI naming package. 16, 1, the package's errors.
int Wordml_packageName(struct Opc *package, uint16_t **out);
void *Opaque_Edr_getXmlTree(struct Edr *document, struct Edr_Object *object);
int Opaque_Edr_copyString(const char *source, char **copy);

/* ---- edit hooks ---- */

void Opaque_Edr_registerHandler(struct Word_Edit *edit);
int Opaque_Edr_update(struct Edr *document, struct Edr_Object *object, void *data, int kind);
int Opaque_Edr_remove(struct Edr *document, struct Edr_Object *object, int flags);
void Opaque_Edr_updateRunFromStyleRule(const struct Edr_StyleRule *rule, RunPr *runPr);
