// The explorer's own record: what the explorer screen keeps while the
// application runs (the visual explorer, its transitions and display mode,
// the selected entry, the action popup, the copy, save-as and rename blades,
// the error and file dialogs, the breadcrumb, tabs, information view and
// background). The application's record holds one as its member
// "explorer"; the explorer's functions read and write it there.
#pragma once

#include <stdint.h>

struct UE2Animation;
struct UE2Button;
struct UE2Control;
struct UE2TextField;
typedef struct ExplorerHost ExplorerHost;
struct UE2FileViewerDialog;
struct VisualExplorer;
struct VisualExplorerMetaData;
struct OptionPopup;
struct OptionBlade;
struct BreadCrumb;
struct ExplorerTabs;
struct DocumentInfoView;
struct BackgroundPanel;

typedef struct ExplorerState {
  // The visual explorer of the screen.
  struct VisualExplorer *visualExplorer;
  // Transitions, display mode, the selected entry, popup, blades, flows and what it shows by folder.
  struct UE2Animation *explorerAnimation;
  char *explorerFolderUrl, *explorerPendingUrl;
  int explorerMode, explorerShowPending, explorerDashboard, explorerEdition, explorerFromCloudTile;
  void (*explorerDoneCallback)(void *argument);
  void *explorerDoneArgument;
  void (*explorerCwdCallback)(void *argument, int value, ExplorerHost *app);
  void *explorerCwdArgument;
  struct UE2Control *explorerTransitionControl;
  int32_t selectedIndex;
  int64_t selectedSize;
  char *selectedUrl, *selectedName, *selectedFolder, *selectedDisplayName;
  int selectedIsTemplate;
  struct VisualExplorerMetaData *explorerMetaData;
  struct OptionPopup *explorerPopup;
  struct UE2Button *explorerDismissButton;
  int explorerReshowPopup, explorerPopupAbove, explorerPopupThreshold, explorerMessage, explorerOwnsBladeManager;
  struct OptionBlade *copyBlade, *saveAsBlade, *renameBlade;
  struct UE2TextField *explorerNameField;
  void (*explorerErrorDismiss)(struct VisualExplorer *explorer, void *argument, ExplorerHost *app);
  void *explorerErrorArgument;
  struct UE2FileViewerDialog *explorerErrorDialog, *explorerFileDialog, *explorerOtherDialog;
  int saveAsInProgress, copyFromInfo, renameFromInfo, exportMode;
  void (*saveAsCallback)(const char *folder, const char *name, void *argument);
  void *saveAsArgument;
  char *saveAsExtension, *saveAsPendingTarget, *exportExtension;
  struct BreadCrumb *explorerBreadCrumb;
  struct ExplorerTabs *explorerTabs;
  struct DocumentInfoView *explorerInfoView;
  struct BackgroundPanel *explorerBackground;
} ExplorerState;
