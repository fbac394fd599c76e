// List controls of the text selection: ListStyles, a radio group choosing
// no list, a numbered list or a bulleted list, and ListIndent, two option
// buttons that lower and raise the list's indent level. Both read the
// selection's style through the file viewer and write their changes back
// to it as style declarations (errors of writing are discarded).
//
// Every operation returns null or a UE2Error the caller destroys; a null
// record or out-parameter gives "<operation> invalid params".
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Panel;
struct UE2Error;
struct RadioGroup;
struct OptionGrid;

typedef struct ListStyles {
  struct UE2Application *application;
  struct RadioGroup *radioGroup;
} ListStyles;

typedef struct ListIndent {
  struct UE2Application *application;
  struct OptionGrid *optionGrid;
  int32_t currentLevel; // -1 until read from the selection
  int32_t maximumLevel; // -1 until read from the selection
} ListIndent;

// The option ids of the two controls.
enum {
  ListStyles_None = 0,
  ListStyles_Numbered = 1,
  ListStyles_Bulleted = 2,
  ListIndent_Decrease = 127,
  ListIndent_Increase = 128
};

// Look 0 is the blade look (with separators), 1 and 2 the plain look; a
// look above 2 fails. *out is cleared first.
struct UE2Error *ListStyles_create(struct UE2Application *application, int look, ListStyles **out);
// The list kind of style (or, when null, of the selection): 0 none, 1
// numbered, 2 bulleted.
struct UE2Error *ListStyles_getControlsStyle(struct UE2Application *application, const char *style, int *code);
// Selects the option of the list kind read from style or the selection.
struct UE2Error *ListStyles_setControls(ListStyles *control, const char *style);
struct UE2Error *ListStyles_enable(ListStyles *control, int enable);
struct UE2Error *ListStyles_addToPanel(struct UE2Panel *panel, ListStyles *control);
struct UE2Error *ListStyles_removeFromPanel(struct UE2Panel *panel, ListStyles *control);
struct UE2Error *ListStyles_setPosition(ListStyles *control, int32_t x, int32_t y);
struct UE2Error *ListStyles_getDimensions(ListStyles *control, int32_t *width, int32_t *height);
// Null is accepted.
void ListStyles_destroy(ListStyles *control);

// Look 1 is the contextual look, any other the blade look. *out is cleared
// first.
struct UE2Error *ListIndent_create(struct UE2Application *application, int look, ListIndent **out);
// Reads the levels still unknown and enables the buttons that can act.
struct UE2Error *ListIndent_setControls(ListIndent *control, const char *ignored);
// Nonzero runs ListIndent_setControls; zero disables both buttons.
struct UE2Error *ListIndent_enable(ListIndent *control, int enable);
struct UE2Error *ListIndent_addToPanel(struct UE2Panel *panel, ListIndent *control);
struct UE2Error *ListIndent_removeFromPanel(struct UE2Panel *panel, ListIndent *control);
struct UE2Error *ListIndent_setPosition(ListIndent *control, int32_t x, int32_t y);
struct UE2Error *ListIndent_getDimensions(ListIndent *control, int32_t *width, int32_t *height);
// Null is accepted.
void ListIndent_destroy(ListIndent *control);
