// The file-viewer control: edits, tables, selection, key and text input and
// the document search.
#include <stdint.h>
#include <string.h>

#include "libraries/edr/loading/cde_search.h"
#include "libraries/edr/edr.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/locking.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"
#include "ui/controls/document/fileviewer_internal.h"

// Passes edits, selection changes, keys, text and searches on the file viewer to the document
// library behind LIBCALL, or to the control's item manager. Most calls that change the document
// run inside an update bracket, while most queries go straight through. Typed keys, composed text
// and the public text setter meet in one static setSelectionText, which decides whether a caret or
// a selection remains. A successful typed edit sets the pan-to-selection fields. Search results
// arrive in a callback, are copied and posted to the locking queue, and only there become UI
// events and view changes.
#define C(x) ((UIControl_Control *)(x))

// Opens the bracket, makes the call, closes the bracket: the library's result.
#define BRACKETED(c, call)                                                                         \
  do {                                                                                             \
    if ((c) == nullptr) return 16;                                                                 \
    FvSimple_Bracket b_;                                                                           \
    int err_ = FvSimple_beginUpdate((c), &b_);                                                     \
    if (err_ != 0) return err_;                                                                    \
    err_ = (call);                                                                                 \
    FvSimple_endUpdate((c), &b_);                                                                  \
    return err_;                                                                                   \
  } while (0)

/* ---- document edits -------------------------------------------------------------------------- */

int UIControl_FvSimple_undoOperation(UIControl_FvSimple *c) {
  // BRACKETED pastes the call in after its null check, so expressions such as c->manager or
  // C(c)->height in the argument are evaluated only for a live control. The macro also returns, so
  // nothing placed after it in a function would run.
  BRACKETED(c, LIBCALL0(c, undoOperation));
}
int UIControl_FvSimple_redoOperation(UIControl_FvSimple *c) {
  BRACKETED(c, LIBCALL0(c, redoOperation));
}
// A plain query changes nothing in the document, so it goes without a bracket. The getters below
// follow the same pattern.
int UIControl_FvSimple_getNumberOfUndoOperations(UIControl_FvSimple *c, int *count) {
  return c == nullptr ? 16 : LIBCALL(c, getNumberOfUndoOperations, count);
}
int UIControl_FvSimple_getNumberOfRedoOperations(UIControl_FvSimple *c, int *count) {
  return c == nullptr ? 16 : LIBCALL(c, getNumberOfRedoOperations, count);
}
int UIControl_FvSimple_addPage(UIControl_FvSimple *c, intptr_t word) {
  BRACKETED(c, LIBCALL(c, addPage, word));
}
int UIControl_FvSimple_deletePage(UIControl_FvSimple *c, intptr_t word) {
  BRACKETED(c, LIBCALL(c, deletePage, word));
}
int UIControl_FvSimple_duplicatePage(UIControl_FvSimple *c, intptr_t a, intptr_t b) {
  BRACKETED(c, LIBCALL(c, duplicatePage, a, b));
}
int UIControl_FvSimple_movePage(UIControl_FvSimple *c, intptr_t a, intptr_t b) {
  BRACKETED(c, LIBCALL(c, movePage, a, b));
}
// A kind outside 0x10003 to 0x10005 never reaches the library: the bracket still opens and closes
// and the result is 0, so the caller sees success.
int UIControl_FvSimple_editPage(UIControl_FvSimple *c, int kind) {
  BRACKETED(c, kind >= 0x10003 && kind <= 0x10005 ? LIBCALL(c, editPage, kind) : 0);
}
int UIControl_FvSimple_tableMergeSelectedCells(UIControl_FvSimple *c) {
  BRACKETED(c, LIBCALL0(c, tableMergeSelectedCells));
}
int UIControl_FvSimple_tableUnmergeSelectedCells(UIControl_FvSimple *c) {
  BRACKETED(c, LIBCALL0(c, tableUnmergeSelectedCells));
}
int UIControl_FvSimple_tableGetColumnSize(UIControl_FvSimple *c, int32_t *size) {
  return c == nullptr || size == nullptr ? 16 : LIBCALL(c, tableGetColumnSize, size);
}
int UIControl_FvSimple_tableGetRowSize(UIControl_FvSimple *c, int32_t *size) {
  return c == nullptr || size == nullptr ? 16 : LIBCALL(c, tableGetRowSize, size);
}
int UIControl_FvSimple_tableSetColumnSize(UIControl_FvSimple *c, const void *size) {
  BRACKETED(c, LIBCALL(c, tableSetColumnSize, size));
}
int UIControl_FvSimple_tableSetRowSize(UIControl_FvSimple *c, const void *size) {
  BRACKETED(c, LIBCALL(c, tableSetRowSize, size));
}
int UIControl_FvSimple_tableInsertRowColumn(UIControl_FvSimple *c, int kind) {
  // Unlike editPage, an unknown kind is not ignored: it falls back to 0x10006. The kind 0x10004
  // passes unchanged, while 0x10001 becomes 0x10006.
  int k = kind >= 0x10003 && kind <= 0x10005 ? kind : 0x10006;
  BRACKETED(c, LIBCALL(c, tableInsertRowColumn, k));
}
int UIControl_FvSimple_tableDeleteRowColumn(UIControl_FvSimple *c, int kind) {
  // Two outcomes only: 0x10003 stays, and whatever else comes in is treated as 0x10004.
  int k = kind == 0x10003 ? kind : 0x10004;
  BRACKETED(c, LIBCALL(c, tableDeleteRowColumn, k));
}
int UIControl_FvSimple_getSelectionCellFormat(UIControl_FvSimple *c, char **format) {
  return c == nullptr ? 16 : LIBCALL(c, getSelectionCellFormat, format);
}
int UIControl_FvSimple_setSelectionCellFormat(UIControl_FvSimple *c, const char *format) {
  BRACKETED(c, LIBCALL(c, setSelectionCellFormat, format));
}
int UIControl_FvSimple_getSelectionStyle(UIControl_FvSimple *c, char **style) {
  return c == nullptr ? 16 : LIBCALL(c, getSelectionStyle, style);
}
int UIControl_FvSimple_setSelectionStyle(UIControl_FvSimple *c, const char *style) {
  BRACKETED(c, LIBCALL(c, setSelectionStyle, style));
}
int UIControl_FvSimple_getSelectionText(UIControl_FvSimple *c, char **text) {
  return c == nullptr ? 16 : LIBCALL(c, getSelectionText, text);
}

// Replaces the selection; with collapse, retyping the selected text leaves
// a caret after it; without, the new text stays selected.
static int setSelectionText(UIControl_FvSimple *c, const char *text, int collapse) {
  // The measured length counts the terminator, hence the -1: "abc" gives n = 3 and an empty string
  // gives 0.
  int32_t n = (int32_t)Ustring_getLengthOfUtf8AsUnicode(text) - 1;
  char *old = nullptr;
  // The old text is needed only for the comparison below. Empty text is a deletion and leaves
  // nothing to reselect, so that query is skipped.
  if (n > 0) {
    int err = LIBCALL(c, getSelectionText, &old);
    if (err != 0) return err;
  }
  int err = LIBCALL(c, setSelectionText, text);
  // The first two arguments of moveSelection shift the start and the end. The code counts on the
  // library keeping a selection when the text is unchanged and leaving a caret after the text when
  // it differs. With "abc" typed over "abc" and collapse set, the start moves by 3 onto the end;
  // with "abc" over "x" and no collapse, the start moves back by 3, so the new text is selected.
  if (err == 0 && n > 0) {
    int same = old != nullptr && strcmp(old, text) == 0;
    if (same && collapse) err = LIBCALL(c, moveSelection, n, 0, 0);
    else if (!same && !collapse) err = LIBCALL(c, moveSelection, -n, 0, 0);
  }
  Pal_Mem_free(old);
  return err;
}

int UIControl_FvSimple_setSelectionText(UIControl_FvSimple *c, const char *text) {
  // Text is tested before the macro because the helper measures it at once. A null control still
  // takes precedence, giving 16 rather than 8.
  if (text == nullptr) return c == nullptr ? 16 : 8;
  BRACKETED(c, setSelectionText(c, text, 1));
}
int UIControl_FvSimple_insertImage(UIControl_FvSimple *c, const char *name) {
  BRACKETED(c, LIBCALL(c, insertImageFromFilename, name));
}
int UIControl_FvSimple_insertAutoshapeAtPosition(UIControl_FvSimple *c, const char *name,
                                                 const void *data, int32_t x, int32_t y) {
  BRACKETED(c, UIControl_DocViewItemManager_insertAutoshapeAtPosition(c->manager, name, data, x, y));
}
// A cut or a paste moves the selection: the new one is reported, as after
// any other edit, once the update is over.
static int reportAfterEdit(UIControl_FvSimple *c, int err) {
  // The err test also protects the library call from a null control, since the bracketed helpers
  // return 16 for one. The outcome of the report itself is dropped; the caller gets the edit's own
  // result.
  if (err == 0) LIBCALL0(c, getSelectionRegion);
  return err;
}
// Kept apart from the public call because BRACKETED returns: only a wrapper can ask for the
// selection region after the bracket has closed. The library counts y from the bottom, so row 0 of
// a control 100 high becomes 99.
static int pasteClip(UIControl_FvSimple *c, void *clip, int mode, int32_t x, int32_t y, intptr_t *out) {
  BRACKETED(c, LIBCALL(c, pasteClip, clip, mode, x, C(c)->height - y - 1, out));
}
int UIControl_FvSimple_pasteClip(UIControl_FvSimple *c, void *clip, int mode, int32_t x,
                                 int32_t y, intptr_t *out) {
  return reportAfterEdit(c, pasteClip(c, clip, mode, x, y, out));
}
static int copyClip(UIControl_FvSimple *c, void *clip, int mode) {
  BRACKETED(c, LIBCALL(c, copyClip, clip, mode));
}
int UIControl_FvSimple_copyClip(UIControl_FvSimple *c, void *clip, int mode) {
  int err = copyClip(c, clip, mode);
  // Only mode 1 reports a new selection; other modes return the copy's result alone.
  return mode == 1 ? reportAfterEdit(c, err) : err;
}
int UIControl_FvSimple_setClipText(UIControl_FvSimple *c, void *clip, const char *text) {
  BRACKETED(c, LIBCALL(c, setClipText, clip, text));
}
int UIControl_FvSimple_removeDraggedSelection(UIControl_FvSimple *c) {
  return c == nullptr ? 16 : LIBCALL0(c, removeDraggedSelection);
}

/* ---- selection ------------------------------------------------------------------------------- */

int UIControl_FvSimple_setInsertionPoint(UIControl_FvSimple *c, int32_t x, int32_t y) {
  return c == nullptr ? 16 : LIBCALL(c, setInsertionPoint, x, C(c)->height - y);
}

// Types outside 0 to 5 are ignored silently. With no return value, out of memory is the only
// failure that gets recorded.
void UIControl_FvSimple_setSelectionPoint(UIControl_FvSimple *c, int type, int32_t x, int32_t y) {
  if (c == nullptr || type < 0 || type > 5) return;
  FvSimple_Bracket b;
  int err = FvSimple_beginUpdate(c, &b);
  if (err != 0) {
    Error_signalOomIfOom(err == Error_OutOfMemory ? err : 0);
    return;
  }
  // Composed text is held as the current selection, so the composition is closed before the
  // selection moves; otherwise the next composing update would replace whatever had just been
  // selected.
  FvSimple_endComposingText(c);
  err = LIBCALL(c, setSelectionPoint, type, x, y);
  FvSimple_endUpdate(c, &b);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

int UIControl_FvSimple_cancelSelection(UIControl_FvSimple *c) {
  if (c == nullptr) return 16;
  FvSimple_Bracket b;
  int err = FvSimple_beginUpdate(c, &b);
  if (err != 0) return err;
  // The composition ends first for the same reason as in setSelectionPoint.
  FvSimple_endComposingText(c);
  err = LIBCALL0(c, cancelSelection);
  FvSimple_endUpdate(c, &b);
  return err;
}

int UIControl_FvSimple_setSelectionBounds(UIControl_FvSimple *c, int32_t x, int32_t y,
                                          int32_t width, int32_t height) {
  return c == nullptr ? 16
                      : UIControl_DocViewItemManager_setSelectionBounds(c->manager, x, y, width,
                                                                        height);
}
int UIControl_FvSimple_setSelectionDimensions(UIControl_FvSimple *c, int32_t width,
                                              int32_t height) {
  return c == nullptr ? 16
                      : UIControl_DocViewItemManager_setSelectionDimensions(c->manager, width,
                                                                            height);
}
int UIControl_FvSimple_setSelectionPosition(UIControl_FvSimple *c, int32_t x, int32_t y) {
  return c == nullptr ? 16 : UIControl_DocViewItemManager_setSelectionPosition(c->manager, x, y);
}
void UIControl_FvSimple_requestSelectionRegion(UIControl_FvSimple *c) {
  if (c != nullptr) LIBCALL0(c, getSelectionRegion);
}

// Tells the caller what sort of object lies at a point, not which one. A null control gives 8
// here, not the 16 used by its neighbours, and *kind is cleared before the lookup, so a failed
// lookup leaves 0.
int UIControl_FvSimple_getDocObjectAtPosition(UIControl_FvSimple *c, int32_t x, int32_t y,
                                              intptr_t word, uint32_t *kind) {
  if (c == nullptr || kind == nullptr) return 8;
  *kind = 0;
  uint32_t flags = 0;
  intptr_t outWord = 0;
  Edr *doc = nullptr;
  Edr_Obj obj = nullptr;
  int err = LIBCALL(c, getObjectAtPosition, x, C(c)->height - y - 1, word, 0, &flags, &outWord,
                    &doc, &obj);
  // The object handle is released before err is looked at, so it does not leak when the call hands
  // one out and still fails.
  if (obj != nullptr) Edr_Obj_releaseHandle(doc, obj);
  if (err != 0) return err;
  // Entry i is the public flag for library bit i, and the order is not ascending. Library flags 9
  // (bits 0 and 3) give 0x40000 | 0x10000 = 0x50000; bits above 4 are dropped.
  static const uint32_t Bits[5] = {0x40000, 0x80000, 0x100000, 0x10000, 0x20000};
  for (int i = 0; i < 5; i++)
    if (flags & (1u << i)) *kind |= Bits[i];
  return 0;
}

/* ---- keys and text ------------------------------------------------------------------------- */

static void dropOom(int err) {
  // For paths that cannot return an error: out of memory is recorded, any other error is
  // discarded.
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

// The character as UTF-8 (at most 4 bytes and a terminator); 0 for a code
// that has no encoding (surrogate halves).
static int encodeUtf8(uint32_t code, char out[5]) {
  if (code >= 0xD800 && code <= 0xDFFF) return 0;
  unsigned char *o = (unsigned char *)out;
  int n;
  // One, two or three bytes by size: 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC. The key path
  // passes at most 0xFFFF, so three bytes are enough there.
  if (code < 0x80) o[0] = (unsigned char)code, n = 1;
  else if (code < 0x800) o[0] = (unsigned char)(0xC0 | code >> 6), o[1] = (unsigned char)(0x80 | (code & 0x3F)), n = 2;
  else o[0] = (unsigned char)(0xE0 | code >> 12), o[1] = (unsigned char)(0x80 | (code >> 6 & 0x3F)), o[2] = (unsigned char)(0x80 | (code & 0x3F)), n = 3;
  o[n] = 0;
  return n;
}

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates).
static int validUtf8(const char *text) {
  const unsigned char *p = (const unsigned char *)text;
  while (*p) {
    unsigned char b = *p;
    int n;
    uint32_t code, min;
    if (b < 0x80) { p++; continue; }
    // n is the number of continuation bytes and min the smallest code that needs this length. A
    // stray continuation byte, or a lead byte from F8 up, matches no pattern and fails.
    if ((b & 0xE0) == 0xC0) n = 1, code = b & 0x1F, min = 0x80;
    else if ((b & 0xF0) == 0xE0) n = 2, code = b & 0x0F, min = 0x800;
    else if ((b & 0xF8) == 0xF0) n = 3, code = b & 0x07, min = 0x10000;
    else return 0;
    for (int i = 1; i <= n; i++) {
      // The terminator is not a continuation byte either, so a sequence cut short fails here
      // before anything past the end of the string is read.
      if ((p[i] & 0xC0) != 0x80) return 0;
      code = code << 6 | (p[i] & 0x3F);
    }
    // The min test catches overlong forms: C0 AF decodes to 0x2F, which is below 0x80 and is
    // refused.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    p += n + 1;
  }
  return 1;
}

// Deletes the selection if there is one, otherwise what lies one step before the caret. The query,
// the move and the deletion share one bracket.
static int backspace(UIControl_FvSimple *c) {
  FvSimple_Bracket b;
  int err = FvSimple_beginUpdate(c, &b);
  if (err != 0) return err;
  char *old = nullptr;
  err = LIBCALL(c, getSelectionText, &old);
  if (err == 0) {
    // Moving only the start back by one turns the caret into a one-step selection, which the empty
    // text then removes.
    if (old == nullptr || old[0] == 0) err = LIBCALL(c, moveSelection, -1, 0, 0);
    if (err == 0) err = setSelectionText(c, "", 1);
    // Set only once the deletion has worked. Typed and committed edits use mode 1; composing text
    // uses mode 2.
    if (err == 0) c->panToSelectionPending = 1, c->panToSelectionMode = 1;
  }
  Pal_Mem_free(old);
  FvSimple_endUpdate(c, &b);
  return err;
}

// The library's key for a page or zoom key of the UI: page up and page down
// pan by a screen; home and end go to the first and the last page; the
// zoom keys zoom in and out about the view's centre and the fit key fits
// the page; plus and minus zoom too where they type nothing (a document
// that cannot be edited). 0 for any other key.
static int32_t viewKey(const UIControl_FvSimple *c, int32_t key) {
  switch (key) {
  case 0xFFFF13: return 0x10013;
  case 0xFFFF14: return 0x10014;
  case 0xFFFF11: return 0x1000D;
  case 0xFFFF16: return 0x1000E;
  case 0xFFFF17: return 0x10007;
  case 0xFFFF18: return 0x10009;
  case 0xFFFF19: return 0x1000C;
  // Returning 0 in an editable document lets processKey fall through to its typing branch, where
  // the character is inserted.
  case '+': return c->editable ? 0 : 0x10007;
  case '-': return c->editable ? 0 : 0x10009;
  default: return 0;
  }
}

// Type 0 is a press and type 1 a release. The result is 1 only when the library claims the key or
// the caret moved. Typing and backspace return 0 even after changing the text, so the caller goes
// on to offer those keys to the panel.
int FvSimple_processKey(UIControl_FvSimple *c, const UIControl_UIEvent *e) {
  int32_t key = (int32_t)e->data[0];
  intptr_t word = e->data[1];
  int handled = 0;
  int32_t view = viewKey(c, key);
  if (e->type == 0) {
    // The order of the tests matters: view keys come first so that plus and minus can zoom a
    // read-only document, and backspace comes before the general character range, which also
    // contains 8.
    if (view != 0) {
      LIBCALL(c, handleKeyEvent, view, word, &handled);
    } else if (key == 0xFFFF01 || key == 0xFFFF02) {
      LIBCALL(c, handleKeyEvent, key == 0xFFFF01 ? 0x10003 : 0x10004, word, &handled);
    } else if (key == 0xFFFF03 || key == 0xFFFF04) {
      // With a real selection the library gets the key. With a caret, these two keys step it by
      // one, but only in an editable document and outside a composition; otherwise the key stays
      // unhandled.
      if (!c->selectionIsCaret) {
        LIBCALL(c, handleKeyEvent, key == 0xFFFF03 ? 0x10005 : 0x10006, word, &handled);
      } else if (c->editable && !c->composing) {
        int step = key == 0xFFFF03 ? -1 : 1;
        // Start and end move by the same step, so the caret stays a caret.
        if (LIBCALL(c, moveSelection, step, step, 1) == 0) {
          c->panToSelectionPending = 1, c->panToSelectionMode = 1;
          handled = 1;
        }
      }
    } else if (key == 8 || key == 0xFFFF0E) {
      if (c->editable) dropOom(backspace(c));
    } else if (key >= 0 && key <= 0xFFFF) {
      char utf8[5];
      // Tab (9), newline (10) and codes from 32 up are typed; other control codes such as 13 or 27
      // are dropped. A lone surrogate half encodes to 0 bytes and types nothing.
      if (c->editable && (key >= 32 || key == 9 || key == 10) && encodeUtf8((uint32_t)key, utf8) > 0) {
        FvSimple_Bracket b;
        int err = FvSimple_beginUpdate(c, &b);
        if (err == 0) {
          err = setSelectionText(c, utf8, 1);
          if (err == 0) c->panToSelectionPending = 1, c->panToSelectionMode = 1;
          FvSimple_endUpdate(c, &b);
        }
        dropOom(err);
      }
    }
  } else if (e->type == 1) {
    // Releases use the same key mapping as presses. Only keys that go to the library have a
    // release; typed characters and caret steps need none.
    if (view != 0)
      LIBCALL(c, handleKeyRelease, view, &handled);
    else if (key == 0xFFFF01 || key == 0xFFFF02)
      LIBCALL(c, handleKeyRelease, key == 0xFFFF01 ? 0x10003 : 0x10004, &handled);
    else if ((key == 0xFFFF03 || key == 0xFFFF04) && !c->selectionIsCaret)
      LIBCALL(c, handleKeyRelease, key == 0xFFFF03 ? 0x10005 : 0x10006, &handled);
  }
  return handled == 1 ? 1 : 0;
}

// Type 0 replaces the text being composed and type 1 commits it. Text that is not well-formed
// UTF-8, or that arrives while the document is read-only, is ignored before any state changes.
void FvSimple_processText(UIControl_FvSimple *c, const UIControl_UIEvent *e) {
  const char *text = (const char *)e->data[0];
  if (text == nullptr || !c->editable || !validUtf8(text)) return;
  if (e->type == 0) {
    // compositionStarted set with composing clear means the composition was ended from elsewhere.
    // Later updates of that composition are ignored until its commit arrives.
    if (!c->composing && c->compositionStarted) return;
    FvSimple_Bracket b;
    int err = FvSimple_beginUpdate(c, &b);
    if (err != 0) return dropOom(err);
    // Only the first update of a composition starts a transaction. A failure here does not stop
    // the text from being replaced, but it is the error reported at the end.
    if (!c->composing) err = LIBCALL(c, startTransaction, nullptr);
    // Collapse is 0 so the composed text stays selected and the next update overwrites it: "k"
    // followed by "ka" leaves "ka", not "kka".
    int replaced = setSelectionText(c, text, 0);
    c->composing = 1, c->compositionStarted = 1;
    if (replaced == 0 && text[0] != 0) c->panToSelectionPending = 1, c->panToSelectionMode = 2;
    FvSimple_endUpdate(c, &b);
    dropOom(err != 0 ? err : replaced);
  } else if (e->type == 1) {
    // The commit of a composition already ended elsewhere is swallowed, and clearing the flag lets
    // the next composition begin.
    if (!c->composing && c->compositionStarted) {
      c->compositionStarted = 0;
      return;
    }
    FvSimple_Bracket b;
    int err = FvSimple_beginUpdate(c, &b);
    if (err != 0) return dropOom(err);
    if (text[0] == 0) {
      FvSimple_endComposingText(c);
    } else if (text[0] == 8) {
      int32_t n = (int32_t)Ustring_getLengthOfUtf8AsUnicode(text) - 1;
      for (int32_t i = 0; i < n && err == 0; i++) {
        if (text[i] == 8) err = LIBCALL(c, moveSelection, -1, 0, 0);
        else err = 8;
      }
      if (err == 0) err = setSelectionText(c, "", 1);
      if (err == 0) c->panToSelectionPending = 1, c->panToSelectionMode = 1;
    } else {
      err = setSelectionText(c, text, 1);
      if (err == 0) c->panToSelectionPending = 1, c->panToSelectionMode = 1;
    }
    // Composing ends inside the bracket whether or not the edit worked, so a failed commit cannot
    // leave the control composing.
    FvSimple_endComposingText(c);
    FvSimple_endUpdate(c, &b);
    c->compositionStarted = 0;
    dropOom(err);
  }
}

/* ---- search ---------------------------------------------------------------------------------- */

typedef struct FvSimple_SearchResult {
  // One search outcome on its way from the library's callback to the queue. The control pointer is
  // plain; the struct itself takes no reference.
  UIControl_FvSimple *control;
  // cont set to 1 asks the queue handler to carry on searching instead of reporting an outcome.
  int32_t id, status, kind, direction, cont;
} FvSimple_SearchResult;

// Null when the context has no locking base; postResult treats that as a failure to post.
static Locking_Callback *lockingCallback(UIControl_FvSimple *c) {
  Locking_Base *base = C(c)->context->lockingBase;
  return base != nullptr ? Locking_Base_getCallback(base) : nullptr;
}

// Frees the copy made by postResult, which the queue owns once posting has succeeded.
static void searchLockingDestroy(void *data) { Pal_Mem_free(data); }

// Declared early because the handler below posts a follow-up result, while postResult names that
// handler as its callback.
static int postResult(UIControl_FvSimple *c, const FvSimple_SearchResult *r);

// Runs from the queue. It looks up the hit, then either continues the search or fires the event
// and brings the hit into view. If a lookup fails, the result is dropped: no event and no further
// search.
static void searchLockingExecute(void *, void *data) {
  FvSimple_SearchResult *r = (FvSimple_SearchResult *)data;
  UIControl_FvSimple *c = r->control;
  // Event handlers may let go of the control, so a reference is held until the last use of c.
  UIControl_Object_addRef(&C(c)->object);
  int32_t page = 0, box[4] = {0, 0, 0, 0}, position = 0;
  char *utf8 = nullptr;
  int found = r->status == 0x10000, ok = 1;
  if (found) {
    uint16_t *text = nullptr;
    ok = CdeSearch_getResultInfo(c->search, r->id, &page, box, nullptr, nullptr) == 0 &&
         CdeSearch_getResultText(c->search, r->id, &text, &position) == 0;
    // A failed conversion does not stop the event; its text is then simply null.
    if (ok && text != nullptr) dropOom(Uconv_fromUnicode(text, &utf8, 1, FvSimple_engine(c)));
    Pal_Mem_free(text);
  }
  if (ok) {
    // Resumes in the direction the search was going: 0x10001 becomes 1 (backward), anything else 0
    // (forward).
    if (r->cont) {
      dropOom(CdeSearch_search(c->search, r->direction == 0x10001 ? 1 : 0));
    } else {
      // The event is built only for subscribers. Page, position and text are filled in only for a
      // hit and are 0 otherwise. The text is freed before this function returns, so a handler that
      // wants to keep it must copy it.
      if (C(c)->eventSubMask & UIControl_FvSimple_SearchSub) {
        UIControl_Event e = {};
        e.cls = UIControl_FvSimple_EventClass;
        e.sub = UIControl_FvSimple_SearchSub;
        e.data[0] = r->status, e.data[1] = r->kind, e.data[2] = r->direction;
        e.data[3] = found ? page : 0;
        e.data[4] = r->id;
        e.data[5] = found ? position : 0;
        e.data[6] = found ? (intptr_t)utf8 : 0;
        UIControl_Control_fireEvent(C(c), &e);
      }
      // A hit is brought into view even when nobody subscribes to the event.
      if (found) {
        SimpleLib_Box b = {box[0], box[1], box[2], box[3]};
        // The result shows within the view's own zoom limits; before the
        // limits are known any zoom will do.
        int32_t lowest = (int32_t)c->minZoom, highest = c->maxZoom != 0 ? (int32_t)c->maxZoom : INT32_MAX;
        // Once the view has been updated, a second result with status 0x10005 is posted. That
        // status is not 0x10000, so its own pass through this handler only fires an event and the
        // chain stops there.
        if (LIBCALL(c, updateToShowDocumentArea, page, &b, lowest, highest) == 0) {
          FvSimple_SearchResult shown = {c, r->id, 0x10005, 0x10000, 0x10000, 0};
          postResult(c, &shown);
        }
      }
    }
  }
  Pal_Mem_free(utf8);
  // This may drop the last reference, so c must not be used after it.
  UIControl_Object_destroy(&C(c)->object);
}

// Takes a heap copy because callers pass a struct on their stack that is gone before the queue
// runs.
static int postResult(UIControl_FvSimple *c, const FvSimple_SearchResult *r) {
  Locking_Callback *cb = lockingCallback(c);
  FvSimple_SearchResult *copy = (FvSimple_SearchResult *)Pal_Mem_malloc(sizeof *copy);
  if (copy == nullptr) {
    Error_setIgnoreErrOom();
    return Error_OutOfMemory;
  }
  *copy = *r;
  // A missing callback is given the out-of-memory code, so it shares the cleanup below with a
  // failed post.
  int err = cb != nullptr ? Locking_Callback_post(cb, &c->search, copy, searchLockingExecute,
                                                  searchLockingDestroy, nullptr)
                          : Error_OutOfMemory;
  // Ownership of the copy passes to the queue only on success; after a failure it is still ours to
  // free.
  if (err != 0) {
    Pal_Mem_free(copy);
    Error_setIgnoreErrOom();
  }
  return err;
}

// Translates the search library's codes into the control's own and posts them, so events fire
// later from the queue and not inside the search.
void FvSimple_searchCallback(void *user, CdeSearch *, int status, int kind, int32_t result,
                             int direction) {
  UIControl_FvSimple *c = (UIControl_FvSimple *)user;
  // These are the codes for unrecognised input: an unknown status reports 0x10001 and an unknown
  // kind 0x10007.
  FvSimple_SearchResult r = {c, result, 0x10001, 0x10007, 0x10002, 0};
  switch (status) {
  case 0: r.status = 0x10000; break;
  case 2:
  case 3: r.status = 0x10002; break;
  case 4: r.status = 0x10003; break;
  case 5: r.status = 0x10004; break;
  case 6: r.status = 0x10006; break;
  case 7: r.status = 0x10001, r.cont = 1; break;
  default: r.status = 0x10001; break;
  }
  // Kinds 0 to 4 map by offset, so 3 becomes 0x10003; 5 and 6 share 0x10005.
  if (kind >= 0 && kind <= 4) r.kind = 0x10000 + kind;
  else if (kind == 5 || kind == 6) r.kind = 0x10005;
  r.direction = direction == 0 ? 0x10000 : direction == 1 ? 0x10001 : 0x10002;
  postResult(c, &r);
}

// Shared by both ways of starting a search. Besides the text it passes the current page and screen
// offset, and if either cannot be read the search is not set up.
static int searchSetup(UIControl_FvSimple *c, const char *text, int option, int32_t a, int32_t b,
                       int list, int32_t p, int32_t before, int32_t after) {
  uint16_t *wide = nullptr;
  int err = Uconv_toUnicode(text, &wide, 1, FvSimple_engine(c));
  if (err == 0) {
    const SimpleLib_Functions *lib = FvSimple_lib(c);
    // A library without getDocument, or a control without a library instance, yields a null
    // document.
    Edr *doc = lib->getDocument != nullptr && c->lib != nullptr ? lib->getDocument(c->lib) : nullptr;
    int page = 0;
    int32_t point[2] = {0, 0};
    err = LIBCALL(c, getCurrentPage, nullptr, &page);
    if (err == 0) err = LIBCALL(c, getScreenOffset, &point[0], &point[1]);
    if (err == 0)
      err = CdeSearch_setup(c->search, doc, wide, option, a, b, list, p, before, after, page, point);
  }
  // Freed on success and failure alike; the wide text lives only as long as the setup call.
  Pal_Mem_free(wide);
  return err;
}

int UIControl_FvSimple_searchStart(UIControl_FvSimple *c, const char *text, int option, int32_t a,
                                   int32_t b) {
  if (c == nullptr) return 16;
  // List mode is off, so the list parameter and the before and after values are passed as 0.
  return searchSetup(c, text, option, a, b, 0, 0, 0, 0);
}

int UIControl_FvSimple_searchStartList(UIControl_FvSimple *c, const char *text, int option,
                                       int32_t a, int32_t b, int32_t listParameter,
                                       int32_t before, int32_t after) {
  if (c == nullptr) return 16;
  // The 1 turns on list mode, which is what gives the last three arguments a use.
  return searchSetup(c, text, option, a, b, 1, listParameter, before, after);
}

void UIControl_FvSimple_searchForward(UIControl_FvSimple *c) {
  if (c != nullptr) dropOom(CdeSearch_search(c->search, 0));
}
void UIControl_FvSimple_searchBackward(UIControl_FvSimple *c) {
  if (c != nullptr) dropOom(CdeSearch_search(c->search, 1));
}
// Makes the given result the current one, then searches with 2 instead of a direction. If the id
// is refused, no search is made and the view stays put.
void UIControl_FvSimple_searchSnapToResultId(UIControl_FvSimple *c, int32_t id) {
  if (c == nullptr) return;
  int err = CdeSearch_setCurrentListResult(c->search, id);
  if (err == 0) err = CdeSearch_search(c->search, 2);
  dropOom(err);
}
void UIControl_FvSimple_searchCancel(UIControl_FvSimple *c) {
  if (c != nullptr && c->search != nullptr) CdeSearch_cancel(c->search);
}
// Applies the current search result again, then lets the manager pan. A failed search does not
// prevent the pan, and the return value is the manager's alone, or 0 without a control or manager.
int UIControl_FvSimple_panToSelection(UIControl_FvSimple *c, int kind) {
  if (c == nullptr) return 0;
  dropOom(CdeSearch_search(c->search, 2));
  return c->manager != nullptr ? UIControl_DocViewItemManager_panToSelection(c->manager, 0, kind) : 0;
}
