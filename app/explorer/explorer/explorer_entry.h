// The explorer's entries: one listing row is described by a
// VisualExplorerEntryInfo and shown by a panel made from one of six entry
// templates of the explorer's resource file (base id + 1 .. + 6: file row,
// folder row, thumbnail item, header, timeline item, home item). This module
// fills the row record for each kind of listing, keeps pools of reusable
// entry panels, decorates a panel with a row's name, date, size, icon and
// thumbnail (and takes it off again), formats dates and display names, and
// builds the animation that switches a template entry between its two looks.
//
// Entry paths usually point into the explorer's 512-byte path buffer, which
// the next row read overwrites: a caller that keeps a path copies it. A path
// too long for the buffer is allocated and freed by VisualExplorer_Entry_clear.
#pragma once

#include <stdint.h>

#include "app/explorer/explorer/visual_explorer.h"
#include "ui/ue2/animation/ue2_animation.h"

// Does the listing begin with a header row, and then (or first) a ".." row?
int VisualExplorer_listingHasHeader(VisualExplorer *explorer);
int VisualExplorer_listingHasUpEntry(VisualExplorer *explorer);

// Reads the six entry templates from resourceFile (ids from the explorer's
// base id), measures each and makes the pools.
UE2Error *VisualExplorer_Entry_initialise(VisualExplorer *explorer, int32_t unused, const char *resourceFile);
// Frees the templates and destroys the pooled panels; null allowed.
void VisualExplorer_Entry_finalise(VisualExplorer *explorer);

// The record of listing row `row` by the explorer's mode (home, templates,
// cloud kinds, or header, ".." and index rows).
UE2Error *VisualExplorer_Entry_details(VisualExplorer *explorer, int32_t row, VisualExplorerEntryInfo *info);
// The record of result row resultRow (1-based; 0 or less: the first) of the
// current listing; the path goes into buffer when it fits in size, else
// into a new allocation. Any failure zeroes the record.
UE2Error *VisualExplorer_Entry_results(VisualExplorer *explorer, int32_t resultRow, char *buffer, int32_t size,
                                       VisualExplorerEntryInfo *info);
// Frees what the record owns (never the caller's buffer) and zeroes it.
void VisualExplorer_Entry_clear(VisualExplorer *explorer, VisualExplorerEntryInfo *info);

// An entry panel for the record, from its pool or its template; the caller
// owns the reference.
UE2Error *VisualExplorer_Entry_create(VisualExplorer *explorer, VisualExplorerEntryInfo *info, UE2Control **control);
// Takes over the caller's reference: back to the pool its id names (file,
// folder, thumbnail or header), destroyed otherwise.
UE2Error *VisualExplorer_Entry_delete(VisualExplorer *explorer, UE2Control *control);
// Ends a highlight fade on the panel, detaches and destroys the
// propagator kept as its data, and drops the caller's reference.
void VisualExplorer_Entry_destroy(VisualExplorer *explorer, UE2Control *control);
// Fills the pools ahead of a listing of n entries.
UE2Error *VisualExplorer_Entry_cache(VisualExplorer *explorer, int32_t n);
// The n-th pooled panel (header, then folder, file and thumbnail pools);
// null past the end. No reference.
UE2Control *VisualExplorer_Entry_enumerate(VisualExplorer *explorer, int32_t n);

// Shows the record on the panel; templateLook uses the template controls
// (6 name, 7 icon, 8 thumbnail) in place of 1, 3 and 4.
UE2Error *VisualExplorer_Entry_decorate(VisualExplorer *explorer, VisualExplorerEntryInfo *info, UE2Control *control,
                                        int32_t templateLook);
UE2Error *VisualExplorer_Entry_undecorate(VisualExplorer *explorer, UE2Control *control, int32_t templateLook);
// Runs the populate handler on a new entry: *keep 1 without one; a
// replacement destroys *control and takes its place.
UE2Error *VisualExplorer_Entry_callback(VisualExplorer *explorer, VisualExplorerEntryInfo *info, UE2Control **control,
                                        int32_t *keep);

// The row's date for display in text (size bytes): "today", "yesterday"
// or the locale's date; empty for no time.
UE2Error *VisualExplorer_Entry_getDate(VisualExplorer *explorer, VisualExplorerEntryInfo *info, int32_t size,
                                       char *text);
// The name to show for a folder URL, and its kind (9 my documents, 10 my
// pictures, 6 templates, 13/14 Dropbox, 17/18 Box, 15/16 Google Docs, 0 a
// plain folder). *text is new (UE2Mem_free).
UE2Error *VisualExplorer_Entry_getDisplayName(VisualExplorer *explorer, const char *url, const char *fallback,
                                              int32_t *kind, char **text);
// The size of the entry template used for kind (7 thumbnail, 0 file row,
// 19 header, others the folder row).
UE2Error *VisualExplorer_Entry_size(VisualExplorer *explorer, int32_t kind, int32_t *width, int32_t *height);

// The animation that turns template entry index over to the look of type.
UE2Error *VisualExplorer_Entry_createTransAnim(VisualExplorer *explorer, UE2Control *control, int32_t index,
                                               uint32_t type, struct UE2Animation **animation);
// Puts a template entry straight into the look of type.
UE2Error *VisualExplorer_Entry_resetTrans(VisualExplorer *explorer, UE2Control *control, uint32_t type);
// Stops a highlight fade running on the panel.
void VisualExplorer_Entry_removeAnimations(VisualExplorer *explorer, UE2Control *control);

// The icon an entry shows by its type (and, for files, the file type of
// name); null for types without one.
const char *VisualExplorer_Entry_icon(uint32_t entryType, const char *name);
// Copies at most size - 1 bytes of text into out without cutting a UTF-8
// sequence; out is always terminated.
void VisualExplorer_copyUtf8(char *out, size_t size, const char *text, size_t length);

// The public forms.
UE2Error *VisualExplorer_getEntry(VisualExplorer *explorer, int32_t index, UE2Control **control);
UE2Error *VisualExplorer_getEntryDetails(VisualExplorer *explorer, int32_t index, VisualExplorerEntryInfo *info);
void VisualExplorer_clearEntryInfo(VisualExplorer *explorer, VisualExplorerEntryInfo *info);
UE2Error *VisualExplorer_getDisplayName(VisualExplorer *explorer, const char *url, const char *fallback,
                                        int32_t *kind, char **text);
const char *VisualExplorer_getGoogleDocsExt(VisualExplorer *explorer, VisualExplorerEntryInfo *info);

// The root URLs of the two cloud services (new strings, UE2Mem_free).
char *VisualExplorer_dropboxRoot(VisualExplorer *explorer);
char *VisualExplorer_dropboxContentRoot(VisualExplorer *explorer);
char *VisualExplorer_googleDocsRoot(VisualExplorer *explorer);
// A resource string of the application (new, UE2Mem_free), or null.
char *VisualExplorer_resourceString(VisualExplorer *explorer, int number);
