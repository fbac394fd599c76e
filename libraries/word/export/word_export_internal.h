// What the .doc writer's table files share among themselves.
#pragma once

#include "libraries/word/export/word_export_tables.h"

// The kept data whose font table the style sheet's font modifiers grow;
// null for a null sheet or one without kept data.
Export_PrivData *Export_Stylesheet_privData(Export_Stylesheet *sheet);
// Appends the modifier of one opcode for the rule; *made 0 when the rule
// does not hold its property.
int Export_modifierOf(Export_Stylesheet *sheet, const struct Edr_StyleRule *rule, uint32_t opcode,
                      Export_Grpprl *list, int *made);

// Little-endian stores.
static inline void Export_put16(uint8_t *b, uint32_t v) {
  b[0] = (uint8_t)v;
  b[1] = (uint8_t)(v >> 8);
}
static inline void Export_put32(uint8_t *b, uint32_t v) {
  Export_put16(b, v);
  Export_put16(b + 2, v >> 16);
}
// Writes bytes at the stream's position; *fc the position, *lcb the count
// once written (each may be null).
int Export_writeTable(Ole_stream *stream, const uint8_t *bytes, uint32_t length, uint32_t *fc, uint32_t *lcb);

// Both walks of the main story: characters written at 0x400 of the output's
// WordDocument stream, runs, paragraphs, rows and sections into the pages
// and descriptors; *total the characters, lastParaMods the modifiers of the
// last paragraph.
int MSWord_Export_mainStory(MSWord_ExportContext *context, Export_Stylesheet *sheet, Export_Grpprl *lastParaMods,
                            int32_t *total);
// The storage copy, bounded to 32 nested storages.
int MSWord_copyOleDirectoryAt(Ole_docFile *source, uint32_t sourceParent, Ole_docFile *output, uint32_t outputParent,
                              int depth);
