// Line selectors: spinners for the lines of the selected shape.
// LineThicknessSelector offers the nine standard thicknesses (plus the
// selection's own when it is not one of them) and writes "line-width";
// LineTypeSelector offers the eleven dash patterns and writes "line-type";
// LineCappingSelector shows start and end caps and writes nothing (choosing
// a cap changes no document style). Each lives in a panel without border
// or background that its host places; the spinners get the selector's
// record as their user data.
//
// Every operation returns null or a UE2Error the caller destroys; a null
// record or out-parameter gives "<operation> invalid params".
#pragma once

#include <stddef.h>
#include <stdint.h>

struct UE2Application;
struct UE2Panel;
struct UE2Control;
struct UE2Error;
struct Spinner;

typedef struct LineThicknessSelector {
  struct UE2Application *application;
  struct UE2Panel *panel;
  int32_t thickness; // EMU; 0 for none
  struct Spinner *spinner;
} LineThicknessSelector;

typedef struct LineTypeSelector {
  struct UE2Application *application;
  struct UE2Panel *panel;
  struct Spinner *spinner;
} LineTypeSelector;

typedef struct LineCappingSelector {
  struct UE2Application *application;
  struct UE2Panel *panel;
  struct Spinner *startSpinner;
  struct Spinner *endSpinner;
} LineCappingSelector;

// The standard thicknesses (EMU, 12700 to the point) and their pictures.
typedef struct LineThicknessRow {
  const char *image;
  int32_t value;
} LineThicknessRow;
extern const LineThicknessRow LineThickness_rows[9];
// The dash patterns in row order: picture and the line-type code.
typedef struct LineTypeRow {
  const char *image;
  int32_t code;
} LineTypeRow;
extern const LineTypeRow LineType_rows[11];
// The cap pictures of the start (ids 0-5) and end (ids 6-11) spinners.
extern const char *const LineCapping_startImages[6];
extern const char *const LineCapping_endImages[6];

struct UE2Error *LineThicknessSelector_create(struct UE2Application *application, LineThicknessSelector **out);
// Shows the selection's thickness; force is handed to the spinner.
struct UE2Error *LineThicknessSelector_setSpinner(LineThicknessSelector *control, int32_t force);
struct UE2Error *LineThicknessSelector_getControl(LineThicknessSelector *control, struct UE2Control **out);
struct UE2Error *LineThicknessSelector_addToPanel(struct UE2Panel *panel, LineThicknessSelector *control);
struct UE2Error *LineThicknessSelector_setPosition(LineThicknessSelector *control, int32_t x, int32_t y);
struct UE2Error *LineThicknessSelector_setDimensions(LineThicknessSelector *control, int32_t width, int32_t height);
void LineThicknessSelector_destroy(LineThicknessSelector *control);

struct UE2Error *LineTypeSelector_create(struct UE2Application *application, LineTypeSelector **out);
struct UE2Error *LineTypeSelector_setSpinner(LineTypeSelector *control, int32_t force);
struct UE2Error *LineTypeSelector_getControl(LineTypeSelector *control, struct UE2Control **out);
struct UE2Error *LineTypeSelector_addToPanel(struct UE2Panel *panel, LineTypeSelector *control);
struct UE2Error *LineTypeSelector_setPosition(LineTypeSelector *control, int32_t x, int32_t y);
struct UE2Error *LineTypeSelector_setDimensions(LineTypeSelector *control, int32_t width, int32_t height);
void LineTypeSelector_destroy(LineTypeSelector *control);

struct UE2Error *LineCappingSelector_create(struct UE2Application *application, LineCappingSelector **out);
// Selects the middle option of each spinner; the selection is not read.
struct UE2Error *LineCappingSelector_setSpinners(LineCappingSelector *control, int32_t force);
struct UE2Error *LineCappingSelector_getControl(LineCappingSelector *control, struct UE2Control **out);
struct UE2Error *LineCappingSelector_addToPanel(struct UE2Panel *panel, LineCappingSelector *control);
struct UE2Error *LineCappingSelector_setPosition(LineCappingSelector *control, int32_t x, int32_t y);
struct UE2Error *LineCappingSelector_setDimensions(LineCappingSelector *control, int32_t width, int32_t height);
void LineCappingSelector_destroy(LineCappingSelector *control);

// The caption of a thickness in EMU ("1 pt", "0.5 pt", "2.25 pt").
void LineThickness_label(int32_t value, char *out, size_t size);
// The thickness list for t (0: none): the nine rows with t in its place.
// Writes up to 10 values and the row of each one's picture; the count.
int LineThickness_list(int32_t t, int32_t *values, int32_t *imageRows);
// The "line-width" declaration for a thickness in EMU; a thickness whose
// number does not fit the declaration is written as the largest row.
void LineThickness_declaration(int32_t value, char *out, size_t size);
