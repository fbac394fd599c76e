// How the explorer changes folder. Besides plain folder URLs it
// understands symbolic places ("file://home/", "file://templates/",
// "file://recentdocs/", "file://mydocs/", "file://mypics/",
// "file://dropbox/", "file://googledocs/") and moves ("file://up/",
// "file://back/", "file://forward/", "file://last/"). A URL through ".zip/"
// lists inside that archive. Changing folder lists the new folder, records
// it in the history and slides (kind 1 forward, 2 back) or flips (any other
// nonzero kind) from a picture of the old folder to the new one; requests
// that arrive while that runs are dropped.
#pragma once

#include <stdint.h>

#include "app/explorer/explorer/visual_explorer.h"

// Enters url (kind: 0 no animation, 1 slide forward, 2 slide back, other a
// flip) listing with filter (comma-separated extensions or null).
UE2Error *VisualExplorer_cd(VisualExplorer *explorer, int32_t kind, const char *url, const char *filter);
// Resolves url against the explorer's state: a new string (UE2Mem_free), or
// null when nothing resolves. *mode receives the mode of the result, the
// others whether it came from the history and its saved scroll values (-1
// when none). A URL into an archive sets the explorer's archive URL.
char *VisualExplorer_getPath(VisualExplorer *explorer, const char *url, uint32_t *mode, int32_t *fromHistory,
                             int32_t *scrollA, int32_t *scrollB);
// Enters the place of an entry of entryType at path. While a move or a
// selection is animated the request is refused with UE2Error_AlreadyStarted
// and nothing changes.
UE2Error *VisualExplorer_changeCwd(VisualExplorer *explorer, uint32_t entryType, int32_t kind, const char *path);
// Runs a button action: 1 up, 2 home, 3 back, 4 forward, 6 refresh, 11-20
// the application's buttons.
UE2Error *VisualExplorer_action(VisualExplorer *explorer, int32_t kind, int32_t type);
// Stores the current scroll position with the current folder's history place.
UE2Error *VisualExplorer_updateHistory(VisualExplorer *explorer);
// Is url a volume root or a cloud service's root?
int VisualExplorer_isRoot(VisualExplorer *explorer, const char *url);
// Is the current folder my documents, or url my pictures, recent
// documents or the templates?
int VisualExplorer_isSymbolic(VisualExplorer *explorer, const char *url);
// Ends a navigation: reports it, animating from the old folder's picture.
UE2Error *VisualExplorer_cdDone(VisualExplorer *explorer);
// Returns every entry to its pool.
UE2Error *VisualExplorer_clear(VisualExplorer *explorer);

// Input handlers the explorer installs (UE2 handler forms, the explorer as
// user data).
void VisualExplorer_keyCb(uintptr_t application, uintptr_t control, uintptr_t key, uintptr_t state, uintptr_t extra,
                          void *explorer);
void VisualExplorer_gestureCb(uintptr_t application, uintptr_t control, uintptr_t gesture, uintptr_t value,
                              void *explorer);
void VisualExplorer_pinchZoomCb(VisualExplorer *explorer, UE2Control *container, int32_t phase, int32_t x, int32_t y,
                                int32_t change);
void VisualExplorer_buttonSelectCb(UE2Application *application, UE2Button *button, void *explorer);
void VisualExplorer_cdAnimCb(uintptr_t application, uintptr_t animation, uintptr_t event, void *explorer);

// The title shown for a resolved folder URL (its last component, at most
// 79 bytes, cut at a character boundary) and the label of the up button
// (the parent's name, or "Home"); empty texts when there is none.
void VisualExplorer_titleOf(VisualExplorer *explorer, const char *url, char title[80], char parent[80]);
