/*
 * Reads and writes what a group holds in its own data, its flags and its optional record. Many
 * calls pass a lambda to readGroup or writeGroup, which lock the document, check the handle and
 * run it, and its result becomes the call's result. A missing optional record reads as zero ids
 * and null pointers; setters create it through optional(). Ids, names, namespaces, targets and
 * link titles are dictionary numbers, with 0 for none, while hyperlinks, alternative text and
 * attributes are private copies. The manager type in the flags decides how the manager data is
 * interpreted and freed.
 */
#include "libraries/edr/tree/edr_groupattrs.h"

#include <string.h>

#include "libraries/edr/tree/edr_dict.h"
#include "libraries/core/agent_list.h"
#include "libraries/core/history_db.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/edr_internal.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

int groupCheck(Edr *doc, Edr_Obj group) {
  if (group == nullptr) return Error_Edr_DeadHandle;
  return Edr_Obj_groupValid(doc, group);
}

// Runs fn under the write lock after a group check; notifies the manager
// afterwards when asked to and fn succeeded.
template <typename Fn> int writeGroup(Edr *doc, Edr_Obj group, bool notify, Fn fn) {
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  err = groupCheck(doc, group);
  if (err == 0) err = fn(Edr_getGroupData(group));
  Edr_writeUnlockDocument(doc);
  // The lock is already released here. A failed notification is returned as the call's error
  // although the change itself stays stored.
  if (err == 0 && notify) err = Edr_notifyDocManager(doc);
  return err;
}

// fn does not run when the group check fails, so callers clear their outputs beforehand. Whatever
// fn hands out must be a copy or a plain value, because a writer may change the group as soon as
// the lock is released.
template <typename Fn> int readGroup(Edr *doc, Edr_Obj group, Fn fn) {
  Edr_readLockDocument(doc);
  int err = groupCheck(doc, group);
  if (err == 0) err = fn(Edr_getGroupData(group));
  Edr_readUnlockDocument(doc);
  return err;
}

// Gets the optional record for writing, making it if needed; null means out of memory. It can
// alter the group, so it belongs under the write lock. Readers look at the optional pointer
// directly instead and treat null as nothing set.
Edr_GroupOptional *optional(Edr_Obj group) {
  if (Edr_Object_createGroupOptional(group) != 0) return nullptr;
  return Edr_getGroupData(group)->optional;
}

void setManagerBits(Edr_Obj group, int type) {
  // The shift binds tighter than the mask, so the type is moved into place first and then cut to
  // its field. A type too large for the field loses its high bits rather than spilling into
  // neighbouring flags.
  group->flags = (group->flags & ~(uint32_t)Edr_Flag_ManagerMask) |
                 ((uint32_t)type << Edr_Flag_ManagerShift & Edr_Flag_ManagerMask);
}

// Frees the manager data the group owns (a script's URL, a link record).
void freeManagerData(Edr_Obj group) {
  Edr_Group *g = Edr_getGroupData(group);
  // The type still in the flags tells how to free the pointer, so this has to run before
  // setManagerBits changes it.
  switch (Edr_getManagerType(group)) {
  case Edr_Manager_Script:
    Url_destroy((Url *)Edr_Group_managerData(g));
    break;
  case Edr_Manager_Link: {
    Edr_LinkData *link = (Edr_LinkData *)Edr_Group_managerData(g);
    // The record holds its own reference to the style sheet, which has to be given back before the
    // record that points to it is freed.
    if (link != nullptr) Edr_StyleSheet_destroy(link->sheet);
    Pal_Mem_free(link);
    break;
  }
  default:
    return; // not owned
  }
  // Forgets the freed pointer, so that a later read or a second call does not meet released
  // memory.
  if (g->optional != nullptr) g->optional->managerData = nullptr;
}

// Gives the link record only for a group whose manager type is link; for other types the same
// pointer means something else. The record is freed when the manager changes, so the result may be
// used only while the lock is held.
Edr_LinkData *linkOf(Edr_Obj obj) {
  if (obj == nullptr || Edr_getObjectType(obj) != Edr_ObjectType_Group || Edr_getManagerType(obj) != Edr_Manager_Link)
    return nullptr;
  return (Edr_LinkData *)Edr_Group_managerData(Edr_getGroupData(obj));
}

// An id of 0 means that no string is set: the text stays null and the call still succeeds, so
// callers must be ready for a null text with result 0.
int copyIdText(Edr *doc, int32_t id, uint16_t **text) {
  *text = nullptr;
  if (id == 0) return 0;
  return Edr_Internal_Dict_getString(doc, id, text);
}

// The selector is shared by the getters and setInterned: 0 id, 1 name, 2 namespace, and any other
// value the target. A group without an optional record answers 0 for all of them.
int32_t storedString(Edr_Obj group, int which) {
  const Edr_GroupOptional *o = Edr_getGroupData(group)->optional;
  if (o == nullptr) return 0;
  switch (which) {
  case 0: return o->id;
  case 1: return o->name;
  case 2: return o->nameSpace;
  default: return o->target;
  }
}

// Needs the write lock and a checked group. A new record starts with id 0, so setting 0 on a group
// that never had an id does not mark it changed.
int setIdLocked(Edr *doc, Edr_Obj group, int32_t id) {
  Edr_GroupOptional *o = optional(group);
  if (o == nullptr) return Error_OutOfMemory;
  // Setting the id the group already has leaves the changed flag alone: a
  // change made by another setter stays pending.
  if (o->id != id) Edr_Object_markChanged(group);
  o->id = id;
  (void)doc;
  return 0;
}

int internText(Edr *doc, const uint16_t *chars, size_t count, int32_t *id) {
  if (chars == nullptr) return Error_BadArgument;
  return Edr_Dict_addStringLen(doc, chars, count, id);
}

// Makes the decimal text of n the group's id, without the "#" that Edr_Obj_setGroupIdString puts
// in front. The longest 32-bit number, -2147483648, takes 11 characters and a terminator, so it
// fits in the 16 of digits.
int makeUniqueId(Edr *doc, Edr_Obj group, int32_t n) {
  char digits[16];
  usnprintfchar(digits, sizeof digits, "%d", n);
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  err = groupCheck(doc, group);
  if (err == 0) {
    // The highest number only rises: from 3, setting 7 raises it to 7 and the next assigned id is
    // 8, while setting 2 leaves it at 7. It rises before the text is interned, so a failure there
    // can leave a gap in the numbering.
    if (n > doc->highestUniqueId) doc->highestUniqueId = n;
    int32_t id = doc->dictionary == nullptr ? 0 : Ustrdict_addCharString(doc->dictionary, digits);
    err = id == 0 ? Error_OutOfMemory : setIdLocked(doc, group, id);
  }
  Edr_writeUnlockDocument(doc);
  if (err == 0) err = Edr_notifyDocManager(doc);
  return err;
}

// Frees one entry without touching its list, so it must be unlinked first or never have been
// linked. The value is freed only for kind 0, as in the list's own teardown.
void freeAttribute(Edr_Attribute *a) {
  Pal_Mem_free(a->name);
  if (a->kind == 0) Pal_Mem_free(a->value);
  Pal_Mem_free(a);
}

} // namespace

/* ---- group type and manager ---------------------------------------------------------- */

int Edr_Obj_getGroupType(Edr *doc, Edr_Obj group, int32_t *type) {
  *type = 0;
  return readGroup(doc, group, [&](Edr_Group *g) {
    *type = g->type;
    return 0;
  });
}

int Edr_Obj_setGroupType(Edr *doc, Edr_Obj group, int32_t type) {
  return writeGroup(doc, group, true, [&](Edr_Group *g) {
    g->type = type;
    Edr_Object_markChanged(group);
    return 0;
  });
}

int Edr_Obj_isGroupOfType(Edr *doc, Edr_Obj obj, int32_t type) {
  if (obj == nullptr) return 0;
  Edr_readLockDocument(doc);
  // The object type is tested first because only a group has the group data that the second test
  // reads.
  int yes = Edr_getObjectType(obj) == Edr_ObjectType_Group && Edr_getGroupData(obj)->type == type;
  Edr_readUnlockDocument(doc);
  return yes;
}

int Edr_Obj_getGroupManager(Edr *doc, Edr_Obj group, int *type, void **data) {
  *type = 0;
  if (data != nullptr) *data = nullptr;
  return readGroup(doc, group, [&](Edr_Group *g) {
    *type = Edr_getManagerType(group);
    const void *manager = Edr_Group_managerData(g);
    // Only a script's data is handed out, as a copy the caller owns. For a form or link the type
    // is reported and the data stays null.
    if (data != nullptr && *type == Edr_Manager_Script && manager != nullptr) {
      *data = Url_copy((const Url *)manager);
      if (*data == nullptr) return (int)Error_OutOfMemory;
    }
    return 0;
  });
}

int Edr_Obj_setGroupManager(Edr *doc, Edr_Obj group, int type, void *data) {
  return writeGroup(doc, group, true, [&](Edr_Group *g) {
    // The new data is built completely before the old is released, so running out of memory leaves
    // the group with its former type and data.
    void *made = nullptr;
    if (type == Edr_Manager_Script && data != nullptr) {
      made = Url_copy((const Url *)data);
      if (made == nullptr) return (int)Error_OutOfMemory;
    } else if (type == Edr_Manager_Link) {
      // A link starts with an empty record and data is ignored. Setting the link type on a group
      // that is already a link therefore drops its earlier link type, title and sheet.
      made = Pal_Mem_calloc(1, sizeof(Edr_LinkData));
      if (made == nullptr) return (int)Error_OutOfMemory;
    } else if (type == Edr_Manager_Form) {
      made = data; // not owned
    }
    // The optional record is needed only when there is a pointer to store. A script without a URL,
    // or a type that keeps no data, does not create one.
    if (made != nullptr && Edr_Object_createGroupOptional(group) != 0) {
      // Undoes the copy or record made above. A form's data belongs to the caller and must not be
      // freed here.
      if (type != Edr_Manager_Form) {
        if (type == Edr_Manager_Script) Url_destroy((Url *)made);
        else Pal_Mem_free(made);
      }
      return (int)Error_OutOfMemory;
    }
    // The data the group owned goes with the old role.
    freeManagerData(group);
    if (g->optional != nullptr) g->optional->managerData = made;
    // Comes after freeManagerData, which still had to see the old type.
    setManagerBits(group, type);
    Edr_Object_markChanged(group);
    return 0;
  });
}

int Edr_Obj_unsetGroupManager(Edr *doc, Edr_Obj group) {
  return writeGroup(doc, group, true, [&](Edr_Group *) {
    freeManagerData(group); // owned data would be lost with its type
    setManagerBits(group, Edr_Manager_None);
    Edr_Object_markChanged(group);
    return 0;
  });
}

/* ---- id, name, namespace, target ----------------------------------------------------- */

int Edr_Obj_getGroupId(Edr *doc, Edr_Obj group, int32_t *id) {
  *id = 0;
  return readGroup(doc, group, [&](Edr_Group *) {
    *id = storedString(group, 0);
    return 0;
  });
}

int Edr_Obj_getGroupName(Edr *doc, Edr_Obj group, int32_t *id) {
  *id = 0;
  return readGroup(doc, group, [&](Edr_Group *) {
    *id = storedString(group, 1);
    return 0;
  });
}

int Edr_Obj_setGroupId(Edr *doc, Edr_Obj group, int32_t id) {
  return writeGroup(doc, group, true, [&](Edr_Group *) { return setIdLocked(doc, group, id); });
}

int Edr_Obj_setGroupIdString(Edr *doc, Edr_Obj group, const uint16_t *chars, size_t count) {
  if (doc == nullptr || group == nullptr || chars == nullptr) return Error_BadArgument;
  // Room for the "#", the characters and a terminator. For "abc" with count 3 that is 5 units, and
  // the 4 units of "#abc" are interned.
  uint16_t *text = (uint16_t *)Pal_Mem_malloc((count + 2) * sizeof(uint16_t));
  if (text == nullptr) return Error_OutOfMemory;
  text[0] = '#';
  memcpy(text + 1, chars, count * sizeof(uint16_t));
  text[count + 1] = 0;
  int32_t id = 0;
  // The string is interned before the group is checked, so a dead handle can still leave the text
  // in the dictionary.
  int err = Edr_Dict_addStringLen(doc, text, count + 1, &id);
  Pal_Mem_free(text);
  if (err != 0) return err;
  return Edr_Obj_setGroupId(doc, group, id);
}

int Edr_Obj_getGroupIdString(Edr *doc, Edr_Obj group, uint16_t **text) {
  *text = nullptr;
  if (group == nullptr) return Error_Edr_OutOfRange;
  return readGroup(doc, group, [&](Edr_Group *) {
    uint16_t *s = nullptr;
    int err = copyIdText(doc, storedString(group, 0), &s);
    // Shifts the text left over the "#" together with its terminator: for "#ab" the length is 3,
    // and the 3 units moved are a, b and the closing zero. An id without "#", such as one from
    // makeUniqueId, is returned unchanged.
    if (err == 0 && s != nullptr && s[0] == '#') memmove(s, s + 1, (size_t)ustrlen(s) * sizeof(uint16_t));
    *text = s;
    return err;
  });
}

// Unlike Edr_Obj_getGroupIdString, this does not strip a leading "#". A group without an id gives
// null text and 0.
int Edr_Obj_getGroupIdStringChar(Edr *doc, Edr_Obj group, char **text) {
  *text = nullptr;
  return readGroup(doc, group, [&](Edr_Group *) {
    int32_t id = storedString(group, 0);
    return id == 0 ? 0 : Edr_Internal_Dict_getCharString(doc, id, text);
  });
}

int Edr_Obj_getGroupNameStringChar(Edr *doc, Edr_Obj group, char **text) {
  *text = nullptr;
  return readGroup(doc, group, [&](Edr_Group *) {
    int32_t id = storedString(group, 1);
    return id == 0 ? 0 : Edr_Internal_Dict_getCharString(doc, id, text);
  });
}

int Edr_Obj_getName(Edr *doc, Edr_Obj group, uint16_t **text) {
  *text = nullptr;
  return readGroup(doc, group, [&](Edr_Group *) { return copyIdText(doc, storedString(group, 1), text); });
}

int Edr_Obj_getGroupNameString(Edr *doc, Edr_Obj group, uint16_t **text) {
  *text = nullptr;
  if (doc == nullptr || group == nullptr) return Error_BadArgument;
  Edr_readLockDocument(doc);
  int err = copyIdText(doc, storedString(group, 1), text);
  Edr_readUnlockDocument(doc);
  return err;
}

// Interns directly into the dictionary while writeGroup holds the write lock, where the id setter
// goes through Edr_Dict_addStringLen before locking. The name setters neither mark the group
// changed nor notify the manager.
int Edr_Obj_setGroupNameString(Edr *doc, Edr_Obj group, const uint16_t *chars, size_t count) {
  if (doc == nullptr || group == nullptr || chars == nullptr) return Error_BadArgument;
  return writeGroup(doc, group, false, [&](Edr_Group *) {
    Edr_GroupOptional *o = optional(group);
    if (o == nullptr || doc->dictionary == nullptr) return (int)Error_OutOfMemory;
    int id = Ustrdict_addStringLen(doc->dictionary, chars, count);
    if (id == 0) return (int)Error_OutOfMemory;
    o->name = id;
    return 0;
  });
}

// Stores the number as given, without looking it up in the dictionary; 0 removes the name.
int Edr_Obj_setGroupNameRef(Edr *doc, Edr_Obj group, int32_t id) {
  if (doc == nullptr || group == nullptr) return Error_BadArgument;
  return writeGroup(doc, group, false, [&](Edr_Group *) {
    Edr_GroupOptional *o = optional(group);
    if (o == nullptr) return (int)Error_OutOfMemory;
    o->name = id;
    return 0;
  });
}

// Shared by the namespace and target setters. The text is interned first and only its number is
// stored under the write lock; which uses the numbering of storedString, 2 for the namespace and 3
// for the target.
static int setInterned(Edr *doc, Edr_Obj group, const uint16_t *chars, size_t count, int which) {
  int32_t id = 0;
  int err = internText(doc, chars, count, &id);
  if (err != 0) return err;
  return writeGroup(doc, group, false, [&](Edr_Group *) {
    Edr_GroupOptional *o = optional(group);
    if (o == nullptr) return (int)Error_OutOfMemory;
    if (which == 2)
      o->nameSpace = id;
    else
      o->target = id;
    return 0;
  });
}

int Edr_Obj_setNamespace(Edr *doc, Edr_Obj group, const uint16_t *chars, size_t count) {
  return setInterned(doc, group, chars, count, 2);
}

int Edr_Obj_setGroupTarget(Edr *doc, Edr_Obj group, const uint16_t *chars, size_t count) {
  return setInterned(doc, group, chars, count, 3);
}

int Edr_Obj_getNamespace(Edr *doc, Edr_Obj group, uint16_t **text) {
  *text = nullptr;
  return readGroup(doc, group, [&](Edr_Group *) { return copyIdText(doc, storedString(group, 2), text); });
}

int Edr_Obj_getGroupTarget(Edr *doc, Edr_Obj group, uint16_t **text) {
  *text = nullptr;
  return readGroup(doc, group, [&](Edr_Group *) { return copyIdText(doc, storedString(group, 3), text); });
}

// Takes no lock, so the caller has to keep writers away while it runs.
int Edr_Obj_hasNameOrId(Edr_Obj obj) {
  if (obj == nullptr || Edr_getObjectType(obj) != Edr_ObjectType_Group) return 0;
  return storedString(obj, 0) != 0 || storedString(obj, 1) != 0;
}

int Edr_Internal_Obj_getGroupString(Edr *doc, Edr_Obj group, int which, int32_t *id) {
  (void)doc;
  *id = 0;
  // Other selectors must be filtered out here, because storedString would answer them with the
  // namespace or target.
  if (which == 0 || which == 1) *id = storedString(group, which);
  return 0;
}

/* ---- unique ids ---------------------------------------------------------------------- */

int Edr_Obj_assignUniqueId(Edr *doc, Edr_Obj group, int32_t *out) {
  int32_t n = doc->highestUniqueId + 1;
  int err = makeUniqueId(doc, group, n);
  if (err == 0 && out != nullptr) *out = n;
  return err;
}

int Edr_Obj_setUniqueId(Edr *doc, Edr_Obj group, int32_t n) { return makeUniqueId(doc, group, n); }

/* ---- hyperlinks and links ------------------------------------------------------------ */

int Edr_Obj_setHyperlink(Edr *doc, Edr_Obj group, const Url *url, uint32_t flags) {
  // A link to a visited target gets bit 0, when the history answers.
  if (url != nullptr && doc != nullptr && HistoryDb_enabled(doc->context)) {
    // The history is asked with the resolved address, or with url as given when resolving yields
    // none. This happens before the write lock is taken, and an error ends the call with the old
    // link intact.
    Url *resolved = nullptr;
    int err = Edr_resolveUrl(doc, url, &resolved);
    int visited = 0;
    if (err == 0) err = HistoryDb_linkVisited(doc->context, resolved != nullptr ? resolved : url, &visited);
    Url_destroy(resolved);
    if (err != 0) return err;
    // Only ever adds the bit: flags 4 become 5 for a visited target, and a bit 0 the caller passed
    // in is kept for an unvisited one.
    if (visited) flags |= 1;
  }
  return writeGroup(doc, group, true, [&](Edr_Group *) {
    // The copy and the optional record are both secured before the old link is destroyed, so a
    // failure changes nothing. A null url removes the link but still stores the flags.
    Url *copy = nullptr;
    if (url != nullptr) {
      copy = Url_copyPacked(url);
      if (copy == nullptr) return (int)Error_OutOfMemory;
    }
    Edr_GroupOptional *o = optional(group);
    if (o == nullptr) {
      Url_destroy(copy);
      return (int)Error_OutOfMemory;
    }
    Url_destroy(o->hyperlink);
    o->hyperlink = copy;
    o->hyperlinkFlags = flags;
    Edr_Object_markChanged(group);
    return 0;
  });
}

int Edr_Obj_getHyperlink(Edr *doc, Edr_Obj group, Url **url, uint32_t *flags) {
  *url = nullptr;
  if (flags != nullptr) *flags = 0;
  return readGroup(doc, group, [&](Edr_Group *g) {
    const Edr_GroupOptional *o = g->optional;
    if (o == nullptr) return 0;
    // The flags are reported even when no link is stored, since the setter keeps them for a null
    // url too.
    if (flags != nullptr) *flags = o->hyperlinkFlags;
    if (o->hyperlink == nullptr) return 0;
    *url = Url_copy(o->hyperlink);
    return *url == nullptr ? (int)Error_OutOfMemory : 0;
  });
}

int Edr_Object_isHyperlink(Edr_Obj obj) {
  if (obj == nullptr || Edr_getObjectType(obj) != Edr_ObjectType_Group) return 0;
  const Edr_GroupOptional *o = Edr_getGroupData(obj)->optional;
  return o != nullptr && o->hyperlink != nullptr;
}

int32_t Edr_Obj_getGroupLinkType(Edr *doc, Edr_Obj obj) {
  Edr_readLockDocument(doc);
  const Edr_LinkData *link = linkOf(obj);
  int32_t type = link == nullptr ? 0 : link->type;
  Edr_readUnlockDocument(doc);
  return type;
}

int Edr_Obj_setGroupLinkType(Edr *doc, Edr_Obj obj, int32_t type) {
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  Edr_LinkData *link = linkOf(obj);
  // On an object that is not a link the value is dropped and the call still returns 0, so success
  // does not prove that anything was stored.
  if (link != nullptr) link->type = type;
  Edr_writeUnlockDocument(doc);
  return 0;
}

int Edr_Obj_getGroupLinkTitle(Edr *doc, Edr_Obj obj, int32_t *id) {
  *id = 0;
  Edr_readLockDocument(doc);
  const Edr_LinkData *link = linkOf(obj);
  if (link != nullptr) *id = link->title;
  Edr_readUnlockDocument(doc);
  return 0;
}

int Edr_Obj_setGroupLinkTitle(Edr *doc, Edr_Obj obj, const uint16_t *chars, size_t count) {
  if (doc == nullptr || obj == nullptr || chars == nullptr) return Error_BadArgument;
  int32_t id = 0;
  int err = Edr_Dict_addStringLen(doc, chars, count, &id);
  if (err != 0) return err;
  err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  Edr_LinkData *link = linkOf(obj);
  if (link != nullptr) link->title = id;
  Edr_writeUnlockDocument(doc);
  return 0;
}

Edr_StyleSheet *Edr_Obj_getGroupLinkSheet(Edr *doc, Edr_Obj obj) {
  Edr_readLockDocument(doc);
  Edr_LinkData *link = linkOf(obj);
  Edr_StyleSheet *sheet = link == nullptr ? nullptr : link->sheet;
  // The reference is taken while the read lock is held. After unlocking, a writer could replace
  // the sheet and give back the record's reference, leaving the caller with a dead pointer.
  if (sheet != nullptr) Edr_StyleSheet_createReference(sheet);
  Edr_readUnlockDocument(doc);
  return sheet;
}

int Edr_Obj_setGroupLinkSheet(Edr *doc, Edr_Obj obj, Edr_StyleSheet *sheet) {
  if (sheet == nullptr || obj == nullptr) return 0;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  Edr_LinkData *link = linkOf(obj);
  if (link != nullptr) {
    // The new reference comes before the old one is given back: when the same sheet is set again,
    // the record's reference may be its last, and the other order would destroy the sheet about to
    // be stored.
    Edr_StyleSheet_createReference(sheet);
    Edr_StyleSheet_destroy(link->sheet);
    link->sheet = sheet;
  }
  Edr_writeUnlockDocument(doc);
  return 0;
}

/* ---- alternative text ---------------------------------------------------------------- */

int Edr_Obj_setAltData(Edr *doc, Edr_Obj group, const uint16_t *text) {
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  if (group == nullptr || Edr_getObjectType(group) != Edr_ObjectType_Group) {
    err = Error_Edr_NotGroup;
  } else {
    uint16_t *copy = text == nullptr ? nullptr : ustrdup(text);
    // Separates a failed copy from a null text. A failed copy skips the optional record and ends
    // in the out of memory branch; a null text goes on and clears the stored text.
    Edr_GroupOptional *o = (text != nullptr && copy == nullptr) ? nullptr : optional(group);
    if (o == nullptr) {
      Pal_Mem_free(copy);
      err = Error_OutOfMemory;
    } else {
      Pal_Mem_free(o->altText);
      o->altText = copy;
    }
  }
  Edr_writeUnlockDocument(doc);
  return err;
}

int Edr_Obj_getAltData(Edr *doc, Edr_Obj group, uint16_t **text) {
  *text = nullptr;
  return readGroup(doc, group, [&](Edr_Group *g) {
    if (g->optional == nullptr || g->optional->altText == nullptr) return 0;
    *text = ustrdup(g->optional->altText);
    return *text == nullptr ? (int)Error_OutOfMemory : 0;
  });
}

/* ---- named attributes ---------------------------------------------------------------- */

int Edr_setPropertyValueXInternal(Edr *, Edr_Obj group, const Edr_Attribute *given) {
  if (given->kind != 0) return Error_BadArgument;
  Edr_GroupOptional *o = optional(group);
  if (o == nullptr) return Error_OutOfMemory;
  Edr_Attribute *entry = (Edr_Attribute *)Pal_Mem_calloc(1, sizeof(Edr_Attribute));
  if (entry == nullptr) return Error_OutOfMemory;
  // Both copies are made before the list is touched, so a failure leaves an existing attribute of
  // that name in place.
  entry->name = ustrdup(given->name);
  entry->value = given->value == nullptr ? nullptr : ustrdup(given->value);
  if (entry->name == nullptr || (given->value != nullptr && entry->value == nullptr)) {
    freeAttribute(entry);
    return Error_OutOfMemory;
  }
  // Walking by the address of each next pointer lets the first entry be unlinked like any other.
  // Stopping at one match is enough, because each addition here removes the earlier string entry
  // of that name. With role, lang in the list, setting LANG gives LANG, role.
  for (Edr_Attribute **at = &o->attributes; *at != nullptr; at = &(*at)->next) {
    if ((*at)->kind == 0 && ustrcasecmp((*at)->name, given->name) == 0) {
      Edr_Attribute *old = *at;
      *at = old->next;
      freeAttribute(old);
      break;
    }
  }
  entry->next = o->attributes;
  o->attributes = entry;
  return 0;
}

int Edr_Obj_setW3CPropertyString(Edr *doc, Edr_Obj group, const uint16_t *name, const uint16_t *value) {
  if (doc == nullptr || group == nullptr || name == nullptr) return Error_BadArgument;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  if (Edr_getObjectType(group) != Edr_ObjectType_Group) {
    Edr_writeUnlockDocument(doc);
    return Error_Edr_NotGroup;
  }
  // The casts drop const only to fill the structure; the call below copies both strings and does
  // not write to them.
  Edr_Attribute given = {nullptr, 0, (uint16_t *)name, (uint16_t *)value};
  err = Edr_setPropertyValueXInternal(doc, group, &given);
  Edr_writeUnlockDocument(doc);
  return err;
}

const uint16_t *Edr_Internal_getW3CProperty(Edr_Obj group, const uint16_t *name) {
  if (group == nullptr || name == nullptr || Edr_getObjectType(group) != Edr_ObjectType_Group) return nullptr;
  const Edr_GroupOptional *o = Edr_getGroupData(group)->optional;
  for (const Edr_Attribute *a = o == nullptr ? nullptr : o->attributes; a != nullptr; a = a->next)
    if (a->kind == 0 && ustrcasecmp(a->name, name) == 0) return a->value;
  return nullptr;
}

int Edr_Obj_getW3CPropertyString(Edr *doc, Edr_Obj group, const uint16_t *name, uint16_t **value) {
  if (value != nullptr) *value = nullptr;
  if (doc == nullptr || group == nullptr || name == nullptr || value == nullptr) return Error_BadArgument;
  Edr_readLockDocument(doc);
  int err = 0;
  const Edr_GroupOptional *o =
      Edr_getObjectType(group) == Edr_ObjectType_Group ? Edr_getGroupData(group)->optional : nullptr;
  // A non-group also ends here, since its record was taken as null above; an empty list is told
  // apart from a list that lacks the name.
  if (o == nullptr || o->attributes == nullptr) {
    err = Error_Edr_NoAttributes;
  } else {
    const Edr_Attribute *found = nullptr;
    // Takes the first entry with the name whatever its kind, and reports a non-string one as a bad
    // argument. Edr_Internal_getW3CProperty passes over such entries instead.
    for (const Edr_Attribute *a = o->attributes; a != nullptr && found == nullptr; a = a->next)
      if (ustrcasecmp(a->name, name) == 0) found = a;
    if (found == nullptr)
      err = Error_Edr_NoSuchAttribute;
    else if (found->kind != 0)
      err = Error_BadArgument;
    else if (found->value == nullptr || (*value = ustrdup(found->value)) == nullptr)
      err = Error_OutOfMemory;
  }
  Edr_readUnlockDocument(doc);
  return err;
}

// fn runs under the read lock and receives the stored strings, not copies. It must copy what it
// wants to keep, and must not call a setter here, which would ask for the write lock during the
// walk.
void Edr_Obj_enumerateW3CPropertyStrings(Edr *doc, Edr_Obj group, Edr_W3CPropertyFn fn, void *data) {
  if (doc == nullptr || group == nullptr || fn == nullptr) return;
  Edr_readLockDocument(doc);
  if (Edr_getObjectType(group) == Edr_ObjectType_Group) {
    const Edr_GroupOptional *o = Edr_getGroupData(group)->optional;
    for (const Edr_Attribute *a = o == nullptr ? nullptr : o->attributes; a != nullptr; a = a->next)
      if (a->kind == 0 && fn(data, a->name, a->value) != 0) break;
  }
  Edr_readUnlockDocument(doc);
}

int Edr_Obj_getW3CPropertyStringNS(void) { return 9; }
int Edr_Obj_setW3CPropertyStringNS(void) { return 9; }
int Edr_Obj_getW3CPropertyNode(void) { return 9; }
int Edr_Obj_setW3CPropertyNode(void) { return 9; }
int Edr_Obj_getW3CPropertyNodeNS(void) { return 9; }
int Edr_Obj_setW3CPropertyNodeNS(void) { return 9; }

/* ---- property values the format keeps -------------------------------------------------------- */

int Edr_Obj_getPropertyValue(Edr *doc, Edr_Obj obj, int32_t id, void *arg, void **value) {
  if (value != nullptr) *value = nullptr;
  if (doc == nullptr || obj == nullptr || value == nullptr || id == 0) return Error_BadArgument;
  Edr_readLockDocument(doc);
  int err = Edr_Obj_handleValid(doc, obj);
  DocumentAgent *agent = (DocumentAgent *)doc->matchedAgent;
  // Without a hook the result is 0 and the value stays null, so a caller cannot take success as
  // proof of a value.
  if (err == 0 && agent != nullptr && agent->getPropertyValue != nullptr)
    err = agent->getPropertyValue(doc, obj, id, arg, value);
  Edr_readUnlockDocument(doc);
  return err;
}

int Edr_Obj_setPropertyValue(Edr *doc, Edr_Obj obj, int32_t id, void *arg, void *value) {
  if (doc == nullptr || obj == nullptr || value == nullptr || id == 0) return Error_BadArgument;
  Edr_readLockDocument(doc);
  int err = Edr_Obj_handleValid(doc, obj);
  // The lock is released before the hook runs, since a hook that stores through the setters here
  // needs the write lock.
  Edr_readUnlockDocument(doc);
  if (err != 0) return err;
  DocumentAgent *agent = (DocumentAgent *)doc->matchedAgent;
  if (agent == nullptr || agent->setPropertyValue == nullptr) return 0;
  return agent->setPropertyValue(doc, obj, id, arg, value);
}
