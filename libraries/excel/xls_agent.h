// The document agent of binary workbooks (.xls): recognises a compound file
// holding a "Workbook" or "Book" stream and reads it into a document.
#pragma once

#include <stdint.h>

struct Kelda_Context;
struct DocumentAgent;
struct File;
typedef struct Edr Edr;
typedef struct Ole_docFile Ole_docFile;

int DA_Excel_initialise(struct Kelda_Context *ctx, struct DocumentAgent *agent);
int DA_Excel_evaluateMimeType(struct Kelda_Context *ctx, struct DocumentAgent *agent, const uint16_t *mime,
                              int *score);
// Score 100 and file type 33 for a workbook; the file is rewound to 0
// except after running out of memory.
int DA_Excel_evaluateContent(struct Kelda_Context *ctx, struct DocumentAgent *agent, struct File *file,
                             int *score, uint32_t *fileType);
// Reads the workbook into the document; closes the file in every case.
int DA_Excel_translate(struct Kelda_Context *ctx, struct DocumentAgent *agent, void *loadData, struct File *file,
                       void *doc, void *rootGroup);
int DA_Excel_translatePage(void *doc, int page);
void DA_Excel_onDemandCleanup(void *doc);
void DA_Excel_finalise(struct Kelda_Context *ctx, struct DocumentAgent *agent);

// The whole import of an open compound file into doc: the workbook model
// is kept on the document, also after an error, with what was read.
int Excel_translateFile(struct Kelda_Context *ctx, void *a, void *b, Ole_docFile *docFile, Edr *doc,
                        void *rootGroup);
