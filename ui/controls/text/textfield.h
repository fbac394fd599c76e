// Text fields: an interactive control that shows and edits one UTF-8 text.
// The whole text lives in one buffer; it is shown as a list of lines, each
// a text object under the control's display node, made by breaking the text
// at line feeds (multiline) and, with wrapping, at the last whitespace or
// punctuation that fits. Lines are placed by alignment, by a first line
// number or by keeping the cursor in view, and may be truncated with an
// ellipsis when the text does not fit; a caret marks the cursor while the
// field is being edited.
//
// Characters: a character's size is taken from its first byte (0xF8-0xFF
// and lone continuation bytes 0x80-0xBF are one byte; 0xF0 four, 0xE0
// three, 0xC0 two), a carriage return followed by a line feed is one
// character of two bytes, and every walk stops at the text's end or at a
// NUL, even inside a sequence. Indices (cursor, line starts) count such
// characters.
//
// Editing: inline (edit mode 1, when the property "Quarel_inlineTextEntry"
// is 1: keys, composing and committed text) or by a modal text request
// (edit mode 2: one blocking request through the user-request broker). The
// field fires edit-begin (class 0x11, sub 0x1) and edit-end (sub 0x2).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ui/controls/base/interactive.h"

struct UIControl_Font;
struct UIControl_Shape;
struct UIControl_Text;

enum {
  UIControl_TextField_EventClass = 0x11,
  UIControl_TextField_EditBegin = 0x1,
  UIControl_TextField_EditEnd = 0x2
};

struct UIControl_TextFieldLine {
  UIControl_Text *text;
  uint32_t start;   // character index of the line's first character
  int wrapped;      // ended by wrapping, with no line feed anywhere after it
};

struct UIControl_TextField {
  UIControl_Interactive interactive;
  UIControl_TextFieldLine *lines;
  uint32_t lineCapacity;
  int32_t lastLine;           // -1 without lines
  UIControl_Font *font;       // owned
  UIControl_Shape *caret;     // owned or null
  int32_t caretHeight;
  int32_t unboundedHeight;
  char *text;                 // NUL-terminated or null
  uint32_t colour;            // 0xRRGGBB
  uint8_t alpha;
  int32_t baselineOffset;     // tree units (negative: below the baseline)
  uint32_t lineNumber;
  uint32_t pendingComposition;
  uint32_t cursor;
  uint32_t alignment;         // 1-12
  uint32_t truncation;        // 1-3
  int32_t editMode;           // 1 inline, 2 modal request
  int multiline;
  int wrapping;
  int passwordMode;
  char *answer;
  int32_t leftMargin, rightMargin, bottomMargin, topMargin;
  int editing;
  int inlineTextEntry;
  int tapCaretMode;
  int cursorMoved;
  int autoScrollMode;
};

// 0; 1 when memory is exhausted or the font cannot be made.
int UIControl_TextField_create(UIControlContext *context, UIControl_TextField **out);
void UIControl_TextField_Internal_create(UIControlContext *context, UIControl_Control *control);
void UIControl_TextField_Internal_destroy(UIControl_Object *control);

// Replaces the text with length bytes (a NUL ends them early); the cursor
// goes to its end. 1 when memory is exhausted (the field is then empty).
int UIControl_TextField_setText(UIControl_Control *field, const char *bytes, size_t length);
// Inserts min(length, strnlen(bytes, length)) bytes at the cursor.
int UIControl_TextField_insertText(UIControl_Control *field, const char *bytes, size_t length);
// The text, or "" when there is none.
void UIControl_TextField_getText(UIControl_Control *field, const char **out);
int UIControl_TextField_setCursorPosition(UIControl_Control *field, uint32_t index);
uint32_t UIControl_TextField_getCursorPosition(UIControl_Control *field);
// The character index at a point (pixels, y down).
int UIControl_TextField_getIndexFromHitPoint(UIControl_Control *field, int32_t x, int32_t y,
                                             uint32_t *out);

int UIControl_TextField_setFont(UIControl_Control *field, UIControl_Font *font);
void UIControl_TextField_getFont(UIControl_Control *field, UIControl_Font **out);
int UIControl_TextField_setColour(UIControl_Control *field, uint32_t rgb);
uint32_t UIControl_TextField_getColour(UIControl_Control *field);
int UIControl_TextField_setAlpha(UIControl_Control *field, int alpha);
int UIControl_TextField_getAlpha(UIControl_Control *field);
int UIControl_TextField_setAlignment(UIControl_Control *field, uint32_t alignment);
uint32_t UIControl_TextField_getAlignment(UIControl_Control *field);
int UIControl_TextField_setTruncation(UIControl_Control *field, uint32_t truncation);
uint32_t UIControl_TextField_getTruncation(UIControl_Control *field);
int UIControl_TextField_setWrapping(UIControl_Control *field, int flag);
int UIControl_TextField_getWrapping(UIControl_Control *field);
int UIControl_TextField_setMultiline(UIControl_Control *field, int flag);
int UIControl_TextField_getMultiline(UIControl_Control *field);
int UIControl_TextField_setLineNumber(UIControl_Control *field, uint32_t line);
uint32_t UIControl_TextField_getLineNumber(UIControl_Control *field);
int UIControl_TextField_setMargins(UIControl_Control *field, int32_t left, int32_t right,
                                   int32_t bottom, int32_t top);
void UIControl_TextField_getMargins(UIControl_Control *field, int32_t *left, int32_t *right,
                                    int32_t *bottom, int32_t *top);
void UIControl_TextField_getLineCount(UIControl_Control *field, int32_t *out);
void UIControl_TextField_getUnboundedControlHeight(UIControl_Control *field, int32_t *out);
void UIControl_TextField_Internal_setPosition(UIControl_Control *field, int32_t x, int32_t y);

int UIControl_TextField_setEditMode(UIControl_Control *field, int32_t mode);
int32_t UIControl_TextField_getEditMode(UIControl_Control *field);
int UIControl_TextField_setPasswordMode(UIControl_Control *field, int flag);
int UIControl_TextField_getPasswordMode(UIControl_Control *field);
int UIControl_TextField_setTapCaretMode(UIControl_Control *field, int flag);
int UIControl_TextField_getTapCaretMode(UIControl_Control *field);
int UIControl_TextField_setAutoScrollMode(UIControl_Control *field, int flag);
int UIControl_TextField_getAutoScrollMode(UIControl_Control *field);
int UIControl_TextField_processUIEvent(UIControl_Control *field, const UIControl_UIEvent *event,
                                       int phase);

// The character rules (bounded by end; a NUL ends the text).
int UIControl_TextField_Internal_characterSize(const char *p, const char *end);
uint32_t UIControl_TextField_Internal_characterCount(const char *text, size_t length);
// The byte offset of character index (the length when the text is shorter).
size_t UIControl_TextField_Internal_characterOffset(const char *text, size_t length,
                                                    uint32_t index);
// 1 when length bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
int UIControl_TextField_Internal_isValidUtf8(const char *bytes, size_t length);
