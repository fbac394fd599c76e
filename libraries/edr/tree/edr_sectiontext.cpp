/*
 * Streams one section's text into the caller's buffer as UTF-8, calling flush when the buffer
 * fills and once more for what is left. appendGroup walks the section's objects with their
 * computed styles and recurses into nested groups, while addText and addLineBreak do the writing.
 * One Writer goes through the whole walk, so the fill level and the pending line break carry over
 * between objects, groups and flushes. A nonzero result from flush, the style context or the
 * iterator stops the walk and is returned.
 */
#include "libraries/edr/tree/edr_sectiontext.h"

#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/tree/edr_iterator.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// Between calls used stays below bufferSize and buffer[used] is the NUL; the unsigned subtraction
// bufferSize - used relies on that.
struct Writer {
  Edr *doc;
  size_t used; // bytes in use, the NUL excluded
  Edr_SectionTextFlushFn flush;
  void *userData;
  char *buffer;
  size_t bufferSize;
  // 1 when text was added since the last line break. A flush leaves it alone, so a break that
  // falls due just after one still goes into the next chunk.
  int pendingText;
};

int flushNow(Writer *w) {
  // The callback reads the buffer itself, so the reset has to come after it.
  int err = w->flush(w->userData);
  w->used = 0;
  w->buffer[0] = 0;
  return err;
}

int addText(Writer *w, const uint16_t *chars, int32_t length) {
  if (w->bufferSize - w->used < 2) {
    int err = flushNow(w);
    if (err != 0) return err;
  }
  w->pendingText = 1;
  const uint16_t *cursor = chars, *end = chars + length;
  while (cursor < end) {
    // Copies as many whole characters as fit and moves cursor past them; the result points just
    // after the NUL, hence the - 1. With 8 bytes of which 6 are used, a two-byte character and its
    // NUL do not fit, so cursor stays, the 6 bytes are flushed and the character starts the next
    // chunk.
    char *after = Ustring_copyUnicodeToUtf8N(w->buffer + w->used, w->bufferSize - w->used, &cursor, end);
    w->used = (size_t)(after - w->buffer) - 1;
    if (cursor < end) {
      size_t before = w->used;
      int err = flushNow(w);
      if (err != 0) return err;
      // An empty buffer always takes one character (at least 5 bytes).
      if (before == 0) return Error_BadArgument;
    }
  }
  return 0;
}

int addLineBreak(Writer *w) {
  // A break with no text since the last one is dropped, so the closing break of one block and the
  // opening break of the next give one newline.
  if (!w->pendingText) return 0;
  if (w->bufferSize - w->used < 2) {
    int err = flushNow(w);
    if (err != 0) return err;
  }
  w->buffer[w->used++] = '\n';
  w->buffer[w->used] = 0;
  w->pendingText = 0;
  return 0;
}

// The sheet's name, then each row's cell texts (every run in chain order,
// nothing between them) ending with a line break: the sheet code walks it.
int sheetText(void *writer, const uint16_t *text, int32_t length) { return addText((Writer *)writer, text, length); }
int sheetBreak(void *writer) { return addLineBreak((Writer *)writer); }

int appendSheet(Writer *w, const CompactTable *table) {
  if (table == nullptr) return 0;
  const Edr_Hooks *hooks = Edr_hooksOf(Edr_getContext(w->doc));
  return hooks != nullptr ? hooks->appendSheetText(table, sheetText, sheetBreak, w) : 0;
}

uint16_t valueOf(Edr_Style_Context *ctx, int32_t id) {
  uint16_t code = 0;
  Edr_Style_getProperty(ctx, id, &code, nullptr);
  return code;
}

int appendGroup(Writer *w, Edr_Obj group, Edr_Style_Context *style, int depth) {
  if (depth > 256) return 0; // deeper blocks are left out rather than exhaust the stack
  Edr_Iterator *it = nullptr;
  int err = Edr_Iterator_create(w->doc, group, style, &it);
  int done = it == nullptr;
  while (err == 0 && !done) {
    Edr_IteratorItem item;
    int separated = 0;
    err = Edr_Iterator_next(it, &item, &separated, &done);
    if (err != 0 || item.object == nullptr) break;
    switch (Edr_getObjectType(item.object)) {
    case Edr_ObjectType_Group: {
      uint16_t display = valueOf(item.style, Edr_StyleP_Display);
      uint16_t brk = valueOf(item.style, Edr_StyleP_KeldaBreak);
      // Inline "ab" followed by a block "cd" gives "ab", a newline here, "cd" from the recursion
      // and a newline after it. An inline group with a line break set gets only the break in
      // front.
      if (display != Edr_StyleV_Inline || brk == Edr_StyleV_BreakLine) err = addLineBreak(w);
      // A group the iterator walks into gives its content through this walk.
      if (err == 0 && !Edr_Iterator_isInside(it, item.object)) err = appendGroup(w, item.object, item.style, depth + 1);
      if (err == 0 && display != Edr_StyleV_Inline) err = addLineBreak(w);
      break;
    }
    case Edr_ObjectType_Text: {
      const Edr_Text *t = Edr_getTextData(item.object);
      if (t->chars != nullptr && t->length > 0) {
        err = addText(w, t->chars, t->length);
      } else if (t->length > 0) {
        // Without a chars pointer the units are fetched as a temporary wide copy, which can go as
        // soon as addText has encoded it.
        uint16_t *wide = Edr_Text_dupChars(t, 0, t->length);
        err = wide != nullptr ? addText(w, wide, t->length) : (int)Error_OutOfMemory;
        Pal_Mem_free(wide);
      }
      break;
    }
    case Edr_ObjectType_CompactTable:
      err = appendSheet(w, *Edr_getCompactTableData(item.object));
      break;
    case Edr_ObjectType_Style:
      if (Edr_getStyleData(item.object)->type == Edr_StyleP_Position) err = addLineBreak(w);
      break;
    default:
      break;
    }
  }
  Edr_Iterator_destroy(it);
  return err;
}

Edr_Obj sectionGroup(Edr *doc, int section) {
  int n = 0;
  for (Edr_Obj o = Edr_getFirstObjectInGroup(Edr_getRootGroup(doc)); o != nullptr; o = Edr_getNextObjectInGroup(o)) {
    // Children that are not groups take no number: with group, text, group, section 1 is the third
    // child.
    if (Edr_getObjectType(o) != Edr_ObjectType_Group) continue;
    if (n++ == section) return o;
  }
  return nullptr;
}

} // namespace

// Takes no lock, so the caller must hold one on the document; Edr_getSectionCount is the locking
// form.
int Edr_Internal_getSectionCount(Edr *doc) {
  int n = 0;
  for (Edr_Obj o = Edr_getFirstObjectInGroup(Edr_getRootGroup(doc)); o != nullptr; o = Edr_getNextObjectInGroup(o))
    n += Edr_getObjectType(o) == Edr_ObjectType_Group;
  return n;
}

int Edr_getSectionCount(Edr *doc) {
  Edr_readLockDocument(doc);
  int n = Edr_Internal_getSectionCount(doc);
  Edr_readUnlockDocument(doc);
  return n;
}

int Edr_getSectionText(Edr *doc, int section, Edr_SectionTextFlushFn flush, void *userData, char *buffer,
                       size_t bufferSize) {
  // A buffer under 5 bytes cannot hold a 4-byte character and its NUL: the
  // writer would flush for ever without progress.
  if (doc == nullptr || flush == nullptr || buffer == nullptr || bufferSize < 5) return Error_BadArgument;
  Edr_readLockDocument(doc);
  Edr_Obj group = section < 0 ? nullptr : sectionGroup(doc, section);
  if (group == nullptr) {
    Edr_readUnlockDocument(doc);
    return Error_Edr_OutOfRange;
  }
  Edr_StyleSheets_lock(doc, nullptr);
  Writer w = {doc, 0, flush, userData, buffer, bufferSize, 0};
  buffer[0] = 0;
  Edr_Style_Context *style = nullptr;
  int err = Edr_Style_Context_create(doc, &style, nullptr, group);
  if (err == 0) err = appendGroup(&w, group, style, 0);
  // A section that leaves nothing in the buffer gets no final flush, and after an error the
  // unflushed rest is not delivered.
  if (err == 0 && w.used > 0) err = flush(userData);
  Edr_Style_Context_destroy(style);
  Edr_StyleSheets_unlock(doc);
  Edr_readUnlockDocument(doc);
  return err;
}
