// The document tracker: the engine's registry of the documents the
// application has open, one tracked record per view the user knows by a
// number.
//
// Behind a record the engine may hold several documents at once, kept as
// weak references with flags: the main document that is shown, a pending
// document that is loading and will replace it, sub-documents loading with
// it, and old documents being deleted. The record owns the load-progress
// records of its documents and a cache of the resources its document has
// opened (each a duplicate handle the tracker owns), emptied when the shown
// document changes. One mutex guards the list, the records and the ids;
// files are closed only after it is let go.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/platform/error.h"
#include "libraries/platform/thread/pal_thread.h"

struct Edr;
struct File;
struct Url;
struct Progress;

enum {
  DocTracker_Err_NotSubEdr = Error_DocTracker + 0, // the sub-document has no entry
  DocTracker_Err_NoRecord = Error_DocTracker + 1,  // no tracked record with that id
  DocTracker_Err_NoProgress = Error_DocTracker + 2,
  DocTracker_Err_NoFreeId = Error_DocTracker + 3
};

// Flags of a document of a record.
enum {
  DocTracker_Main = 1,
  DocTracker_Sub = 2,
  DocTracker_Deleting = 4,
  DocTracker_Pending = 8
};

typedef struct DocTracker {
  Kelda_Context *context;
  struct DocTracker_Doc *head; // the front record
  Pal_Thread_Mutex mutex;
  uint32_t lastRecordId; // the id last given to a record
  uint32_t lastEdrId;    // the document id last given out
} DocTracker;

int DocTracker_initialise(Kelda_Context *ctx);
void DocTracker_finalise(Kelda_Context *ctx);

// A new record at the front with a new id (never 0, none in use): 0, 1 or
// 27651 (*id 0 on failure).
int DocTracker_add(DocTracker *tracker, void *info, int owner, uint32_t *id);
void DocTracker_remove(DocTracker *tracker, uint32_t id);
// Takes records off the front, calling fn(user, id, owner, info) for each
// outside the mutex, until fn answers nonzero or none is left.
typedef int (*DocTracker_DocFn)(void *user, uint32_t id, int owner, void *info);
void DocTracker_removeAllDocs(DocTracker *tracker, DocTracker_DocFn fn, void *user);
void DocTracker_moveToFront(DocTracker *tracker, uint32_t id);
// fn runs with the mutex held and must not call the tracker.
void DocTracker_iterateDocs(DocTracker *tracker, DocTracker_DocFn fn, void *user);
void *DocTracker_getFrontDocInfo(DocTracker *tracker);
void *DocTracker_getDocInfo(DocTracker *tracker, int owner, uint32_t id);
// A new reference to the record's progress record (the caller destroys it).
struct Progress *DocTracker_getProgress(DocTracker *tracker, uint32_t id);

int DocTracker_setMainEdr(DocTracker *tracker, uint32_t id, struct Edr *doc);
int DocTracker_setPending(DocTracker *tracker, uint32_t id, struct Edr *doc);
int DocTracker_replaceWithPending(DocTracker *tracker, uint32_t id);
void DocTracker_cancelPending(DocTracker *tracker, uint32_t id);
int DocTracker_addSubEdr(DocTracker *tracker, uint32_t id, struct Edr *doc);
int DocTracker_removeSubEdr(DocTracker *tracker, uint32_t id, struct Edr *doc);
int DocTracker_deleting(DocTracker *tracker, uint32_t id);
// 1 when the destroyed document was being deleted and was the last such.
int DocTracker_deleted(DocTracker *tracker, uint32_t id, struct Edr *weak);
int DocTracker_removeEdrs(DocTracker *tracker, uint32_t id, int mask);
// fn(user, weak) for each document in order (skipMain bit 0: not the main
// one) until it answers nonzero; with the mutex held.
typedef int (*DocTracker_EdrFn)(void *user, struct Edr *weak);
int DocTracker_iterateEdrs(DocTracker *tracker, uint32_t id, DocTracker_EdrFn fn, void *user, int skipMain);
int DocTracker_getEdrFlags(DocTracker *tracker, int owner, struct Edr *weak);

uint32_t DocTracker_getIdFromEdr(DocTracker *tracker, int owner, struct Edr *doc);
void *DocTracker_getDocInfoFromEdr(DocTracker *tracker, int owner, struct Edr *doc);
uint32_t DocTracker_getIdFromWeakEdr(DocTracker *tracker, int owner, struct Edr *weak);
void *DocTracker_getDocInfoFromWeakEdr(DocTracker *tracker, int owner, struct Edr *weak);
// A new weak reference to the tracked document of that id, or null.
struct Edr *DocTracker_getEdrRefFromEdrId(DocTracker *tracker, uint32_t edrId);
int DocTracker_getNewEdrId(DocTracker *tracker, uint32_t *id);

// Keeps the records' progress in step with the engine's information events
// 9, 15, 16 and 17 and error events of categories 0-6 and 10: translations
// and loads counted done; when every load of a record is done, information
// event 17 goes out and the record's resource cache is emptied.
struct Event;
void DocTracker_handleEvent(DocTracker *tracker, const struct Event *event);

// Opens a resource of doc through its record's cache of open files: a
// second open of an equivalent Url gets a duplicate of the cached file.
// The arguments after doc are File_openCached's.
typedef void (*DocTracker_ProgressFn)(void *data, uint64_t received, uint64_t total);
int DocTracker_openResource(Kelda_Context *ctx, struct Edr *doc, const struct Url *url, uint32_t mode,
                            struct File **file, uint32_t *grantedMode, DocTracker_ProgressFn progress,
                            void *progressData, int fetchValue);
