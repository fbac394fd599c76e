// The cell format blade: sets the number format of the selected
// spreadsheet cells. One spinner of format categories; choosing a category
// applies its code at once and, for a category with choices, slides up the
// cell format sub-blade with one to three detail spinners (negative style,
// decimal places, separator, currency, country, date or time code, fraction
// kind). Every change builds the code with the format manager and applies
// it to the selection. The custom category asks the user to type a code.
//
// Both kinds follow the derived-blade pattern of blade.h. Results are null
// or a UE2Error the caller destroys; each destroy accepts null and always
// takes the blade down, whether or not redraw could be held.
#pragma once

#include <stdint.h>

#include "app/blades/blades/blade.h"

struct UE2Application;
struct UE2Control;
struct UE2Label;
struct UE2Error;
struct FormatManager;
typedef struct Spinner Spinner;

typedef struct CellFormatSubBlade {
  Blade base;
  Spinner *spinners[3];     // shown, not owned; null where absent
  struct UE2Label *labels[3];
} CellFormatSubBlade;

typedef struct CellFormatBlade {
  Blade base;
  Spinner *categorySpinner;     // option IDs are the category numbers
  Spinner *detailSpinners[3];   // created on demand, shown in the sub-blade
  struct UE2Label *categoryLabel;
  struct UE2Label *detailLabels[3];
  int32_t currentCategory;      // -1 until the first category is set
  char *currentCode;            // last read or applied, owned
  struct FormatManager *formatManager; // owned
  CellFormatSubBlade *subBlade;
  int32_t detailsCreated;
  int32_t categoriesLoaded;
  int32_t entryPending;         // 1 while the custom code's text entry is open
} CellFormatBlade;

// A missing application or out pointer gives "CellFormatBlade_create
// invalid params"; *out is cleared first.
struct UE2Error *CellFormatBlade_create(struct UE2Application *application, struct UE2Control *window,
                                        Blade_DismissCallback dismissCallback, void *ownerData,
                                        CellFormatBlade **out);
// Fills the category and detail spinners from the selected cells' code;
// applies nothing. On failure currentCode is left as it was.
struct UE2Error *CellFormatBlade_setFormatDetails(CellFormatBlade *blade);
void CellFormatBlade_destroy(CellFormatBlade *blade);

struct UE2Error *CellFormatSubBlade_create(struct UE2Application *application, struct UE2Control *window,
                                           Blade_DismissCallback dismissCallback, void *ownerData,
                                           CellFormatSubBlade **out);
// Shows spinner 1 (required) and spinners 2 and 3 (or null) with their
// labels in place of those it showed, and lays them out.
struct UE2Error *CellFormatSubBlade_setSpinners(CellFormatSubBlade *blade, Spinner *spinner1, struct UE2Label *label1,
                                                Spinner *spinner2, struct UE2Label *label2, Spinner *spinner3,
                                                struct UE2Label *label3);
// Takes the shown spinners and labels out (they stay their owner's).
void CellFormatSubBlade_destroy(CellFormatSubBlade *blade);
