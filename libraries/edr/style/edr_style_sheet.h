// Style sheets and a document's style data. A sheet is an ordered,
// reference-counted, lockable list of rules with an origin (0 Local, 1 User,
// 2 Author); a rule added to a User or Author sheet gains 1000 or 2000
// specificity, the bands the cascade reads back. The document keeps its
// sheets in its style data, one counted reference each.
//
// Locks: each sheet has its own non-recursive mutex. A cascade walk takes
// all of a document's sheets in list order with Edr_StyleSheets_lock (after
// the document's own locks) and must not call the operations that lock one
// sheet (adding rules, disabling, traversing) while it holds them.
#pragma once

#include <stdint.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/styles/edr_style_rule.h"

struct Edr;
struct Url;

enum { Edr_StyleSheet_Local = 0, Edr_StyleSheet_User = 1, Edr_StyleSheet_Author = 2 };

// Called with the bound document after every rule added to the sheet.
typedef int (*Edr_StyleSheet_NotifyFn)(struct Edr *doc);

typedef struct Edr_StyleSheet {
  Pal_Thread_Mutex mutex;
  int32_t refCount;
  int32_t origin;
  int32_t changed; // set by additions, disabling and enabling; read by the walk lock
  struct Edr *doc;
  Edr_StyleSheet_NotifyFn notify;
  Edr_StyleRule *first;
  Edr_StyleRule *last;
  struct Url *sourceUrl;
  int32_t disabled;
} Edr_StyleSheet;

typedef struct Edr_StyleData {
  struct Edr *doc;
  Edr_StyleSheet **sheets; // null-terminated; one reference each
  int32_t count;
  int32_t capacity;
  void *sortedRules; // built by the cascade; null until then
  struct Edr_Style_Property **defaults; // the engine's default set, shared
  int32_t universalKey; // dictionary id of "*", 0 until known
  // The cascade's context cache and the buffers it reuses from context to
  // context (edr_style_context.h).
  struct Edr_Style_ContextCache *cache;
  int32_t *keys; // null-terminated
  int32_t keyCount;
  int32_t keyCapacity;
  void *matched;
  int32_t matchedCount;
  int32_t matchedCapacity;
  struct Pal_Thread *walkLocker; // the thread holding every sheet, or null
  // A default set of the data's own, used when none was given.
  struct Edr_Style_Property *ownDefaults[Edr_Style_CascadedCount];
} Edr_StyleData;

/* ---- sheets ---- */

// An empty sheet with one reference; on failure null and 1 or the mutex's error.
int Edr_StyleSheet_create(Kelda_Context *ctx, int32_t origin, Edr_StyleSheet **sheet);
void Edr_StyleSheet_createReference(Edr_StyleSheet *sheet);
// Drops a reference; the last frees the URL, the rules and the sheet. Null allowed.
void Edr_StyleSheet_destroy(Edr_StyleSheet *sheet);
// Takes *rule (cleared): adds the origin bonus and appends it; then the
// change notification's result, else 0.
int Edr_StyleSheet_addRule(Edr_StyleSheet *sheet, Edr_StyleRule **rule);
// In the document's first sheet: *selector = the first selector of an equal
// rule already there (the new one is destroyed) or of *rule, then added.
// *rule is null afterwards; 19 when the document has no sheet.
int Edr_StyleSheet_addRuleUnique(struct Edr *doc, Edr_StyleRule **rule, int32_t *selector);
// *copy = a copy of the first rule of the enabled sheets whose first
// selector is selector, or null.
int Edr_StyleSheet_findRuleBySelector(struct Edr *doc, int32_t selector, Edr_StyleRule **copy);
// A new sheet with the same origin, binding and URL and copies of the rules.
int Edr_StyleSheet_clone(Kelda_Context *ctx, Edr_StyleSheet *sheet, Edr_StyleSheet **copy);
// fn(rule, &stop, data) under the sheet's mutex until nonzero or stop.
typedef int (*Edr_StyleSheet_RuleFn)(Edr_StyleRule *rule, int *stop, void *data);
int Edr_StyleSheet_traverse(struct Edr *doc, Edr_StyleSheet_RuleFn fn, void *data, Edr_StyleSheet *sheet);
// The caller holds the sheet's lock.
Edr_StyleRule *Edr_StyleSheet_firstRule(Edr_StyleSheet *sheet);
Edr_StyleRule *Edr_StyleSheet_nextRule(Edr_StyleSheet *sheet, Edr_StyleRule *rule);
// The n-th rule from 0, or null.
Edr_StyleRule *Edr_StyleSheet_getRuleAt(Edr_StyleSheet *sheet, int n);
void Edr_StyleSheet_lock(Edr_StyleSheet *sheet);
void Edr_StyleSheet_unlock(Edr_StyleSheet *sheet);
void Edr_StyleSheet_setDisabled(Edr_StyleSheet *sheet, int disabled);
int Edr_StyleSheet_getDisabled(Edr_StyleSheet *sheet);
void Edr_StyleSheet_setDocument(Edr_StyleSheet *sheet, struct Edr *doc, Edr_StyleSheet_NotifyFn notify);
struct Edr *Edr_StyleSheet_getDocument(Edr_StyleSheet *sheet);
int32_t Edr_StyleSheet_getOrigin(Edr_StyleSheet *sheet);
int Edr_StyleSheet_isDomAccessible(Edr_StyleSheet *sheet);
// Stores a copy of url; 1 when the copy fails (the sheet then has none).
int Edr_StyleSheet_setSourceUrl(Edr_StyleSheet *sheet, const struct Url *url);
struct Url *Edr_StyleSheet_getSourceUrl(Edr_StyleSheet *sheet);

/* ---- a document's style data ---- */

// defaults: the engine's shared default set; null makes one for the data.
int Edr_StyleData_create(struct Edr *doc, struct Edr_Style_Property **defaults, Edr_StyleData **data);
// Releases the context cache and every sheet and frees the data; null allowed.
void Edr_StyleData_destroy(Edr_StyleData *data);
// The list takes over the caller's reference; 1 with the list unchanged.
int Edr_StyleData_addStyleSheet(Edr_StyleData *data, Edr_StyleSheet *sheet);
// With a new reference each; null at the end.
Edr_StyleSheet *Edr_StyleData_firstStyleSheet(Edr_StyleData *data);
Edr_StyleSheet *Edr_StyleData_nextStyleSheet(Edr_StyleData *data, Edr_StyleSheet *sheet);
int Edr_StyleData_getDomStyleSheetCount(Edr_StyleData *data);
Edr_StyleSheet *Edr_StyleData_getDomStyleSheetAt(Edr_StyleData *data, int n);

// Locks every sheet of doc in list order; when changed is not null, stores
// the OR of their changed flags there and clears them. Any set flag
// discards the sorted rules. Learns the dictionary id of "*". Style contexts
// are created between this and the unlock, which frees the cascade's buffers.
void Edr_StyleSheets_lock(struct Edr *doc, int *changed);
void Edr_StyleSheets_unlock(struct Edr *doc);
