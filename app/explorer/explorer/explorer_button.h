// The explorer's buttons. The button panel holds up to 20 small panels, each
// holding one button; the panel's control id (1-20) is the button's action.
// Each button's data is the explorer's slot for it, which says what to call
// when the button is released and whether it reacts to the pointer rolling
// over it.
#pragma once

#include <stdint.h>

typedef struct UE2Application UE2Application;
typedef struct UE2Button UE2Button;
typedef struct UE2Control UE2Control;
typedef struct UE2Error UE2Error;
typedef struct UE2Label UE2Label;
typedef struct UE2Panel UE2Panel;

// Called when a button is released over itself: (application, button,
// explorer).
typedef void (*VisualExplorer_ButtonSelectFn)(UE2Application *application, UE2Button *button, void *explorer);

// One button slot of the explorer, indexed by button id 1-20.
typedef struct VisualExplorerButtonSlot {
  UE2Button *button; // one reference, or null
  VisualExplorer_ButtonSelectFn select;
  int32_t rollover;  // the border grows while the pointer is over it
} VisualExplorerButtonSlot;

// The first child of panel that is a button, with a new reference the
// caller destroys; null (and no error) when there is none.
UE2Error *VisualExplorer_Button_getButton(UE2Panel *panel, UE2Button **button);
// The first label among the children of the button's parent panel, with a
// new reference; null when there is none.
UE2Error *VisualExplorer_Button_getLabel(UE2Button *button, UE2Label **label);
// Shows the button's parent panel at full alpha and enabled, or at alpha 64
// and disabled.
UE2Error *VisualExplorer_Button_enable(UE2Button *button, int32_t on);
// Installs the button's release (mouse kinds 8 and 64), roll-over and
// roll-out handlers with the explorer as their data. The button's data must
// be its slot (VisualExplorerButtonSlot *).
UE2Error *VisualExplorer_Button_configure(UE2Button *button, int32_t id, void *explorer);

// The handlers Button_configure installs.
void VisualExplorer_Button_mouseCb(uintptr_t application, uintptr_t control, uintptr_t kind, uintptr_t pointer,
                                   void *explorer);
void VisualExplorer_Button_rolloverCb(uintptr_t application, uintptr_t control, uintptr_t pointer, void *explorer);
void VisualExplorer_Button_rolloutCb(uintptr_t application, uintptr_t control, uintptr_t pointer, void *explorer);
