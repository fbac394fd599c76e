// The host's volumes as the engine sees them: the list of volume roots,
// information about the volume that holds a path (block size, name, sizes
// and so on, asked of the host), listeners told of volumes added, removed
// or modified, and the volume operations of the file API built on them.
//
// The roots are fetched from the host when first needed and again after
// the host reports a change (the list is then marked stale). Listener
// calls run on the engine's thread through a queue function; until one is
// installed a change only marks the list stale.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/files/file.h"
#include "libraries/platform/alien_file.h"

// Error codes of the volume operations.
enum {
  FileSys_Err_NotFileUrl = 8,       // volume information for an address that is not a local file
  FileSys_Err_Unspecific = 878,
  FileSys_Err_NotSupported = 879,   // [unsupported] the host does not answer; or an unknown item type
  FileSys_Err_UnknownRoot = 880,    // the path lies on no volume
  FileSys_Err_NotReady = 881,
  FileSys_Err_BadParameter = 882    // an item the host (or this veneer) does not answer
};

// One volume-information item: the caller sets type; the query sets the
// value (type 0: a Url; 4: a new 16-bit name; 8: a new 8-bit id; 5, 6:
// 64-bit sizes; others 32-bit numbers) or the item's error.
struct FileSys_VolumeInfo {
  int type;
  int reserved;
  union {
    void *pointer;
    uint32_t number;
    uint64_t number64;
  } value;
  int error;
  int reserved2;
};

// The host's volume calls (the host interface by default; a test may give
// its own).
struct FileSysVeneer_Host {
  QuarelFilesys_Error (*getVolumes)(Alien_Context *ac, QuarelFilesys_Root *root, int count, int *numRoots);
  QuarelFilesys_Error (*getInfo)(Alien_Context *ac, const char *root, QuarelFilesys_Info *info, int count);
  QuarelFilesys_Error (*registerVolChange)(Alien_Context *ac, QuarelFilesys_VolChangeCallback callback,
                                           void *context, AlienFilesys_Registration **registration);
  void (*deregisterVolChange)(Alien_Context *ac, AlienFilesys_Registration *registration);
};

struct FileSysVeneer_Volumes;

// A listener: (data, kind 0 modified / 1 added / 2 removed, root, host value).
typedef void (*FileSysVeneer_Listener)(void *data, int kind, const Url *root, unsigned value);
// Posts deliver(record) to the engine's thread, then destroy(record); 0 or
// an error (the record is then destroyed by the caller).
typedef int (*FileSysVeneer_QueueFn)(Kelda_Context *context, void (*deliver)(void *), void (*destroy)(void *),
                                     void *record);

// Life, with the local file veneer. 775 without a file-system context.
int FileSysVeneer_initialise(Kelda_Context *context);
void FileSysVeneer_finalise(Kelda_Context *context);
void FileSysVeneer_setHost(Kelda_Context *context, const FileSysVeneer_Host *host);
// A new array of new 16-bit roots (null when there are none).
int FileSysVeneer_getVolumesList(Kelda_Context *context, uint16_t ***roots, int *count);
// Answers the items for the volume whose root is the longest prefix of
// path (880 when none); 879 for an item type outside 0-12.
int FileSysVeneer_getVolumeInfoByPath(Kelda_Context *context, const uint16_t *path, FileSys_VolumeInfo *items,
                                      int count);
int FileSysVeneer_freeVolumeInfo(Kelda_Context *context, FileSys_VolumeInfo *items, int count);
void FileSysVeneer_setQueueEvent(Kelda_Context *context, FileSysVeneer_QueueFn queue);
// 775 while no queue function is installed.
int FileSysVeneer_registerVolumeChangedNotification(Kelda_Context *context, FileSysVeneer_Listener callback,
                                                    void *data);
// 1 when no such listener is registered.
int FileSysVeneer_deregisterVolumeChangedNotification(Kelda_Context *context, FileSysVeneer_Listener callback,
                                                      void *data);
// The host's change callback.
void FileSysVeneer_volChanged(Quarel_Context *core, void *data, QuarelFilesys_ChangeType change, const char *path,
                              unsigned value);

// ---- The file API's volume operations.
// A new array: element 0 holds the count, elements 1..count the root Urls.
int File_getVolumesList(Kelda_Context *context, Url ***list);
int File_freeVolumesList(Kelda_Context *context, Url **list);
int File_getVolumeInfoByUrl(Kelda_Context *context, const Url *url, FileSys_VolumeInfo *items, int count);
// 1 for an index beyond the list.
int File_getVolumeInfoByRootIndex(Kelda_Context *context, int index, FileSys_VolumeInfo *items, int count);
int File_freeVolumeInfo(Kelda_Context *context, FileSys_VolumeInfo *items, int count);
int File_registerVolumeChangedNotification(Kelda_Context *context, FileSysVeneer_Listener callback, void *data);
int File_deregisterVolumeChangedNotification(Kelda_Context *context, FileSysVeneer_Listener callback, void *data);
// The address's service's login operations; 769 when it has none, 16
// without a context or address.
int File_volumeLogin(Kelda_Context *context, const Url *url, void *a, void *b);
int File_volumeLoginComplete(Kelda_Context *context, const Url *url);
int File_volumeLogout(Kelda_Context *context, const Url *url);
