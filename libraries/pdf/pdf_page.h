// Pages: the record of the page being built, the page display (page tree,
// boxes, content, annotations and links), placeholders and the decoding of
// a link's view suffix; the document agent that drives them.
#pragma once

#include <stdint.h>

#include "libraries/pdf/pdf_object.h"

struct DocumentAgent;
struct Kelda_Context;
struct File;

typedef struct PDFPageRecord {
  float mediaBox[4];
  float cropBox[4];
  float bleedBox[4];
  float trimBox[4];
  float artBox[4];
  void *resourceStack;
  int32_t rotate;
} PDFPageRecord;

enum {
  PDF_Error_PageBeyondTree = 5938,
  PDF_Error_PagesType = 5939,
  PDF_Error_NodeType = 5940,
  PDF_Error_PageType = 5941,
  PDF_Error_EmptyMediaBox = 5967,
  PDFPage_MaxTreeDepth = 32
};

// The page tree read once, without a record per page beyond its place:
// each page's parent node, its position in that node's /Kids and its
// object number; each inner node's parent and position (node 0 is the
// catalog's /Pages). A page's inherited attributes are read from its
// nodes, root first, when it is built.
typedef struct PDFPageIndexEntry {
  int32_t node;
  int32_t kid;
  int32_t number; // the page object's number, -1 for a direct one
} PDFPageIndexEntry;

typedef struct PDFPageIndex {
  PDFPageIndexEntry *pages;
  int32_t count, capacity;
  PDFPageIndexEntry *nodes; // number unused; node 0's parent is -1
  int32_t nodeCount, nodeCapacity;
  int32_t limit; // pages looked for at most
  int error;     // why the walk stopped before limit pages, 0 when the tree ended
} PDFPageIndex;

// Frees the index of pdf; none is fine.
void PDFPageIndex_destroy(struct PDFFile *pdf);

int PDFDisplay_PageNumber(struct PDFFile *pdf, int32_t page);
int PDFDisplay_PlaceHolder(struct PDFFile *pdf, int32_t page);
int PDFDisplay_DecodeUrlAnchor(void *document, const uint16_t *anchor, int32_t box[4]);

int PDFFile_Convert(struct PDFFile *pdf);
int PDFFile_ConvertSinglePage(struct PDFFile *pdf, int32_t page);
void PDFFile_clearPage(struct PDFFile *pdf, int32_t page);

int DA_PDF_initialise(struct Kelda_Context *ctx, struct DocumentAgent *agent);
int PDFtranslateDocument(struct Kelda_Context *ctx, struct DocumentAgent *agent, void *loadData, struct File *file,
                         void *doc, void *parent);
int DA_Pdf_translatePage(void *doc, int page);
void DA_Pdf_clearPage(void *doc, int page);
void DA_Pdf_onDemandCleanup(void *doc);
int DA_Pdf_getBoundingBoxFromAnchor(void *doc, const uint16_t *anchor, int32_t box[4]);
int Pdf_translatePage(struct PDFFile *pdf, int32_t page);
void Pdf_onDemandCleanup(void *doc);
