// The colour picker: a grid of colour swatches that shows and sets one
// colour of the selection (text, cell background, line or fill). Text and
// line colours come from a fixed palette of eighteen; background and fill
// colours from the document's palette, with empty cells and a transparent
// swatch last.
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Panel;
struct UE2Grid;
struct UE2Image;
struct UE2Control;
struct UE2Error;

typedef struct ColourPicker ColourPicker;

// (picker, colour 0xRRGGBB or -1 for transparent, user data).
typedef void (*ColourPicker_Handler)(ColourPicker *picker, int32_t colour, void *userData);

enum { ColourPicker_Text = 0, ColourPicker_Background = 1, ColourPicker_Line = 2, ColourPicker_Fill = 3 };
enum { ColourSwatch_Colour = 0, ColourSwatch_Transparent = 1, ColourSwatch_Empty = 2 };

typedef struct ColourSwatch {
  struct UE2Panel *cell;
  struct UE2Image *frame;  // "blade-properties-colour"
  struct UE2Image *colourImage;
  int32_t colour;          // 0xRRGGBB, -1 transparent
  int32_t kind;
} ColourSwatch;

struct ColourPicker {
  struct UE2Application *application;
  ColourPicker_Handler handler;
  struct UE2Grid *grid;
  ColourSwatch *swatches;
  int32_t count;
  int32_t capacity;
  int32_t selectedColour;
  int32_t selectedIndex; // -1: none
  int32_t rows;
  int32_t target;
  int32_t narrow;
  void *userData;
};

// The fixed palette of the text and line colours, in grid order.
extern const int32_t ColourPicker_fixedPalette[18];

struct UE2Error *ColourPicker_create(struct UE2Application *application, int32_t target, int32_t narrow,
                                     ColourPicker_Handler handler, void *userData, ColourPicker **out);
struct UE2Error *ColourPicker_setControls(ColourPicker *picker, const char *style);
struct UE2Error *ColourPicker_getNumberOfColour(ColourPicker *picker, int32_t *out);
struct UE2Error *ColourPicker_getControl(ColourPicker *picker, struct UE2Control **out);
struct UE2Error *ColourPicker_addToPanel(struct UE2Panel *panel, ColourPicker *picker);
struct UE2Error *ColourPicker_setPosition(ColourPicker *picker, int32_t x, int32_t y);
struct UE2Error *ColourPicker_getDimensions(ColourPicker *picker, int32_t *width, int32_t *height);
struct UE2Error *ColourPicker_getWidthForColumns(ColourPicker *picker, int32_t columns, int32_t *width);
struct UE2Error *ColourPicker_getRowsForWidth(ColourPicker *picker, int32_t width, int32_t *rows);
struct UE2Error *ColourPicker_setDimensions(ColourPicker *picker, int32_t width, int32_t height);
struct UE2Error *ColourPicker_setWidth(ColourPicker *picker, int32_t width);
// Null accepted.
struct UE2Error *ColourPicker_destroy(ColourPicker *picker);
// The palette the document reports in a "-kelda-bg-colors" reply: up to 17
// colours, masked to 24 bits; negative or unreadable entries end the list.
int32_t ColourPicker_parsePalette(const char *reply, int32_t *colours, int32_t max);
// The declaration a swatch sends for the target.
int ColourPicker_declaration(char *out, int size, int32_t target, int32_t colour, int32_t kind);

// The swatches' mouse handler (user data: the picker).
void ColourPicker_onMouse(uintptr_t application, uintptr_t control, uintptr_t kind, uintptr_t event, void *picker);
