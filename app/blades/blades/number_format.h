// The number-format panels of selected spreadsheet cells: a chooser of six
// format kinds (CellNumberFormat) and five detail panels, one for each kind
// with choices: number, currency, date and time, fraction and custom codes.
// A detail panel reads the selected cells' code when it is filled, shows it
// as choices through the format manager, and on every change builds the new
// code with the format manager and applies it to the selection at once.
// The chooser owns the one format manager; the detail panels borrow it.
//
// Every record starts with {application, panel}: the panel is what the
// caller places in its own container (addToPanel or getControl). Every
// operation returns null or a UE2Error the caller destroys; a missing record
// or out argument gives "<operation> invalid params". Each destroy accepts
// null and always takes the record down, whether or not redraw could be
// held.
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Control;
struct UE2Panel;
struct UE2Button;
struct UE2Label;
struct UE2Image;
struct UE2Error;
struct FormatManager;
typedef struct Spinner Spinner;

// One tappable row of a panel.
typedef struct CellNumberFormatOption {
  struct UE2Panel *panel;   // "panel.numberFormat", child of the owner's panel
  struct UE2Button *button; // "button.numberFormat", fills the row
  struct UE2Label *label;   // "label.numberFormat"
  struct UE2Image *image;   // the tick, plus or pressed picture
  int32_t value;            // the row's code
  int32_t ticked;           // detail panels: 0 or 1
} CellNumberFormatOption;

// The chooser's row values and the detail panels' row values.
enum {
  CellNumberFormat_General = 51,
  CellNumberFormat_Number = 52,
  CellNumberFormat_Currency = 53,
  CellNumberFormat_Date = 54,
  CellNumberFormat_Fraction = 55,
  CellNumberFormat_Custom = 56,
  CellNumberFormat_Separator = 57,
  CellNumberFormat_Scientific = 58,
  CellNumberFormat_TwoDecimals = 60,
  CellNumberFormat_Add = 61,
  CellNumberFormat_Edit = 62
};

typedef struct CellNumberFormat CellNumberFormat;
// (chooser, the tapped row's value, data).
typedef void (*CellNumberFormat_SelectCallback)(CellNumberFormat *chooser, int32_t value, void *data);

struct CellNumberFormat {
  struct UE2Application *application;
  struct UE2Panel *panel;
  CellNumberFormat_SelectCallback selectCallback;
  void *callbackData;
  struct FormatManager *formatManager; // owned
  CellNumberFormatOption options[6];
};

typedef struct CellNumberFormatNumber {
  struct UE2Application *application;
  struct UE2Panel *panel;
  Spinner *negatives;
  Spinner *decimals;
  CellNumberFormatOption separator;  // value 57
  CellNumberFormatOption scientific; // value 58
  struct FormatManager *formatManager;
} CellNumberFormatNumber;

typedef struct CellNumberFormatCurrency {
  struct UE2Application *application;
  struct UE2Panel *panel;
  Spinner *currency;
  Spinner *negatives;
  CellNumberFormatOption twoDecimals; // value 60
  struct FormatManager *formatManager;
} CellNumberFormatCurrency;

typedef struct CellNumberFormatDate {
  struct UE2Application *application;
  struct UE2Panel *panel;
  Spinner *country;
  Spinner *codes; // the country's date codes, then its time codes
  struct FormatManager *formatManager;
  int32_t dateCount;
  int32_t timeCount;
} CellNumberFormatDate;

typedef struct CellNumberFormatFraction {
  struct UE2Application *application;
  struct UE2Panel *panel;
  Spinner *kind;
  struct FormatManager *formatManager;
} CellNumberFormatFraction;

typedef struct CellNumberFormatCustom {
  struct UE2Application *application;
  struct UE2Panel *panel;
  Spinner *codes; // five fixed entries, then the codes the user typed
  CellNumberFormatOption add;  // value 61
  CellNumberFormatOption edit; // value 62
  struct FormatManager *formatManager;
  char *lastCode; // the code last applied, owned
  int32_t editEnabled;
  int32_t entryPending; // 61 or 62 while the text entry is open, else 0
} CellNumberFormatCustom;

// The option whose button is control, or null.
CellNumberFormatOption *CellNumberFormatOption_findByControl(CellNumberFormatOption *options, int32_t count,
                                                             struct UE2Control *control);
// Sets the background element of that name as the option's picture.
struct UE2Error *CellNumberFormatOption_updateBackground(struct UE2Application *application,
                                                         CellNumberFormatOption *option, const char *name);

// The chooser: six rows, its own format manager.
struct UE2Error *CellNumberFormat_create(struct UE2Application *application,
                                         CellNumberFormat_SelectCallback selectCallback, void *data,
                                         CellNumberFormat **out);
void CellNumberFormat_destroy(CellNumberFormat *chooser);
struct UE2Error *CellNumberFormat_getControl(CellNumberFormat *chooser, struct UE2Control **out);
struct UE2Error *CellNumberFormat_addToPanel(struct UE2Panel *container, CellNumberFormat *chooser);
struct UE2Error *CellNumberFormat_setPosition(CellNumberFormat *chooser, int32_t x, int32_t y);
struct UE2Error *CellNumberFormat_getDimensions(CellNumberFormat *chooser, int32_t *width, int32_t *height);
struct UE2Error *CellNumberFormat_setDimensions(CellNumberFormat *chooser, int32_t width, int32_t height);
struct UE2Error *CellNumberFormat_setFormatDetails(CellNumberFormat *chooser);
// The chooser's format manager; null for null.
struct FormatManager *CellNumberFormat_getFormatManager(CellNumberFormat *chooser);

// The detail panels borrow the chooser's format manager (required).
struct UE2Error *CellNumberFormatNumber_create(struct UE2Application *application, struct FormatManager *formatManager,
                                               CellNumberFormatNumber **out);
void CellNumberFormatNumber_destroy(CellNumberFormatNumber *record);
struct UE2Error *CellNumberFormatNumber_getControl(CellNumberFormatNumber *record, struct UE2Control **out);
struct UE2Error *CellNumberFormatNumber_addToPanel(struct UE2Panel *container, CellNumberFormatNumber *record);
struct UE2Error *CellNumberFormatNumber_setPosition(CellNumberFormatNumber *record, int32_t x, int32_t y);
struct UE2Error *CellNumberFormatNumber_getDimensions(CellNumberFormatNumber *record, int32_t *width, int32_t *height);
struct UE2Error *CellNumberFormatNumber_setDimensions(CellNumberFormatNumber *record, int32_t width, int32_t height);
struct UE2Error *CellNumberFormatNumber_setControls(CellNumberFormatNumber *record);

struct UE2Error *CellNumberFormatCurrency_create(struct UE2Application *application, struct FormatManager *formatManager,
                                                 CellNumberFormatCurrency **out);
void CellNumberFormatCurrency_destroy(CellNumberFormatCurrency *record);
struct UE2Error *CellNumberFormatCurrency_getControl(CellNumberFormatCurrency *record, struct UE2Control **out);
struct UE2Error *CellNumberFormatCurrency_addToPanel(struct UE2Panel *container, CellNumberFormatCurrency *record);
struct UE2Error *CellNumberFormatCurrency_setPosition(CellNumberFormatCurrency *record, int32_t x, int32_t y);
struct UE2Error *CellNumberFormatCurrency_getDimensions(CellNumberFormatCurrency *record, int32_t *width, int32_t *height);
struct UE2Error *CellNumberFormatCurrency_setDimensions(CellNumberFormatCurrency *record, int32_t width, int32_t height);
struct UE2Error *CellNumberFormatCurrency_setControls(CellNumberFormatCurrency *record);

struct UE2Error *CellNumberFormatDate_create(struct UE2Application *application, struct FormatManager *formatManager,
                                             CellNumberFormatDate **out);
void CellNumberFormatDate_destroy(CellNumberFormatDate *record);
struct UE2Error *CellNumberFormatDate_getControl(CellNumberFormatDate *record, struct UE2Control **out);
struct UE2Error *CellNumberFormatDate_addToPanel(struct UE2Panel *container, CellNumberFormatDate *record);
struct UE2Error *CellNumberFormatDate_setPosition(CellNumberFormatDate *record, int32_t x, int32_t y);
struct UE2Error *CellNumberFormatDate_getDimensions(CellNumberFormatDate *record, int32_t *width, int32_t *height);
struct UE2Error *CellNumberFormatDate_setDimensions(CellNumberFormatDate *record, int32_t width, int32_t height);
struct UE2Error *CellNumberFormatDate_setControls(CellNumberFormatDate *record);

struct UE2Error *CellNumberFormatFraction_create(struct UE2Application *application, struct FormatManager *formatManager,
                                                 CellNumberFormatFraction **out);
void CellNumberFormatFraction_destroy(CellNumberFormatFraction *record);
struct UE2Error *CellNumberFormatFraction_getControl(CellNumberFormatFraction *record, struct UE2Control **out);
struct UE2Error *CellNumberFormatFraction_addToPanel(struct UE2Panel *container, CellNumberFormatFraction *record);
struct UE2Error *CellNumberFormatFraction_setPosition(CellNumberFormatFraction *record, int32_t x, int32_t y);
struct UE2Error *CellNumberFormatFraction_getDimensions(CellNumberFormatFraction *record, int32_t *width, int32_t *height);
struct UE2Error *CellNumberFormatFraction_setDimensions(CellNumberFormatFraction *record, int32_t width, int32_t height);
struct UE2Error *CellNumberFormatFraction_setControls(CellNumberFormatFraction *record);

struct UE2Error *CellNumberFormatCustom_create(struct UE2Application *application, struct FormatManager *formatManager,
                                               CellNumberFormatCustom **out);
void CellNumberFormatCustom_destroy(CellNumberFormatCustom *record);
struct UE2Error *CellNumberFormatCustom_getControl(CellNumberFormatCustom *record, struct UE2Control **out);
struct UE2Error *CellNumberFormatCustom_addToPanel(struct UE2Panel *container, CellNumberFormatCustom *record);
struct UE2Error *CellNumberFormatCustom_setPosition(CellNumberFormatCustom *record, int32_t x, int32_t y);
struct UE2Error *CellNumberFormatCustom_getDimensions(CellNumberFormatCustom *record, int32_t *width, int32_t *height);
struct UE2Error *CellNumberFormatCustom_setDimensions(CellNumberFormatCustom *record, int32_t width, int32_t height);
struct UE2Error *CellNumberFormatCustom_setControls(CellNumberFormatCustom *record);

// The rows' mouse handlers (application, the button, kind, the pointer
// event, the record): a press and release on a chooser row show the pressed
// picture and, released on the row, call the select callback; a release on
// a detail panel's row flips its tick and applies, or opens the custom
// panel's text entry.
void CellNumberFormat_onMouse(uintptr_t application, uintptr_t control, uintptr_t kind, uintptr_t event, void *data);
void CellNumberFormatNumber_onMouse(uintptr_t application, uintptr_t control, uintptr_t kind, uintptr_t event,
                                    void *data);
void CellNumberFormatCurrency_onMouse(uintptr_t application, uintptr_t control, uintptr_t kind, uintptr_t event,
                                      void *data);
void CellNumberFormatCustom_onMouse(uintptr_t application, uintptr_t control, uintptr_t kind, uintptr_t event,
                                    void *data);

// Shared with the cell format blade.

// Appends to spinner the codes of a country for category 8 (dates) or 9
// (times), their IDs following the options already there: the device's own
// country (key 3) by the names of its codes, any other by the codes as
// shown (without locale groups "[$…]", ";@", quotes and backslashes). The
// number appended goes to *count when count is given.
struct UE2Error *CellNumberFormat_loadSpinnerFromFormatStrings(Spinner *spinner, struct FormatManager *manager,
                                                               int32_t category, int32_t country, int32_t *count);
// The display text of a code into out (size bytes, always terminated);
// the length it needs.
int32_t CellNumberFormat_displayText(const char *code, char *out, int32_t size);
// Applies code to the selected cells of the application's document; null
// does nothing. A code the user typed (typed nonzero) must be at most 255
// bytes of well-formed UTF-8, else nothing is applied and the error
// "CellNumberFormat_applyCode invalid code" is returned.
struct UE2Error *CellNumberFormat_applyCode(struct UE2Application *application, const char *code, int32_t typed);
// The selected cells' code (the caller frees it with UE2Mem_free; null when
// the selection has none).
struct UE2Error *CellNumberFormat_readCode(struct UE2Application *application, char **out);
