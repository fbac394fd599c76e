// Text fields: editing, keys, text input and the modal text request (see
// textfield.h).
#include <string.h>

#include "libraries/core/os_hooks.h"
#include "libraries/core/user_request.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"
#include "ui/controls/text/text.h"
#include "ui/controls/text/textfield_internal.h"

// The cast works only while the control part sits at the very start of UIControl_TextField, so
// `interactive` must stay its first member.
static UIControl_TextField *F(UIControl_Control *c) { return (UIControl_TextField *)c; }
static size_t textLength(UIControl_TextField *f) { return f->text ? Pal_strlen(f->text) : 0; }
static uint32_t charCount(UIControl_TextField *f) {
  return UIControl_TextField_Internal_characterCount(f->text, textLength(f));
}
static Quarel_Context *coreOf(UIControl_Control *c) {
  return c->context && c->context->engine ? c->context->engine->core : nullptr;
}

// Fires only when the control's eventSubMask has the bit for this sub-event, so a field nobody
// listens to costs one test.
static void fireEdit(UIControl_Control *c, uint32_t sub) {
  if (c->eventSubMask & sub)
    UIControl_Control_Internal_fire(c, UIControl_TextField_EventClass, 0, sub, 0, 0, 0, 0);
}

// Receives the field's `answer` slot as userData. Only an accepted request with a string fills it.
// Any other result, or a failed copy, leaves it null, which doEditing reads as "keep the old
// text".
static void requestCb(QuarelUserRequest_Request *request, void *userData, void *) {
  char **slot = (char **)userData;
  if (!request || !slot || request->result != QuarelUserRequest_Result_Accepted)
    return;
  QuarelUserRequest_String *s = (QuarelUserRequest_String *)request->requestData;
  if (s && s->string) {
    // The earlier copy is freed first, so a second accepted call replaces the answer instead of
    // leaking it. The slot owns its copy until doEditing frees it.
    Pal_Mem_free(*slot);
    *slot = Ustring_strdup(s->string);
  }
}

static void sendInlineInfo(UIControl_Control *c, int send, int secret, int reset) {
  AlienInformation_InlineTextEntryInfo info = {send, secret, reset};
  Quarel_Context *core = coreOf(c);
  if (core)
    OsHooks_sendInfoEvent(core, 0x1003D, &info);
}

// Starts (start != 0) or ends an edit. Mode 2 runs the whole request here, whatever start says,
// and never sets `editing`; mode 1 only switches state, and keys and text events do the rest. With
// reset, a running inline edit is begun again, edit-begin event included. Modes other than 1 and 2
// do nothing.
static int doEditing(UIControl_Control *c, int start, int reset) {
  UIControl_TextField *f = F(c);
  if (f->editMode == 2) {
    Pal_Mem_free(f->answer);
    f->answer = nullptr;
    fireEdit(c, UIControl_TextField_EditBegin);
    QuarelUserRequest_String request = {};
    request.type = QuarelUserRequest_StringType_Common;
    // The request borrows the field's own buffer as its default, so the text must not be replaced
    // until the request call returns.
    request.stringDefault = f->text;
    request.caption = "Enter text";
    request.maxChar = 0;
    request.multiline = f->multiline ? 1 : 0;
    request.string = nullptr;
    request.secret = f->passwordMode ? 1 : 0;
    request.name = nullptr;
    request.format.type = QuarelUserRequest_FormatSpec_None;
    Quarel_Context *core = coreOf(c);
    if (core)
      CommonUserRequest_request(core, nullptr, QuarelUserRequest_Type_String, &request, requestCb,
                                &f->answer);
    int err = 0;
    // The callback has filled `answer` by now if the request was accepted. It is taken out of the
    // field before setText runs, and edit-end fires whether or not there was an answer, so each
    // begin has its end.
    if (f->answer) {
      char *answer = f->answer;
      f->answer = nullptr;
      err = UIControl_TextField_setText(c, answer, Pal_strlen(answer));
      Pal_Mem_free(answer);
    }
    fireEdit(c, UIControl_TextField_EditEnd);
    return err;
  }
  if (f->editMode != 1)
    return 0;
  // Starting a running edit or ending one that is not running is a no-op, so events are not fired
  // twice. Only reset gets past this.
  if ((start != 0) == (f->editing != 0) && !reset)
    return 0;
  f->editing = start != 0;
  // Characters still being composed become ordinary text here. If the count survived, the next
  // text event would delete that many characters before the cursor, which may have moved since.
  f->pendingComposition = 0;
  if (!start) {
    if (f->inlineTextEntry)
      sendInlineInfo(c, 0, 0, 0);
    fireEdit(c, UIControl_TextField_EditEnd);
    return 0;
  }
  int err = 0;
  // Under these truncation modes a display node may hold a shortened line, so each node is given
  // its line's whole text for the edit. A failure stops the loop, but the edit has still begun and
  // its event still fires; the error is only returned.
  if (f->truncation != 1) {
    for (int32_t i = 0; i <= f->lastLine && !err; i++) {
      UIControl_Text *t = f->lines[i].text;
      const char *s = "";
      UIControl_Text_getText(t, &s);
      if (t->node && c->tree)
        err = DispTree_Text_setText(c->tree, t->node, s, Pal_strlen(s));
    }
  }
  if (f->inlineTextEntry)
    sendInlineInfo(c, 1, f->passwordMode ? 1 : 0, reset ? 1 : 0);
  fireEdit(c, UIControl_TextField_EditBegin);
  return err;
}

int UIControl_TextField_setEditMode(UIControl_Control *c, int32_t mode) {
  if (!c)
    return 8;
  // Inline mode needs inlineTextEntry; without it a request for mode 1 is stored as 2, so
  // getEditMode can return something other than what was set.
  F(c)->editMode = (mode == 1 && !F(c)->inlineTextEntry) ? 2 : mode;
  return 0;
}
int32_t UIControl_TextField_getEditMode(UIControl_Control *c) { return c ? F(c)->editMode : 0; }
int UIControl_TextField_setPasswordMode(UIControl_Control *c, int flag) {
  if (!c)
    return 8;
  F(c)->passwordMode = flag;
  return 0;
}
int UIControl_TextField_getPasswordMode(UIControl_Control *c) { return c ? F(c)->passwordMode : 0; }
int UIControl_TextField_setTapCaretMode(UIControl_Control *c, int flag) {
  if (!c)
    return 8;
  F(c)->tapCaretMode = flag;
  return 0;
}
int UIControl_TextField_getTapCaretMode(UIControl_Control *c) { return c ? F(c)->tapCaretMode : 0; }
int UIControl_TextField_setAutoScrollMode(UIControl_Control *c, int flag) {
  if (!c)
    return 8;
  F(c)->autoScrollMode = flag;
  return 0;
}
int UIControl_TextField_getAutoScrollMode(UIControl_Control *c) { return c ? F(c)->autoScrollMode : 0; }

// Stores the cursor without laying out the lines, so the caller must do that before the caret can
// follow. An index past the end is clamped: 9 in a text of 5 characters gives 5.
int UIControl_TextField_setCursorPosition(UIControl_Control *c, uint32_t index) {
  if (!c)
    return 8;
  UIControl_TextField *f = F(c);
  if (index != f->cursor && f->editing) {
    // Marks the move so that the next committed text is dropped. What was being composed stays in
    // the text at the old place, and committing it as well would insert it twice.
    f->cursorMoved = 1;
    Error_signalOomIfOom(doEditing(c, 1, 1));
  }
  uint32_t count = charCount(f);
  f->cursor = index > count ? count : index;
  return 0;
}
uint32_t UIControl_TextField_getCursorPosition(UIControl_Control *c) { return c ? F(c)->cursor : 0; }

// The old buffer is freed before the new text is copied, so bytes must not point into the field's
// own text. Null bytes give an empty text, whatever the length.
int UIControl_TextField_setText(UIControl_Control *c, const char *bytes, size_t length) {
  if (!c)
    return 8;
  UIControl_TextField *f = F(c);
  Pal_Mem_free(f->text);
  f->text = Ustring_strndup(bytes ? bytes : "", bytes ? length : 0);
  if (!f->text) {
    f->cursor = 0;
    UIControl_TextField_Internal_destroyLines(f);
    return 1;
  }
  f->cursor = charCount(f);
  int err = UIControl_TextField_Internal_rebuild(f);
  UIControl_Control_Internal_unidispUpdateClientArea(c);
  return err;
}

// Leaves the text and cursor untouched when the buffer cannot grow. As the buffer may move, bytes
// must not point into the field's own text.
int UIControl_TextField_insertText(UIControl_Control *c, const char *bytes, size_t length) {
  if (!c)
    return 8;
  if (!bytes || length == 0)
    return 0;
  size_t n = 0;
  while (n < length && bytes[n])
    n++;
  if (n == 0)
    return 0;
  UIControl_TextField *f = F(c);
  size_t have = textLength(f);
  char *grown = (char *)Pal_Mem_realloc(f->text, have + n + 1);
  if (!grown)
    return 1;
  // A buffer fresh from realloc holds no terminator. Writing one makes it a valid empty text, so
  // the tail move below has its one byte to carry.
  if (!f->text)
    grown[0] = 0;
  f->text = grown;
  size_t at = UIControl_TextField_Internal_characterOffset(f->text, have, f->cursor);
  // The tail moves together with its NUL, hence the + 1. Inserting "XY" at cursor 2 of "abcd" has
  // at = 2 and n = 2, so 3 bytes ("cd" and the NUL) move to offset 4.
  memmove(f->text + at + n, f->text + at, have - at + 1);
  memcpy(f->text + at, bytes, n);
  // The cursor is recounted from the bytes, not advanced by the inserted count, because characters
  // can merge at the seam. With "a\r" and cursor 2, inserting "\n" makes three bytes but still two
  // characters, so the cursor stays at 2.
  uint32_t cursor = UIControl_TextField_Internal_characterCount(f->text, at + n);
  uint32_t count = charCount(f);
  f->cursor = cursor > count ? count : cursor;
  int err = UIControl_TextField_Internal_rebuild(f);
  UIControl_Control_Internal_unidispUpdateClientArea(c);
  return err;
}

// Removes the characters [from, to) (indices).
static void removeChars(UIControl_TextField *f, uint32_t from, uint32_t to) {
  // Works on the buffer in place and touches neither cursor nor lines; the line list is stale
  // until the caller rebuilds. Indices become byte offsets first, so removing one CR LF character
  // closes a gap of two bytes.
  size_t len = textLength(f);
  size_t a = UIControl_TextField_Internal_characterOffset(f->text, len, from);
  size_t b = UIControl_TextField_Internal_characterOffset(f->text, len, to);
  if (b > a)
    memmove(f->text + a, f->text + b, len - b + 1);
}

// Returns 1 when a character was removed. It does not rebuild, which lets a run of deletions share
// one rebuild.
static int deleteBefore(UIControl_TextField *f) {
  if (!f->text || f->cursor == 0)
    return 0;
  removeChars(f, f->cursor - 1, f->cursor);
  f->cursor--;
  return 1;
}

static int deleteAt(UIControl_TextField *f) {
  if (!f->text || f->cursor >= charCount(f))
    return 0;
  removeChars(f, f->cursor, f->cursor + 1);
  return 1;
}

static void backspaceByXChars(UIControl_TextField *f, uint32_t n) {
  if (!f->text || n == 0)
    return;
  // Clamped at the start of the text: cursor 2 with n = 5 removes characters 0 and 1 and leaves
  // the cursor at 0.
  uint32_t from = n > f->cursor ? 0 : f->cursor - n;
  removeChars(f, from, f->cursor);
  f->cursor = from;
  Error_signalOomIfOom(UIControl_TextField_Internal_rebuild(f));
}

static void verticalMove(UIControl_TextField *f, int down) {
  if (f->lastLine < 0)
    return;
  int32_t line = 0;
  for (int32_t i = 0; i <= f->lastLine; i++)
    if (f->lines[i].start <= f->cursor && (i == f->lastLine || f->lines[i + 1].start > f->cursor))
      line = i;
  int32_t target = down ? line + 1 : line - 1;
  if (target < 0 || target > f->lastLine || (!down && !f->multiline))
    return;
  // The cursor's distance along its own line is looked up in the target line, so it keeps its
  // horizontal place rather than its character count.
  int32_t off = UIControl_TextField_Internal_lineLengthToCursor(f, line);
  uint32_t index = f->lines[target].start + UIControl_TextField_Internal_findIndexInLine(f, target, off);
  Error_signalOomIfOom(UIControl_TextField_setCursorPosition(&f->interactive.control, index));
}

// 0 passed on, 1 lay out, 2 rebuild; -1 the operation failed with memory.
static int keyAction(UIControl_TextField *f, int32_t key, intptr_t second) {
  UIControl_Control *c = &f->interactive.control;
  switch (key) {
  case 0x08:
  case 0xFFFF0E:
    deleteBefore(f);
    return 2;
  case 0x0A:
  case 0xFFFF0D:
    if (f->multiline) {
      int err = UIControl_TextField_insertText(c, "\n", 1);
      if (err == 1)
        return -1;
    }
    return 2;
  case 0x0D:
  case 0xFFFF12:
    return 0;
  case 0xFFFF01:
    verticalMove(f, 0);
    return 1;
  case 0xFFFF02:
    verticalMove(f, 1);
    return 1;
  case 0xFFFF03:
    if (f->cursor > 0)
      f->cursor--;
    return 1;
  case 0xFFFF04:
    if (f->cursor < charCount(f))
      f->cursor++;
    return 1;
  case 0xFFFF05:
    if (second != 0)
      return 0;
    if (doEditing(c, 1, 0) == 1)
      return -1;
    return 1;
  case 0xFFFF07:
  case 0xFFFF10:
    deleteAt(f);
    return 2;
  case 0xFFFF11:
    f->cursor = 0;
    return 1;
  default:
    // Control codes, surrogate halves and keys above 0xFFFF are passed on. What remains needs at
    // most three UTF-8 bytes, so the zeroed buffer stays NUL-terminated for Pal_strlen.
    if (key < 0x20 || key > 0xFFFF || (key >= 0xD800 && key <= 0xDFFF))
      return 0;
    char buf[5] = {};
    Ustring_putUtf8(buf, (uint32_t)key);
    if (UIControl_TextField_insertText(c, buf, Pal_strlen(buf)) == 1)
      return -1;
    return 3; // the insertion rebuilt
  }
}

int UIControl_TextField_Internal_setFocus(UIControl_Control *c, int flag, int propagate) {
  UIControl_TextField *f = F(c);
  // An inline edit ends before the base control handles the loss of focus, so edit-end fires first
  // and the lines are laid out in their non-editing form.
  if (!flag && f->editing && f->editMode == 1) {
    int err = doEditing(c, 0, 0);
    if (!err)
      UIControl_TextField_Internal_layout(f);
    Error_signalOomIfOom(err);
  }
  return UIControl_Control_Internal_setFocus(c, flag, propagate);
}

// Sorts an event into a tap, a key or text from the input method. Events it does not use go to the
// interactive base; 1 means handled here.
int UIControl_TextField_processUIEvent(UIControl_Control *c, const UIControl_UIEvent *e, int phase) {
  UIControl_TextField *f = F(c);
  if (phase == 1) {
    if (!(c->flags & UIControl_Flag_Enabled))
      return 1;
    return UIControl_Interactive_Internal_processUIEvent(c, e, phase);
  }
  UIControl_Action a;
  UIControl_Interactive_Internal_mapUIEvent(c, e, &a);
  if (a.code == 256 && a.type == 0x20 && a.sub == 0) {
    if (f->tapCaretMode) {
      int32_t x = 0, y = 0;
      UIControl_Control_Internal_getTransformedCoord(c, (int32_t)e->data[1], (int32_t)e->data[2], &x, &y);
      uint32_t index = 0;
      UIControl_TextField_getIndexFromHitPoint(c, x, y, &index);
      // The cursor is placed before the edit starts, so a new edit begins at the tapped character.
      // If one is already running, setCursorPosition restarts it and the doEditing call below
      // finds nothing to do in inline mode.
      if (index <= charCount(f) && index != f->cursor)
        Error_signalOomIfOom(UIControl_TextField_setCursorPosition(c, index));
    }
    Error_signalOomIfOom(doEditing(c, 1, 0));
    UIControl_Interactive_Internal_processAction(c, &a, phase);
    UIControl_TextField_Internal_layout(f);
    UIControl_Control_Internal_unidispUpdateClientArea(c);
    return 1;
  }
  if (a.code == 258) {
    f->cursorMoved = 0;
    int32_t key = (int32_t)a.sub;
    int pressed = a.type == 0;
    int what;
    // Outside an edit, or on a release, a key does nothing to the text unless its press can start
    // an edit.
    if (!f->editing || !pressed) {
      if (pressed && key == 0xFFFF05 && e->data[1] == 0) {
        what = doEditing(c, 1, 0) == 1 ? -1 : 1;
      } else if (pressed && f->editMode == 1 && key >= 0x20 && key != 0x7F && key <= 0xFFFF &&
                 (key < 0xD800 || key > 0xDFFF)) {
        // A character typed into the field that has the keys starts its
        // edit, at the caret, as a tap on it would.
        what = doEditing(c, 1, 0) == 1 ? -1 : f->editing ? keyAction(f, key, e->data[1]) : 0;
      } else {
        what = 0;
      }
    } else {
      what = keyAction(f, key, e->data[1]);
    }
    if (what == -1) {
      Error_setIgnoreErrOom();
      return UIControl_Interactive_Internal_processUIEvent(c, e, phase);
    }
    if (what == 0)
      return UIControl_Interactive_Internal_processUIEvent(c, e, phase);
    UIControl_Interactive_Internal_processAction(c, &a, phase);
    // Deletions leave the line list stale and need a rebuild; cursor moves only need a layout. A
    // result of 3 needs neither, because insertText has rebuilt already.
    if (what == 2)
      Error_signalOomIfOom(UIControl_TextField_Internal_rebuild(f));
    else if (what == 1)
      UIControl_TextField_Internal_layout(f);
    UIControl_Control_Internal_unidispUpdateClientArea(c);
    return 1;
  }
  if (e->kind == UIControl_UIEvent_Text) {
    const char *text = (const char *)e->data[0];
    size_t n = text ? Pal_strlen(text) : 0;
    if (text && !UIControl_TextField_Internal_isValidUtf8(text, n))
      return 1; // malformed input from the input method is dropped
    // Each composing text replaces the one before it: the last pendingComposition characters are
    // removed and the new ones counted. With the cursor at 3, "k" gives cursor 4 and a count of 1;
    // "ka" then goes back to 3 and ends at 5 with a count of 2. An empty text just clears the
    // composition.
    if (e->type == 0) {
      if (!text || !f->inlineTextEntry || !f->editing)
        return 1;
      f->cursorMoved = 0;
      backspaceByXChars(f, f->pendingComposition);
      f->pendingComposition = 0;
      uint32_t before = f->cursor;
      int err = UIControl_TextField_insertText(c, text, n);
      Error_signalOomIfOom(err);
      if (!err)
        f->pendingComposition = f->cursor - before;
      return 1;
    }
    if (e->type == 1) {
      // Committed text replaces the composition, unless the cursor was moved meanwhile; then it is
      // dropped and only the flag is cleared.
      if (text && f->inlineTextEntry && f->editing && !f->cursorMoved) {
        if (n == 0)
          return UIControl_Interactive_Internal_processUIEvent(c, e, phase);
        backspaceByXChars(f, f->pendingComposition);
        f->pendingComposition = 0;
        // Text with backspaces is treated as a deletion: each leading 0x08 removes one character
        // before the cursor and nothing is inserted.
        if (Pal_strchr(text, 0x08)) {
          for (const char *p = text; *p == 0x08; p++)
            deleteBefore(f);
          Error_signalOomIfOom(UIControl_TextField_Internal_rebuild(f));
        } else if (!Pal_strchr(text, '\r') && !Pal_strchr(text, '\n')) {
          Error_signalOomIfOom(UIControl_TextField_insertText(c, text, n));
        }
      }
      f->cursorMoved = 0;
      return 1;
    }
  }
  return UIControl_Interactive_Internal_processUIEvent(c, e, phase);
}
