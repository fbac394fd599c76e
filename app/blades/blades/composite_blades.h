// The formatting blade (text of a document) and the spreadsheet text format
// blade: the blades that gather several format controls. This is their plain form: a blade of one row with no
// controls in it, which the viewer opens, shows, refreshes and frees as it
// will the full ones.
#pragma once

#include "app/blades/blades/blade.h"

struct UE2Application;
struct UE2Control;
struct UE2Error;

typedef struct FormattingBlade {
  Blade base;
} FormattingBlade;

typedef struct SpreadsheetTextFormatBlade {
  Blade base;
} SpreadsheetTextFormatBlade;

// Each needs an application ("<name>_create invalid params" without one);
// *out is cleared first.
struct UE2Error *FormattingBlade_create(struct UE2Application *application, struct UE2Control *window,
                                        Blade_DismissCallback dismissCallback, void *ownerData,
                                        FormattingBlade **out);
struct UE2Error *SpreadsheetTextFormatBlade_create(struct UE2Application *application, struct UE2Control *window,
                                                   Blade_DismissCallback dismissCallback, void *ownerData,
                                                   SpreadsheetTextFormatBlade **out);
// Null is ignored.
void FormattingBlade_destroy(FormattingBlade *blade);
void SpreadsheetTextFormatBlade_destroy(SpreadsheetTextFormatBlade *blade);
// Refresh from the selection.
struct UE2Error *FormattingBlade_updateSelection(FormattingBlade *blade);
struct UE2Error *SpreadsheetTextFormatBlade_updateSelection(SpreadsheetTextFormatBlade *blade);
