// The context controls: the first page of the context popup. One row of
// format buttons chosen by the kind of selection (word-processing text,
// presentation text, a shape, spreadsheet cells), preceded for text and
// cells by the bold/italic/underline strip. A tapped button is reported to
// the owner by option ID; the alignment and list buttons show the
// selection's current paragraph alignment and list style.
//
// Every operation returns null or a UE2Error the caller destroys.
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Control;
struct UE2Panel;
struct UE2Error;
struct TextStyles;
struct OptionGrid;

enum {
  ContextControls_Text = 0,
  ContextControls_SlideText = 1,
  ContextControls_Shape = 2,
  ContextControls_Cells = 3,
  ContextControls_NoType = 4
};

typedef struct ContextControls ContextControls;

// (controls, option ID, callback data) for a tapped button.
typedef void (*ContextControls_Callback)(ContextControls *controls, int optionId, void *data);

struct ContextControls {
  struct UE2Application *application;
  struct UE2Panel *panel;            // "panel.contextControls", holds the current row
  struct TextStyles *textStyles;     // the compact strip, made once
  struct OptionGrid *cellsRow;       // at most one of the four rows exists
  struct OptionGrid *textRow;
  struct OptionGrid *slideTextRow;
  struct OptionGrid *shapeRow;
  int32_t type;                      // ContextControls_NoType before the first setType
  ContextControls_Callback callback;
  void *callbackData;
};

// *out is cleared first; application, callback and out are required.
struct UE2Error *ContextControls_create(struct UE2Application *application, ContextControls_Callback callback,
                                        void *callbackData, ContextControls **out);
// Null is ignored.
void ContextControls_destroy(ContextControls *controls);
// Builds the row of the type (0-3) in place of the one shown; the current
// type again does nothing.
struct UE2Error *ContextControls_setType(ContextControls *controls, int32_t type);
// Brings the strip and the alignment and list buttons in step with style
// (null: the selection's own).
struct UE2Error *ContextControls_setControls(ContextControls *controls, const char *style);
// The panel as a control, with a reference the caller drops.
struct UE2Error *ContextControls_getControl(ContextControls *controls, struct UE2Control **out);
