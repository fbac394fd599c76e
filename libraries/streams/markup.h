// Two small markup utilities.
//
// Ml_Writer writes elements one tag at a time through a write function of the
// caller. It holds each start tag back until it knows whether the element
// has children, so childless elements come out as empty-element tags.
//
// The markup colour names: a table of named colours with a case-insensitive
// lookup, and a parser of colour values written as a name or as hexadecimal
// digits ("#1a2B3c").
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef struct Ml_Writer Ml_Writer;

// Receives each tag; its result is returned by the operation that wrote.
typedef int (*Ml_Writer_WriteFn)(Ml_Writer *writer, const char *bytes, size_t length,
                                 void *userData);

int Ml_Writer_create(void *userData, Ml_Writer_WriteFn write, Ml_Writer **out);
// attributes: name/value pairs ended by null, or null.
int Ml_Writer_startElement(Ml_Writer *writer, const char *name, const char **attributes);
// Closes the innermost element; 19 when none is open (nothing written).
int Ml_Writer_endElement(Ml_Writer *writer);
// Frees the writer and its open elements without writing anything.
void Ml_Writer_destroy(Ml_Writer *writer);
// Escapes up to length bytes of text into out, stopping when out is full
// (an escape that does not fit whole is not started); returns the bytes
// written.
size_t Ml_escape(const char *text, size_t length, char *out, size_t capacity);

typedef struct Markup_Colour {
  uint32_t nameLength;
  uint32_t nameOffset;
  uint8_t rgba[4];
} Markup_Colour;

// 1 and the colour (red, green, blue, alpha) when name is a colour name.
int Markup_getStandardColor(const uint16_t *name, size_t length, uint8_t out[4]);
// A colour from a name or hexadecimal digits; 1 when the text was a name.
int Markup_getColor(const uint16_t *text, size_t length, uint8_t out[4]);
int Markup_getOneDigitColor(const uint16_t *unit);
int Markup_getTwoDigitColor(const uint16_t *units);
