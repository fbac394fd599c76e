/*
 * Keeps the styling of a document's groups: a zero-terminated list of style name ids per group,
 * and three rule slots for attributes, attribute styles and inline style. The usual public call
 * takes the document lock, checks the group handle and does its work through an internal twin that
 * takes no lock; the usual setter then marks the group changed and notifies the document manager
 * after unlocking. Attribute-style and inline rules live in a table on the document, sorted by
 * contents and counted by use, so groups with equal rules point at one copy. The attribute rule
 * belongs to its group alone. Further on, values are resolved through style sheets and computed
 * contexts, a drawing shape is built with these setters, and groups are searched for wrapped text.
 */
#include "libraries/edr/tree/edr_groupstyle.h"

#include <string.h>

#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_group.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/files/url.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// A null handle is answered here as a dead one; any other goes to the document's own check.
// Returns 0 when the group may be used.
int groupCheck(Edr *doc, Edr_Obj group) {
  if (group == nullptr) return Error_Edr_DeadHandle;
  return Edr_Obj_groupValid(doc, group);
}

// Runs after the change has been made and the lock dropped, so a failed notice is not passed to
// the caller: the setter still reports success. Only running out of memory gets a reaction, the
// call that sets its ignore flag.
void notifyIgnoringMemory(Edr *doc) {
  int err = Edr_notifyDocManager(doc);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

// Counts the ids before the terminating 0; a null list counts as empty, so callers need no check
// of their own.
int listLength(const int32_t *ids) {
  int n = 0;
  while (ids != nullptr && ids[n] != 0) n++;
  return n;
}

} // namespace

namespace {

// The group's own list of several names, or null.
int32_t *manyOf(const Edr_Group *g) { return g->optional != nullptr ? g->optional->styleNames : nullptr; }

// Drops the group's names.
void clearNames(Edr_Group *g) {
  // Both forms are cleared, because a group holds either one name here or a list in the optional
  // record, and a leftover of the other form would contradict the new names.
  g->styleName = 0;
  if (g->optional == nullptr) return;
  Pal_Mem_free(g->optional->styleNames);
  g->optional->styleNames = nullptr;
}

// Makes names (owned, zero-terminated; null for none) the group's: one
// name is held in the group itself (the list freed), several in its
// optional record. Without memory for the record the list is freed and the
// group keeps what it had: 0 or Error_OutOfMemory.
int installNames(Edr_Obj group, int32_t *names) {
  int n = listLength(names);
  // The record is made before anything is cleared, which is what lets a failure leave the old
  // names in place. One name or none needs no record, so those cases cannot fail.
  if (n >= 2 && Edr_Object_createGroupOptional(group) != 0) {
    Pal_Mem_free(names);
    return Error_OutOfMemory;
  }
  Edr_Group *g = Edr_getGroupData(group);
  // The old list is freed here, so names must be a separate block and not the group's current
  // list.
  clearNames(g);
  if (n == 1) g->styleName = names[0];
  if (n >= 2) g->optional->styleNames = names;
  else Pal_Mem_free(names);
  return 0;
}

// Adds id in order to the group's names; 0 or Error_OutOfMemory.
int addStyle(Edr_Obj group, int32_t id) {
  Edr_Group *g = Edr_getGroupData(group);
  int32_t one[2];
  const int32_t *had = Edr_Group_styleNames(g, one);
  int n = listLength(had);
  // The first name needs no list and no memory, so this path cannot fail.
  if (n == 0) {
    clearNames(g);
    g->styleName = id;
    return 0;
  }
  // Two extra entries: the new id and the terminating 0. The old list is copied, not grown in
  // place, so a failure leaves the group untouched.
  int32_t *list = (int32_t *)Pal_Mem_malloc((size_t)(n + 2) * sizeof(int32_t));
  if (list == nullptr) return Error_OutOfMemory;
  memcpy(list, had, (size_t)n * sizeof(int32_t));
  int at = n;
  // Insertion from the back, comparing as unsigned, so ids with the top bit set sort last. With 5,
  // 9 held and 7 added, n is 2: 9 moves to index 2, 7 lands at index 1 and the 0 goes to index 3.
  // An equal id is not moved, so the new one lands after it.
  while (at > 0 && (uint32_t)list[at - 1] > (uint32_t)id) {
    list[at] = list[at - 1];
    at--;
  }
  list[at] = id;
  list[n + 1] = 0;
  return installNames(group, list);
}

// Space, and the control characters 9 to 13, which include tab, line feed and carriage return.
int isSpace(uint16_t c) { return c == 32 || (c >= 9 && c <= 13); }

// Anything other than the first two kinds yields the inline slot, so callers check that kind is 0
// to 2 before asking. The pointer leads into the optional record and is good only as long as that
// record is.
Edr_StyleRule **ruleSlot(Edr_GroupOptional *o, int kind) {
  return kind == Edr_RuleKind_Attr ? &o->attributeRule
         : kind == Edr_RuleKind_AttrStyle ? &o->attrStyleRule
                                          : &o->inlineStyleRule;
}

// The entry of rule in the table, or -1. The table is sorted by the rules'
// contents, so a shared rule is found by halving; a rule that is not where
// its contents put it (one changed since it was shared) is looked for
// entry by entry.
int tableIndex(Edr *doc, const Edr_StyleRule *rule) {
  int lo = 0, hi = doc->sharedRuleCount - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    if (doc->sharedRules[mid].rule == rule) return mid;
    int c = Edr_StyleRule_compare(rule, doc->sharedRules[mid].rule);
    // Equal contents under another pointer: halving can't tell more, so the scan below decides by
    // pointer. A private rule that merely equals a shared one ends with -1 and is not mistaken for
    // it.
    if (c == 0) break;
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  // Pointer comparison alone, so this also works when the changed contents of a rule no longer fit
  // the table's order.
  for (int i = doc->sharedRuleCount - 1; i >= 0; i--)
    if (doc->sharedRules[i].rule == rule) return i;
  return -1;
}

// Closes the gap and keeps the order of the rest. The rule itself is not destroyed: the caller has
// either done that or keeps it. Pointers to later entries are stale afterwards.
void removeEntry(Edr *doc, int i) {
  memmove(&doc->sharedRules[i], &doc->sharedRules[i + 1],
          (size_t)(doc->sharedRuleCount - i - 1) * sizeof(Edr_SharedRule));
  doc->sharedRuleCount--;
}

// The first rule of the enabled sheets whose first selector is selector, as
// a new rule holding copies of its properties; null when none.
int styleRuleFromSelector(Edr *doc, int32_t selector, Edr_StyleRule **out) {
  *out = nullptr;
  Edr_StyleData *data = doc->styleData;
  // Each sheet handed out by the walk is given back with destroy, on the early return as well as
  // before moving on.
  for (Edr_StyleSheet *s = Edr_StyleData_firstStyleSheet(data); s != nullptr;) {
    int err = 0;
    if (!Edr_StyleSheet_getDisabled(s)) {
      // The rules are walked and copied under the sheet's lock; the result is a separate rule, so
      // it can be used after the sheet is unlocked and given back.
      Edr_StyleSheet_lock(s);
      for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(s); r != nullptr; r = Edr_StyleSheet_nextRule(s, r)) {
        if (Edr_StyleRule_getSimpleSelector(r) != selector) continue;
        err = Edr_StyleRule_create(out);
        if (err == 0) err = Edr_StyleRule_addRule(*out, r);
        // A half-filled copy is dropped, so that an error always comes with a null result.
        if (err != 0) {
          Edr_StyleRule_destroy(*out);
          *out = nullptr;
        }
        // The first match decides, even if it holds few properties: later rules with the same
        // selector, in this sheet or the next, are not merged in.
        break;
      }
      Edr_StyleSheet_unlock(s);
    }
    if (err != 0 || *out != nullptr) {
      Edr_StyleSheet_destroy(s);
      return err;
    }
    // The next sheet is fetched while this one is still held, since the walk needs it to find its
    // place.
    Edr_StyleSheet *next = Edr_StyleData_nextStyleSheet(data, s);
    Edr_StyleSheet_destroy(s);
    s = next;
  }
  return 0;
}

} // namespace

/* ---- the shared rule table ------------------------------------------------------------ */

// Installs rule in a slot of the group (write lock held). The new shared
// rule is added before the old one is released, so a failure keeps the old.
int Edr_Internal_Obj_setGroupStyleRule(Edr *doc, Edr_Obj group, int kind, Edr_StyleRule *rule) {
  // The rule is taken over in every outcome, so callers must not touch it afterwards. A kind
  // outside 0 to 2 destroys it and still reports success.
  if (kind < 0 || kind > 2) {
    Edr_StyleRule_destroy(rule);
    return 0;
  }
  if (Edr_Object_createGroupOptional(group) != 0) {
    Edr_StyleRule_destroy(rule);
    return Error_OutOfMemory;
  }
  Edr_StyleRule **slot = ruleSlot(Edr_getGroupData(group)->optional, kind);
  // Attribute rules stay out of the shared table. Edr_Obj_setPropertyString edits them in place,
  // which in a shared rule would change other groups too.
  if (kind == Edr_RuleKind_Attr) {
    Edr_StyleRule_destroy(*slot);
    *slot = rule;
  } else {
    Edr_StyleRule *shared = nullptr;
    // A null rule skips the table and just empties the slot below.
    if (rule != nullptr) {
      int err = Edr_Internal_StyleRule_add(doc, rule, &shared);
      if (err != 0) {
        Edr_StyleRule_destroy(rule);
        return err;
      }
    }
    // If the new rule equals the old one and this group was its only user, the count goes from 1
    // to 2 and back to 1, and the entry survives. Releasing first would have destroyed it.
    Edr_Internal_StyleRule_release(doc, *slot);
    *slot = shared;
  }
  Edr_Object_markChanged(group);
  return 0;
}


// Puts rule in the shared table, or finds its equal there, and counts one more use. On success
// rule is taken over and may already be destroyed, so only *shared may be used. On failure it
// still belongs to the caller, though without selectors and with its properties sorted.
int Edr_Internal_StyleRule_add(Edr *doc, Edr_StyleRule *rule, Edr_StyleRule **shared) {
  *shared = nullptr;
  if (rule == nullptr) return 0;
  // Selectors and property order must not tell two rules apart, so both are normalised before the
  // comparison. Entries in the table went through the same steps.
  Edr_StyleRule_removeAllSelectors(rule);
  Edr_StyleRule_sortProperties(rule);
  // Entries up to lo are smaller and entries from hi on are greater, so when the two meet hi is
  // the place to insert. With 3 entries and a rule between the first two: mid 1 sets hi to 1, mid
  // 0 sets lo to 0, and the rule goes in at 1.
  int lo = -1, hi = doc->sharedRuleCount, found = -1;
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    int c = Edr_StyleRule_compare(rule, doc->sharedRules[mid].rule);
    if (c < 0)
      hi = mid;
    else if (c > 0)
      lo = mid;
    else {
      found = mid;
      break;
    }
  }
  if (found < 0) {
    if (doc->sharedRuleCount == doc->sharedRuleCapacity) {
      // Grows by a quarter plus 8, for example 0 to 8, 8 to 18, 18 to 30. The count and the old
      // table are untouched if this fails.
      int capacity = doc->sharedRuleCount + doc->sharedRuleCount / 4 + 8;
      void *grown = Pal_Mem_realloc(doc->sharedRules, (size_t)capacity * sizeof(Edr_SharedRule));
      if (grown == nullptr) return Error_OutOfMemory;
      doc->sharedRules = (Edr_SharedRule *)grown;
      doc->sharedRuleCapacity = capacity;
    }
    memmove(&doc->sharedRules[hi + 1], &doc->sharedRules[hi], (size_t)(doc->sharedRuleCount - hi) * sizeof(Edr_SharedRule));
    doc->sharedRules[hi].uses = 0;
    doc->sharedRules[hi].rule = rule;
    doc->sharedRuleCount++;
    found = hi;
  }
  // Fetched only now, because growing may have moved the table and inserting shifted its entries.
  // A new entry starts at 0 uses and becomes 1 here.
  Edr_SharedRule *e = &doc->sharedRules[found];
  // An equal rule was there already, so the caller's copy is surplus. The pointer test covers a
  // caller who passes in the very rule the table holds: it is counted again, not destroyed.
  if (e->rule != rule) Edr_StyleRule_destroy(rule);
  e->uses++;
  *shared = e->rule;
  return 0;
}

// Gives up one use of a rule. One that is not in the table has a single owner, such as a rule
// taken out by Edr_Internal_StyleRule_makeUnique, and is destroyed at once.
void Edr_Internal_StyleRule_release(Edr *doc, Edr_StyleRule *rule) {
  if (rule == nullptr) return;
  int i = tableIndex(doc, rule);
  if (i < 0) {
    Edr_StyleRule_destroy(rule);
    return;
  }
  if (doc->dying) return; // the table goes with the document
  // Tests the count before lowering it: 2 becomes 1 and the rule stays, while 1 means this was the
  // last user. The index is still right after the destroy, since the entry is removed by position
  // and not looked up again.
  if (doc->sharedRules[i].uses-- <= 1) {
    Edr_StyleRule_destroy(rule);
    removeEntry(doc, i);
  }
}

void Edr_Internal_releaseSharedRule(Edr *doc, Edr_StyleRule *rule) { Edr_Internal_StyleRule_release(doc, rule); }

// Makes *rule private so that it can be edited without affecting other groups or the table's
// order. A rule outside the table is private already. On error *rule and its use count are
// unchanged.
int Edr_Internal_StyleRule_makeUnique(Edr *doc, Edr_StyleRule **rule) {
  if (rule == nullptr || *rule == nullptr) return 0;
  int i = tableIndex(doc, *rule);
  if (i < 0) return 0;
  // Other users remain: they keep the entry, and this caller trades its use for a copy.
  if (doc->sharedRules[i].uses >= 2) {
    Edr_StyleRule *copy = nullptr;
    int err = Edr_StyleRule_copy(&copy, *rule);
    if (err != 0) return err;
    doc->sharedRules[i].uses--;
    *rule = copy;
  } else {
    // The sole user takes the rule itself out of the table; no copy is needed and the pointer
    // stays the same.
    removeEntry(doc, i);
  }
  return 0;
}

/* ---- style names ------------------------------------------------------------------------ */

int Edr_Obj_setGroupStyle(Edr *doc, Edr_Obj group, int32_t id) {
  // 0 ends the lists, so it can't be stored as a name; the call succeeds without doing anything.
  if (id == 0) return 0;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  err = groupCheck(doc, group);
  if (err == 0) err = addStyle(group, id);
  if (err == 0) Edr_Object_markChanged(group);
  Edr_writeUnlockDocument(doc);
  if (err == 0) notifyIgnoringMemory(doc);
  return err;
}

// Replaces the group's names with the words of a text. It is measured by count and needs no
// terminator. A text of blanks alone leaves the group without names; on failure the old names come
// back.
int Edr_Obj_setGroupStyleString(Edr *doc, Edr_Obj group, const uint16_t *chars, size_t count) {
  if (chars == nullptr && count > 0) return Error_BadArgument;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  err = groupCheck(doc, group);
  if (err == 0) {
    Edr_Group *g = Edr_getGroupData(group);
    // The old names are set aside, not freed, so that putting them back needs no memory and can't
    // fail. The group must look empty meanwhile, as addStyle adds to whatever it finds.
    int32_t oldOne = g->styleName, *oldMany = manyOf(g);
    g->styleName = 0;
    if (oldMany != nullptr) g->optional->styleNames = nullptr;
    uint16_t *word = nullptr;
    size_t i = 0;
    while (err == 0 && i < count) {
      while (i < count && isSpace(chars[i])) i++;
      size_t start = i;
      while (i < count && !isSpace(chars[i])) i++;
      if (i == start) break;
      size_t n = i - start;
      uint16_t *grown = (uint16_t *)Pal_Mem_realloc(word, (n + 2) * sizeof(uint16_t));
      // Once realloc succeeds the old block is gone, so the new one must be noted before leaving,
      // or the free below would get a dead pointer. A document without a dictionary is reported as
      // out of memory too.
      if (grown == nullptr || doc->dictionary == nullptr) {
        if (grown != nullptr) word = grown;
        err = Error_OutOfMemory;
        break;
      }
      word = grown;
      // Words are stored in the dictionary with a leading dot: "a  bc" gives ".a" and ".bc". Hence
      // n + 2 units for a word of n: the dot, the word and the 0.
      word[0] = '.';
      memcpy(word + 1, chars + start, n * sizeof(uint16_t));
      word[n + 1] = 0;
      int id = Ustrdict_addStringLen(doc->dictionary, word, n + 1);
      // The dictionary's 0 stands for failure. The ids are kept in id order, which need not be the
      // order of the words in the text.
      err = id == 0 ? Error_OutOfMemory : addStyle(group, id);
    }
    Pal_Mem_free(word);
    if (err != 0) {
      // Frees any list built so far before the old one is hung back in. Words already added to the
      // dictionary stay there.
      clearNames(g);
      g->styleName = oldOne;
      if (oldMany != nullptr) g->optional->styleNames = oldMany;
    } else {
      Pal_Mem_free(oldMany);
      // Going from no names to no names is no change, so the group is not marked.
      if (g->styleName != 0 || manyOf(g) != nullptr || oldOne != 0 || oldMany != nullptr) Edr_Object_markChanged(group);
    }
  }
  Edr_writeUnlockDocument(doc);
  if (err == 0) notifyIgnoringMemory(doc);
  return err;
}

// Builds the names as one text, separated by spaces and without their leading dots, for the caller
// to free. A group without names gives null; one whose names all lack text gives an empty string.
int Edr_Obj_getGroupStyleString(Edr *doc, Edr_Obj group, uint16_t **text) {
  if (text == nullptr) return Error_BadArgument;
  Edr_readLockDocument(doc);
  int err = groupCheck(doc, group);
  uint16_t *out = nullptr;
  if (err == 0) {
    int32_t one[2];
    const int32_t *ids = Edr_Group_styleNames(Edr_getGroupData(group), one);
    int n = listLength(ids);
    // At most 64 names go into the text; one found beyond that is freed and the rest are left out.
    uint16_t *parts[64];
    size_t total = 0;
    int kept = 0;
    for (int i = 0; i < n && err == 0; i++) {
      uint16_t *s = doc->dictionary != nullptr ? Ustrdict_getString(doc->dictionary, ids[i]) : nullptr;
      if (s == nullptr) continue; // an unknown id has no text
      if (kept == 64) {
        Pal_Mem_free(s);
        break;
      }
      parts[kept++] = s;
      // Counts the dot, if there is one, and a separator for each name, so the sum can exceed the
      // need but not fall short. For ".a" and ".bc" it is 3 + 4, plus 1 for the end: 8 units, of
      // which "a bc" uses 5.
      total += (size_t)ustrlen(s) + 1;
    }
    if (n > 0) {
      out = (uint16_t *)Pal_Mem_malloc((total + 1) * sizeof(uint16_t));
      if (out == nullptr) {
        err = Error_OutOfMemory;
      } else {
        size_t at = 0;
        for (int i = 0; i < kept; i++) {
          const uint16_t *s = parts[i][0] == '.' ? parts[i] + 1 : parts[i];
          if (i > 0) out[at++] = ' ';
          size_t l = (size_t)ustrlen(s);
          memcpy(out + at, s, l * sizeof(uint16_t));
          at += l;
        }
        out[at] = 0;
      }
    }
    for (int i = 0; i < kept; i++) Pal_Mem_free(parts[i]);
  }
  Edr_readUnlockDocument(doc);
  if (err != 0) {
    Pal_Mem_free(*text);
    *text = nullptr;
    return err;
  }
  *text = out;
  return 0;
}

// Takes no lock and does not check the handle; callers do both. The copy belongs to the caller.
// Without names it is null and the count is 0.
int Edr_Internal_Obj_getGroupStyles(Edr *doc, Edr_Obj group, int32_t **ids, int *count) {
  (void)doc;
  *ids = nullptr;
  if (count != nullptr) *count = 0;
  int32_t one[2];
  const int32_t *list = Edr_Group_styleNames(Edr_getGroupData(group), one);
  if (list == nullptr) return 0;
  // The terminating 0 is copied and counted, so two names give a count of 3, the same measure
  // Edr_Internal_Obj_setGroupStyles expects.
  int n = listLength(list) + 1;
  *ids = (int32_t *)Pal_Mem_malloc((size_t)n * sizeof(int32_t));
  if (*ids == nullptr) return Error_OutOfMemory;
  memcpy(*ids, list, (size_t)n * sizeof(int32_t));
  if (count != nullptr) *count = n;
  return 0;
}

int Edr_Obj_getGroupStyles(Edr *doc, Edr_Obj group, int32_t **ids) {
  *ids = nullptr;
  Edr_readLockDocument(doc);
  int err = groupCheck(doc, group);
  if (err == 0) err = Edr_Internal_Obj_getGroupStyles(doc, group, ids, nullptr);
  Edr_readUnlockDocument(doc);
  return err;
}

// count includes the terminator: ids 7, 9, 0 with count 3 store two names. The last entry is not
// read, and an earlier 0 ends the list. The order is kept as given, unlike in addStyle. Marking
// the group changed is left to the caller.
int Edr_Internal_Obj_setGroupStyles(Edr *doc, Edr_Obj group, const int32_t *ids, int count) {
  (void)doc;
  // The names before the first 0 (the list always ends at count).
  int n = 0;
  while (ids != nullptr && n < count - 1 && ids[n] != 0) n++;
  Edr_Group *g = Edr_getGroupData(group);
  if (n <= 1) {
    clearNames(g);
    if (n == 1) g->styleName = ids[0];
    return 0;
  }
  // The group gets its own copy, which installNames takes over whether or not it succeeds.
  int32_t *copy = (int32_t *)Pal_Mem_malloc((size_t)(n + 1) * sizeof(int32_t));
  if (copy == nullptr) return Error_OutOfMemory;
  memcpy(copy, ids, (size_t)n * sizeof(int32_t));
  copy[n] = 0;
  return installNames(group, copy);
}

// Exchanges the group's names with the caller's pair, allocating nothing; a second call with the
// same pair undoes the first. Ownership of both lists changes hands with them.
int Edr_Internal_Obj_swapGroupStyleNames(Edr_Obj group, int32_t *one, int32_t **many) {
  Edr_Group *g = Edr_getGroupData(group);
  // Refused before anything moves: without the optional record there is nowhere to put a list.
  if (*many != nullptr && g->optional == nullptr) return Error_OutOfMemory;
  int32_t name = g->styleName;
  g->styleName = *one;
  *one = name;
  int32_t *list = manyOf(g);
  if (g->optional != nullptr) g->optional->styleNames = *many;
  *many = list;
  return 0;
}

// Hands out the two forms as they are stored, a single name or a copied list, where
// Edr_Obj_getGroupStyles gives one list for both. The caller frees *many.
int Edr_Obj_getGroupStyleNames(Edr *doc, Edr_Obj group, int32_t *one, int32_t **many) {
  *one = 0;
  *many = nullptr;
  Edr_readLockDocument(doc);
  int err = groupCheck(doc, group);
  const int32_t *list = err == 0 ? manyOf(Edr_getGroupData(group)) : nullptr;
  if (err == 0) *one = Edr_getGroupData(group)->styleName;
  if (list != nullptr) {
    size_t bytes = (size_t)(listLength(list) + 1) * sizeof(int32_t);
    *many = (int32_t *)Pal_Mem_malloc(bytes);
    if (*many == nullptr) err = Error_OutOfMemory;
    else memcpy(*many, list, bytes);
  }
  Edr_readUnlockDocument(doc);
  return err;
}

int Edr_Obj_setGroupStyles(Edr *doc, Edr_Obj group, const int32_t *ids, int count) {
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  err = groupCheck(doc, group);
  if (err == 0) err = Edr_Internal_Obj_setGroupStyles(doc, group, ids, count);
  if (err == 0) Edr_Object_markChanged(group);
  Edr_writeUnlockDocument(doc);
  if (err == 0) notifyIgnoringMemory(doc);
  return err;
}

// A negative index counts as 0 and one past the end gives 0. For names 4, 8: index -3 gives 4, 1
// gives 8, 2 gives 0.
int32_t Edr_Internal_Obj_getGroupStyleByIndex(Edr *doc, Edr_Obj group, int index) {
  (void)doc;
  int32_t one[2];
  const int32_t *list = Edr_Group_styleNames(Edr_getGroupData(group), one);
  if (index < 0) index = 0;
  return index < listLength(list) ? list[index] : 0;
}

int Edr_Obj_getGroupStyleByIndex(Edr *doc, Edr_Obj group, int index, int32_t *id) {
  if (doc == nullptr || group == nullptr || id == nullptr) return Error_MissingArgument;
  *id = 0;
  Edr_readLockDocument(doc);
  int err = groupCheck(doc, group);
  if (err == 0) *id = Edr_Internal_Obj_getGroupStyleByIndex(doc, group, index);
  Edr_readUnlockDocument(doc);
  return err;
}

int Edr_Obj_isBackground(Edr *doc, Edr_Obj group, int *yes) {
  *yes = 0;
  int32_t id = 0;
  int err = Edr_Dict_addCharString(doc, "Background", &id);
  if (err != 0) return err;
  Edr_readLockDocument(doc);
  err = groupCheck(doc, group);
  int32_t one[2];
  if (err == 0)
    for (const int32_t *s = Edr_Group_styleNames(Edr_getGroupData(group), one); s != nullptr && *s != 0; s++)
      if (*s == id) *yes = 1;
  Edr_readUnlockDocument(doc);
  return err;
}

int Edr_Obj_copyGroupTypeAndStyles(Edr *doc, Edr_Obj dst, Edr_Obj src) {
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  err = groupCheck(doc, dst);
  if (err == 0) err = groupCheck(doc, src);
  if (err == 0) {
    Edr_Group *d = Edr_getGroupData(dst), *s = Edr_getGroupData(src);
    d->type = s->type;
    // Marked right after the type is set, before the steps that can fail, so the new type is
    // recorded as a change even when an error follows.
    Edr_Object_markChanged(dst);
    int32_t one[2];
    const int32_t *names = Edr_Group_styleNames(s, one);
    // The + 1 counts the terminator, as the setter expects.
    if (names != nullptr) err = Edr_Internal_Obj_setGroupStyles(doc, dst, names, listLength(names) + 1);
    Edr_StyleRule *inlineRule = nullptr;
    // The getter makes a copy and the setter takes it over, so nothing is freed here. As its
    // contents equal the source's shared rule, the table can answer with that entry and drop the
    // copy.
    if (err == 0) err = Edr_Internal_Obj_getGroupStyleRule(doc, src, Edr_RuleKind_InlineStyle, &inlineRule);
    if (err == 0 && inlineRule != nullptr) err = Edr_Internal_Obj_setGroupStyleRule(doc, dst, Edr_RuleKind_InlineStyle, inlineRule);
  }
  Edr_writeUnlockDocument(doc);
  if (err == 0) notifyIgnoringMemory(doc);
  return err;
}

/* ---- rules ---------------------------------------------------------------------------- */

int Edr_Internal_Obj_getGroupStyleRule(Edr *doc, Edr_Obj group, int kind, Edr_StyleRule **copy) {
  (void)doc;
  *copy = nullptr;
  Edr_GroupOptional *o = Edr_getGroupData(group)->optional;
  // No record or an unknown kind counts as having no rule: null and success.
  if (o == nullptr || kind < 0 || kind > 2) return 0;
  return Edr_StyleRule_copy(copy, *ruleSlot(o, kind));
}

int Edr_Obj_getGroupStyleRule(Edr *doc, Edr_Obj group, int kind, Edr_StyleRule **copy) {
  *copy = nullptr;
  Edr_readLockDocument(doc);
  int err = groupCheck(doc, group);
  if (err == 0) err = Edr_Internal_Obj_getGroupStyleRule(doc, group, kind, copy);
  Edr_readUnlockDocument(doc);
  return err;
}

int Edr_Obj_getGroupAttrRule(Edr *doc, Edr_Obj group, Edr_StyleRule **copy) {
  return Edr_Obj_getGroupStyleRule(doc, group, Edr_RuleKind_Attr, copy);
}
int Edr_Obj_getGroupAttrStyleRule(Edr *doc, Edr_Obj group, Edr_StyleRule **copy) {
  return Edr_Obj_getGroupStyleRule(doc, group, Edr_RuleKind_AttrStyle, copy);
}
int Edr_Obj_getGroupInlineStyleRule(Edr *doc, Edr_Obj group, Edr_StyleRule **copy) {
  return Edr_Obj_getGroupStyleRule(doc, group, Edr_RuleKind_InlineStyle, copy);
}

// Owns rule from the call on: every failure path destroys it, here or in the internal setter, so a
// caller never frees it.
int Edr_Obj_setGroupStyleRule(Edr *doc, Edr_Obj group, int kind, Edr_StyleRule *rule) {
  int err = Edr_writeLockDocument(doc);
  if (err != 0) {
    Edr_StyleRule_destroy(rule);
    return err;
  }
  err = groupCheck(doc, group);
  if (err == 0)
    err = Edr_Internal_Obj_setGroupStyleRule(doc, group, kind, rule);
  else
    Edr_StyleRule_destroy(rule);
  Edr_writeUnlockDocument(doc);
  // A kind out of range changed nothing, so there is nothing to announce.
  if (err == 0 && kind >= 0 && kind <= 2) notifyIgnoringMemory(doc);
  return err;
}

int Edr_Obj_setGroupAttrRule(Edr *doc, Edr_Obj group, Edr_StyleRule *rule) {
  return Edr_Obj_setGroupStyleRule(doc, group, Edr_RuleKind_Attr, rule);
}
int Edr_Obj_setGroupAttrStyleRule(Edr *doc, Edr_Obj group, Edr_StyleRule *rule) {
  return Edr_Obj_setGroupStyleRule(doc, group, Edr_RuleKind_AttrStyle, rule);
}
int Edr_Obj_setGroupInlineStyleRule(Edr *doc, Edr_Obj group, Edr_StyleRule *rule) {
  // The images the rule names become fills of the document first (a rule
  // that names none, as most do, skips the document's address and settings).
  Url *source = nullptr;
  // Either of the two image properties is enough to need the work below.
  bool images = rule != nullptr && (Edr_StyleRule_getProperty(rule, Edr_StyleP_BackgroundImage) != nullptr ||
                                    Edr_StyleRule_getProperty(rule, Edr_StyleP_ListStyleImage) != nullptr);
  if (images && Edr_getSourceUrl(doc, &source) == 0 && source != nullptr) {
    Kelda_Context *ctx = doc->context;
    // Images count as enabled unless the setting is there and is 0; a missing context or property
    // store means yes.
    bool enabled = ctx == nullptr || ctx->properties == nullptr ||
                   Pal_Properties_getInt(ctx, ctx->properties, "EnableImages", 1) != 0;
    int err = enabled ? Edr_addResourceImage(doc, nullptr, rule, Edr_StyleP_BackgroundImage) : 0;
    if (err == 0 && enabled) err = Edr_addResourceImage(doc, nullptr, rule, Edr_StyleP_ListStyleImage);
    Url_destroy(source);
    source = nullptr;
    // The rule was handed to this call, so it must be destroyed here as the setter below won't be
    // reached.
    if (err != 0) {
      Edr_StyleRule_destroy(rule);
      return err;
    }
  }
  // Reached also when the document has no source address; the rule is then installed without the
  // image step.
  return Edr_Obj_setGroupStyleRule(doc, group, Edr_RuleKind_InlineStyle, rule);
}

int Edr_Obj_Internal_getStyleRule(Edr *doc, Edr_Obj group, Edr_StyleRule **rule) {
  *rule = nullptr;
  int32_t one[2];
  const int32_t *names = Edr_Group_styleNames(Edr_getGroupData(group), one);
  // Only the first name is looked up. If no enabled sheet has a rule for it the result is null;
  // the inline rule is used only by groups without names.
  if (names != nullptr && names[0] != 0) return styleRuleFromSelector(doc, names[0], rule);
  return Edr_Internal_Obj_getGroupStyleRule(doc, group, Edr_RuleKind_InlineStyle, rule);
}

int Edr_Obj_getStyleRule(Edr *doc, Edr_Obj group, Edr_StyleRule **rule) {
  *rule = nullptr;
  Edr_readLockDocument(doc);
  int err = groupCheck(doc, group);
  if (err == 0) err = Edr_Obj_Internal_getStyleRule(doc, group, rule);
  Edr_readUnlockDocument(doc);
  return err;
}

// Looks first at the rule of the first name, or the inline rule, and then at the sheet rule for
// the group's type. 0 means no value, which is also what a failed lookup gives. Takes no lock.
uint16_t Edr_Obj_Internal_getStyleValue(Edr *doc, Edr_Obj group, int32_t type) {
  Edr_StyleRule *rule = nullptr;
  uint16_t code = 0;
  if (Edr_Obj_Internal_getStyleRule(doc, group, &rule) == 0) code = Edr_StyleRule_getPropertyValue(rule, type);
  Edr_StyleRule_destroy(rule);
  int32_t groupType = Edr_getGroupData(group)->type;
  if (code == 0 && groupType != 0) {
    rule = nullptr;
    if (styleRuleFromSelector(doc, groupType, &rule) == 0) code = Edr_StyleRule_getPropertyValue(rule, type);
    Edr_StyleRule_destroy(rule);
  }
  return code;
}

uint16_t *Edr_Obj_getPropertyString(Edr *doc, Edr_Obj obj, int32_t type) {
  if (doc == nullptr || obj == nullptr) return nullptr;
  uint16_t *text = nullptr;
  Edr_readLockDocument(doc);
  // Walks from the object up through its parents, so the nearest group with a string of this type
  // wins. Objects that are not groups, and groups without an attribute rule, are passed over.
  for (Edr_Obj o = obj; o != nullptr && text == nullptr; o = Edr_getParentObject(o)) {
    if (Edr_getObjectType(o) != Edr_ObjectType_Group) continue;
    const Edr_GroupOptional *opt = Edr_getGroupData(o)->optional;
    if (opt == nullptr || opt->attributeRule == nullptr) continue;
    for (const Edr_PropertyNode *n = opt->attributeRule->first; n != nullptr; n = n->next)
      if (n->property.type == type && n->property.valueCode == Edr_StyleV__String) {
        text = Edr_Style_getPropertyString(&n->property);
        break;
      }
  }
  Edr_readUnlockDocument(doc);
  return text;
}

// Stores a string in the group's attribute rule, making the optional record and the rule on first
// use. This is the string Edr_Obj_getPropertyString finds.
int Edr_Obj_setPropertyString(Edr *doc, Edr_Obj group, int32_t type, const uint16_t *text) {
  if (doc == nullptr || group == nullptr || text == nullptr) return Error_BadArgument;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  if (Edr_getObjectType(group) != Edr_ObjectType_Group) err = Error_Edr_NotGroup;
  if (err == 0) err = Edr_Object_createGroupOptional(group);
  Edr_GroupOptional *o = err == 0 ? Edr_getGroupData(group)->optional : nullptr;
  if (err == 0 && o->attributeRule == nullptr) err = Edr_StyleRule_create(&o->attributeRule);
  if (err == 0) {
    uint16_t *copy = ustrdup(text);
    if (copy == nullptr) {
      err = Error_OutOfMemory;
    } else {
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyString(&p, type, copy, ustrlen(copy));
      int added = 0;
      // Edits the rule in place, which is possible because attribute rules are not shared between
      // groups.
      err = Edr_StyleRule_addPropertyUnique(o->attributeRule, &p, &added);
      Edr_Style_destroyProperty(&p);
    }
  }
  Edr_writeUnlockDocument(doc);
  return err;
}

int Edr_Obj_Internal_getDrawingPropertyValue(Edr *doc, Edr_Obj group, int32_t type, uint16_t *code) {
  (void)doc;
  *code = 0;
  const Edr_GroupOptional *o = Edr_getGroupData(group)->optional;
  if (o != nullptr) *code = Edr_StyleRule_getPropertyValue(o->attrStyleRule, type);
  return 0;
}

// An object that is valid but not a group has no such value: the code stays 0 and the call
// succeeds.
int Edr_Obj_getDrawingPropertyValue(Edr *doc, Edr_Obj group, int32_t type, uint16_t *code) {
  *code = 0;
  Edr_readLockDocument(doc);
  int err = Edr_Obj_handleValid(doc, group);
  if (err == 0 && group != nullptr && Edr_getObjectType(group) == Edr_ObjectType_Group)
    err = Edr_Obj_Internal_getDrawingPropertyValue(doc, group, type, code);
  Edr_readUnlockDocument(doc);
  return err;
}

// Computes contexts from the root down to obj, each from its parent's, and hands the last one to
// the caller to destroy. Takes no locks; Edr_Obj_getStyleValue shows the ones held around it.
int Edr_Obj_getComputedStyle(Edr *doc, Edr_Obj obj, const int32_t *wanted, Edr_Style_Context **out) {
  *out = nullptr;
  if (obj == nullptr) return 0;
  int depth = 0;
  for (Edr_Obj o = obj; o != nullptr; o = Edr_getParentObject(o)) depth++;
  Edr_Obj *path = (Edr_Obj *)Pal_Mem_malloc((size_t)depth * sizeof(Edr_Obj));
  if (path == nullptr) return Error_OutOfMemory;
  // Parents are reached from the bottom up but needed from the top down, so the array is filled
  // from its end. At depth 3, obj goes to index 2, its parent to 1 and the root to 0.
  int i = depth;
  for (Edr_Obj o = obj; o != nullptr; o = Edr_getParentObject(o)) path[--i] = o;
  Edr_Style_Context *ctx = nullptr;
  int err = 0;
  for (i = 0; i < depth && err == 0; i++) {
    Edr_Obj o = path[i];
    // For an object inside a group, such as a text, the result is therefore the context of the
    // group holding it. If the root is no group the result is null, with success.
    if (Edr_getObjectType(o) != Edr_ObjectType_Group) break; // contexts are computed for groups
    Edr_Style_Context *next = nullptr;
    err = Edr_Style_Context_createLimited(doc, wanted, &next, ctx, o);
    Edr_Style_Context_destroy(ctx);
    ctx = next;
    if (err == 0) err = Edr_Style_Context_orphan(ctx, wanted);
    // The next object on the path is not a first child: its context must not
    // match :first-child. Only that flag goes; the others keep their meaning.
    if (err == 0 && i + 1 < depth && Edr_getFirstObjectInGroup(o) != path[i + 1])
      Edr_Style_Context_clearFirstChildPending(ctx);
  }
  Pal_Mem_free(path);
  if (err != 0) {
    Edr_Style_Context_destroy(ctx);
    return err;
  }
  *out = ctx;
  return 0;
}

int Edr_Obj_getStyleValue(Edr *doc, Edr_Obj obj, int32_t type, uint16_t *code) {
  *code = 0;
  if (doc == nullptr || obj == nullptr) return Error_BadArgument;
  // Three locks, taken in the order document, visual data, style sheets and released in reverse.
  // The context is destroyed while they are still held.
  Edr_readLockDocument(doc);
  Edr_readLockVisualData(doc);
  Edr_StyleSheets_lock(doc, nullptr);
  Edr_Style_Context *ctx = nullptr;
  int err = Edr_Obj_getComputedStyle(doc, obj, &type, &ctx);
  if (err == 0 && ctx != nullptr) Edr_Style_getProperty(ctx, type, code, nullptr);
  Edr_Style_Context_destroy(ctx);
  Edr_StyleSheets_unlock(doc);
  Edr_readUnlockVisualData(doc);
  Edr_readUnlockDocument(doc);
  return err;
}

/* ---- shape groups --------------------------------------------------------------------- */

#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_primitive.h"

namespace {

// Makes the rule that places a shape: a position and a size property. The y value is stored
// negated, so y = 5 is kept as -5. Returns null with *err set if a step fails.
Edr_StyleRule *anchorRule(int32_t x, int32_t y, int *err) {
  Edr_StyleRule *r = nullptr;
  *err = Edr_StyleRule_create(&r);
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  if (*err == 0) {
    Edr_Style_setPropertyPosition(&p, Edr_StyleP_Drawing_ClientAnchorPos, Edr_StyleV__PositionedOrigins, x, -y);
    *err = Edr_StyleRule_addProperty(r, &p);
  }
  if (*err == 0) {
    Edr_Style_setPropertyPosition(&p, Edr_StyleP_Drawing_ClientAnchorSize, Edr_StyleV__PositionedOrigins, 0x20000,
                                  0x20000);
    *err = Edr_StyleRule_addProperty(r, &p);
  }
  if (*err != 0) {
    Edr_StyleRule_destroy(r);
    return nullptr;
  }
  return r;
}

} // namespace

// Makes a shape group at position relative to ref and gives it an id, a type, an anchor and an
// inline rule, then the hook's defaults. With out given, the caller gets the handle and must
// release it.
int Edr_Primitive_drawing(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, const char *shapeName,
                          const char *decoration, int32_t x, int32_t y) {
  if (out != nullptr) *out = nullptr;
  // The name and the drawing information are checked before the group is
  // made: a failure leaves no half-made shape in the tree.
  const int drawingml = doc->docType == Edr_StyleV_Pptml || (doc->docType >= 309 && doc->docType <= 311);
  const Edr_Hooks *hooks = Edr_hooksOf(doc->context);
  // Without hooks the name can't be checked, so that counts as not found, like an unknown shape
  // name or a document without drawing information.
  if (hooks == nullptr || hooks->validateAutoshapeType(shapeName, drawingml) != 0 ||
      doc->drawingInfo == nullptr)
    return Error_NotFound;
  Edr_Obj group = nullptr;
  int err = Edr_Primitive_group(doc, ref, position, 0, &group);
  if (err != 0) return err;
  err = hooks->drawingAssignShapeId(doc, nullptr, group);
  int32_t type = 0;
  if (err == 0) err = Edr_Dict_addCharString(doc, shapeName, &type);
  if (err == 0) err = hooks->drawingShapeTypeAdded(doc);
  if (err == 0) err = Edr_Obj_setGroupType(doc, group, type);
  Edr_StyleRule *rule = nullptr;
  if (err == 0) rule = anchorRule(x, y, &err);
  // The setter takes the rule over even when it fails. That is why the error exit below destroys
  // no rule, and why the variable can be reused for the next one.
  if (err == 0) err = Edr_Obj_setGroupAttrStyleRule(doc, group, rule);
  if (err == 0) err = Edr_StyleRule_create(&rule);
  // Other decorations are ignored: the inline rule is then installed without an arrowhead.
  if (err == 0 && decoration != nullptr && strcmp(decoration, "end-decoration:arrow") == 0) {
    Edr_Style_Property arrow;
    Edr_Style_clearProperty(&arrow);
    Edr_Style_setPropertyNumber(&arrow, Edr_StyleP_Drawing_lineEndArrowhead, 1);
    err = Edr_StyleRule_addProperty(rule, &arrow);
    // No setter has had this rule yet, so it is still owned here.
    if (err != 0) Edr_StyleRule_destroy(rule);
  }
  if (err == 0) err = Edr_Obj_setGroupInlineStyleRule(doc, group, rule);
  if (err == 0) err = hooks->drawingSetShapeDefaults(doc, group);
  if (err != 0) {
    Edr_Obj_releaseHandle(doc, group);
    return err;
  }
  if (out != nullptr)
    *out = group;
  else
    Edr_Obj_releaseHandle(doc, group);
  return 0;
}

namespace {

// Whether a group below group wraps text, looked for in pre-order without a
// stack: 1 or 0; -1 once budget groups and objects were passed over with
// none found (budget < 0: no end).
int findWrapping(Edr_Obj group, int32_t budget) {
  if (group == nullptr || Edr_getObjectType(group) != Edr_ObjectType_Group) return 0;
  Edr_Obj o = Edr_getFirstObjectInGroup(group);
  while (o != nullptr) {
    // The count is tested before it is lowered: with a budget of 2 two objects are examined and
    // the third gives -1. A negative budget skips the test and is never lowered.
    if (budget >= 0 && budget-- == 0) return -1;
    if (Edr_getObjectType(o) == Edr_ObjectType_Group) {
      const Edr_GroupOptional *opt = Edr_getGroupData(o)->optional;
      uint16_t code = opt == nullptr ? 0 : Edr_StyleRule_getPropertyValue(opt->attrStyleRule, Edr_StyleP_KeldaTextWrapping);
      if (code != Edr_StyleV_None && code != Edr_StyleV_Inline) return 1;
      // Children come before siblings. An empty group falls through to the climb below.
      Edr_Obj first = Edr_getFirstObjectInGroup(o);
      if (first != nullptr) {
        o = first;
        continue;
      }
    }
    while (o != nullptr && o != group && Edr_getNextObjectInGroup(o) == nullptr) o = Edr_getParentObject(o);
    // The climb stops at group itself, so the search doesn't run on into the siblings of group.
    o = o == nullptr || o == group ? nullptr : Edr_getNextObjectInGroup(o);
  }
  return 0;
}

// Groups with no more objects below them than this are looked through each
// time: only the answers for larger ones are kept.
enum { WrapScanKept = 256 };

} // namespace

int Edr_isWrappingGroup(Edr_Obj group) { return findWrapping(group, -1); }

// Same answer as Edr_isWrappingGroup, but for large groups it is remembered. 256 objects are
// scanned first; a smaller group, or a match found early, never touches the mutex.
int Edr_isWrappingGroupOf(Edr *doc, Edr_Obj group) {
  int found = findWrapping(group, WrapScanKept);
  // Without a document there is nowhere to keep answers, so the whole group is scanned.
  if (found >= 0 || doc == nullptr) return found >= 0 ? found : Edr_isWrappingGroup(group);
  Pal_Thread_doMutexLock(&doc->mutex);
  // An answer counts only while the document's write count equals the one stored with it. Outdated
  // entries simply stop matching and need no clearing.
  for (const Edr_WrapAnswer &a : doc->wrapAnswers)
    if (a.group == group && a.writes == doc->writes) {
      found = a.wrapping;
      break;
    }
  Pal_Thread_doMutexUnlock(&doc->mutex);
  if (found >= 0) return found;
  // The long scan runs outside the mutex, so other threads can use the table meanwhile. Two that
  // miss together each scan and each store an answer.
  found = Edr_isWrappingGroup(group);
  Pal_Thread_doMutexLock(&doc->mutex);
  // Slots are used in turn, so a full table loses its oldest answer.
  Edr_WrapAnswer &slot = doc->wrapAnswers[doc->wrapAnswerNext];
  doc->wrapAnswerNext = (doc->wrapAnswerNext + 1) % Edr_WrapAnswers;
  slot = Edr_WrapAnswer{group, doc->writes, found};
  Pal_Thread_doMutexUnlock(&doc->mutex);
  return found;
}
