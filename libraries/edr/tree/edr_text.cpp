/*
 * Reads, replaces, edits and splits the characters of text objects, and passes inner HTML and
 * inner text requests to the document's agent. Edr_Obj_setText, Edr_Obj_editText and
 * Edr_Obj_splitText each build a complete new buffer and install it through
 * Edr_Obj_setTextInternal under the write lock. The object owns that buffer once the install
 * returns 0; on an error it is still the caller's to free. The agent functions check their target
 * under the read lock and release it before they call a hook.
 */
#include "libraries/edr/tree/edr_text.h"

#include <stddef.h>
#include <string.h>

#include "libraries/core/agent_list.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/strings/text/ustring_text.h"

namespace {

int isText(Edr_Obj obj) { return obj != nullptr && Edr_getObjectType(obj) == Edr_ObjectType_Text; }

// A normalised, NUL-terminated copy of count units; *length its length.
uint16_t *normalisedCopy(const uint16_t *chars, int32_t count, int32_t *length) {
  // The limit keeps the byte size, NUL included, within an int32_t. Null stands for a refused
  // count as well as a failed allocation, and the callers report both as out of memory.
  if (count < 0 || (size_t)count > (size_t)INT32_MAX / sizeof(uint16_t) - 2) return nullptr;
  // Sized from the count before normalising, so this relies on Ustring_normalise not lengthening
  // the text.
  uint16_t *buffer = (uint16_t *)Pal_Mem_malloc(((size_t)count + 1) * sizeof(uint16_t));
  if (buffer == nullptr) return nullptr;
  *length = count == 0 ? 0 : Ustring_normalise(buffer, chars, count);
  buffer[*length] = 0;
  return buffer;
}

// The object ends where storage would begin, so it has no room for inline characters; it can only
// carry a separate buffer through chars.
int makeSpare(Edr *doc, Edr_Obj *spare) {
  int err = Edr_Object_createObject(doc, spare, Edr_ObjectType_Text, offsetof(Edr_Text, storage));
  if (err != 0) return err;
  Edr_Text *t = Edr_getTextData(*spare);
  t->chars = nullptr;
  t->length = 0;
  return 0;
}

} // namespace

int Edr_Obj_getText(Edr *doc, Edr_Obj obj, uint16_t **text) {
  *text = nullptr;
  Edr_readLockDocument(doc);
  int err = 0;
  if (!isText(obj)) {
    err = Error_Edr_NotText;
  } else {
    const Edr_Text *t = Edr_getTextData(obj);
    *text = Edr_Text_dupChars(t, 0, t->length);
    if (*text == nullptr) err = Error_OutOfMemory;
  }
  Edr_readUnlockDocument(doc);
  return err;
}

// The length counts UTF-16 units without the NUL, and stays 0 when obj is not a text object.
int Edr_Obj_getTextLength(Edr *doc, Edr_Obj obj, int32_t *length) {
  *length = 0;
  Edr_readLockDocument(doc);
  int err = isText(obj) ? 0 : (int)Error_Edr_NotText;
  if (err == 0) *length = Edr_getTextData(obj)->length;
  Edr_readUnlockDocument(doc);
  return err;
}

// The caller holds the write lock and has checked that obj is a text object. buffer must come from
// Pal_Mem_malloc, be NUL-terminated and already normalised, since it is installed as it stands.
int Edr_Obj_setTextInternal(Edr *doc, Edr_Obj obj, uint16_t *buffer, int32_t length) {
  if (doc == nullptr || obj == nullptr) return Error_BadArgument;
  Edr_Text *t = Edr_getTextData(obj);
  // The spare object that carries a replaced buffer to the next purge is
  // made first, then the change is recorded while the old characters are
  // still in place: nothing changes when either fails.
  Edr_Obj spare = nullptr;
  // Inline characters, wide or narrow, stay with the object.
  if (t->chars != t->storage && t->chars != nullptr) {
    int err = makeSpare(doc, &spare);
    if (err != 0) return err;
  }
  const Edr_Hooks *hooks = Edr_hooksOf(doc->context);
  int recorded = hooks != nullptr ? hooks->changeSetReplaceText(doc, obj, buffer, length) : 0;
  if (recorded != 0) {
    // The spare does not carry the old buffer yet, so destroying it leaves the object's text
    // intact.
    if (spare != nullptr) Edr_destroyObject(doc, spare);
    return recorded;
  }
  if (spare != nullptr) {
    Edr_Text *s = Edr_getTextData(spare);
    // The old buffer changes owner here and is not freed; it lives on with the spare in the
    // unattached list.
    s->chars = t->chars;
    s->length = t->length;
    Edr_moveToUnattached(doc, spare, spare);
  }
  t->chars = buffer;
  t->length = length;
  Edr_Object_markChanged(obj);
  // A failed notification is only signalled, not returned: the object already owns buffer, and an
  // error would make the callers free it.
  Error_signalOomIfOom(Edr_notifyDocManager(doc));
  return 0;
}

int Edr_Obj_setText(Edr *doc, Edr_Obj obj, const uint16_t *chars, int32_t count) {
  if (chars == nullptr && count > 0) return Error_BadArgument;
  int32_t length = 0;
  // Copying and normalising come before the write lock, which then covers only the type check and
  // the swap.
  uint16_t *buffer = normalisedCopy(chars, count, &length);
  if (buffer == nullptr) return Error_OutOfMemory;
  int err = Edr_writeLockDocument(doc);
  if (err == 0) {
    err = isText(obj) ? Edr_Obj_setTextInternal(doc, obj, buffer, length) : (int)Error_Edr_NotText;
    Edr_writeUnlockDocument(doc);
  }
  if (err != 0) Pal_Mem_free(buffer);
  return err;
}

int Edr_Obj_editText(Edr *doc, Edr_Obj obj, int32_t pos, int32_t removeCount, const uint16_t *chars,
                     int32_t count) {
  if ((chars == nullptr && count != 0) || count < 0) return Error_BadArgument;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  uint16_t *buffer = nullptr;
  if (!isText(obj)) {
    err = Error_Edr_NotText;
  } else {
    const Edr_Text *t = Edr_getTextData(obj);
    int64_t length = t->length, at = pos;
    // A negative position counts back from the end, with -1 meaning after the last unit. For
    // length 5, -1 becomes 5 (append), -6 becomes 0 and -7 is out of range.
    if (at < 0) at += length + 1;
    if (at < 0 || at > length || removeCount < 0) {
      err = Error_Edr_OutOfRange;
    } else {
      // Removing past the end is cut to what is there: at 3 of 5 units, a removeCount of 10
      // removes 2. The sums are 64-bit so that the size can be checked before it is narrowed.
      int64_t removed = removeCount > length - at ? length - at : removeCount;
      int64_t size = length - removed + count + 1;
      buffer = size > INT32_MAX ? nullptr : (uint16_t *)Pal_Mem_malloc((size_t)size * sizeof(uint16_t));
      if (buffer == nullptr) {
        err = Error_OutOfMemory;
      } else {
        Edr_Text_copyChars(t, 0, (int32_t)at, buffer);
        // Only the inserted characters are normalised, and the tail goes after the number of units
        // that produced, which may be below count. Replacing 3 units at 1 in "hello" with "ipp"
        // copies "h", adds "ipp", then copies "o" from offset 4, giving "hippo".
        int32_t added = count == 0 ? 0 : Ustring_normalise(buffer + at, chars, count);
        Edr_Text_copyChars(t, (int32_t)(at + removed), (int32_t)(length - at - removed), buffer + at + added);
        int32_t total = (int32_t)(length - removed + added);
        buffer[total] = 0;
        err = Edr_Obj_setTextInternal(doc, obj, buffer, total);
      }
    }
  }
  Edr_writeUnlockDocument(doc);
  if (err != 0) Pal_Mem_free(buffer);
  return err;
}

// obj keeps the units before index and a new text object right after it gets the rest: "abcdef" at
// 2 becomes "ab" and "cdef". At either end there is nothing to split, so the result is 0 with
// *newObj null.
int Edr_Obj_splitText(Edr *doc, Edr_Obj obj, int32_t index, Edr_Obj *newObj) {
  if (newObj != nullptr) *newObj = nullptr;
  if (!isText(obj)) return Error_BadArgument;
  if (index == 0) return 0;
  // Copy, cut, insert and install under one write lock: an edit made by
  // another thread can neither slip in between nor be overwritten.
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  const Edr_Text *t = Edr_getTextData(obj);
  int32_t length = t->length;
  if (index < 0 || index > length) {
    Edr_writeUnlockDocument(doc);
    return index == length ? 0 : Error_Edr_OutOfRange;
  }
  if (index == length) {
    Edr_writeUnlockDocument(doc);
    return 0;
  }
  int32_t tail = length - index;
  uint16_t *head = (uint16_t *)Pal_Mem_malloc(((size_t)index + 1) * sizeof(uint16_t));
  Edr_Obj made = nullptr;
  if (head == nullptr) {
    err = Error_OutOfMemory;
  } else {
    Edr_Text_copyChars(t, 0, index, head);
    head[index] = 0;
    err = Edr_Object_createObject(doc, &made, Edr_ObjectType_Text,
                                  offsetof(Edr_Text, storage) + ((size_t)tail + 2) * sizeof(uint16_t));
  }
  if (err == 0) {
    Edr_Text *n = Edr_getTextData(made);
    // The second half keeps its characters inline in the object, so they need no buffer of their
    // own.
    n->chars = n->storage;
    Edr_Text_copyChars(t, index, tail, n->storage);
    n->length = tail;
    n->storage[tail] = 0;
    // The new object goes in before obj is shortened, so a failure here only has to destroy the
    // new object.
    err = Edr_insertObjectInternal(doc, obj, Edr_InsertPosition_After, made, made, 1, newObj);
    if (err != 0) {
      Edr_destroyObject(doc, made);
      made = nullptr;
    }
  }
  if (err == 0) {
    err = Edr_Obj_setTextInternal(doc, obj, head, index);
    if (err != 0) {
      // The text stays whole: take the new object out again. It goes to
      // the unattached objects rather than being freed, as the open change
      // set may hold a reference to it; the write lock is held, so the
      // handle is given back without taking a lock.
      if (newObj != nullptr && *newObj != nullptr) {
        Edr_Handle_releaseReference(doc, *newObj);
        *newObj = nullptr;
      }
      Edr_moveToUnattached(doc, made, made);
    }
  }
  Edr_writeUnlockDocument(doc);
  // On success head is already obj's text; it is freed only when it was not installed.
  if (err != 0) Pal_Mem_free(head);
  return err;
}

// Makes the buffer and the spare together, or neither. Both outputs must be null on entry, so that
// nothing the caller already holds is overwritten, and both are the caller's on success.
int Edr_Obj_getNewText(Edr *doc, const uint16_t *chars, int32_t count, uint16_t **buffer, Edr_Obj *spare,
                       int32_t *length) {
  if (chars == nullptr || buffer == nullptr || spare == nullptr || *buffer != nullptr || *spare != nullptr ||
      count == 0)
    return Error_BadArgument;
  int32_t n = 0;
  *buffer = normalisedCopy(chars, count, &n);
  if (*buffer == nullptr) return Error_OutOfMemory;
  int err = makeSpare(doc, spare);
  if (err != 0) {
    Pal_Mem_free(*buffer);
    *buffer = nullptr;
    return err;
  }
  if (length != nullptr) *length = n;
  return 0;
}

Font_Lang *Edr_Internal_getFontLang(Edr *doc) { return doc->fontLanguages; }

/* ---- content the format supplies ----------------------------------------------------------- */

namespace {

DocumentAgent *agentOf(Edr *doc) { return (DocumentAgent *)doc->matchedAgent; }

// The group check under the read lock.
int checkGroup(Edr *doc, Edr_Obj group) {
  Edr_readLockDocument(doc);
  int err = Edr_Obj_groupValid(doc, group);
  // A null group that gets through the validity check is refused here, because the callers go on
  // to use the group.
  if (err == 0 && group == nullptr) err = 0x601;
  Edr_readUnlockDocument(doc);
  return err;
}

int getContent(Edr *doc, Edr_Obj group, uint16_t **text, bool html) {
  if (text == nullptr) return Error_MissingArgument;
  *text = nullptr;
  int err = checkGroup(doc, group);
  if (err != 0) return err;
  DocumentAgent *agent = agentOf(doc);
  // No agent or no hook counts as success with *text null, so callers must expect null along with
  // 0.
  if (agent == nullptr) return 0;
  auto hook = html ? agent->getInnerHtml : agent->getInnerText;
  return hook == nullptr ? 0 : hook(doc->context, agent, doc, group, text);
}

} // namespace

int Edr_Obj_getInnerHtml(Edr *doc, Edr_Obj group, uint16_t **text) { return getContent(doc, group, text, true); }

int Edr_Obj_getInnerText(Edr *doc, Edr_Obj group, uint16_t **text) { return getContent(doc, group, text, false); }

int Edr_Obj_insertHtml(Edr *doc, Edr_Obj obj, const uint16_t *markup, int markupLength, int mode) {
  int err = 0;
  // Modes 1 to 3 need obj to be a group; for the other modes any valid object will do as the
  // reference point of the insertion.
  if (mode >= 1 && mode <= 3) {
    err = checkGroup(doc, obj);
  } else {
    Edr_readLockDocument(doc);
    err = obj == nullptr ? 0x601 : Edr_Obj_handleValid(doc, obj);
    Edr_readUnlockDocument(doc);
  }
  if (err != 0) return err;
  DocumentAgent *agent = agentOf(doc);
  // This test comes before mode 3 empties the group, so a document whose agent cannot insert
  // markup keeps its contents.
  if (agent == nullptr || agent->insertHtml == nullptr) return 0;
  if (mode == 3) {
    err = Edr_Obj_destroyGroupContents(doc, obj);
    if (err != 0) return err;
  }
  if (mode == 2 || mode == 3) return agent->insertHtml(doc->context, agent, doc, obj, markup, markupLength);
  Edr_Obj holder = nullptr;
  // For the remaining modes the agent fills an unattached holder group, and the content is then
  // inserted relative to obj with mode as the position. If the agent fails, nothing has been
  // inserted at obj.
  err = Edr_Primitive_group(doc, nullptr, Edr_InsertPosition_Unattached, 0, &holder);
  if (err != 0) return err;
  err = agent->insertHtml(doc->context, agent, doc, holder, markup, markupLength);
  if (err == 0) {
    Edr_Obj first = nullptr;
    err = Edr_Obj_getFirstChild(doc, holder, &first);
    // Markup that produced no objects leaves first null, and the call succeeds without inserting.
    if (err == 0 && first != nullptr) err = Edr_insertObject(doc, obj, (Edr_InsertPosition)mode, first, nullptr);
    Edr_Obj_releaseHandle(doc, first);
  }
  int destroyed = Edr_Obj_destroy(doc, holder); // consumes the claim
  // The holder is destroyed on success and failure alike; its own error is returned only when
  // nothing failed earlier.
  return err != 0 ? err : destroyed;
}

// Takes ownership of text and frees it on every path, even when the group is refused or there is
// no agent to use it.
int Edr_Obj_setInnerText(Edr *doc, Edr_Obj group, uint16_t *text) {
  int err = checkGroup(doc, group);
  DocumentAgent *agent = err == 0 ? agentOf(doc) : nullptr;
  if (agent != nullptr && agent->setInnerText != nullptr) {
    // The old contents go before the hook runs, so they are not restored when the hook fails.
    err = Edr_Obj_destroyGroupContents(doc, group);
    if (err == 0)
      err = agent->setInnerText(doc->context, agent, doc, group, text, text == nullptr ? 0 : ustrlen(text));
  }
  Pal_Mem_free(text);
  return err;
}
