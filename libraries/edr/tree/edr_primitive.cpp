/*
 * Builds document objects of several kinds (groups, texts, styles, paths and their compact forms)
 * and puts each into the tree at a position relative to a reference object. A constructor checks
 * its input, allocates the object and fills its payload, mostly before any lock is taken, then
 * passes it to a common step that inserts it under the document's write lock or destroys it.
 * Compact paths can share one block of words between objects. That block carries two counts, both
 * changed under the write lock once the block is reachable from the tree, and its lifetime follows
 * the count of objects.
 */
#include "libraries/edr/tree/edr_primitive.h"

#include <stddef.h>
#include <string.h>

#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/edr_internal.h"
#include "libraries/fonts/font_lang.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/path.h"
#include "libraries/strings/text/ustring_text.h"
#include "libraries/styles/edr_style.h"

// Inserts the new object obj under the write lock; frees it on failure.
// extra runs under the same lock once the insertion succeeded.
typedef void (*Edr_AfterInsert)(Edr *doc, Edr_Obj obj, Edr_Obj *out, void *data);

// Takes over obj whatever the result, so a caller must not touch or free it after a failure. The
// payload has to be complete on entry, because failure hands the object to the general destructor.
static int insertNew(Edr *doc, Edr_Obj ref, int position, Edr_Obj obj, Edr_Obj *out,
                     Edr_AfterInsert after = nullptr, void *data = nullptr) {
  int err = Edr_writeLockDocument(doc);
  if (err == 0) {
    // The caller got ref before the lock was held, so it is checked here, where the tree can no
    // longer change before the insertion.
    err = Edr_Obj_handleValid(doc, ref);
    if (err == 0) err = Edr_insertObjectInternal(doc, ref, position, obj, obj, 1, out);
    if (err == 0 && after != nullptr) after(doc, obj, out, data);
    Edr_writeUnlockDocument(doc);
  }
  // Reached with the lock released, or never obtained when locking itself failed.
  if (err != 0) Edr_destroyObject(doc, obj);
  return err;
}

int Edr_Primitive_group(Edr *doc, Edr_Obj ref, int position, int32_t groupType, Edr_Obj *out) {
  if (out != nullptr) *out = nullptr;
  Edr_Obj obj = nullptr;
  int err = Edr_Object_createGroup(doc, &obj, groupType);
  if (err != 0) return err;
  return insertNew(doc, ref, position, obj, out);
}

// Runs as insertNew's after step, so only text that really entered the tree is fed. For a 16-bit
// text data is null and unused.
static void feedLanguages(Edr *doc, Edr_Obj obj, Edr_Obj *out, void *data) {
  (void)out;
  Edr_Text *t = Edr_getTextData(obj);
  // A narrow text's characters come as data, its normalised 16-bit form.
  Font_Lang_feed(doc->fontLanguages, t->chars != nullptr ? t->chars : (const uint16_t *)data, t->length);
}

int Edr_Primitive_text(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, const uint16_t *chars, int count) {
  if (count < 0 || (chars == nullptr && count > 0)) return Error_BadArgument;
  // Keeps the payload size computed below within INT32_MAX, the terminating NUL included.
  if ((size_t)count > ((size_t)INT32_MAX - offsetof(Edr_Text, storage)) / sizeof(uint16_t) - 1)
    return Error_OutOfMemory;
  Edr_Obj obj = nullptr;
  // The characters and their NUL: a one-character text (a paragraph's mark)
  // then fits the heap's smallest block.
  size_t bytes = offsetof(Edr_Text, storage) + ((size_t)count + 1) * sizeof(uint16_t);
  // One character needs 12 + 2 * 2 = 16 payload bytes, 40 with the header.
  int err = Edr_Object_createObject(doc, &obj, Edr_ObjectType_Text, bytes);
  if (err != 0) return err;
  Edr_Text *t = Edr_getTextData(obj);
  t->chars = t->storage;
  // The storage has room for count units and a NUL, so the normalised text must not be longer than
  // its input. For count 0 chars may be null and is not read.
  t->length = count == 0 ? 0 : Ustring_normalise(t->storage, chars, count);
  t->storage[t->length] = 0;
  return insertNew(doc, ref, position, obj, out, feedLanguages);
}

// Normalises into a temporary 16-bit buffer first, since both the choice of form and the stored
// characters depend on the normalised text, not on the input.
int Edr_Primitive_narrowText(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, const uint16_t *chars,
                             int count) {
  if (count < 0 || (chars == nullptr && count > 0)) return Error_BadArgument;
  if (count == 0) return Edr_Primitive_text(doc, ref, position, out, chars, count);
  if ((size_t)count > ((size_t)INT32_MAX - offsetof(Edr_Text, storage)) / sizeof(uint16_t) - 2)
    return Error_OutOfMemory;
  uint16_t *wide = (uint16_t *)Pal_Mem_malloc(((size_t)count + 1) * sizeof(uint16_t));
  if (wide == nullptr) return Error_OutOfMemory;
  int32_t length = Ustring_normalise(wide, chars, count);
  bool narrow = true;
  // Stops at the first character that does not fit a byte: 0xE9 keeps a text narrow, a single
  // 0x20AC makes all of it 16-bit.
  for (int32_t i = 0; i < length && narrow; i++) narrow = wide[i] < 0x100;
  // A short text whose narrow form takes a heap block of the same size as
  // its 16-bit one stays 16-bit: narrow, it would save nothing here and cost
  // every laid-out line that shows it a 16-bit copy of its characters.
  if (narrow) {
    size_t head = sizeof(Edr_Object) + offsetof(Edr_Text, storage);
    narrow = Pal_Mem_blockSize(head + (size_t)length + 1) < Pal_Mem_blockSize(head + ((size_t)length + 2) * sizeof(uint16_t));
  }
  if (!narrow) {
    // This call makes its own copy from wide, so the buffer is freed here whether or not it
    // succeeds.
    int err = Edr_Primitive_text(doc, ref, position, out, wide, length);
    Pal_Mem_free(wide);
    return err;
  }
  Edr_Obj obj = nullptr;
  int err = Edr_Object_createObject(doc, &obj, Edr_ObjectType_Text, offsetof(Edr_Text, storage) + (size_t)length + 1);
  if (err == 0) {
    Edr_Text *t = Edr_getTextData(obj);
    // Null chars is what marks the text as narrow; readers then take the storage as bytes.
    t->chars = nullptr;
    t->length = length;
    uint8_t *bytes = (uint8_t *)t->storage;
    for (int32_t i = 0; i < length; i++) bytes[i] = (uint8_t)wide[i];
    bytes[length] = 0;
    // feedLanguages reads wide during this call, so the buffer may be freed only afterwards.
    err = insertNew(doc, ref, position, obj, out, feedLanguages, wide);
  }
  Pal_Mem_free(wide);
  return err;
}

int Edr_Primitive_style(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, const Edr_Style_Property *property) {
  if (property == nullptr) return Error_BadArgument;
  Edr_Obj obj = nullptr;
  int err = Edr_Object_createObject(doc, &obj, Edr_ObjectType_Style, sizeof(Edr_Style_Property));
  if (err != 0) return err;
  // Until this copy succeeds the object is released as plain memory; from then on insertNew's
  // destructor handles a failure.
  err = Edr_Style_copyProperty(Edr_getStyleData(obj), property);
  if (err != 0) {
    Pal_Mem_free(obj); // holds nothing yet
    return err;
  }
  return insertNew(doc, ref, position, obj, out);
}

// Consumes path: apart from the null check, each return has destroyed it. An empty path counts as
// success but inserts nothing and leaves out untouched.
int Edr_Primitive_path(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, Wasp_Path *path) {
  if (path == nullptr) return Error_MissingArgument;
  if (path->resolution != 0x10000) {
    Wasp_Path_destroy(path);
    return Error_Edr_BadResolution;
  }
  if (path->count == 0) {
    Wasp_Path_destroy(path);
    return 0;
  }
  // Completed before it is measured, so that the size and the packing below see the same path.
  Wasp_Path_complete(path);
  // The packed copy points into the object's payload (8-byte aligned after
  // the header), so the object is never moved as bytes.
  Edr_Obj obj = nullptr;
  int err = Edr_Object_createObject(doc, &obj, Edr_ObjectType_Path, Wasp_Path_packedSize(path));
  if (err == 0) Wasp_Path_pack(Edr_getPathData(obj), path);
  Wasp_Path_destroy(path);
  if (err != 0) return err;
  return insertNew(doc, ref, position, obj, out);
}

// The bytes are stored without a NUL, so length alone bounds them: 5 bytes take a payload of 4 + 5
// = 9. An empty text is still inserted.
int Edr_Primitive_compactText(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, const void *bytes, int count) {
  if (count < 0 || (bytes == nullptr && count > 0)) return Error_BadArgument;
  Edr_Obj obj = nullptr;
  int err = Edr_Object_createObject(doc, &obj, Edr_ObjectType_CompactText,
                                    offsetof(Edr_CompactText, bytes) + (size_t)count);
  if (err != 0) return err;
  Edr_CompactText *c = Edr_getCompactTextData(obj);
  c->length = count;
  if (count > 0) memcpy(c->bytes, bytes, (size_t)count);
  return insertNew(doc, ref, position, obj, out);
}

// A handed-out handle holds a share of its own.
static void shareForOut(Edr *doc, Edr_Obj obj, Edr_Obj *out, void *data) {
  (void)doc;
  (void)data;
  if (out != nullptr) (*Edr_getCompactPathData(obj))->shares++;
}

int Edr_Primitive_compactPath(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, const int32_t *words,
                              int count) {
  if (out != nullptr) *out = nullptr;
  if (count < 0 || (words == nullptr && count > 0)) return Error_BadArgument;
  if ((size_t)count > ((size_t)INT32_MAX - offsetof(Edr_CompactPathBlock, words)) / sizeof(int32_t))
    return Error_OutOfMemory;
  Edr_Obj obj = nullptr;
  int err = Edr_Object_createObject(doc, &obj, Edr_ObjectType_CompactPath, sizeof(Edr_CompactPathBlock *));
  if (err != 0) return err;
  // Three words take 40 + 3 * 4 = 52 bytes; an empty path still gets room for one word.
  Edr_CompactPathBlock *block = (Edr_CompactPathBlock *)Pal_Mem_malloc(
      offsetof(Edr_CompactPathBlock, words) + (size_t)(count > 0 ? count : 1) * sizeof(int32_t));
  if (block == nullptr) {
    // The payload does not point at a block yet, so the object is freed as plain memory. Once the
    // block is attached, failures go through Edr_destroyObject.
    Pal_Mem_free(obj);
    return Error_OutOfMemory;
  }
  block->count = count;
  // One of each for the new object; a handle returned through out adds to shares only.
  block->shares = 1;
  block->users = 1;
  if (count > 0) memcpy(block->words, words, (size_t)count * sizeof(int32_t));
  *Edr_getCompactPathData(obj) = block;
  const Edr_Hooks *hooks = Edr_hooksOf(doc->context);
  // Kept in the block so that Edr_Primitive_compactPathMatches can compare without being given a
  // document.
  block->compare = hooks != nullptr ? hooks->compactPathCompare : nullptr;
  err = hooks != nullptr ? hooks->compactPathSetBoxes(doc->context, block->words, count, block->box) : 0;
  if (err != 0) {
    Edr_destroyObject(doc, obj);
    return err;
  }
  return insertNew(doc, ref, position, obj, out, shareForOut);
}

// Shows the words of existing without copying them. It does its own locking instead of calling
// insertNew, because checking existing, counting the new user and inserting must happen under one
// lock.
int Edr_Primitive_compactPathReuse(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, Edr_Obj existing) {
  if (out != nullptr) *out = nullptr;
  if (existing == nullptr || Edr_getObjectType(existing) != Edr_ObjectType_CompactPath) return Error_BadArgument;
  Edr_Obj obj = nullptr;
  int err = Edr_Object_createObject(doc, &obj, Edr_ObjectType_CompactPath, sizeof(Edr_CompactPathBlock *));
  if (err != 0) return err;
  *Edr_getCompactPathData(obj) = nullptr;
  err = Edr_writeLockDocument(doc);
  if (err != 0) {
    Pal_Mem_free(obj);
    return err;
  }
  Edr_CompactPathBlock *block = *Edr_getCompactPathData(existing);
  // Tested under the lock, as existing may have lost its block or been finalised since the caller
  // obtained it.
  if (block == nullptr || (existing->flags & Edr_Flag_Finalised)) {
    err = Error_BadArgument;
  } else {
    // Counted before the insertion, so that destroying the object after a failure has a share to
    // give back. A block with one object and no handles goes from users 1, shares 1 to users 2,
    // shares 3 when out is given.
    block->shares++;
    block->users++;
    *Edr_getCompactPathData(obj) = block;
    err = Edr_Obj_handleValid(doc, ref);
    if (err == 0) err = Edr_insertObjectInternal(doc, ref, position, obj, obj, 1, out);
    if (err == 0) shareForOut(doc, obj, out, nullptr);
  }
  Edr_writeUnlockDocument(doc);
  if (err != 0) Edr_destroyObject(doc, obj);
  return err;
}

// Takes over table: if no object can be made, the hook destroys it; otherwise it belongs to the
// object.
int Edr_Primitive_compactTable(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, CompactTable *table) {
  if (out != nullptr) *out = nullptr;
  Edr_Obj obj = nullptr;
  int err = Edr_Object_createObject(doc, &obj, Edr_ObjectType_CompactTable, sizeof(CompactTable *));
  if (err != 0) {
    const Edr_Hooks *hooks = Edr_hooksOf(doc->context);
    if (hooks != nullptr) hooks->compactTableDestroy(table);
    return err;
  }
  *Edr_getCompactTableData(obj) = table;
  return insertNew(doc, ref, position, obj, out);
}

// Returns 0 when the words are equal and 1 when they differ or cannot be compared. No lock is
// taken, so the caller must keep obj and its block alive meanwhile.
int Edr_Primitive_compactPathMatches(const int32_t *words, int count, Edr_Obj obj) {
  if (obj == nullptr || Edr_getObjectType(obj) != Edr_ObjectType_CompactPath) return 1;
  Edr_CompactPathBlock *block = *Edr_getCompactPathData(obj);
  if (block == nullptr || block->count != count) return 1;
  return block->compare != nullptr ? block->compare(block->words, words, count) : 1;
}

// Adjusts only the share count, for handles, and frees nothing even at zero. A negative delta uses
// the lock that reports no error, so giving a reference back does not fail.
int Edr_compactPath_refChange(Edr *doc, Edr_Obj obj, int delta) {
  if (delta < 0) {
    Edr_writeLockDocumentNonInterruptible(doc);
  } else {
    int err = Edr_writeLockDocument(doc);
    if (err != 0) return err;
  }
  Edr_CompactPathBlock *block = *Edr_getCompactPathData(obj);
  if (block != nullptr) block->shares += delta;
  Edr_writeUnlockDocument(doc);
  return 0;
}

// Drops one object's hold, which is one share and one user; only users decides the freeing. With
// two objects the first call leaves users at 1 and the second frees the block.
void Edr_compactPath_blockRelease(Edr *doc, Edr_CompactPathBlock *block) {
  Edr_writeLockDocumentNonInterruptible(doc);
  block->shares--;
  // Remembered under the lock, since after the unlock another release may free the block and it
  // must not be read again.
  int last = --block->users == 0;
  Edr_writeUnlockDocument(doc);
  if (last) Pal_Mem_free(block);
}
