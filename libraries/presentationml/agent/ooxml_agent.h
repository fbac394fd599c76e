// The OOXML document agent: one agent for word-processing documents,
// presentations, slideshows and workbooks, where every OOXML package
// starts. It recognises a package by its MIME type or by the content type
// of its main part and hands the package to the reader of that kind:
// Wordml_translateDoc (libraries/ooxml/wordml/docx_translate.cpp),
// Spreadsheetml_translateDoc (libraries/spreadsheetml/spreadsheetml.cpp) or
// Presentationml_translateDoc (../entrypoints.cpp, which chooses between the
// direct and the DOM-based presentation reader by the "OoxmlDirect"
// setting). It lives in the highest of the three readers' libraries, in a
// room of its own, because it starts and calls all three.
#pragma once

#include <stdint.h>

#include "libraries/platform/error.h"
#include "libraries/presentationml/presentationml.h"

struct Kelda_Context;
struct DocumentAgent;
struct File;
struct Ooxml_Context;

enum {
  // The package's main part is of a kind no reader here takes.
  DA_Ooxml_Err_UnsupportedKind = Error_Ooxml + 2 // [unsupported]
};

// File-type numbers of the four kinds.
enum { DA_Ooxml_Docx = 45, DA_Ooxml_Pptx = 46, DA_Ooxml_Ppsx = 47, DA_Ooxml_Xlsx = 48 };

// Fills the agent record and brings up the pack file system and the
// readers; a failing step undoes the ones before it in reverse order.
int DA_Ooxml_initialise(struct Kelda_Context *ctx, struct DocumentAgent *agent);
void DA_Ooxml_finalise(struct Kelda_Context *ctx, struct DocumentAgent *agent);
// Score 100 for the MIME type of one of the four kinds (case ignored), else
// 0. Always 0.
int DA_Ooxml_evaluateMimeType(struct Kelda_Context *ctx, struct DocumentAgent *agent, const uint16_t *mimeType,
                              int *score);
// Score 100 and the kind's file type when the file is a package whose main
// part is one of the four kinds; the file is back at position 0 afterwards.
// Only out of memory and a failed final seek are errors.
int DA_Ooxml_evaluateContent(struct Kelda_Context *ctx, struct DocumentAgent *agent, struct File *file, int *score,
                             uint32_t *fileType);
// Reads the package into doc under root and closes the file.
int DA_Ooxml_translate(struct Kelda_Context *ctx, struct DocumentAgent *agent, void *loadData, struct File *file,
                       void *doc, void *root);
