// Greying controls out: the screen-mode adapters of the blades, popups and
// bars grey a control (a grey effect under a half blend) while the screen
// mode asks for it and restore it after.
#pragma once

struct UE2Application;
struct UE2Control;
struct UE2Error;

// Removes any effect from control, then applies a grey effect and a blend
// at half level. Null or the first failure; the effect handles are
// destroyed in every case.
struct UE2Error *UE2FileViewerApp_addDesaturateToControl(struct UE2Application *application,
                                                         struct UE2Control *control);
// Removes every effect from control; a failure is dropped (null always).
struct UE2Error *UE2FileViewerApp_removeDesaturateOfControl(struct UE2Application *application,
                                                            struct UE2Control *control);
