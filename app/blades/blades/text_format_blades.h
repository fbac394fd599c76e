// The blades that format the selected text: the formatting blade of
// word-processing and presentation documents and the spreadsheet text
// format blade of selected cells. Both are built on BaseFormatBlade, a
// blade with an option grid along the bottom (text colour, background
// colour, font and the kind's own options), the bold/italic/underline
// strip, and two sub-blades the grid opens over it: the colour picker blade
// and the font name and size blade.
//
// BaseFormatBlade follows the derived-blade pattern of blade.h and is
// itself embedded at the head of the two kinds. It reads the selection's
// style through the file viewer's record (the blade's owner data) and
// pushes it into its controls; grid taps on colour and font open the
// sub-blades, other taps go to the kind's own callback.
//
// Results are null or a UE2Error the caller destroys. A missing argument
// gives "<operation> invalid params", no memory "<operation> calloc failed".
#pragma once

#include <stdint.h>

#include "app/blades/blades/blade.h"

struct UE2Application;
struct UE2Control;
struct UE2Image;
struct UE2Error;
struct OptionGrid;
struct GridOptionProperties;
struct TextStyles;
struct TextAlign;
struct ColourPickerBlade;
struct FontNameSizeBlade;
struct ListStylesBlade;

// The grid options with a meaning of their own in every format blade.
enum {
  BaseFormatBlade_TextColour = 6,
  BaseFormatBlade_BackgroundColour = 7,
  BaseFormatBlade_Font = 8,
  FormattingBlade_ListStyle = 11
};

// A derived kind's grid callback for options other than colour and font:
// (grid, option ID, the format blade).
typedef void (*BaseFormatBlade_SelectCallback)(struct OptionGrid *grid, int optionId, Blade *blade);

typedef struct BaseFormatBlade {
  Blade base;
  BaseFormatBlade_SelectCallback selectCallback; // may be null
  struct ColourPickerBlade *colourPickerBlade;   // while it exists
  struct FontNameSizeBlade *fontNameSizeBlade;   // once made; kept for the next use
  struct OptionGrid *optionGrid;                 // the wide grid along the bottom
  struct TextStyles *textStyles;
  int32_t colourMode;                            // 1 text colour, 2 background colour
} BaseFormatBlade;

typedef struct FormattingBlade {
  BaseFormatBlade base;
  struct ListStylesBlade *listStylesBlade; // while it exists
  struct UE2Image *separator;              // between the text styles and the alignment
  struct TextAlign *textAlign;
} FormattingBlade;

typedef struct SpreadsheetTextFormatBlade {
  BaseFormatBlade base;
} SpreadsheetTextFormatBlade;

// Fills the base of a zeroed record: Blade_baseInitialise with the hooks
// given (no click hook), then the grid with options (count entries) and
// the text styles in the content panel. Application, dismiss callback and
// blade are required. The first failure is returned; the caller's destroy
// cleans up.
struct UE2Error *BaseFormatBlade_initialise(struct UE2Application *application, const char *name,
                                            const char *panelName, struct UE2Control *window,
                                            Blade_DismissCallback dismissCallback, BaseFormatBlade *blade,
                                            void *ownerData, Blade_ShowHook showHook, Blade_ResizeHook resizeHook,
                                            Blade_DestroyHook destroyHook, BaseFormatBlade_SelectCallback selectCallback,
                                            const struct GridOptionProperties *options, unsigned count);
// Shows the selection's colours and text styles in the strip and in the
// sub-blades that exist. Without owner data, or when the document answers
// nothing, nothing changes.
struct UE2Error *BaseFormatBlade_setControls(BaseFormatBlade *blade);
// The two-row layout: the grid fills the bottom row, the text styles sit
// centred in the left half of the row above.
struct UE2Error *BaseFormatBlade_resize(BaseFormatBlade *blade);
// The base part of a kind's destroy: Blade_baseDestroy, the grid, the
// strip and both sub-blades. The record stays the kind's.
void BaseFormatBlade_destroy(BaseFormatBlade *blade);

// application and dismiss callback are required; *out is cleared first.
// In a presentation the background-colour option is left out and the list
// option greyed.
struct UE2Error *FormattingBlade_create(struct UE2Application *application, struct UE2Control *window,
                                        Blade_DismissCallback dismissCallback, void *ownerData,
                                        FormattingBlade **out);
struct UE2Error *SpreadsheetTextFormatBlade_create(struct UE2Application *application, struct UE2Control *window,
                                                   Blade_DismissCallback dismissCallback, void *ownerData,
                                                   SpreadsheetTextFormatBlade **out);
// Always take the blade off the manager and free it, whether or not
// redraw could be held. Null is ignored.
void FormattingBlade_destroy(FormattingBlade *blade);
void SpreadsheetTextFormatBlade_destroy(SpreadsheetTextFormatBlade *blade);
// Refresh from the selection after it changed.
struct UE2Error *FormattingBlade_updateSelection(FormattingBlade *blade);
struct UE2Error *SpreadsheetTextFormatBlade_updateSelection(SpreadsheetTextFormatBlade *blade);
