// The kinds of place the explorer lists besides index folders: home (the
// shortcuts and the storage volumes read from the index's "volumes"
// table), the document templates and the navigation history. The two cloud
// services are in visual_explorer_cloud.h.
//
// A kind is a family of operations named after it that the explorer calls
// by its mode: count gives the number of entries, details fills one entry
// record for an index (paths in the buffer the caller passes, normally the
// explorer's 512-byte path buffer).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/explorer/explorer/visual_explorer.h"
#include "app/explorer/explorer/visual_explorer_cloud.h"

// One storage volume (a row of type "root" of the index's volumes table).
typedef struct VisualExplorerVolumeInfo {
  char *name;          // the volume's root URL (owned)
  char *mediaName;     // owned
  char *uniqueId;      // owned
  int32_t blockSize;
  int32_t writable;
  int32_t fsType;      // 2: removable card
  int64_t totalSize;
  int64_t freeSize;    // never above totalSize
  uint32_t timeMounted;
  int32_t requiresLogin;
  int32_t usesExternalLogin;
  int32_t isLoggedIn;
  char *accountName;   // owned
} VisualExplorerVolumeInfo;

/* ---- volumes ---- */

// Builds the volume list from the index (records freed by
// VisualExplorer_destroyVolumeInfo). A damaged row ends the walk, keeping
// the volumes read so far.
UE2Error *VisualExplorer_findVolumes(VisualExplorer *explorer, struct ArrayListPtr **list);
void VisualExplorer_destroyVolumeInfo(void *volume);
// The volume holding url, or null.
VisualExplorerVolumeInfo *VisualExplorer_findVolume(VisualExplorer *explorer, const char *url);
// The requires-login field of url's volume (0 when none).
int VisualExplorer_isCloud(VisualExplorer *explorer, const char *url);
// True when url's volume requires a login and is not logged in.
int VisualExplorer_loginRequired(VisualExplorer *explorer, const char *url);
UE2Error *VisualExplorer_volumeLogin(VisualExplorer *explorer, const char *url);
// Copies of the account name in both accounts (the caller frees them) and
// the size text "used / total (n%)" in sizeText (32 bytes).
UE2Error *VisualExplorer_getVolumeInfo(VisualExplorer *explorer, const char *url, char **account, char **account2,
                                       char *sizeText);
// Dismisses the explorer's open dialog, opening one queued on it.
UE2Error *VisualExplorer_dismissDialog(VisualExplorer *explorer);
// Commands of the login dialogs, run by their primary buttons:
// launchLogin starts the login of the current folder's volume;
// completeLogin completes it, rebuilds the volume list and enters the
// current folder again; cloudUnlinkCommand logs the volume out, rebuilds
// the list and goes home. Errors end the command quietly.
void launchLogin(VisualExplorer *explorer, void *argument);
void completeLogin(VisualExplorer *explorer, void *argument);
void cloudUnlinkCommand(VisualExplorer *explorer, void *argument);

// The size text of one volume into 32 bytes.
void VisualExplorer_volumeSizeText(int64_t totalSize, int64_t freeSize, char *sizeText);

/* ---- home ---- */

UE2Error *VisualExplorer_Home_initialise(VisualExplorer *explorer);
void VisualExplorer_Home_finalise(VisualExplorer *explorer);
// The folder URL in the string property name, in "file://localhost/" form
// (a new string the caller frees).
UE2Error *VisualExplorer_Home_getDirectory(VisualExplorer *explorer, const char *propertyName, char **url);
int VisualExplorer_Home_count(VisualExplorer *explorer, uint32_t options);
UE2Error *VisualExplorer_Home_details(VisualExplorer *explorer, uint32_t options, int index, char *buffer,
                                      int size, VisualExplorerEntryInfo *entry);

/* ---- templates ---- */

UE2Error *VisualExplorer_Template_initialise(VisualExplorer *explorer);
void VisualExplorer_Template_finalise(VisualExplorer *explorer);
int VisualExplorer_Template_count(VisualExplorer *explorer, uint32_t type);
// The display name of a blank is a new string (entry->displayName); a
// design's is left to its string id.
UE2Error *VisualExplorer_Template_details(VisualExplorer *explorer, uint32_t type, int index, char *buffer, int size,
                                          VisualExplorerEntryInfo *entry);
uint32_t VisualExplorer_Template_getType(VisualExplorer *explorer);
void VisualExplorer_Template_setType(VisualExplorer *explorer, uint32_t type);
int VisualExplorer_Template_isTemplate(const char *url);
int VisualExplorer_Template_pagesInDocument(const char *url);
// The name in the templates archive of template row (0-17), or null.
const char *VisualExplorer_Template_name(int row);
int VisualExplorer_isTemplate(const char *url);
int VisualExplorer_pagesInDocument(const char *url);
UE2Error *VisualExplorer_getTemplatesType(VisualExplorer *explorer, uint32_t *type);
UE2Error *VisualExplorer_setTemplatesType(VisualExplorer *explorer, uint32_t type);

/* ---- history ---- */

int VisualExplorer_History_init(VisualExplorerHistory *history);
void VisualExplorer_History_finalise(VisualExplorerHistory *history);
// Appends url as the newest place (dropping every place after the current
// one, and the second place when 20 are held); a and b are stored when >= 0
// (a new place starts at 0, 0). 0 or 1 (out of memory).
int VisualExplorer_History_add(VisualExplorerHistory *history, const char *url, int32_t a, int32_t b);
int VisualExplorer_History_update(VisualExplorerHistory *history, const char *url, int32_t a, int32_t b);
// Moves by delta; 1 and the place's url (the history's) and pair, else 0.
int VisualExplorer_History_get(VisualExplorerHistory *history, int delta, const char **url, int32_t *a,
                               int32_t *b);
int VisualExplorer_History_search(VisualExplorerHistory *history, const char *url, int offset, const char **found,
                                  int32_t *a, int32_t *b);
int VisualExplorer_History_count(const VisualExplorerHistory *history);
int VisualExplorer_History_position(const VisualExplorerHistory *history);
