// The .doc writer's context and the writers of the file's first tables: the
// FIB (written last, at offset 0 of "WordDocument"), the DOP, the piece
// table (one 16-bit piece), the field tables, the bookmark tables and the
// header-story table. Each table writer appends at the table stream's
// position and gives the fc and lcb to store in the FIB. The save driver
// creates the context, fills it through its passes and frees it.
#pragma once

#include <stdint.h>

#include "libraries/word/word_doc_info.h"

typedef struct Export_Plcffld Export_Plcffld;
typedef struct Export_Bookmark Export_Bookmark;
typedef struct Export_Hdd Export_Hdd;
typedef struct Export_Bte Export_Bte;
struct Edr;
struct Export_PrivData;

typedef struct MSWord_ExportPiece {
  int32_t cpStart, cpEnd;
  uint16_t flags;
  uint32_t fc;
  uint16_t prm;
} MSWord_ExportPiece;

// A section descriptor and its SEPX (its 16-bit length first; null for
// none).
typedef struct MSWord_ExportSED {
  int32_t startCp, endCp;
  uint16_t fn, fnMpr;
  uint32_t fcSepx, fcMpr;
  uint8_t *sepx;
  uint32_t sepxLength;
} MSWord_ExportSED;

// The field tables of the exported stories.
enum { ExportStory_Main = 0, ExportStory_Headers = 1, ExportStory_Textboxes = 2, ExportStory_HeaderTextboxes = 3 };

typedef struct MSWord_ExportContext {
  struct Kelda_Context *context;
  Ole_docFile *output;
  Ole_stream *wordStream, *tableStream, *dataStream; // of the output
  int readOnlyRecommended; // the document recommends opening read-only
  WordFIB fib;
  WordDOP dop;
  // The source's DOP bytes (borrowed, at least 500; null for none): what
  // the writer does not set is written as they say, their length kept.
  const uint8_t *sourceDop;
  uint32_t sourceDopLength;
  MSWord_ExportPiece *pieces;
  int32_t pieceCount, pieceCapacity;
  Export_Plcffld *fields[4];
  Export_Bookmark *bookmarks;
  Export_Hdd *hdd;
  // What the formatting writers work from: the document, the reader's kept
  // data, the two formatting pages being filled (page numbers 0 until one
  // starts; byte 511 of each page is its entry count), the bin tables the
  // formatting pass fills and the section descriptors.
  struct Edr *document;
  struct Export_PrivData *privData;
  uint32_t chpxPage, papxPage;
  uint8_t chpxBuffer[512], papxBuffer[512];
  Export_Bte *chpxBte, *papxBte;
  MSWord_ExportSED *seds;
  int32_t sedCount, sedCapacity;
  // The source the save reads from (its table and data streams are its
  // WordDocument stream for a Word 6/95 file; data may be null).
  Ole_docFile *source;
  Ole_stream *sourceWord, *sourceTable, *sourceData;
  struct MSWord_ExportObjects *objects; // pictures, drawn objects and text boxes of the save
} MSWord_ExportContext;

// Frees what the context owns (pieces and tables), not the context itself.
void MSWord_ExportContext_finalise(MSWord_ExportContext *context);
// Frees the bin tables and the section descriptors (the above calls it).
void MSWord_ExportContext_finaliseTables(MSWord_ExportContext *context);

void MSWord_initFIB(MSWord_ExportContext *context);
// Packs the FIB into fcMin (at least 1024) bytes and writes them at offset
// 0 of the output "WordDocument" stream.
int MSWord_exportFIB(MSWord_ExportContext *context);
// Packs the writer's FIB into bytes (fcMin, at least 1024, long).
void MSWord_packFIB(const WordFIB *fib, uint8_t *bytes);

void MSWord_initDOP(MSWord_ExportContext *context);
// Starts the writer's DOP from the source's (bytes, at least 500 of them,
// stay the caller's until the DOP is written); nothing for null.
void MSWord_initDOPFromSource(MSWord_ExportContext *context, const uint8_t *bytes, uint32_t length);
int MSWord_exportDOP(MSWord_ExportContext *context);

int MSWord_ExpMgr_addPCD(MSWord_ExportContext *context, int32_t cpStart, int32_t cpEnd, uint32_t fc);
// Appends the CLX of the pieces to the table stream and sets fcClx/lcbClx.
int MSWord_exportClx(MSWord_ExportContext *context);

int Export_Plcffld_create(MSWord_ExportContext *context, Export_Plcffld **table);
int Export_Plcffld_add(Export_Plcffld *table, int32_t cp, WordFieldCode fld);
int Export_Plcffld_write(Export_Plcffld *table, Ole_stream *stream, uint32_t *fc, uint32_t *lcb);
void Export_Plcffld_destroy(Export_Plcffld *table);

int Export_Bookmark_create(MSWord_ExportContext *context, Export_Bookmark **table);
// The index of the name, added (start and end 0) when new.
int Export_Bookmark_getBookMarkIndex(Export_Bookmark *table, const uint16_t *name, int32_t *index);
void Export_Bookmark_setBookMarkFirst(Export_Bookmark *table, int32_t index, int32_t cp);
void Export_Bookmark_setBookMarkLim(Export_Bookmark *table, int32_t index, int32_t cp);
void Export_Bookmark_setCpLim(Export_Bookmark *table, int32_t cp);
int Export_Bookmark_writeSttbBkmk(Export_Bookmark *table, Ole_stream *stream, uint32_t *fc, uint32_t *lcb);
int Export_Bookmark_writePlcfBkmkf(Export_Bookmark *table, Ole_stream *stream, uint32_t *fc, uint32_t *lcb);
int Export_Bookmark_writePlcfBkmkl(Export_Bookmark *table, Ole_stream *stream, uint32_t *fc, uint32_t *lcb);
void Export_Bookmark_destroy(Export_Bookmark *table);

int Export_Hdd_create(MSWord_ExportContext *context, Export_Hdd **table);
// kind 0-5, section from 1.
int Export_Hdd_setStartEnd(Export_Hdd *table, int kind, int section, int32_t start, int32_t end);
int Export_Hdd_writePlcfHdd(Export_Hdd *table, Ole_stream *stream, uint32_t *fc, uint32_t *lcb);
void Export_Hdd_destroy(Export_Hdd *table);
