// What the two halves of the drag panel share.
#pragma once

#include <stdint.h>

#include "app/blades/widgets/drag_panel.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"

namespace dragpanel {

UE2Error *error(DragPanel *p, const char *text);
// The application's viewer-only setting: no add tab, no editing.
int viewerOnly(DragPanel *p);
// The last entry is the add tab.
int hasAddTab(DragPanel *p);
void *pressEffect(DragPanel *p);
UE2Error *updateGridDimensions(DragPanel *p);
// Makes index current: with moveDocument the document goes there, else
// the grid's highlight does.
UE2Error *selectIndex(DragPanel *p, int32_t index, int moveDocument);
UE2Error *setTabBackground(DragPanel *p, struct UE2Panel *tab, const char *style);
UE2Error *updateTabDeleteButton(DragPanel *p, DragPanelTab *tab);
UE2Error *sizeTab(DragPanel *p, const char *title, DragPanelTab *tab, int active, int32_t *width);

} // namespace dragpanel
