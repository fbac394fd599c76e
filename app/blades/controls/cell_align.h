// Cell alignment controls: AlignGroup, a radio group of horizontal or
// vertical alignments or a 3 x 3 grid of both; CellMerge, one toggle that
// merges or splits the selected cells; SizeGroup, two option buttons
// (width and height) that report which one was touched; AlignControls, the
// context popup's panel holding a grid AlignGroup, a CellMerge and a
// stacked SizeGroup. Alignments are written to the selection as style
// declarations, merging through the file viewer's table commands; errors of
// writing are discarded.
//
// Every operation returns null or a UE2Error the caller destroys; a null
// record, out-parameter or application gives "<operation> invalid params".
// Add-to-panel operations take the panel first.
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Panel;
struct UE2Button;
struct UE2Control;
struct UE2Error;
struct RadioGroup;
struct OptionGrid;

// AlignGroup types.
enum { AlignGroup_Horizontal = 0, AlignGroup_Vertical = 1, AlignGroup_Grid = 2 };

typedef struct AlignGroup {
  struct UE2Application *application;
  struct RadioGroup *radioGroup;
  int32_t type;
} AlignGroup;

typedef struct CellMerge {
  struct UE2Application *application;
  struct UE2Panel *panel;   // "panel.cellMerge"
  struct UE2Button *button; // "blade-properties-merge"
  int32_t merged;
} CellMerge;

typedef struct SizeGroup SizeGroup;
// (size group, the touched option's id, user data).
typedef void (*SizeGroup_ClickHandler)(SizeGroup *group, int32_t optionId, void *userData);

// SizeGroup types and option ids.
enum { SizeGroup_SideBySide = 0, SizeGroup_Stacked = 1 };
enum { SizeGroup_HWidth = 69, SizeGroup_HHeight = 70, SizeGroup_VWidth = 71, SizeGroup_VHeight = 72 };

struct SizeGroup {
  struct UE2Application *application;
  struct OptionGrid *optionGrid;
  int32_t type;
  SizeGroup_ClickHandler handler;
  void *userData;
};

typedef struct AlignControls {
  struct UE2Application *application;
  struct UE2Panel *panel; // "panel.default"
  AlignGroup *alignGroup; // the grid
  CellMerge *cellMerge;
  SizeGroup *sizeGroup;   // stacked
} AlignControls;

// A type above 2 creates nothing and returns null. *out is cleared first.
struct UE2Error *AlignGroup_create(struct UE2Application *application, int32_t type, AlignGroup **out);
// Selects the alignment of style (or of the selection when null); errors
// of asking and selecting are discarded.
struct UE2Error *AlignGroup_setControls(AlignGroup *group, const char *style);
struct UE2Error *AlignGroup_addToPanel(struct UE2Panel *panel, AlignGroup *group);
struct UE2Error *AlignGroup_setPosition(AlignGroup *group, int32_t x, int32_t y);
struct UE2Error *AlignGroup_getDimensions(AlignGroup *group, int32_t *width, int32_t *height);
void AlignGroup_destroy(AlignGroup *group);
// The option id that shows the alignment of style for a group type (0..14).
int32_t AlignGroup_optionForStyle(int32_t type, const char *style);

struct UE2Error *CellMerge_create(struct UE2Application *application, CellMerge **out);
// Reads "-kelda-cell-merged" from style or the selection and shows it.
struct UE2Error *CellMerge_setControls(CellMerge *control, const char *style);
struct UE2Error *CellMerge_addToPanel(struct UE2Panel *panel, CellMerge *control);
struct UE2Error *CellMerge_setPosition(CellMerge *control, int32_t x, int32_t y);
struct UE2Error *CellMerge_getPosition(CellMerge *control, int32_t *x, int32_t *y);
struct UE2Error *CellMerge_getDimensions(CellMerge *control, int32_t *width, int32_t *height);
void CellMerge_destroy(CellMerge *control);
// The button's mouse handler (kinds 4 press, 8 release; the event is a
// ControlEvent_Pointer): a release over the button flips the state and
// merges or splits the selected cells.
void CellMerge_mouseHandler(uintptr_t application, uintptr_t control, uintptr_t kind, uintptr_t event, void *data);

// A type above 1 creates nothing and returns null. *out is cleared first.
struct UE2Error *SizeGroup_create(struct UE2Application *application, int32_t type, SizeGroup **out);
struct UE2Error *SizeGroup_setOnClickHandler(SizeGroup *group, SizeGroup_ClickHandler handler, void *userData);
struct UE2Error *SizeGroup_addToPanel(struct UE2Panel *panel, SizeGroup *group);
struct UE2Error *SizeGroup_setPosition(SizeGroup *group, int32_t x, int32_t y);
struct UE2Error *SizeGroup_getDimensions(SizeGroup *group, int32_t *width, int32_t *height);
void SizeGroup_destroy(SizeGroup *group);

struct UE2Error *AlignControls_create(struct UE2Application *application, AlignControls **out);
struct UE2Error *AlignControls_setControls(AlignControls *control, const char *style);
struct UE2Error *AlignControls_setOnSizeGroupClickHandler(AlignControls *control, SizeGroup_ClickHandler handler,
                                                          void *userData);
// The panel as a generic control handle (not a new reference).
struct UE2Error *AlignControls_getControl(AlignControls *control, struct UE2Control **out);
void AlignControls_destroy(AlignControls *control);
