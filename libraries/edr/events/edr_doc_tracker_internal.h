// The document tracker's own steps over its records: finding the record
// that holds a document, counting its users, and the list of resources
// (open files and their URLs) a record keeps open for its document. The
// caller holds the tracker's mutex, except for DocTracker_Resources_destroy,
// which is called after letting it go. Only doc_tracker.cpp uses them.
#pragma once

#include "libraries/edr/events/edr_doc_tracker.h"

struct Edr;
typedef struct DocTracker_Doc DocTracker_Doc;
typedef struct DocTracker_Resource DocTracker_Resource;

// The record holding doc (compared as a document, or as the weak reference
// the entry holds), or null; *flags (may be null) gets the entry's flags, 0
// when there is none.
DocTracker_Doc *DocTracker_Utils_getDocFromEdr(DocTracker *tracker, struct Edr *doc, int *flags);
DocTracker_Doc *DocTracker_Utils_getDocFromWeakEdr(DocTracker *tracker, struct Edr *weak, int *flags);
// One user more of the record.
void DocTracker_Utils_docClaim(DocTracker_Doc *record);
// One user less; the last frees the record and hands back its resources
// for the caller to destroy once the mutex is let go (null otherwise).
DocTracker_Resource *DocTracker_Utils_docRelease(DocTracker_Doc *record);

// Takes the record's resource list, leaving it empty.
DocTracker_Resource *DocTracker_Resources_detach(DocTracker_Doc *record);
// Appends more to the end of list; the joined list.
DocTracker_Resource *DocTracker_Resources_appendList(DocTracker_Resource *list, DocTracker_Resource *more);
// Closes each entry's file (a dropped out-of-memory is recorded), destroys
// its URL and frees it. Null allowed.
void DocTracker_Resources_destroy(DocTracker_Resource *list);
