/*
 * Manages the document's top-level structure: sections under the root, master page and fill
 * groups, style sheets with their images, embedded fonts, and the purging of detached objects.
 * Functions that change the tree take the write lock, work on claimed objects and mark what has to
 * be laid out again; Edr_detectChangedSections later collects those marks into one flag per
 * section. Master page and fill groups sit on the unattached list, kept there by a reference their
 * record holds, while the purge functions take unreferenced objects off that same list. Objects
 * handed to callers carry a claim that the caller releases.
 */
#include "libraries/edr/tree/edr_sections.h"

#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font_derived.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/edr_internal.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_group.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

bool isGroup(Edr_Obj obj) { return obj != nullptr && Edr_getObjectType(obj) == Edr_ObjectType_Group; }

Edr_Obj firstSection(Edr *doc) { return doc->root == nullptr ? nullptr : Edr_getGroupData(doc->root)->first; }

// Counts group children of the root, whereas getNthSection counts children with the DOM flag.
int countSections(Edr *doc) {
  int n = 0;
  for (Edr_Obj c = firstSection(doc); c != nullptr; c = c->next)
    if (isGroup(c)) n++;
  return n;
}

// The n-th DOM-visible child of the root, claimed; null when none.
Edr_Obj getNthSection(Edr *doc, int n) {
  if (n < 0) return nullptr;
  for (Edr_Obj c = firstSection(doc); c != nullptr; c = c->next) {
    if ((c->flags & Edr_Flag_Dom) == 0) continue;
    if (n-- == 0) return Edr_Object_claimReference(doc, c) == 0 ? c : nullptr;
  }
  return nullptr;
}

bool isDomVisible(Edr_Obj obj) { return (obj->flags & Edr_Flag_Dom) != 0; }

// Passes over groups so the walk reaches their content, then marks a non-group object and raises
// stop. Edr_Object_markChanged also notes the object's section, which is what detection looks at
// later. A section holding nothing but groups receives no mark.
int setChangedPre(Edr *, Edr_Obj obj, int *stop, int *, void *) {
  if (Edr_getObjectType(obj) != Edr_ObjectType_Group) {
    Edr_Object_markChanged(obj);
    *stop = 1;
  }
  return 0;
}

void markSectionChanged(Edr *doc, Edr_Obj section) { Edr_traverse(doc, setChangedPre, nullptr, nullptr, 0, section); }

} // namespace

// Returns 0 even after finding a change, so the walk goes on and the post callback can clear the
// remaining flags.
int Edr_detectChangedPreCallback(Edr *, Edr_Obj obj, int *, int *, void *data) {
  if (obj->flags & Edr_Flag_Changed) *(int *)data = 1;
  return 0;
}

// Clears on the way back up, after the pre callback has read the same object's flag.
int Edr_detectChangedPostCallback(Edr *, Edr_Obj obj, int *, void *) {
  obj->flags &= ~(uint32_t)Edr_Flag_Changed;
  obj->changedBelow = 0;
  return 0;
}

namespace {

// A new group held by one reference of the caller, on the unattached list.
int makeHeldGroup(Edr *doc, Edr_Obj *out) {
  Edr_Obj group = nullptr;
  int err = Edr_Object_createGroup(doc, &group, 0);
  if (err != 0) return err;
  group->next = doc->unattached;
  doc->unattached = group;
  // The reference count sits in the upper bits of flags, so adding 1 shifted by Edr_Flag_RefShift
  // is one reference. It keeps Edr_getPurgeableObjects from collecting the group while it waits on
  // the unattached list.
  group->flags += 1u << Edr_Flag_RefShift;
  *out = group;
  return 0;
}

// Kinds other than 1 and 2 fall through to the header.
Edr_Obj *masterSlot(Edr_MasterPage *page, int kind) {
  return kind == 1 ? &page->footer : kind == 2 ? &page->watermark : &page->header;
}

} // namespace

/* ---- sections ---------------------------------------------------------------------------- */

Edr_Obj Edr_getSectionGroup(Edr *doc, int n) {
  // The claim is made while the read lock is still held, so no writer can remove the section
  // between finding it and claiming it.
  Edr_readLockDocument(doc);
  Edr_Obj section = Edr_Object_getSectionGroup(doc, n);
  if (section != nullptr && Edr_Object_claimReference(doc, section) != 0) section = nullptr;
  Edr_readUnlockDocument(doc);
  return section;
}

Edr_Obj Edr_getDocumentObject(Edr *doc) { return Edr_getSectionGroup(doc, 0); }

// Inserts before section n, or appends when n is at or past the count. With three sections, n = 1
// puts the new one second, while n = 3 and n = 9 both append. A negative n gives Error_NotFound.
int Edr_addSection(Edr *doc, int n) {
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  Edr_Obj ref = doc->root, claimed = nullptr;
  int position = Edr_InsertPosition_LastChild;
  if (n < countSections(doc)) {
    claimed = getNthSection(doc, n);
    if (claimed == nullptr) {
      Edr_writeUnlockDocument(doc);
      return Error_NotFound;
    }
    ref = claimed;
    position = Edr_InsertPosition_Before;
  }
  Edr_Obj group = nullptr;
  err = Edr_Object_createGroup(doc, &group, 0);
  if (err == 0) {
    err = Edr_insertObjectInternal(doc, ref, position, group, nullptr, 1, nullptr);
    if (err != 0)
      Edr_destroyObject(doc, group);
    else
      err = Edr_markSubsequentSectionsAsChanged(doc, group, nullptr);
  }
  if (claimed != nullptr) Edr_Object_releaseReference(doc, claimed);
  Edr_writeUnlockDocument(doc);
  return err;
}

int Edr_deleteSection(Edr *doc, int n) {
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  // A document keeps at least one section, so deletion is refused when just one is left, whatever
  // n is.
  if (countSections(doc) < 2) {
    Edr_writeUnlockDocument(doc);
    return Edr_Error_LastSection;
  }
  Edr_Obj section = getNthSection(doc, n);
  if (section == nullptr) {
    Edr_writeUnlockDocument(doc);
    return Error_NotFound;
  }
  (void)Edr_markSubsequentSectionsAsChanged(doc, section, nullptr); // cannot fail
  err = Edr_Obj_destroyInternal(doc, section); // consumes the claim
  Edr_writeUnlockDocument(doc);
  return err;
}

// Leaves the section at index to and marks the ones whose position shifts. For A B C D, moving 0
// to 2 marks B and C and gives B C A D; moving 2 to 0 gives C A B D and marks A and B. Equal
// indexes return 0 without a range check.
int Edr_moveSection(Edr *doc, int from, int to) {
  if (from == to) return 0;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  Edr_Obj a = getNthSection(doc, from);
  Edr_Obj b = getNthSection(doc, to);
  if (a == nullptr || b == nullptr) {
    if (a != nullptr) Edr_Object_releaseReference(doc, a);
    if (b != nullptr) Edr_Object_releaseReference(doc, b);
    Edr_writeUnlockDocument(doc);
    return Error_BadArgument;
  }
  // A second claim on a: Edr_Obj_destroyInternal uses one up when it takes a out of the tree, and
  // this one keeps the object alive until it is inserted again.
  err = Edr_Object_claimReference(doc, a);
  Edr_Obj remembered = nullptr;
  int position = Edr_InsertPosition_Before;
  if (err == 0) {
    Edr_Object_markChanged(a);
    if (from < to) {
      // Moving down, the shifted sections are those after a up to and including b, so the walk
      // stops at the next DOM-visible sibling of b. They are marked before the removal, while
      // a->next still leads to them.
      Edr_Obj stop = b->next;
      while (stop != nullptr && !isDomVisible(stop)) stop = stop->next;
      err = Edr_markSubsequentSectionsAsChanged(doc, a, stop);
      position = Edr_InsertPosition_After;
    } else {
      // Moving up, the shifted sections are the ones that end up between a's new place and its old
      // one. The old follower is remembered now, as the end mark for the walk made after the
      // insertion.
      remembered = a->next;
      while (remembered != nullptr && !isDomVisible(remembered)) remembered = remembered->next;
    }
  }
  if (err == 0) err = Edr_Obj_destroyInternal(doc, a);
  if (err == 0) err = Edr_insertObjectInternal(doc, b, position, a, a, 0, nullptr);
  if (err == 0 && from > to) err = Edr_markSubsequentSectionsAsChanged(doc, a, remembered);
  Edr_Object_releaseReference(doc, a);
  Edr_Object_releaseReference(doc, b);
  Edr_writeUnlockDocument(doc);
  return err;
}

// Marks the siblings strictly between obj and stop, or up to the end when stop is null. Takes no
// lock itself: the callers here hold the write lock.
int Edr_markSubsequentSectionsAsChanged(Edr *doc, Edr_Obj obj, Edr_Obj stop) {
  if (obj == nullptr) return 0;
  for (Edr_Obj s = obj->next; s != nullptr && s != stop; s = s->next) markSectionChanged(doc, s);
  return 0;
}

int Edr_markAllSectionsAsChanged(Edr *doc) {
  if (doc == nullptr) return Error_MissingArgument;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  for (Edr_Obj s = firstSection(doc); s != nullptr; s = s->next) markSectionChanged(doc, s);
  Edr_writeUnlockDocument(doc);
  return 0;
}

// Reading also resets: a second call without a change in between answers 0. A null group counts as
// unchanged, which covers master pages lacking a header, footer or watermark.
int Edr_detectChangedGroups(Edr *doc, Edr_Obj group) {
  if (group == nullptr) return 0;
  int changed = 0;
  // The callbacks only read flags: the walk cannot fail.
  (void)Edr_traverse(doc, Edr_detectChangedPreCallback, Edr_detectChangedPostCallback, &changed, 0, group);
  return changed;
}

// Turns the scattered change marks into the Changed flag on sections and clears the marks below
// them. A change in a master page flags every section. A Changed flag already on a section counts
// as a change and is left set.
int Edr_detectChangedSections(Edr *doc) {
  // Asked before the write lock is taken, because the getter takes the read lock itself.
  int onDemand = Edr_getOnDemandLoading(doc);
  if (Edr_writeLockDocument(doc) != 0) return 0;
  if (doc->root != nullptr) doc->root->flags &= ~(uint32_t)Edr_Flag_Changed;
  bool masters = false;
  for (Edr_MasterPage *m = doc->masterPages; m != nullptr; m = m->next) {
    // Every subtree is visited so that every flag is cleared.
    if (Edr_detectChangedGroups(doc, m->header)) masters = true;
    if (Edr_detectChangedGroups(doc, m->footer)) masters = true;
    if (Edr_detectChangedGroups(doc, m->watermark)) masters = true;
  }
  bool any = false;
  for (Edr_Obj s = firstSection(doc); s != nullptr; s = s->next) {
    // An object's change notes its section (Edr_Object_markChanged): only
    // a noted section has bits under it to collect and clear.
    bool changed = (s->flags & Edr_Flag_Changed) != 0;
    if (s->changedBelow) {
      s->changedBelow = 0;
      if (Edr_detectChangedGroups(doc, s)) changed = true;
    }
    changed = changed || masters;
    if (onDemand && (s->flags & Edr_Flag_PlaceHolderChanged)) {
      changed = true;
      // Consumed here, so one placeholder change flags the section in one pass. Without on-demand
      // loading the bit is neither read nor cleared.
      s->flags &= ~(uint32_t)Edr_Flag_PlaceHolderChanged;
    }
    if (changed) {
      s->flags |= Edr_Flag_Changed;
      any = true;
    }
  }
  // With no change found, all sections are flagged, apart from placeholders in an on-demand
  // document. With three sections of which the second is a placeholder, the first and third are
  // flagged.
  if (!any) {
    for (Edr_Obj s = firstSection(doc); s != nullptr; s = s->next)
      if (!onDemand || (s->flags & Edr_Flag_PlaceHolder) == 0) s->flags |= Edr_Flag_Changed;
  }
  Edr_writeUnlockDocument(doc);
  return 0;
}

void Edr_setPageFullyTranslated(Edr *doc, int n) {
  int err = Edr_writeLockDocument(doc);
  if (err != 0) {
    Error_signalOomIfOom(err);
    return;
  }
  Edr_Obj s = Edr_Object_getSectionGroup(doc, n);
  // Leaves a note for Edr_detectChangedSections, which turns it into a Changed flag when the
  // document loads on demand.
  if (s != nullptr) s->flags |= Edr_Flag_PlaceHolderChanged;
  Edr_writeUnlockDocument(doc);
}

int Edr_getOnDemandLoadingState(Edr *doc, int n) {
  Edr_readLockDocument(doc);
  Edr_Obj s = Edr_Object_getSectionGroup(doc, n);
  const Edr_GroupOptional *o = isGroup(s) ? Edr_getGroupData(s)->optional : nullptr;
  // 4 stands for no such section group. A group without an optional record has state 0, so the
  // record is made only once a different state is stored.
  int state = !isGroup(s) ? 4 : o != nullptr ? o->loadingState : 0;
  Edr_readUnlockDocument(doc);
  return state;
}

void Edr_setOnDemandLoadingState(Edr *doc, int n, int state) {
  Edr_readLockDocument(doc);
  Edr_Obj s = Edr_Object_getSectionGroup(doc, n);
  const Edr_GroupOptional *o = isGroup(s) ? Edr_getGroupData(s)->optional : nullptr;
  // A missing record compares as 0, so setting 0 on a fresh section allocates nothing and sends no
  // update.
  bool changed = isGroup(s) && (o != nullptr ? o->loadingState : 0) != state;
  int err = changed ? Edr_Object_createGroupOptional(s) : 0;
  if (changed && err == 0) Edr_getGroupData(s)->optional->loadingState = state;
  Edr_readUnlockDocument(doc);
  if (err != 0) {
    Error_signalOomIfOom(Error_OutOfMemory);
    return;
  }
  if (!changed) return;
  // The update is sent after the lock is released and just for a real change. The section is named
  // by document and index, not by an object pointer.
  void *ref[7] = {doc, (void *)(intptr_t)n, nullptr, nullptr, nullptr, nullptr, nullptr};
  Edr_Display_onDemandLoadingStateUpdate(ref, (void *)(intptr_t)state);
}

int Edr_getPlaceHolderState(Edr *doc, int n) {
  Edr_readLockDocument(doc);
  Edr_Obj s = Edr_Object_getSectionGroup(doc, n);
  int on = s != nullptr && (s->flags & Edr_Flag_PlaceHolder) ? 1 : 0;
  Edr_readUnlockDocument(doc);
  return on;
}

// Turning the placeholder on moves the section's content to the unattached list, unless the agent
// context is the document itself. A missing section still returns 0, and a failure to notify the
// manager does not reach the caller.
int Edr_setPlaceHolderState(Edr *doc, int n, int on) {
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  Edr_Obj s = Edr_Object_getSectionGroup(doc, n);
  if (isGroup(s)) {
    if (on && doc->agentContext != (void *)doc) {
      Edr_Obj first = Edr_getGroupData(s)->first;
      if (first != nullptr) {
        Edr_moveToUnattached(doc, first, nullptr);
        // Counted here because detaching the content alters the tree.
        doc->structureCounter++;
      }
    }
    Edr_Obj_setPlaceHolderState(doc, s, on);
    s->flags |= Edr_Flag_PlaceHolderChanged;
  }
  Edr_writeUnlockDocument(doc);
  if (isGroup(s)) Error_signalOomIfOom(Edr_notifyDocManager(doc));
  return 0;
}

/* ---- master pages and fills ------------------------------------------------------------------ */

int Edr_getMasterPageGroup(Edr *doc, int32_t number, int kind, Edr_Obj *group) {
  *group = nullptr;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  Edr_MasterPage *page = doc->masterPages;
  while (page != nullptr && page->number != number) page = page->next;
  bool made = false;
  if (page == nullptr) {
    page = (Edr_MasterPage *)Pal_Mem_calloc(1, sizeof(Edr_MasterPage));
    if (page == nullptr) {
      Edr_writeUnlockDocument(doc);
      return Error_OutOfMemory;
    }
    page->number = number;
    made = true;
  }
  Edr_Obj *slot = masterSlot(page, kind);
  // The slot's own reference comes from makeHeldGroup; the claim on the next line is a separate
  // one for the caller, so releasing it leaves the master page's group in place.
  if (*slot == nullptr) err = makeHeldGroup(doc, slot);
  if (err == 0) err = Edr_Object_claimReference(doc, *slot);
  if (err == 0) *group = *slot;
  if (made) {
    // A new page joins the list only once its group exists and is claimed, so a failed call leaves
    // no half-made page for others to find.
    if (err == 0) {
      page->next = doc->masterPages;
      doc->masterPages = page;
    } else {
      Pal_Mem_free(page);
    }
  }
  Edr_writeUnlockDocument(doc);
  return err;
}

int Edr_iterateMasterPages(Edr *doc, int kind, Edr_MasterPageFn fn, void *data) {
  if (kind < 0 || kind > 2 || fn == nullptr) return 0;
  int result = 0, stop = 0;
  Edr_readLockDocument(doc);
  for (Edr_MasterPage *m = doc->masterPages; m != nullptr && !stop; m = m->next) {
    // Kind 0 is passed on as 3, which masterSlot answers with the header.
    Edr_Obj group = *masterSlot(m, kind == 0 ? 3 : kind);
    if (group == nullptr || Edr_Object_claimReference(doc, group) != 0) continue;
    // The lock is dropped around fn, so it can call functions that take the write lock. The claim
    // keeps the group alive meanwhile, and m stays valid because pages are added at the head and
    // freed in Edr_Sections_finalise. A page that fn adds is therefore not visited in this run.
    Edr_readUnlockDocument(doc);
    result = fn(doc, group, &stop, data);
    Edr_readLockDocument(doc);
    Edr_Object_releaseReference(doc, group);
    if (result != 0) break;
  }
  Edr_readUnlockDocument(doc);
  return result;
}

// Finds the fill with *number or makes it. An incoming 0 asks for a new number, which is written
// back on success.
int Edr_getFillGroup(Edr *doc, int32_t *number, Edr_Obj *group) {
  *group = nullptr;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  int32_t wanted = *number;
  // New fills go to the head, so the head's number plus one is used: the first request with 0
  // gives 1, the next gives 2. After an explicit 7, a request with 0 gives 8.
  if (wanted == 0) wanted = doc->fills == nullptr ? 1 : doc->fills->number + 1;
  Edr_Fill *fill = doc->fills;
  while (fill != nullptr && fill->number != wanted) fill = fill->next;
  if (fill == nullptr) {
    fill = (Edr_Fill *)Pal_Mem_calloc(1, sizeof(Edr_Fill));
    if (fill == nullptr || makeHeldGroup(doc, &fill->group) != 0) {
      Pal_Mem_free(fill);
      Edr_writeUnlockDocument(doc);
      return Error_OutOfMemory;
    }
    fill->number = wanted;
    fill->next = doc->fills;
    doc->fills = fill;
  }
  err = Edr_Object_claimReference(doc, fill->group);
  if (err == 0) {
    *group = fill->group;
    *number = wanted;
  }
  Edr_writeUnlockDocument(doc);
  return err;
}

// Frees the records alone: their groups are on the unattached list and are not released here.
// Takes no lock, so no other thread may still be using the document.
void Edr_Sections_finalise(Edr *doc) {
  while (doc->masterPages != nullptr) {
    Edr_MasterPage *next = doc->masterPages->next;
    Pal_Mem_free(doc->masterPages);
    doc->masterPages = next;
  }
  while (doc->fills != nullptr) {
    Edr_Fill *next = doc->fills->next;
    Pal_Mem_free(doc->fills);
    doc->fills = next;
  }
}

/* ---- document content ---------------------------------------------------------------------- */

int Edr_getRoot(Edr *doc, Edr_Obj *root) {
  Edr_readLockDocument(doc);
  *root = doc->root;
  if (*root != nullptr && Edr_Object_claimReference(doc, *root) != 0) *root = nullptr;
  Edr_readUnlockDocument(doc);
  return 0;
}

Edr_Obj Edr_getWindowObject(Edr *doc) {
  Edr_Obj root = nullptr;
  (void)Edr_getRoot(doc, &root); // cannot fail: null without a root
  return root;
}

namespace {

Edr_Obj claimed(Edr *doc, Edr_Obj obj) {
  return obj != nullptr && Edr_Object_claimReference(doc, obj) == 0 ? obj : nullptr;
}

} // namespace

// Reads group data without testing the type, so the walk must hand it groups.
int Edr_hasLinkCb(Edr *, Edr_Obj obj, int *stop, void *data) {
  const Edr_GroupOptional *o = Edr_getGroupData(obj)->optional;
  if (o != nullptr && o->hyperlink != nullptr) {
    *(int *)data = 1;
    *stop = 1;
  }
  return 0;
}

// Prefers the first child group of section 0 that has content; failing that, the last child group,
// even if empty. Children [empty group, text, filled group] give the third, and two empty groups
// give the second.
Edr_Obj Edr_getDocumentElement(Edr *doc) {
  if (doc == nullptr) return nullptr;
  Edr_readLockDocument(doc);
  Edr_Obj section = Edr_Object_getSectionGroup(doc, 0);
  Edr_Obj found = nullptr, lastGroup = nullptr;
  for (Edr_Obj c = isGroup(section) ? Edr_getGroupData(section)->first : nullptr; c != nullptr; c = c->next) {
    if (found == nullptr && isGroup(c) && Edr_getGroupData(c)->first != nullptr) found = c;
    if (isGroup(c)) lastGroup = c;
  }
  Edr_Obj out = claimed(doc, found != nullptr ? found : lastGroup);
  Edr_readUnlockDocument(doc);
  return out;
}

int Edr_declareEmbeddedFont(Edr *doc, struct Font_Embedded *font) {
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  if (doc->embeddedFontCount == doc->embeddedFontCapacity) {
    // Capacity goes 8, 16, 32 and so on. A failed realloc leaves the old array and count
    // untouched, so fonts declared earlier stay valid and the new one is not recorded.
    int32_t capacity = doc->embeddedFontCapacity == 0 ? 8 : doc->embeddedFontCapacity * 2;
    void *grown = Pal_Mem_realloc(doc->embeddedFonts, (size_t)capacity * sizeof *doc->embeddedFonts);
    if (grown == nullptr) err = Error_OutOfMemory;
    else {
      doc->embeddedFonts = (struct Font_Embedded **)grown;
      doc->embeddedFontCapacity = capacity;
    }
  }
  if (err == 0) doc->embeddedFonts[doc->embeddedFontCount++] = font;
  Edr_writeUnlockDocument(doc);
  return err;
}

void Edr_undeclareEmbeddedFont(Edr *doc, struct Font_Embedded *font) {
  Edr_writeLockDocumentNonInterruptible(doc);
  for (int32_t i = 0; i < doc->embeddedFontCount; i++) {
    if (doc->embeddedFonts[i] != font) continue;
    Layout_Context *layout = Edr_getLayoutContext(doc);
    const Edr_Hooks *hooks = Edr_hooksOfDocument(doc);
    // When the layout's hook answers 0, the font is not destroyed here; with no layout, no hooks
    // or another answer it is.
    if (layout == nullptr || hooks == nullptr || hooks->layoutRemoveFont(layout, font, doc->context) != 0)
      Font_Embedded_destroy(doc->context, font);
    doc->embeddedFontCount--;
    // Closes the gap and keeps the order: removing B from [A, B, C] lowers the count to 2 and
    // gives [A, C].
    for (int32_t j = i; j < doc->embeddedFontCount; j++) doc->embeddedFonts[j] = doc->embeddedFonts[j + 1];
    break;
  }
  Edr_writeUnlockDocument(doc);
}

Edr_Obj Edr_getContentObject(Edr *doc) {
  Edr_readLockDocument(doc);
  Edr_Obj out = claimed(doc, Edr_Internal_getContentObject(doc));
  Edr_readUnlockDocument(doc);
  return out;
}

int Edr_hasLink(Edr *doc, int *has) {
  *has = 0;
  Edr_readLockDocument(doc);
  int err = Edr_traverse(doc, nullptr, Edr_hasLinkCb, has, 1, doc->root);
  Edr_readUnlockDocument(doc);
  return err;
}

// Returns the group's first child, claimed, without checking that it is an image.
Edr_Obj Edr_getImageFromGroup(Edr *doc, Edr_Obj group) {
  if (doc == nullptr || group == nullptr) return nullptr;
  Edr_readLockDocument(doc);
  Edr_Obj first = isGroup(group) ? Edr_getGroupData(group)->first : nullptr;
  if (first != nullptr && Edr_Object_claimReference(doc, first) != 0) first = nullptr;
  Edr_readUnlockDocument(doc);
  return first;
}

int Edr_getStyleSheet(Edr *doc, Edr_StyleSheet *previous, Edr_StyleSheet **sheet) {
  Edr_readLockDocument(doc);
  Edr_StyleData *data = doc->styleData;
  // The style data hands the sheet over with the one reference the caller
  // drops.
  Edr_StyleSheet *s = data == nullptr ? nullptr
                      : previous == nullptr ? Edr_StyleData_firstStyleSheet(data)
                                            : Edr_StyleData_nextStyleSheet(data, previous);
  Edr_readUnlockDocument(doc);
  *sheet = s;
  return 0;
}

namespace {

// Images count as enabled when there is no context, no property store or no setting.
bool imagesEnabled(Edr *doc) {
  Kelda_Context *ctx = doc->context;
  return ctx == nullptr || ctx->properties == nullptr ||
         Pal_Properties_getInt(ctx, ctx->properties, "EnableImages", 1) != 0;
}

int styleSheetChanged(Edr *doc) { return Edr_notifyDocManager(doc); }

} // namespace

// Loads the image a rule names into a fill group and adds a companion property to the rule with
// the fill's number. A background image that receives fill 3 adds KeldaFillId 3; a list image adds
// KeldaListImageId 3. Rules without the property, or with a value that is not a string, are left
// alone and return 0.
int Edr_addResourceImage(Edr *doc, Edr_StyleSheet *sheet, Edr_StyleRule *rule, int32_t type) {
  const Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, type);
  if (p == nullptr) return 0;
  int32_t numberType = type == Edr_StyleP_BackgroundImage ? Edr_StyleP_KeldaFillId : Edr_StyleP_KeldaListImageId;
  uint16_t flags = p->flags;
  Edr_Style_Property number;
  Edr_Style_clearProperty(&number);
  if (p->valueCode == Edr_StyleV_None || p->valueCode == Edr_StyleV_Default) {
    // Fill numbers handed out for images start at 1, so 0 is free to say that the rule has no
    // image.
    Edr_Style_setPropertyNumber(&number, numberType, 0);
    number.flags = flags;
    return Edr_StyleRule_addProperty(rule, &number);
  }
  if (p->valueCode != Edr_StyleV__String) return 0;
  uint16_t *text = Edr_Style_getPropertyString(p);
  Url *url = text == nullptr ? nullptr : Url_create(text);
  Pal_Mem_free(text);
  if (url == nullptr) return Error_OutOfMemory;
  Url *resolved = nullptr;
  // Relative addresses resolve against the sheet's own URL, since a sheet may come from a
  // different place than the document; the document's resolution URL is the fallback.
  const Url *base = sheet == nullptr ? nullptr : Edr_StyleSheet_getSourceUrl(sheet);
  if (base != nullptr) {
    resolved = Url_resolve(base, url);
  } else if (Edr_resolveUrl(doc, url, &resolved) != 0) {
    resolved = nullptr;
  }
  Url_destroy(url);
  if (resolved == nullptr) return Error_OutOfMemory;
  // 0 asks Edr_getFillGroup for a new number, so two rules naming the same image still get
  // separate fills.
  int32_t fill = 0;
  Edr_Obj group = nullptr;
  int err = Edr_getFillGroup(doc, &fill, &group);
  if (err == 0) err = Edr_Primitive_imageUrlQuiet(doc, group, Edr_InsertPosition_LastChild, nullptr, resolved, 96, 0x60C);
  Edr_Obj_releaseHandle(doc, group);
  Url_destroy(resolved);
  if (err != 0) return err;
  Edr_Style_setPropertyNumber(&number, numberType, fill);
  // The companion carries the flags of the property it was derived from.
  number.flags = flags;
  return Edr_StyleRule_addProperty(rule, &number);
}

// Stops at the first error, leaving the companion properties and fills already added in place. A
// sheet without a source URL is skipped altogether.
int Edr_addStyleSheetResources(Edr *doc, Edr_StyleSheet *sheet) {
  if (Edr_StyleSheet_getSourceUrl(sheet) == nullptr || !imagesEnabled(doc)) return 0;
  for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(sheet); r != nullptr; r = Edr_StyleSheet_nextRule(sheet, r)) {
    int err = Edr_addResourceImage(doc, sheet, r, Edr_StyleP_BackgroundImage);
    if (err == 0) err = Edr_addResourceImage(doc, sheet, r, Edr_StyleP_ListStyleImage);
    if (err != 0) return err;
  }
  return 0;
}

// Takes over the sheet: it is destroyed here when the lock or the adding fails, so the caller must
// not touch it after an error.
int Edr_addStyleSheetOnly(Edr *doc, Edr_StyleSheet *sheet) {
  int err = Edr_writeLockDocument(doc);
  if (err == 0) {
    err = Edr_StyleData_addStyleSheet(doc->styleData, sheet);
    if (err == 0) Edr_StyleSheet_setDocument(sheet, doc, styleSheetChanged);
    Edr_writeUnlockDocument(doc);
  }
  if (err != 0) {
    Edr_StyleSheet_destroy(sheet);
    return err;
  }
  // The sheet is the document's now: failing to tell the manager only
  // delays the layout that shows it until the next change.
  Error_signalOomIfOom(Edr_notifyDocManager(doc));
  return 0;
}

int Edr_addStyleSheet(Edr *doc, Edr_StyleSheet *sheet) {
  // Resources come first, so the rules have their fill numbers before the sheet joins the document
  // and the manager is told to lay out.
  int err = Edr_addStyleSheetResources(doc, sheet);
  return err != 0 ? err : Edr_addStyleSheetOnly(doc, sheet);
}

/* ---- purge ------------------------------------------------------------------------------------ */

int Edr_getPurgeableObjects(Edr *doc, Edr_Obj *list) {
  *list = nullptr;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  Edr_Obj result = nullptr;
  Edr_Obj *link = &doc->unattached;
  while (*link != nullptr) {
    Edr_Obj o = *link;
    if (Edr_Object_refCount(o) > 0) {
      link = &o->next;
      continue;
    }
    o->flags |= Edr_Flag_Finalised;
    Edr_Obj after = o->next;
    if (isGroup(o) && Edr_getGroupData(o)->first != nullptr) {
      Edr_Group *g = Edr_getGroupData(o);
      // The children are spliced in where their group stood, so the same loop judges each by its
      // own count. With G (children a, and b which is referenced) followed by c, the result is c,
      // a, G, and b stays on the unattached list.
      for (Edr_Obj c = g->first; c != nullptr; c = c->next) c->parent = nullptr;
      g->last->next = after;
      after = g->first;
      g->first = g->last = nullptr;
    }
    *link = after;
    o->next = result;
    result = o;
  }
  Edr_writeUnlockDocument(doc);
  *list = result;
  return 0;
}

// Puts the objects back as a flat list: groups that were emptied by Edr_getPurgeableObjects stay
// empty, and their former children return as separate entries.
void Edr_restorePurgeableObjects(Edr *doc, Edr_Obj list) {
  if (list == nullptr) return;
  Edr_writeLockDocumentNonInterruptible(doc);
  for (Edr_Obj o = list; o != nullptr; o = o->next) o->flags &= ~(uint32_t)Edr_Flag_Finalised;
  Edr_moveToUnattached(doc, list, nullptr);
  Edr_writeUnlockDocument(doc);
}

void Edr_destroyPurgeableObject(Edr *doc, Edr_Obj obj) {
  if (obj == nullptr) return;
  Edr_writeLockDocumentNonInterruptible(doc);
  Edr_Obj *link = &doc->unattached;
  while (*link != nullptr && *link != obj) link = &(*link)->next;
  // Membership and count are tested under the lock, because the object may have been claimed or
  // removed since the caller picked it. If so, nothing is destroyed.
  bool take = *link == obj && Edr_Object_refCount(obj) == 0;
  if (take) {
    *link = obj->next;
    obj->next = nullptr;
  }
  Edr_writeUnlockDocument(doc);
  // Once unlinked, the object can no longer be found through the list, so it is destroyed after
  // the lock is released.
  if (take) Edr_destroyObject(doc, obj);
}

// The strings leave the workbook and belong to the caller, who passes them to
// Edr_restoreRemovableStrings or Edr_destroyRemovableStrings. Without hooks the list is null and
// the result still 0.
int Edr_getRemovableStrings(Edr *doc, void **list) {
  *list = nullptr;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  // The workbook's deleted strings have the removable strings' layout.
  const Edr_Hooks *hooks = Edr_hooksOf(doc->context);
  if (hooks != nullptr) *list = hooks->workbookTakeDeletedStrings(hooks->workbookRetrieveLocked(doc));
  Edr_writeUnlockDocument(doc);
  return 0;
}

// Uses up the list on each path: the workbook takes it back, or it is destroyed when the lock
// fails or there is no workbook. The caller must not use it afterwards.
void Edr_restoreRemovableStrings(Edr *doc, void *list) {
  if (list == nullptr) return;
  if (Edr_writeLockDocument(doc) != 0) {
    Edr_destroyRemovableStrings(&list);
    return;
  }
  const Edr_Hooks *hooks = Edr_hooksOf(doc->context);
  CompactTable_Workbook *wb = hooks != nullptr ? hooks->workbookRetrieveLocked(doc) : nullptr;
  if (wb != nullptr) hooks->workbookRestoreDeletedStrings(wb, (CompactTable_DeletedString *)list);
  Edr_writeUnlockDocument(doc);
  if (wb == nullptr) Edr_destroyRemovableStrings(&list);
}

void Edr_destroyRemovableStrings(void **list) {
  Edr_RemovableString *s = (Edr_RemovableString *)*list;
  while (s != nullptr) {
    // Read before the entry is freed. The caller's pointer ends up null, so a second call does
    // nothing.
    Edr_RemovableString *next = s->next;
    Pal_Mem_free(s->text);
    Pal_Mem_free(s);
    s = next;
  }
  *list = nullptr;
}
