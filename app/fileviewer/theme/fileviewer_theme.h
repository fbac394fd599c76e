// Theme numbers: sizes the application takes from its UI model rather than
// from a control's own properties (margins, cell sizes, bar heights). Each
// is the width and height of a named panel of the model, such as
// "panel.lozenge-panelDummy", so that every theme package can give its own.
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Error;

// The width and height the model gives the named panel; a number the model
// does not give (or an application that cannot answer) gives 0. An error
// only for missing arguments.
struct UE2Error *UE2FileViewer_modelSize(struct UE2Application *application, const char *name, int32_t *width,
                                         int32_t *height);
// The x and y the model gives the named panel, as above (0 for a number it
// does not give).
struct UE2Error *UE2FileViewer_modelPosition(struct UE2Application *application, const char *name, int32_t *x,
                                             int32_t *y);
