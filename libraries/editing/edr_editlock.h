// The document write lock as the table edits and the cell selection kind
// take it, with a check of the calls that must run without it.
//
// Under the write lock only the model's internal forms may be called: the
// document manager's notification, the edited flag, error events, chart
// updates and selection changes each take the lock or call out of the
// editing code, so they run after the unlock. In the debug build the
// locks taken through Edr_EditLock_write are counted per document, and a
// call named to Edr_EditLock_assertUnlocked while one is held is reported
// and counted; the release build does neither.
#pragma once

struct Edr;

// Edr_writeLockDocument and Edr_writeUnlockDocument, counted.
int Edr_EditLock_write(struct Edr *doc);
void Edr_EditLock_unlock(struct Edr *doc);

// Reports call (its name) when made with doc's write lock held through
// Edr_EditLock_write.
void Edr_EditLock_assertUnlocked(struct Edr *doc, const char *call);

// For tests: the number of calls reported so far (always 0 in the release
// build).
int Edr_EditLock_Test_violations(void);
