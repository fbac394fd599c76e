/*
 * Copies single objects, group attributes and whole subtrees by building new objects through the
 * primitive constructors. A deep copy first lists the subtree, parents before children, and claims
 * every listed object under the source's read lock; it then lets go of that lock and makes the
 * copies one by one with cloneNode, which takes the locks it needs itself. Groups continue into
 * Edr_Internal_Obj_clone, which copies their attributes while lockPair holds both documents. At
 * the end the handles of the inner copies are released and the caller receives only the root's.
 */
#include "libraries/edr/tree/edr_clone.h"

#include <string.h>

#include "libraries/edr/loading/cde_event.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/images/image.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/path.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// One source object of a deep copy. Entries are in visiting order, so a parent's index is lower
// than its children's and its copy has been attempted before they need it.
struct WorkEntry {
  Edr_Obj source; // claimed
  int32_t parent; // index of the parent's entry
  Edr_Obj copy;   // claimed handle, null until made
};

// Whether a is locked before b: the lower document id first, the record
// address breaking a tie (documents made without a tracker all have id 0).
bool lockedFirst(const Edr *a, const Edr *b) {
  if (a->id != b->id) return a->id < b->id;
  return (uintptr_t)a < (uintptr_t)b;
}

// Takes src's read lock and dst's write lock in the order lockedFirst gives. For ids 3 and 7, a
// copy from 3 to 7 and one from 7 to 3 both start with document 3, so neither can hold what the
// other waits for. Only the write lock can fail, and after a failure no lock is held.
int lockPair(Edr *src, Edr *dst) {
  // Within one document the write lock alone covers reading as well; unlockPair makes the same
  // distinction.
  if (src == dst) return Edr_writeLockDocument(dst);
  if (lockedFirst(dst, src)) {
    int err = Edr_writeLockDocument(dst);
    if (err == 0) Edr_readLockDocument(src);
    return err;
  }
  Edr_readLockDocument(src);
  int err = Edr_writeLockDocument(dst);
  if (err != 0) Edr_readUnlockDocument(src);
  return err;
}

void unlockPair(Edr *src, Edr *dst) {
  Edr_writeUnlockDocument(dst);
  if (src != dst) Edr_readUnlockDocument(src);
}

// Style names of src's document given the ids the same rules get in dst's.
int translateStyleNames(Edr *srcDoc, const int32_t *names, Edr *dstDoc, int32_t **out, int *count) {
  *out = nullptr;
  *count = 0;
  // No list is a success with *out null and a count of 0.
  if (names == nullptr) return 0;
  int n = 0;
  while (names[n] != 0) n++;
  // One slot more than the names, for the terminating 0, which is included in the returned count.
  int32_t *ids = (int32_t *)Pal_Mem_malloc(((size_t)n + 1) * sizeof(int32_t));
  if (ids == nullptr) return Error_OutOfMemory;
  // Starting from the old ids means that a name for which no rule is found keeps its id. For
  // example {12, 15, 0} with only 12 translated, to 40, becomes {40, 15, 0} with a count of 3.
  for (int i = 0; i <= n; i++) ids[i] = names[i];
  // Within one document the ids already fit, so the loop does not run.
  for (int i = 0; i < n && srcDoc != dstDoc; i++) {
    Edr_StyleRule *rule = nullptr;
    int err = Edr_StyleSheet_findRuleBySelector(srcDoc, names[i], &rule);
    if (err == 0 && rule != nullptr) {
      int32_t selector = 0;
      err = Edr_StyleSheet_addRuleUnique(dstDoc, &rule, &selector);
      if (err == Error_NotFound) err = 0; // no sheet there: the id travels unchanged
      else if (err == 0) ids[i] = selector;
    }
    // Runs on every path. The add was given the pointer's address, so this acts on whatever that
    // call left in it.
    Edr_StyleRule_destroy(rule);
    if (err != 0) {
      Pal_Mem_free(ids);
      return err;
    }
  }
  *out = ids;
  *count = n + 1;
  return 0;
}

// An image with a source URL becomes a new URL image of that URL; one
// without becomes an object on a second handle of the same decoded image.
int cloneImage(Edr *srcDoc, Edr_Obj obj, Edr_Obj parentCopy, int position, Edr *dstDoc, Edr_Obj *copy) {
  Url *url = nullptr;
  int32_t dispRes = 0, width = 0, height = 0;
  uint32_t flags = 0;
  // The source flag and the image pointer are read, and the second handle is made, under one read
  // lock, so the image cannot be replaced in between.
  Edr_readLockDocument(srcDoc);
  bool fromUrl = Edr_getImageUrlData(obj)->source != nullptr;
  Image_Handle *image = Edr_getImageUrlData(obj)->image;
  Image_Handle *second = nullptr;
  int err = fromUrl || image == nullptr ? 0 : Image_createFromImage(image, &second);
  Edr_readUnlockDocument(srcDoc);
  if (err != 0) return err;
  if (!fromUrl) {
    // *copy stays null, which the callers take as not copied, without an error.
    if (second == nullptr) return 0; // nothing decoded to share
    return Edr_Primitive_imageHandle(dstDoc, parentCopy, position, copy, second);
  }
  err = Edr_Obj_getImageUrlAttrs(srcDoc, nullptr, obj, &url, nullptr, &dispRes, &width, &height, &flags, nullptr);
  // The object was seen to have a source above, so a success without a URL is treated as a failed
  // allocation.
  if (err == 0 && url == nullptr) err = Error_OutOfMemory;
  if (err == 0) err = Edr_Primitive_imageUrl(dstDoc, parentCopy, position, copy, url, dispRes, 0, 0, width, height, flags);
  Url_destroy(url);
  return err;
}

int cloneNode(Edr *srcDoc, Edr_Obj obj, Edr_Obj parentCopy, Edr *dstDoc, Edr_Obj *copy) {
  *copy = nullptr;
  // Only the top of a copy has no parent and stays unattached. Children are appended last, so
  // making them in source order keeps the order of siblings.
  int position = parentCopy != nullptr ? Edr_InsertPosition_LastChild : Edr_InsertPosition_Unattached;
  switch (Edr_getObjectType(obj)) {
  case Edr_ObjectType_Group: {
    int32_t type = 0;
    int err = Edr_Obj_getGroupType(srcDoc, obj, &type);
    if (err == 0) err = Edr_Primitive_group(dstDoc, parentCopy, position, type, copy);
    if (err != 0) return err;
    // Both locks are taken only now because the constructor above is called with none held. If the
    // attribute copy fails, *copy stays set so that Edr_Obj_cloneCreate can release the object.
    err = lockPair(srcDoc, dstDoc);
    if (err != 0) return err;
    err = Edr_Internal_Obj_clone(srcDoc, obj, dstDoc, *copy);
    unlockPair(srcDoc, dstDoc);
    return err;
  }
  case Edr_ObjectType_Path: {
    Edr_readLockDocument(srcDoc);
    // The path is duplicated under the read lock; the constructor then works on the private copy
    // after the lock is gone.
    Wasp_Path *path = Wasp_Path_copy((const Wasp_Path *)Edr_getPathData(obj));
    Edr_readUnlockDocument(srcDoc);
    if (path == nullptr) return Error_OutOfMemory;
    return Edr_Primitive_path(dstDoc, parentCopy, position, copy, path);
  }
  case Edr_ObjectType_Text: {
    uint16_t *text = nullptr;
    int32_t length = 0;
    // The text arrives in a buffer owned here, which is freed whether or not the object was made.
    int err = Edr_Obj_getText(srcDoc, obj, &text);
    if (err == 0) err = Edr_Obj_getTextLength(srcDoc, obj, &length);
    if (err == 0) err = Edr_Primitive_text(dstDoc, parentCopy, position, copy, text, length);
    Pal_Mem_free(text);
    return err;
  }
  case Edr_ObjectType_Style: {
    Edr_Style_Property p;
    // Cleared first so that the destroy at the end is valid even when the copy fails.
    Edr_Style_clearProperty(&p);
    Edr_readLockDocument(srcDoc);
    int err = Edr_Style_copyProperty(&p, Edr_getStyleData(obj));
    Edr_readUnlockDocument(srcDoc);
    if (err == 0) err = Edr_Primitive_style(dstDoc, parentCopy, position, copy, &p);
    Edr_Style_destroyProperty(&p);
    return err;
  }
  case Edr_ObjectType_CompactPath: {
    Edr_readLockDocument(srcDoc);
    const Edr_CompactPathBlock *block = *Edr_getCompactPathData(obj);
    int32_t count = block->count;
    // At least one word is allocated, so a null result means lack of memory even for an empty
    // path. The words are copied out because the block may only be read under the source's lock.
    int32_t *words = (int32_t *)Pal_Mem_malloc((size_t)(count > 0 ? count : 1) * sizeof(int32_t));
    if (words != nullptr && count > 0) memcpy(words, block->words, (size_t)count * sizeof(int32_t));
    Edr_readUnlockDocument(srcDoc);
    if (words == nullptr) return Error_OutOfMemory;
    int err = Edr_Primitive_compactPath(dstDoc, parentCopy, position, copy, words, count);
    Pal_Mem_free(words);
    if (err != 0) return err;
    // The reference change needs the write lock, which was not held during the constructor call.
    err = Edr_writeLockDocument(dstDoc);
    if (err == 0) {
      err = Edr_compactPath_refChange(dstDoc, *copy, -1);
      Edr_writeUnlockDocument(dstDoc);
    }
    return err;
  }
  case Edr_ObjectType_Image:
    return cloneImage(srcDoc, obj, parentCopy, position, dstDoc, copy);
  default:
    // Views, compact texts and tables are not copied here.
    return 0;
  }
}

// Result of the first pass of a deep copy; it sets the size of the work array.
struct CountState {
  int32_t count;
};

int countPre(Edr *, Edr_Obj, int *, int *, void *data) {
  ((CountState *)data)->count++;
  return 0;
}

// State of the second pass. used counts the entries whose source has been claimed, and parent is
// the index of the group whose children are being visited.
struct FillState {
  Edr *doc;
  WorkEntry *work;
  int32_t used;
  int32_t capacity;
  int32_t parent;
};

int fillPre(Edr *doc, Edr_Obj obj, int *stop, int *, void *data) {
  FillState *f = (FillState *)data;
  // Counting and filling happen under the same read lock, so the array should suffice; this test
  // keeps a mismatch from writing past its end.
  if (f->used == f->capacity) {
    *stop = 1;
    return 0;
  }
  // The claim keeps the object alive after the read lock is released. It is made before the entry
  // is counted, so used never includes an object that was not claimed.
  int err = Edr_Object_claimReference(doc, obj);
  if (err != 0) return err;
  WorkEntry *e = &f->work[f->used];
  e->source = obj;
  // The first entry names itself as parent; the copy loop treats index 0 separately.
  e->parent = f->used == 0 ? 0 : f->parent;
  e->copy = nullptr;
  if (Edr_getObjectType(obj) == Edr_ObjectType_Group) f->parent = f->used;
  f->used++;
  return 0;
}

// Example: group 0 holds group 1, which holds text 2, and then text 3. Entering group 1 sets
// parent to 1, so text 2 gets parent 1; leaving group 1 sets it back to 0, which text 3 then gets.
int fillPost(Edr *, Edr_Obj obj, int *, void *data) {
  FillState *f = (FillState *)data;
  // After a group's children the current parent is the group itself:
  // step back to its parent.
  if (Edr_getObjectType(obj) == Edr_ObjectType_Group && f->used > 0) f->parent = f->work[f->parent].parent;
  return 0;
}

// data is the root of the copy. Its handle is kept for the caller, while those of the objects
// below it are given up, as the tree holds them.
int releaseCopy(Edr *doc, Edr_Obj obj, int *, int *, void *data) {
  if (obj != (Edr_Obj)data) Edr_Obj_releaseHandle(doc, obj);
  return 0;
}

} // namespace

// Copies the attributes in seven steps. A failure returns at once and leaves the steps already
// done in place on dst. Optional parts that src lacks do not clear those of dst.
int Edr_Internal_Obj_clone(Edr *srcDoc, Edr_Obj src, Edr *dstDoc, Edr_Obj dst) {
  int err = Edr_Obj_groupValid(srcDoc, src);
  if (err == 0) err = Edr_Obj_groupValid(dstDoc, dst);
  // A null handle is refused here even if the validity check lets it pass, since both objects are
  // dereferenced below.
  if (err == 0 && (src == nullptr || dst == nullptr)) err = Error_Edr_DeadHandle;
  if (err != 0) return err;
  // 1. The manager type, without its data.
  dst->flags = (dst->flags & ~(uint32_t)Edr_Flag_ManagerMask) | (src->flags & Edr_Flag_ManagerMask);
  // 2. Private data.
  err = Edr_Obj_clonePrivData(srcDoc, src, dstDoc, dst);
  if (err != 0) return err;
  const Edr_Group *s = Edr_getGroupData(src);
  const Edr_GroupOptional *so = s->optional;
  // 3. Named attributes, oldest first so that the copy's list has src's order.
  if (so != nullptr && so->attributes != nullptr) {
    int n = 0;
    for (const Edr_Attribute *a = so->attributes; a != nullptr; a = a->next) n++;
    // Adding at the head reverses the order, so the source is walked from its end: for three
    // attributes i runs 2, 1, 0. The list has single links, hence the walk from the head in each
    // round.
    for (int i = n - 1; i >= 0 && err == 0; i--) {
      const Edr_Attribute *a = so->attributes;
      for (int k = 0; k < i; k++) a = a->next;
      // Only attributes of kind 0 are copied.
      if (a->kind != 0) continue;
      Edr_GroupOptional *dopt = nullptr;
      if (Edr_Object_createGroupOptional(dst) != 0) return Error_OutOfMemory;
      dopt = Edr_getGroupData(dst)->optional;
      Edr_Attribute *e = (Edr_Attribute *)Pal_Mem_calloc(1, sizeof(Edr_Attribute));
      if (e == nullptr) return Error_OutOfMemory;
      e->name = ustrdup(a->name);
      // A missing value stays null and is not turned into an empty string.
      e->value = a->value == nullptr ? nullptr : ustrdup(a->value);
      if (e->name == nullptr || (a->value != nullptr && e->value == nullptr)) {
        Pal_Mem_free(e->name);
        Pal_Mem_free(e->value);
        Pal_Mem_free(e);
        return Error_OutOfMemory;
      }
      // An attribute of dst with the same name, ignoring case, is removed first, so the copied
      // value replaces it. Walking by the address of the link lets the head be unlinked like any
      // other entry.
      for (Edr_Attribute **at = &dopt->attributes; *at != nullptr; at = &(*at)->next)
        if ((*at)->kind == 0 && ustrcasecmp((*at)->name, e->name) == 0) {
          Edr_Attribute *old = *at;
          *at = old->next;
          Pal_Mem_free(old->name);
          Pal_Mem_free(old->value);
          Pal_Mem_free(old);
          break;
        }
      e->next = dopt->attributes;
      dopt->attributes = e;
    }
  }
  // 4. The three rules, as private copies installed on dst.
  for (int kind = Edr_RuleKind_Attr; kind <= Edr_RuleKind_InlineStyle && so != nullptr; kind++) {
    Edr_StyleRule *copy = nullptr;
    // A kind for which src has no rule gives a null copy and is skipped, so dst keeps its own rule
    // of that kind.
    err = Edr_Internal_Obj_getGroupStyleRule(srcDoc, src, kind, &copy);
    if (err == 0 && copy != nullptr) err = Edr_Internal_Obj_setGroupStyleRule(dstDoc, dst, kind, copy);
    if (err != 0) return err;
  }
  // 5. Style names, translated between documents through their sheets.
  int32_t one[2];
  // The small array is scratch space for this call; names may point into it, so it has to stay in
  // scope until the names are translated.
  const int32_t *names = Edr_Group_styleNames(s, one);
  if (names != nullptr) {
    int32_t *ids = nullptr;
    int count = 0;
    err = translateStyleNames(srcDoc, names, dstDoc, &ids, &count);
    if (err == 0) err = Edr_Internal_Obj_setGroupStyles(dstDoc, dst, ids, count);
    // The translated list still belongs to this function after the call and is freed on success
    // and failure alike.
    Pal_Mem_free(ids);
    if (err != 0) return err;
  }
  // 6. Id, name, hyperlink and target.
  if (so != nullptr) {
    if (Edr_Object_createGroupOptional(dst) != 0) return Error_OutOfMemory;
    Edr_GroupOptional *d = Edr_getGroupData(dst)->optional;
    // The comparison must come before the assignment; an equal id does not mark the object as
    // changed.
    if (d->id != so->id) Edr_Object_markChanged(dst);
    d->id = so->id;
    d->name = so->name;
    d->target = so->target;
    if (so->hyperlink != nullptr) {
      // The new URL is made before the old one is destroyed, so running out of memory leaves dst's
      // hyperlink as it was.
      Url *url = Url_copyPacked(so->hyperlink);
      if (url == nullptr) return Error_OutOfMemory;
      Url_destroy(d->hyperlink);
      d->hyperlink = url;
      d->hyperlinkFlags = so->hyperlinkFlags;
    }
  }
  // 7. Event handlers with text, in order, ahead of any dst already had.
  const Edr_EventHandler *h = so == nullptr ? nullptr : (const Edr_EventHandler *)so->eventHandlers;
  // The copies are gathered on a separate chain, so a failure halfway leaves dst's handlers
  // untouched. tail is the address of the last link, which keeps the source order.
  Edr_EventHandler *copies = nullptr, **tail = &copies;
  for (; h != nullptr; h = h->next) {
    // Handlers without text are left out.
    if (h->text == nullptr) continue;
    Edr_EventHandler *e = (Edr_EventHandler *)Pal_Mem_calloc(1, sizeof(Edr_EventHandler));
    if (e != nullptr) e->text = ustrdup(h->text);
    if (e == nullptr || e->text == nullptr) {
      // This handler is not on the chain yet, so it is freed on its own before the chain.
      Pal_Mem_free(e);
      Edr_EventHandler_freeChain(copies);
      return Error_OutOfMemory;
    }
    e->type = h->type;
    e->phase = h->phase;
    e->listenerKey = h->listenerKey;
    e->dynamicKey = h->dynamicKey;
    *tail = e;
    tail = &e->next;
  }
  if (copies != nullptr) {
    if (Edr_Object_createGroupOptional(dst) != 0) {
      Edr_EventHandler_freeChain(copies);
      return Error_OutOfMemory;
    }
    Edr_GroupOptional *d = Edr_getGroupData(dst)->optional;
    *tail = (Edr_EventHandler *)d->eventHandlers;
    // With handlers A and B copied and C already on dst, the list becomes A, B, C.
    d->eventHandlers = copies;
  }
  return 0;
}

// One write lock covers both groups, as they share a document. The manager is notified only after
// the lock is released, and only when the copy succeeded.
int Edr_Obj_clone(Edr *doc, Edr_Obj src, Edr_Obj dst) {
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  err = Edr_Internal_Obj_clone(doc, src, doc, dst);
  Edr_writeUnlockDocument(doc);
  if (err == 0) err = Edr_notifyDocManager(doc);
  return err;
}

// A shallow copy is a single cloneNode; a deep one goes through the work list. *copy is set only
// on full success, and then its handle belongs to the caller.
int Edr_Obj_cloneCreate(Edr *srcDoc, Edr_Obj obj, int deep, Edr *dstDoc, Edr_Obj *copy) {
  *copy = nullptr;
  if (srcDoc == nullptr || dstDoc == nullptr || obj == nullptr) return Error_BadArgument;
  Edr_Obj root = nullptr;
  int err = 0;
  if (!deep) {
    err = cloneNode(srcDoc, obj, nullptr, dstDoc, &root);
  } else {
    Edr_readLockDocument(srcDoc);
    CountState counted = {0};
    err = Edr_traverse(srcDoc, countPre, nullptr, &counted, 0, obj);
    // One spare entry keeps the allocation from having size zero, and the zeroed memory makes
    // every copy handle start as null.
    WorkEntry *work = err == 0 ? (WorkEntry *)Pal_Mem_calloc((size_t)counted.count + 1, sizeof(WorkEntry)) : nullptr;
    FillState fill = {srcDoc, work, 0, counted.count, 0};
    if (err == 0 && work == nullptr)
      err = Error_OutOfMemory;
    else if (err == 0)
      err = Edr_traverse(srcDoc, fillPre, fillPost, &fill, 0, obj);
    // Released before copying, because cloneNode takes the locks itself; the claims keep the
    // listed objects alive from here on.
    Edr_readUnlockDocument(srcDoc);
    // Goes on after an error, since every claimed source must still be released; only the copying
    // stops.
    for (int32_t i = 0; work != nullptr && i < fill.used; i++) {
      if (err == 0) {
        Edr_Obj parentCopy = i == 0 ? nullptr : work[work[i].parent].copy;
        // A child of something that was not copied (a view) is not copied either.
        if (i == 0 || parentCopy != nullptr) err = cloneNode(srcDoc, work[i].source, parentCopy, dstDoc, &work[i].copy);
        // Recorded even when this step failed, so that the clean-up below finds a group whose
        // attribute copy went wrong.
        if (i == 0) root = work[0].copy;
      }
      Edr_Object_releaseReference(srcDoc, work[i].source);
    }
    Pal_Mem_free(work);
    if (root != nullptr) {
      Edr_readLockDocument(dstDoc);
      // An error of this walk cannot be returned without hiding the result of the copy, so it is
      // only signalled.
      Error_signalOomIfOom(Edr_traverse(dstDoc, releaseCopy, nullptr, root, 0, root));
      Edr_readUnlockDocument(dstDoc);
    }
  }
  if (err != 0) {
    if (root != nullptr) Edr_Obj_releaseHandle(dstDoc, root);
    return err;
  }
  // No error but no object either: the top object is of a kind that is not copied, or an image
  // with nothing to share.
  if (root == nullptr) return Error_Edr_CopyEmpty;
  *copy = root;
  return 0;
}
