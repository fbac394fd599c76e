// Two small format controls of the text selection: the paragraph
// alignment (a radio group of left, centre and right) and the text styles
// (bold, italic and underline toggles). Both show the selection's current
// style and write one declaration to the selection when touched.
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Panel;
struct UE2Image;
struct UE2Control;
struct UE2Error;
struct RadioGroup;

// Alignment codes: 0 not recognised, 1 left, 2 centre, 3 right, 4 justify.
enum { TextAlign_None = 0, TextAlign_Left = 1, TextAlign_Centre = 2, TextAlign_Right = 3, TextAlign_Justify = 4 };

typedef struct TextAlign {
  struct UE2Application *application;
  struct RadioGroup *group;
} TextAlign;

typedef struct TextStyles {
  struct UE2Application *application;
  struct UE2Panel *panel; // "panel.textStyles"
  struct UE2Image *bold, *italic, *underline;
  int32_t boldState, italicState, underlineState;
  int32_t compact;
} TextStyles;

// look 0: the blade look (separators); 1 and 2: the plain look.
struct UE2Error *TextAlign_create(struct UE2Application *application, int32_t look, TextAlign **out);
// Reads the selection's alignment code from style (null: asks the
// selection).
struct UE2Error *TextAlign_getControlsAlign(struct UE2Application *application, const char *style, int32_t *out);
struct UE2Error *TextAlign_setControls(TextAlign *control, const char *style);
struct UE2Error *TextAlign_addToPanel(struct UE2Panel *panel, TextAlign *control);
struct UE2Error *TextAlign_removeFromPanel(struct UE2Panel *panel, TextAlign *control);
struct UE2Error *TextAlign_setPosition(TextAlign *control, int32_t x, int32_t y);
struct UE2Error *TextAlign_getDimensions(TextAlign *control, int32_t *width, int32_t *height);
// Null accepted.
struct UE2Error *TextAlign_destroy(TextAlign *control);
// The declaration an option id sends, or null for an id of no option.
const char *TextAlign_declaration(int32_t optionId);

struct UE2Error *TextStyles_create(struct UE2Application *application, int32_t compact, TextStyles **out);
struct UE2Error *TextStyles_setControls(TextStyles *control, const char *style);
struct UE2Error *TextStyles_getControl(TextStyles *control, struct UE2Control **out);
struct UE2Error *TextStyles_addToPanel(struct UE2Panel *panel, TextStyles *control);
struct UE2Error *TextStyles_setPosition(TextStyles *control, int32_t x, int32_t y);
struct UE2Error *TextStyles_getDimensions(TextStyles *control, int32_t *width, int32_t *height);
// Null accepted.
struct UE2Error *TextStyles_destroy(TextStyles *control);
// The toggle handlers: flip the state, show it and send its declaration
// (toggle 1 bold, 2 italic, 3 underline).
void TextStyles_toggle(TextStyles *control, int32_t toggle);

// The toggles' mouse handler (user data: the control).
void TextStyles_onMouse(uintptr_t application, uintptr_t control, uintptr_t kind, uintptr_t event, void *styles);
