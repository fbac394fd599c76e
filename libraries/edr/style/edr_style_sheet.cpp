/*
 * Keeps style sheets as reference-counted rule lists, each under its own mutex, and a document's
 * array of them. Operations that lock one sheet go through lockOne; a cascade walk instead takes
 * all the mutexes with Edr_StyleSheets_lock and gives them back with Edr_StyleSheets_unlock. The
 * changed flag joins the two: adding a rule or switching a sheet on or off sets it, and the walk
 * lock collects it to decide whether the sorted rules must be discarded. A sheet reports added
 * rules only once it is bound to a document and a callback.
 */
#include "libraries/edr/style/edr_style_sheet.h"

#include <assert.h>

#include "libraries/edr/tree/edr_document.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/edr/style/edr_style_context.h"

namespace {

// Locks one sheet. The thread that holds all of a document's sheets for a
// walk would deadlock here: debug builds stop it.
void lockOne(Edr_StyleSheet *sheet) {
  assert(sheet->doc == nullptr || sheet->doc->styleData == nullptr || sheet->doc->styleData->walkLocker == nullptr ||
         sheet->doc->styleData->walkLocker != Pal_Thread_self(nullptr));
  Pal_Thread_doMutexLock(&sheet->mutex);
}

} // namespace

/* ---- sheets ------------------------------------------------------------------------------ */

int Edr_StyleSheet_create(Kelda_Context *ctx, int32_t origin, Edr_StyleSheet **sheet) {
  *sheet = nullptr;
  Edr_StyleSheet *s = (Edr_StyleSheet *)Pal_Mem_calloc(1, sizeof(Edr_StyleSheet));
  if (s == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_mutexInit(ctx, &s->mutex);
  if (err != 0) {
    Pal_Mem_free(s);
    return err;
  }
  s->refCount = 1;
  s->origin = origin;
  // A new sheet counts as changed, so the first walk that locks it discards rules sorted without
  // it.
  s->changed = 1;
  *sheet = s;
  return 0;
}

void Edr_StyleSheet_createReference(Edr_StyleSheet *sheet) {
  lockOne(sheet);
  sheet->refCount++;
  Pal_Thread_doMutexUnlock(&sheet->mutex);
}

void Edr_StyleSheet_destroy(Edr_StyleSheet *sheet) {
  if (sheet == nullptr) return;
  lockOne(sheet);
  // The new count is kept in a local because, once the mutex is released, another thread may drop
  // the last reference and free the sheet. Only the caller that reaches 0 goes on to free it.
  int left = --sheet->refCount;
  Pal_Thread_doMutexUnlock(&sheet->mutex);
  if (left > 0) return;
  Url_destroy(sheet->sourceUrl);
  for (Edr_StyleRule *r = sheet->first, *next; r != nullptr; r = next) {
    next = r->next;
    Edr_StyleRule_destroy(r);
  }
  Pal_Thread_doMutexDestroy(&sheet->mutex);
  Pal_Mem_free(sheet);
}

// A specificity of 11 becomes 1011 in a User sheet and 2011 in an Author sheet, and stays 11 in a
// Local one.
static int32_t originBonus(int32_t origin) {
  return origin == Edr_StyleSheet_User ? 1000 : origin == Edr_StyleSheet_Author ? 2000 : 0;
}

int Edr_StyleSheet_addRule(Edr_StyleSheet *sheet, Edr_StyleRule **rule) {
  Edr_StyleRule *r = *rule;
  r->specificity += originBonus(sheet->origin);
  lockOne(sheet);
  r->previous = sheet->last;
  r->next = nullptr;
  if (sheet->last != nullptr)
    sheet->last->next = r;
  else
    sheet->first = r;
  sheet->last = r;
  sheet->changed = 1;
  // The binding is copied under the mutex and the callback made after the unlock: the mutex is not
  // recursive, so a callback that locked this sheet would otherwise hang.
  Edr *doc = sheet->doc;
  Edr_StyleSheet_NotifyFn notify = sheet->notify;
  Pal_Thread_doMutexUnlock(&sheet->mutex);
  *rule = nullptr;
  // By now the sheet owns the rule and *rule is null, so a nonzero result reports the callback's
  // failure, not a refused rule.
  return doc != nullptr && notify != nullptr ? notify(doc) : 0;
}

int Edr_StyleSheet_addRuleUnique(Edr *doc, Edr_StyleRule **rule, int32_t *selector) {
  Edr_StyleData *data = doc->styleData;
  Edr_StyleSheet *sheet = data == nullptr || data->count == 0 ? nullptr : data->sheets[0];
  if (sheet == nullptr) {
    Edr_StyleRule_destroy(*rule);
    *rule = nullptr;
    return Error_NotFound;
  }
  Edr_StyleRule *existing = nullptr;
  lockOne(sheet);
  for (Edr_StyleRule *r = sheet->first; r != nullptr && existing == nullptr; r = r->next)
    if (Edr_StyleRule_areRulesEqual(r, *rule)) existing = r;
  if (existing != nullptr) *selector = Edr_StyleRule_getSimpleSelector(existing);
  Pal_Thread_doMutexUnlock(&sheet->mutex);
  if (existing != nullptr) {
    Edr_StyleRule_destroy(*rule);
    *rule = nullptr;
    return 0;
  }
  *selector = Edr_StyleRule_getSimpleSelector(*rule);
  return Edr_StyleSheet_addRule(sheet, rule);
}

int Edr_StyleSheet_findRuleBySelector(Edr *doc, int32_t selector, Edr_StyleRule **copy) {
  *copy = nullptr;
  if (selector == 0 || doc->styleData == nullptr) return 0;
  Edr_StyleData *data = doc->styleData;
  for (int i = 0; i < data->count; i++) {
    Edr_StyleSheet *sheet = data->sheets[i];
    lockOne(sheet);
    Edr_StyleRule *found = nullptr;
    if (!sheet->disabled)
      for (Edr_StyleRule *r = sheet->first; r != nullptr && found == nullptr; r = r->next)
        if (Edr_StyleRule_getSimpleSelector(r) == selector) found = r;
    // Copied while the sheet is locked, so the caller gets a rule of its own. The first match ends
    // the search even when copying it fails; finding none returns 0 with *copy null.
    int err = found == nullptr ? 0 : Edr_StyleRule_copy(copy, found);
    Pal_Thread_doMutexUnlock(&sheet->mutex);
    if (found != nullptr) return err;
  }
  return 0;
}

int Edr_StyleSheet_clone(Kelda_Context *ctx, Edr_StyleSheet *sheet, Edr_StyleSheet **copy) {
  *copy = nullptr;
  Edr_StyleSheet *c = nullptr;
  int err = Edr_StyleSheet_create(ctx, sheet->origin, &c);
  if (err != 0) return err;
  lockOne(sheet);
  // The binding is set before the rules are added, so the callback runs for each rule the clone
  // receives, and a nonzero result abandons the clone.
  c->doc = sheet->doc;
  c->notify = sheet->notify;
  c->disabled = sheet->disabled;
  if (sheet->sourceUrl != nullptr) {
    c->sourceUrl = Url_copy(sheet->sourceUrl);
    if (c->sourceUrl == nullptr) err = Error_OutOfMemory;
  }
  int32_t bonus = originBonus(sheet->origin);
  for (Edr_StyleRule *r = sheet->first; r != nullptr && err == 0; r = r->next) {
    Edr_StyleRule *rc = nullptr;
    err = Edr_StyleRule_copy(&rc, r);
    if (err != 0) break;
    // The copy already carries the origin bonus and Edr_StyleSheet_addRule adds it again, so it is
    // taken off first: an Author rule at 2011 goes to 11 and back to 2011.
    rc->specificity -= bonus;
    // The clone is not shared yet: its own mutex is free to take.
    err = Edr_StyleSheet_addRule(c, &rc);
  }
  Pal_Thread_doMutexUnlock(&sheet->mutex);
  if (err != 0) {
    Edr_StyleSheet_destroy(c);
    return err;
  }
  *copy = c;
  return 0;
}

int Edr_StyleSheet_traverse(Edr *doc, Edr_StyleSheet_RuleFn fn, void *data, Edr_StyleSheet *sheet) {
  (void)doc;
  if (fn == nullptr || sheet == nullptr) return 0;
  int result = 0, stop = 0;
  lockOne(sheet);
  // r->next is read after fn returns, so fn must not free the rule, nor call anything that locks
  // this sheet. Setting stop ends the walk with fn's own result, which may be 0.
  for (Edr_StyleRule *r = sheet->first; r != nullptr && result == 0 && !stop; r = r->next) result = fn(r, &stop, data);
  Pal_Thread_doMutexUnlock(&sheet->mutex);
  return result;
}

Edr_StyleRule *Edr_StyleSheet_firstRule(Edr_StyleSheet *sheet) { return sheet->first; }

Edr_StyleRule *Edr_StyleSheet_nextRule(Edr_StyleSheet *sheet, Edr_StyleRule *rule) {
  (void)sheet;
  return rule == nullptr ? nullptr : rule->next;
}

Edr_StyleRule *Edr_StyleSheet_getRuleAt(Edr_StyleSheet *sheet, int n) {
  lockOne(sheet);
  Edr_StyleRule *r = n < 0 ? nullptr : sheet->first;
  while (r != nullptr && n-- > 0) r = r->next;
  Pal_Thread_doMutexUnlock(&sheet->mutex);
  // This is the sheet's own rule, not a copy, and it is used after the unlock, so the caller needs
  // a reference that keeps the sheet alive.
  return r;
}

void Edr_StyleSheet_lock(Edr_StyleSheet *sheet) { lockOne(sheet); }
void Edr_StyleSheet_unlock(Edr_StyleSheet *sheet) { Pal_Thread_doMutexUnlock(&sheet->mutex); }

void Edr_StyleSheet_setDisabled(Edr_StyleSheet *sheet, int disabled) {
  lockOne(sheet);
  sheet->disabled = disabled != 0;
  sheet->changed = 1;
  Pal_Thread_doMutexUnlock(&sheet->mutex);
}

int Edr_StyleSheet_getDisabled(Edr_StyleSheet *sheet) {
  lockOne(sheet);
  int d = sheet->disabled;
  Pal_Thread_doMutexUnlock(&sheet->mutex);
  return d;
}

void Edr_StyleSheet_setDocument(Edr_StyleSheet *sheet, Edr *doc, Edr_StyleSheet_NotifyFn notify) {
  lockOne(sheet);
  sheet->doc = doc;
  sheet->notify = notify;
  Pal_Thread_doMutexUnlock(&sheet->mutex);
}

Edr *Edr_StyleSheet_getDocument(Edr_StyleSheet *sheet) {
  lockOne(sheet);
  Edr *doc = sheet->doc;
  Pal_Thread_doMutexUnlock(&sheet->mutex);
  return doc;
}

int32_t Edr_StyleSheet_getOrigin(Edr_StyleSheet *sheet) { return sheet->origin; }
int Edr_StyleSheet_isDomAccessible(Edr_StyleSheet *sheet) { return sheet->origin == Edr_StyleSheet_Author; }

int Edr_StyleSheet_setSourceUrl(Edr_StyleSheet *sheet, const Url *url) {
  // Copied before the old URL is destroyed, so url may be the sheet's own.
  Url *copy = url == nullptr ? nullptr : Url_copy(url);
  lockOne(sheet);
  Url_destroy(sheet->sourceUrl);
  sheet->sourceUrl = copy;
  Pal_Thread_doMutexUnlock(&sheet->mutex);
  return url != nullptr && copy == nullptr ? Error_OutOfMemory : 0;
}

// Returns the sheet's own URL, which the next Edr_StyleSheet_setSourceUrl or the release of the
// last reference frees.
Url *Edr_StyleSheet_getSourceUrl(Edr_StyleSheet *sheet) { return sheet->sourceUrl; }

/* ---- style data ---------------------------------------------------------------------------- */

int Edr_StyleData_create(Edr *doc, Edr_Style_Property **defaults, Edr_StyleData **data) {
  *data = (Edr_StyleData *)Pal_Mem_calloc(1, sizeof(Edr_StyleData));
  if (*data == nullptr) return Error_OutOfMemory;
  (*data)->doc = doc;
  (*data)->defaults = defaults;
  if (defaults == nullptr) {
    // defaults will then point into this very structure, so the data must stay at its address.
    if (Edr_Style_initialise((*data)->ownDefaults) != 0) {
      Pal_Mem_free(*data);
      *data = nullptr;
      return Error_OutOfMemory;
    }
    (*data)->defaults = (*data)->ownDefaults;
  }
  return 0;
}

void Edr_StyleData_destroy(Edr_StyleData *data) {
  if (data == nullptr) return;
  Edr_StyleData_destroyCache(data);
  Edr_Style_destroySortedRules(data);
  Edr_Style_freeMatchBuffers(data);
  if (data != nullptr) data->walkLocker = nullptr;
  // When a shared set was given, this array is still all null from the calloc. The shared set
  // itself is not released here.
  Edr_Style_finalise(data->ownDefaults);
  for (int i = 0; i < data->count; i++) Edr_StyleSheet_destroy(data->sheets[i]);
  Pal_Mem_free(data->sheets);
  Pal_Mem_free(data);
}

int Edr_StyleData_addStyleSheet(Edr_StyleData *data, Edr_StyleSheet *sheet) {
  // The extra 1 keeps room for the terminating null: a capacity of 4 holds three sheets and the
  // null, and adding the fourth sheet (3 + 1 >= 4) grows it to 8.
  if (data->count + 1 >= data->capacity) {
    int32_t capacity = data->capacity == 0 ? 4 : data->capacity * 2;
    void *grown = Pal_Mem_realloc(data->sheets, (size_t)capacity * sizeof(Edr_StyleSheet *));
    if (grown == nullptr) return Error_OutOfMemory;
    data->sheets = (Edr_StyleSheet **)grown;
    data->capacity = capacity;
  }
  data->sheets[data->count++] = sheet;
  data->sheets[data->count] = nullptr;
  return 0;
}

// Taking a reference locks the sheet, so the functions built on this must not be called by the
// thread that holds the walk lock.
static Edr_StyleSheet *referenced(Edr_StyleSheet *sheet) {
  if (sheet != nullptr) Edr_StyleSheet_createReference(sheet);
  return sheet;
}

Edr_StyleSheet *Edr_StyleData_firstStyleSheet(Edr_StyleData *data) {
  return data == nullptr || data->count == 0 ? nullptr : referenced(data->sheets[0]);
}

Edr_StyleSheet *Edr_StyleData_nextStyleSheet(Edr_StyleData *data, Edr_StyleSheet *sheet) {
  if (data == nullptr || sheet == nullptr) return nullptr;
  for (int i = 0; i + 1 < data->count; i++)
    if (data->sheets[i] == sheet) return referenced(data->sheets[i + 1]);
  return nullptr;
}

int Edr_StyleData_getDomStyleSheetCount(Edr_StyleData *data) {
  int n = 0;
  for (int i = 0; data != nullptr && i < data->count; i++) n += Edr_StyleSheet_isDomAccessible(data->sheets[i]);
  return n;
}

Edr_StyleSheet *Edr_StyleData_getDomStyleSheetAt(Edr_StyleData *data, int n) {
  // n drops only at accessible sheets, as the left test guards the decrement. With origins Local,
  // Author, User, Author and n = 1, the first Author sheet takes n to 0 and the second is
  // returned.
  for (int i = 0; data != nullptr && i < data->count; i++)
    if (Edr_StyleSheet_isDomAccessible(data->sheets[i]) && n-- == 0) return referenced(data->sheets[i]);
  return nullptr;
}

void Edr_StyleSheets_lock(Edr *doc, int *changed) {
  Edr_StyleData *data = doc->styleData;
  if (data == nullptr || data->count == 0) {
    if (changed != nullptr) *changed = 0;
    return;
  }
  int any = 0;
  for (int i = 0; i < data->count; i++) {
    Edr_StyleSheet *s = data->sheets[i];
    Pal_Thread_doMutexLock(&s->mutex);
    any |= s->changed;
    // A caller that passes null leaves the flags set for a later one that asks. Until then each
    // walk lock finds them again and discards the sorted rules.
    if (changed != nullptr) s->changed = 0;
  }
  data->walkLocker = Pal_Thread_self(nullptr);
  if (changed != nullptr) *changed = any;
  if (any) Edr_Style_destroySortedRules(data); // the cascade rebuilds them
  // Repeated at each walk lock while the id is still 0, since the dictionary may gain "*" later.
  if (doc->dictionary != nullptr && data->universalKey == 0)
    data->universalKey = Ustrdict_findCharStringLen(doc->dictionary, "*", 1);
}

void Edr_StyleSheets_unlock(Edr *doc) {
  Edr_StyleData *data = doc->styleData;
  Edr_Style_freeMatchBuffers(data);
  // Cleared while the mutexes are still held. After their release another thread could already
  // have stored itself here, and clearing then would erase its mark.
  if (data != nullptr) data->walkLocker = nullptr;
  for (int i = 0; data != nullptr && i < data->count; i++) Pal_Thread_doMutexUnlock(&data->sheets[i]->mutex);
}
