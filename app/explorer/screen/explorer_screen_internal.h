// What the explorer screen's files share: error texts, the controls of the
// visual explorer they use, and small string helpers. Not for other modules.
#pragma once

#include <stdint.h>

#include "app/explorer/explorer/visual_explorer.h"
#include "app/explorer/explorer_host.h"
#include "ui/component/ue2_error.h"

struct UE2Panel;

namespace ExplorerScreen {

UE2Error *invalid(ExplorerHost *app, const char *operation);
UE2Error *error(ExplorerHost *app, int number, const char *text);
// The visual explorer's root panel (null when the screen is not built).
UE2Control *root(ExplorerHost *app);
struct UE2Panel *mainPanel(ExplorerHost *app);
int32_t modelInt(ExplorerHost *app, const char *name, const char *property);
// Replaces *slot by a copy of text (null allowed): 0, or 1 out of memory.
int setString(char **slot, const char *text);
void freeString(char **slot);
// 1 when the visual explorer shows its home view.
int isHome(VisualExplorer *explorer);
// 1 when the current folder is url.
int inFolder(VisualExplorer *explorer, const char *url);
// The screen's suspended redraw, resumed on every path.
void suspend(ExplorerHost *app);
void resume(ExplorerHost *app);
// Shows a file-operation message (28, 39-43) over the content panel.
void message(ExplorerHost *app, int number);
// Enables the confirm option of the blades that exist by the name field.
void updateConfirm(ExplorerHost *app);
// Hides the action popup and its dismiss button.
void hidePopup(ExplorerHost *app);
// Shows the action popup at entry (popupAbove from the entry's place).
UE2Error *showPopup(ExplorerHost *app, UE2Control *entry);
// Destroys the three blades that exist.
void destroyBlades(ExplorerHost *app);

} // namespace ExplorerScreen
