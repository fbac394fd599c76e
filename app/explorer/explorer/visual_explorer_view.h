// The visual explorer's user-interface side: built from a resource file over
// the data side that VisualExplorer_initialise made (visual_explorer.h). It
// binds the root panel's controls (title, button panel, inner panel with
// the grid, the path container and the slider), keeps the handlers the
// explorer screen registers, answers what the current place allows (saving,
// renaming, copying) and runs the file operations the screen asks for.
//
// Every operation returns null or a UE2Error; handlers and animation
// callbacks never return errors.
#pragma once

#include <stdint.h>

#include "app/explorer/explorer/visual_explorer.h"

// Builds the panels from "file://localhost/visualexplorer.rsc" (id 1000)
// when that file can be read, else from resourceFile with resourceId.
UE2Error *VisualExplorer_create(VisualExplorer *explorer, const char *resourceFile, int32_t resourceId,
                                uint32_t options);
// Binds the root panel's controls; called by create.
UE2Error *VisualExplorer_configure(VisualExplorer *explorer);
// New options; the entries are rebuilt.
UE2Error *VisualExplorer_setMode(VisualExplorer *explorer, uint32_t options);
// Lays everything out again after parent changed size.
UE2Error *VisualExplorer_resize(VisualExplorer *explorer, UE2Panel *parent);
// Tears the user-interface side down (the record stays for a new create).
void VisualExplorer_destroy(VisualExplorer *explorer);
// Tears everything down and clears the pointer; null allowed.
void VisualExplorer_finalise(VisualExplorer **explorer);

// Handlers; a null explorer is ignored (the busy handler needs one).
UE2Error *VisualExplorer_setSelectHandler(VisualExplorer *explorer, VisualExplorer_SelectFn fn, uint32_t flags,
                                          void *context);
UE2Error *VisualExplorer_setActionHandler(VisualExplorer *explorer, VisualExplorer_ActionFn fn, uint32_t flags,
                                          void *context);
UE2Error *VisualExplorer_setHighlightHandler(VisualExplorer *explorer, VisualExplorer_HighlightFn fn, uint32_t flags,
                                             void *context);
UE2Error *VisualExplorer_setMouseHoldHandler(VisualExplorer *explorer, VisualExplorer_SelectFn fn, uint32_t flags,
                                             void *context);
UE2Error *VisualExplorer_setPopulateHandler(VisualExplorer *explorer, VisualExplorer_PopulateFn fn, uint32_t flags,
                                            void *context);
UE2Error *VisualExplorer_setNotifyHandler(VisualExplorer *explorer, VisualExplorer_NotifyFn fn, void *context);
UE2Error *VisualExplorer_setScrollHandler(VisualExplorer *explorer, VisualExplorer_ScrollFn fn, void *context);
UE2Error *VisualExplorer_setErrorHandler(VisualExplorer *explorer, VisualExplorer_ErrorFn fn, void *context);
UE2Error *VisualExplorer_setBusyHandler(VisualExplorer *explorer, VisualExplorer_BusyFn fn, void *context);
UE2Error *VisualExplorer_setPinchThreshold(VisualExplorer *explorer, int32_t threshold);
UE2Error *VisualExplorer_setQuerySortOrder(VisualExplorer *explorer, int32_t order);
void VisualExplorer_showBusy(VisualExplorer *explorer);
void VisualExplorer_hideBusy(VisualExplorer *explorer);

// Controls by number: 0 root panel, 1 title label, 2 button panel, 3 inner
// panel, 4 grid, 5 slider; null otherwise. No reference.
UE2Control *VisualExplorer_control(VisualExplorer *explorer, int32_t n);
// A copy of the current folder URL (UE2Mem_free), null when none.
UE2Error *VisualExplorer_getCwd(VisualExplorer *explorer, char **copy);
UE2Error *VisualExplorer_setFocus(VisualExplorer *explorer);
UE2Error *VisualExplorer_setPanelEnabled(VisualExplorer *explorer, int32_t on);
UE2Error *VisualExplorer_enablePanel(VisualExplorer *explorer);
UE2Error *VisualExplorer_enableScrollHandler(VisualExplorer *explorer, int32_t on);
UE2Error *VisualExplorer_setButtonEnabled(VisualExplorer *explorer, int32_t buttonId, int32_t on);
// Does row index lie in the rows the grid shows from the first visible one?
int VisualExplorer_isInVisibleRange(VisualExplorer *explorer, int32_t index);

// What the current place allows.
int VisualExplorer_isWriteable(VisualExplorer *explorer);
int VisualExplorer_supportsCopyRename(VisualExplorer *explorer);
int VisualExplorer_canSave(VisualExplorer *explorer, const char *url, void *document);
int VisualExplorer_canSaveAs(VisualExplorer *explorer, const char *url);
UE2Error *VisualExplorer_substituteSaveFile(VisualExplorer *explorer, const char *url, char **local);
UE2Error *VisualExplorer_updateDisplayName(VisualExplorer *explorer, const char *url, char **name);
// The URL to open for a chosen entry (untouched when *url is already set).
UE2Error *VisualExplorer_getFileToLoad(VisualExplorer *explorer, VisualExplorerEntryInfo *info, char **url);
// The resource string naming where url is stored (158, 159 or 161).
UE2Error *VisualExplorer_getStorageLocation(VisualExplorer *explorer, const char *url, char **text);
int VisualExplorer_getDropboxLoginStatus(VisualExplorer *explorer);
int VisualExplorer_getGoogleDocsLoginStatus(VisualExplorer *explorer);

// File operations.
int VisualExplorer_fileExists(VisualExplorer *explorer, const char *url);
UE2Error *VisualExplorer_renameFile(VisualExplorer *explorer, const char *from, const char *to);
UE2Error *VisualExplorer_copyFile(VisualExplorer *explorer, const char *from, const char *to);
UE2Error *VisualExplorer_deleteFile(VisualExplorer *explorer, const char *url, void *unused, int32_t *deleted);
