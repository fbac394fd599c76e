// The translation run's claim on a document, writing a document back
// through its importer's save-as callback, and the edited flag.
#pragma once

#include "libraries/edr/edr.h"

struct Url;

// Writes doc to target in the importer's own format; 0 or an error.
typedef int (*Edr_SaveAsCallback)(Kelda_Context *ctx, Edr *doc, const struct Url *target);

enum { Edr_Info_Edited = 41, Edr_Info_NotEdited = 42 };

// 1 when the caller now holds the document's translation run, 0 when a run
// is already claimed.
int Edr_lockDaWorker(Edr *doc);
void Edr_unlockDaWorker(Edr *doc);
void Edr_clearDaActive(Edr *doc);
int Edr_isAbortedDa(Edr *doc);

int Edr_setSaveAsCallback(Edr *doc, Edr_SaveAsCallback callback);
int Edr_isSavable(Edr *doc);
// The callback's result, run without locks; 0x611 when none is set.
int Edr_saveAs(Kelda_Context *ctx, Edr *doc, const struct Url *target);
// savingOverOriginal = target equals the source URL (scheme to query).
void Edr_saveOverOriginal(Edr *doc, const struct Url *target);
int Edr_savingOverOriginal(Edr *doc);
void Edr_setReadOnlyRecommended(Edr *doc, int flag);
int Edr_isReadOnlyRecommended(Edr *doc);

// Stores the flag; event 41 (set) or 42 (cleared) when its truth changed.
// 0, the lock's error or the dispatch's error.
int Edr_setEditedFlag(Edr *doc, int flag);
