// The page indicator: a row (portrait) or column (landscape) of dots, one
// per page, the current page's dot highlighted. It is a panel holding one
// image per dot, all styled by the UI model: the panel
// "panel.documentInfoView.pageIndicator" (row) or
// "panel.documentInfoView.pageIndicator.landscape" (column), the dots
// "image.pageIndicator.indicator" and the highlighted one
// "image.pageIndicator.indicator.highlight", each dot centred in a cell the
// size of the model panel "panel.pageIndicator.cell".
//
// The dots are centred along the panel; a panel shorter than the row starts
// it at its edge. At most PageIndicator_MaxDots dots are made.
//
// Functions return null or a UE2Error the caller owns.
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Panel;
struct UE2Image;
struct UE2Error;

enum { PageIndicator_Portrait = 0, PageIndicator_Landscape = 1, PageIndicator_MaxDots = 50 };

typedef struct PageIndicator {
  struct UE2Application *application;
  struct UE2Panel *panel;
  struct UE2Image **dots;
  int32_t type;
  int32_t current;
  int32_t count;
  int32_t cellWidth, cellHeight;
} PageIndicator;

// count dots (none below 1, at most PageIndicator_MaxDots), current
// highlighted (none when outside them), laid out in type's direction.
struct UE2Error *PageIndicator_create(struct UE2Application *application, int32_t current, int32_t count, int32_t type,
                                      PageIndicator **indicator);
// Null is ignored.
void PageIndicator_destroy(PageIndicator *indicator);
struct UE2Error *PageIndicator_getPosition(PageIndicator *indicator, int32_t *x, int32_t *y);
struct UE2Error *PageIndicator_setPosition(PageIndicator *indicator, int32_t x, int32_t y);
struct UE2Error *PageIndicator_getDimensions(PageIndicator *indicator, int32_t *width, int32_t *height);
// Sizes the panel and lays the dots out again.
struct UE2Error *PageIndicator_setDimensions(PageIndicator *indicator, int32_t width, int32_t height);
struct UE2Error *PageIndicator_setVisible(PageIndicator *indicator, int32_t visible);
struct UE2Error *PageIndicator_addToPanel(PageIndicator *indicator, struct UE2Panel *parent);
// Switches between row (0) and column (1), restyling the panel; another
// type keeps the panel's style and the dots where they are.
struct UE2Error *PageIndicator_setType(PageIndicator *indicator, int32_t type);
// Moves the highlight to dot index (0 to count − 1); the current index
// changes nothing; an index outside the dots is refused.
struct UE2Error *PageIndicator_updateCurrentPage(PageIndicator *indicator, int32_t index);
// Lays the dots out in the panel's current size.
struct UE2Error *PageIndicator_resize(PageIndicator *indicator);
