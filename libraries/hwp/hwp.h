// The HWP 5 word-processor reader: the document agent the agent table
// registers, and the error codes of the reader.
//
// An HWP 5 file is a compound file holding a "FileHeader" stream, a
// "DocInfo" stream of shared tables, a "BodyText" storage with one record
// stream per section and a "BinData" storage of embedded pictures. The
// agent recognises the header, and its translation reads the tables into
// style rules and every section's paragraphs, tables, text boxes, shapes
// and pictures into the document (type 308). The reader's records and
// steps are declared in hwp_internal.h.
#pragma once

#include <stdint.h>

struct Kelda_Context;
struct DocumentAgent;
struct File;

// Error codes (block 0x6D00).
enum {
  Hangul_Err_Malformed = 27904,   // a record, a table or the header is malformed or inconsistent
  Hangul_Err_EmptyName = 27905,   // an empty stream name
  Hangul_Err_Version = 27906,     // [unsupported] a file version not read (before 5.0, or after 5.0.3)
  Hangul_Err_Missing = 27908,     // a missing argument, record or item
  Hangul_Err_Password = 27909     // [protected] a password-protected document
};

// The agent record: content test, MIME test and translation.
int DA_Hangul_initialise(struct Kelda_Context *ctx, struct DocumentAgent *agent);
void DA_Hangul_finalise(struct Kelda_Context *ctx, struct DocumentAgent *agent);
// Score 100 for "application/hangul" in any case, else 0; always 0.
int DA_Hangul_evaluateMimeType(struct Kelda_Context *ctx, struct DocumentAgent *agent, const uint16_t *mime,
                               int *score);
// Score 100 and file type 39 when the file is a compound file whose
// "FileHeader" starts with the signature; the file is rewound.
int DA_Hangul_evaluateContent(struct Kelda_Context *ctx, struct DocumentAgent *agent, struct File *file,
                              int *score, uint32_t *fileType);
// Translates the file into doc under rootGroup; always closes the file.
int DA_Hangul_translate(struct Kelda_Context *ctx, struct DocumentAgent *agent, void *loadData, struct File *file,
                        void *doc, void *rootGroup);
int Hangul_translateFile(struct Kelda_Context *ctx, void *ignored, void *loadData, struct File *file, void *doc,
                         void *rootGroup);
