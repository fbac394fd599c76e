// The UE2 file API: applications open, read and write files, read a whole
// file asynchronously, test, rename, copy and delete files by URL, get a
// temporary file name and log in to and out of remote volumes; and sort
// arrays. Names and URLs are UTF-8 text; results are UE2Errors carrying the
// engine's error code (null for success). No call takes the component
// lock: they use the file API directly on the client's engine.
//
// Open flags: 0x2 asynchronous, 0x4 read only (else read and write).
// Reads and writes move at most 4096 bytes a call; a failure gives 0.
//
// An asynchronous file opens nothing until UE2Fs_read starts a fetch of
// the whole file; its callback then receives, on the thread on which the
// file-system service reports (for http and https the network manager's
// soft thread, without the component lock), event 1 started, 2 a block
// (a copy the callback frees with UE2Mem_free), 4 ended (the done flag
// set when the service says so) or 8 failed (a UE2Error the callback
// destroys). Nothing comes after 4 or 8. A read while a fetch runs is
// refused. UE2Fs_close stops a running fetch before it frees the file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ui/component/ue2_error.h"

struct File;

enum {
  UE2Fs_Asynchronous = 0x2,
  UE2Fs_ReadOnly = 0x4
};

enum {
  UE2Fs_Event_Started = 1,
  UE2Fs_Event_Data = 2,
  UE2Fs_Event_Done = 4,
  UE2Fs_Event_Error = 8
};

typedef struct UE2Fs UE2Fs;
typedef void (*UE2Fs_Callback)(UE2ClientContext *client, UE2Fs *file, int32_t event, void *data, size_t length,
                               int32_t done, UE2Error *error, void *userData);

struct UE2Fs {
  struct File *file;
  uint32_t grantedMode;
  int32_t asynchronous;
  char *name;                  // asynchronous files
  UE2ClientContext *client;    // asynchronous files
  UE2Fs_Callback callback;
  void *userData;
  volatile int32_t running;    // a fetch is between its start and its final event
};

UE2Error *UE2Fs_open(UE2ClientContext *client, const char *name, uint32_t flags, UE2Fs **out);
void UE2Fs_close(UE2Fs *file);
size_t UE2Fs_read(UE2Fs *file, void *buffer, size_t length);
size_t UE2Fs_write(UE2Fs *file, const void *data, size_t length);
UE2Error *UE2Fs_setCallback(UE2Fs *file, void *ignored, void *userData, UE2Fs_Callback callback);
UE2Error *UE2Fs_fileExists(UE2ClientContext *client, const char *url, int32_t *exists);
UE2Error *UE2Fs_rename(UE2ClientContext *client, const char *from, const char *to);
UE2Error *UE2Fs_copy(UE2ClientContext *client, const char *from, const char *to);
// Resolves resource references ("res://model/...") before deleting.
UE2Error *UE2Fs_delete(UE2ClientContext *client, const char *name);
// A new unique file in the settings folder; its URL (UE2Mem_free) in *name.
UE2Error *UE2Fs_getTempFilename(UE2ClientContext *client, char **name);
UE2Error *UE2Fs_volumeLogin(UE2ClientContext *client, const char *url, void *value1, void *value2);
UE2Error *UE2Fs_volumeLoginComplete(UE2ClientContext *client, const char *url);
UE2Error *UE2Fs_volumeLogout(UE2ClientContext *client, const char *url);

// Sorts count elements of size bytes in place; equal elements may move.
void UE2Search_qsort(void *base, size_t count, size_t size, int (*compare)(const void *, const void *));

// The file-system service's callback of an asynchronous read (data is the
// UE2Fs): 1 goes on, 0 ends.
int UE2Fs_readCallback(void *data, uint32_t kind, void *info);
