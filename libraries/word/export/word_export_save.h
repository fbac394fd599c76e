// The .doc save: Export_save writes an edited document as a Word 97-2003
// file. It reopens the source, walks the document twice (the text pass
// writes the characters of the main story, the formatting pass counts the
// same characters and cuts them into runs, paragraphs, rows and sections),
// writes the formatting pages and the table stream, copies the source's
// other streams and storages, and replaces the target only once the new
// file is complete: the output goes to a new temporary file in the
// target's folder and is renamed onto the target.
#pragma once

#include <stdint.h>

#include "libraries/word/export/word_export_tables.h"

struct Kelda_Context;
struct Url;
struct Edr;
struct Edr_Object;

// The save-as callback of a .doc document.
int Export_save(struct Kelda_Context *context, struct Edr *document, const struct Url *target);
// Runs both walks and writes every formatting page and table.
int MSWord_Export_manager(MSWord_ExportContext *context);
void MSWord_ExpMgr_initialise(MSWord_ExportContext *context);
void MSWord_ExpMgr_finalise(MSWord_ExportContext *context);
// The middle block of the table stream: sections, bin tables, pieces, fonts
// and the document properties.
int MSWord_ExpMgr_exportTable(MSWord_ExportContext *context);
// Appends the tables of a Word 97-2003 source's document-wide settings
// that name no character position, as the source holds them: its
// associated strings (template, title, author and the like), window state,
// command customisations, document variables, revision authors and save
// history. Nothing for another source; a table the source's stream does
// not hold is left out.
int MSWord_exportSourceSettings(MSWord_ExportContext *context);
// Copies the source's streams and storages other than the three the writer
// makes (and "0Table") into the output.
int MSWord_exportOpaqueData(MSWord_ExportContext *context);
int copyOleDirectory(Ole_docFile *source, uint32_t sourceParent, Ole_docFile *output, uint32_t outputParent);
// A stream under the output's root, opened.
int streamCreate(Ole_docFile *output, Ole_stream **stream, const uint16_t *name);
int writeUnicodeString(Ole_stream *stream, const uint16_t *units, int32_t n);

typedef struct EdrParser_Walk EdrParser_Walk;

int EdrParser_writeTextPreCb(struct Edr *document, struct Edr_Object *object, int *stop, int *skip, void *walk);
int EdrParser_writeTextPostCb(struct Edr *document, struct Edr_Object *object, int *stop, void *walk);
int EdrParser_writeFkpPreCb(struct Edr *document, struct Edr_Object *object, int *stop, int *skip, void *walk);
int EdrParser_writeFkpPostCb(struct Edr *document, struct Edr_Object *object, int *stop, void *walk);
int EdrParser_finalise(EdrParser_Walk *walk);

// The run after a field result run: its next sibling, or at the end of its
// paragraph the next paragraph's first child (claimed; null for none).
int EdrParser_TextGroup_getNextFieldObj(struct Edr *document, struct Edr_Object *run, struct Edr_Object **next);
// The nesting depth at which the run begins fields (0: it only continues them).
int EdrParser_TextGroup_getFieldBeginLevel(struct Edr *document, struct Edr_Object *run, int32_t *value);
// The field code of a level (a new string the caller frees; null for none).
int EdrParser_TextGroup_getFieldCode(struct Edr *document, struct Edr_Object *run, int level, uint16_t **code);
