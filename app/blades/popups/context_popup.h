// The context popup: on the tablet layout, the formatting popup that stands
// next to the current selection, above or below it with its arrow pointing
// at it, and follows it as it changes.
//
// Its first page is the row of context controls for the kind of selection
// (word-processing text, presentation text, a shape, spreadsheet cells).
// A button opens a section page (font, colours, alignment, lists, number
// formats, line and shape properties, row and column insertion,
// arrangement) inside a name panel that titles it; the number formats and
// the cell sizes open a further page. Pages stack in the container popup: a
// tap outside goes back one page, a tap outside the first page closes the
// popup unless it lands on the selection itself. Section controls are made
// on first use and kept until the popup goes; each is refreshed from the
// selection when its page opens, and the colour picker is rebuilt only for
// a new target.
//
// The application creates the popup once and for each new selection:
// ContextPopup_clear, ContextPopup_setType, ContextPopup_setControls,
// ContextPopup_setPosForSel, ContextPopup_show.
#pragma once

#include <stdint.h>

#include "app/blades/popups/container_popup.h"

struct UE2Application;
struct UE2Control;
struct UE2Panel;
struct UE2Error;
struct ContextControls;
struct NamePanel;
struct OptionGrid;
struct FontNameSize;
struct ColourPicker;
struct CellNumberFormat;
struct AlignControls;
struct TextAlign;
struct ListStyles;
struct ListIndent;
struct CellDimensionsSlider;
struct LineTypeSelector;
struct LineThicknessSelector;
struct LineCappingSelector;
struct OpacitySlider;

enum { ContextPopup_Text = 0, ContextPopup_SlideText = 1, ContextPopup_Shape = 2, ContextPopup_Cells = 3 };
// The colour target before the first colour section.
enum { ContextPopup_NoColourTarget = 4 };

typedef struct ContextPopup {
  ContainerPopup container;
  struct ContextControls *contextControls;
  struct NamePanel *sectionPanel;    // first-level section pages
  struct NamePanel *subSectionPanel; // number format details, cell size
  struct OptionGrid *rowColGrid;
  struct FontNameSize *fontControl;
  struct ColourPicker *colourPicker;
  int32_t colourTarget; // 0-3, ContextPopup_NoColourTarget before the first
  struct CellNumberFormat *numberFormatList;
  void *numberFormatPages[5]; // number, currency, date, fraction, custom
  struct AlignControls *alignControls;
  struct UE2Panel *textAlignPanel;
  struct TextAlign *textAlign;
  struct UE2Panel *listPanel;
  struct ListStyles *listStyles;
  struct ListIndent *listIndent;
  struct CellDimensionsSlider *cellSizeSlider;
  struct LineTypeSelector *lineTypeSelector;
  struct LineThicknessSelector *lineThicknessSelector;
  struct LineCappingSelector *lineCappingSelector; // no section opens it
  struct OptionGrid *arrangeGrid;
  struct OpacitySlider *opacitySlider;
  struct UE2Panel *opacityPanel;
  struct UE2Panel *colourPanel;
  ContainerPopup_Selection selection; // the selection's box, read by the container popup
} ContextPopup;

// (application, unused, parent panel, arrow type, unused, unused, out):
// "ContextPopup_create invalid params" without the application, parent
// panel or out. The popup starts hidden with no page on its stack.
struct UE2Error *ContextPopup_create(struct UE2Application *application, const char *name,
                                     struct UE2Panel *parentPanel, int32_t arrowType, void *unused1, void *unused2,
                                     ContextPopup **out);
// Destroys the popup and every section control it made; null is ignored.
void ContextPopup_destroy(ContextPopup *popup);
// Builds the first page for the kind (0-3) and pushes it.
struct UE2Error *ContextPopup_setType(ContextPopup *popup, int type);
// Brings the first page in step with the selection (alignment, list style,
// text styles).
struct UE2Error *ContextPopup_setControls(ContextPopup *popup);
// Places the popup for the application's selection: its box (left, top,
// right, bottom) and the first and last points' row given here; the popup
// keeps 16 pixels clear above and below.
struct UE2Error *ContextPopup_setPosForSel(ContextPopup *popup, const int32_t selectionBox[4], int32_t firstX,
                                           int32_t firstY, int32_t lastX, int32_t lastY);
struct UE2Error *ContextPopup_setArrow(ContextPopup *popup, int32_t arrowType);
// 1 when a page is on the stack (0 for null).
int ContextPopup_hasContents(ContextPopup *popup);
// 1 when it went back one page.
int ContextPopup_showPreviousContents(ContextPopup *popup);
// Every page hidden, the stack empty.
void ContextPopup_clear(ContextPopup *popup);
// Back to the first page, then fades out; 1 when the tap that caused it is
// consumed.
int ContextPopup_hide(ContextPopup *popup);
void ContextPopup_hideImmediate(ContextPopup *popup);
struct UE2Error *ContextPopup_show(ContextPopup *popup, struct UE2Control *above, struct UE2Control *below);
int ContextPopup_isVisible(ContextPopup *popup);
struct UE2Error *ContextPopup_setVisible(ContextPopup *popup, int visible);
int ContextPopup_isBeingShown(ContextPopup *popup);
int ContextPopup_isBeingHidden(ContextPopup *popup);
struct UE2Error *ContextPopup_setPosition(ContextPopup *popup, int32_t x, int32_t y);
struct UE2Error *ContextPopup_getArrowSize(ContextPopup *popup, int32_t *width, int32_t *height);
struct UE2Error *ContextPopup_getDimensions(ContextPopup *popup, int32_t *width, int32_t *height);
struct UE2Error *ContextPopup_adaptToScreenMode(ContextPopup *popup, int32_t screenMode);

// Columns of the colour section for n swatches: 5 when n is a multiple of
// 5, else 6.
int32_t ContextPopup_colourColumns(int32_t swatches);
// The context controls' tap (controls, option ID, the popup): opens the
// option's section page; other IDs do nothing.
void ContextPopup_openSection(struct ContextControls *controls, int optionId, void *popup);
// The number format list's tap (list, option ID, the popup): the general
// format at once, or the detail page of the kind.
void ContextPopup_openNumberFormat(struct CellNumberFormat *list, int32_t optionId, void *popup);
// The size group's tap (option ID 69-72, the popup): the cell size page.
void ContextPopup_openCellSize(int32_t optionId, void *popup);
