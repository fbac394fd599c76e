// The context popup: on the tablet layout, the formatting popup that stands
// next to the current selection in place of the selection and insertion
// blades. Its first page is one row of format buttons for the kind of
// selection (word-processing text, presentation text, a shape, spreadsheet
// cells).
//
// This is the plain form: an option popup showing the row of the kind, its
// arrow pointing at the selection. The section pages the buttons open, and
// the bold/italic/underline strip, belong to the full popup; a tap on a
// button does nothing yet.
#pragma once

#include <stdint.h>

#include "app/blades/popups/option_popup.h"

struct UE2Application;
struct UE2Control;
struct UE2Panel;
struct UE2Error;
struct UE2FileViewerApp;

typedef struct ContextPopup {
  OptionPopup options;
  int type;         // 0 text, 1 presentation text, 2 shape, 3 cells; 4 before the first
  int hasContents;  // a row is on show
} ContextPopup;

enum { ContextPopup_Text = 0, ContextPopup_SlideText = 1, ContextPopup_Shape = 2, ContextPopup_Cells = 3 };

// (application, unused, parent panel, arrow type, unused, unused, out):
// "ContextPopup_create invalid params" without the application, parent
// panel or out. The popup starts hidden and empty.
struct UE2Error *ContextPopup_create(struct UE2Application *application, const char *name,
                                     struct UE2Panel *parentPanel, int32_t arrowType, void *unused1, void *unused2,
                                     ContextPopup **out);
void ContextPopup_destroy(ContextPopup *popup);
// Puts the row of the kind (0-3) on show.
struct UE2Error *ContextPopup_setType(ContextPopup *popup, int type);
// Brings the row in step with the selection.
struct UE2Error *ContextPopup_setControls(ContextPopup *popup);
// Places the popup above or below the selection's box (left, top, right,
// bottom), clear of it by 16 pixels.
struct UE2Error *ContextPopup_setPosForSel(ContextPopup *popup, struct UE2FileViewerApp *selection, int32_t left,
                                           int32_t top, int32_t right, int32_t bottom);
int ContextPopup_hasContents(ContextPopup *popup);
void ContextPopup_clear(ContextPopup *popup);
// 1 when the hiding consumed the tap that caused it.
int ContextPopup_hide(ContextPopup *popup);
void ContextPopup_hideImmediate(ContextPopup *popup);
struct UE2Error *ContextPopup_show(ContextPopup *popup, struct UE2Control *above, struct UE2Control *below);
int ContextPopup_isVisible(ContextPopup *popup);
struct UE2Error *ContextPopup_setVisible(ContextPopup *popup, int visible);
int ContextPopup_isBeingShown(ContextPopup *popup);
int ContextPopup_isBeingHidden(ContextPopup *popup);
