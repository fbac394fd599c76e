// What the option grids read from the application record: the icon border
// (the height of the UI-model panel "blade.option.iconBorder") and the
// shared press glow (a white glow shadow) that pressed options show.
#pragma once

struct UE2FileViewerApp;

// Measures the icon border and makes the press glow; best effort: a part
// that cannot be made stays 0 or null (no border, no glow).
void UE2FileViewerApp_initialiseWidgets(struct UE2FileViewerApp *app);
// Destroys the press glow; null allowed.
void UE2FileViewerApp_finaliseWidgets(struct UE2FileViewerApp *app);
