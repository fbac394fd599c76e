// UI fonts: the small font object that describes a typeface to the toolkit
// (name, pixel size, attribute word, mode, three decoration words) and the
// shared font entries that the context keeps in its font list, so that every
// text using the same font shares one entry and one opened engine font.
//
// Texts and text fields never keep a caller's font object: they resolve it
// with UIControlContext_checkFontList and give the entry back with
// UIControlContext_removeFontFromList followed by UIControl_Object_destroy.
#pragma once

#include <stdint.h>

#include "ui/controls/uicontrol_object.h"

struct Font_Handle;
struct String_Buffer;

// Change kinds given to a font's change callback.
enum {
  UIControl_FontChange_Name = 0,
  UIControl_FontChange_Attrs = 1,
  UIControl_FontChange_Mode = 2,
  UIControl_FontChange_Size = 3,
  UIControl_FontChange_Decorations = 4
};

struct UIControl_Font;
typedef void (*UIControl_Font_ChangeFn)(void *owner, UIControl_Font *font, int kind);

enum { UIControl_Font_NameSize = 64 };

struct UIControl_Font {
  UIControl_Object object;
  void *ownerData;                 // the callback runs only when set
  UIControl_Font_ChangeFn onChange;
  char name[UIControl_Font_NameSize];
  uint32_t attrs;                  // Font_open's request word
  uint32_t mode;
  uint16_t size;                   // pixels
  int32_t decorations[3];
  Font_Handle *handle;             // cached engine font or null
};

struct UIControl_FontEntry {
  UIControl_Font font;
  int32_t entryRefCount;           // users of the entry
};

// 0 and the font with one reference; 1 when memory is exhausted.
int UIControl_Font_create(UIControlContext *context, UIControl_Font **out);
// 16 for a null argument; else a new font equal to the source, or the
// copy's error (nothing made).
int UIControl_Font_clone(UIControlContext *context, UIControl_Font *font, UIControl_Font **out);
void UIControl_Font_Internal_create(UIControlContext *context, UIControl_Font *font);
void UIControl_Font_Internal_destroy(UIControl_Object *font);
// 8 when the source name cannot be read; otherwise 0.
int UIControl_Font_Internal_copyFont(UIControl_Font *source, UIControl_Font *destination);

// Copies at most min(length, 63) bytes; a name the stored one begins with
// changes nothing.
void UIControl_Font_setName(UIControl_Font *font, const char *name, size_t length);
// Appends the name to buffer.
void UIControl_Font_getName(UIControl_Font *font, String_Buffer *buffer);
void UIControl_Font_setAttrs(UIControl_Font *font, uint32_t attrs);
uint32_t UIControl_Font_getAttrs(UIControl_Font *font);
void UIControl_Font_setMode(UIControl_Font *font, uint32_t mode);
uint32_t UIControl_Font_getMode(UIControl_Font *font);
void UIControl_Font_setSize(UIControl_Font *font, uint16_t size);
uint16_t UIControl_Font_getSize(UIControl_Font *font);
void UIControl_Font_setDecorations(UIControl_Font *font, const int32_t words[3]);
void UIControl_Font_getDecorations(UIControl_Font *font, int32_t words[3]);
// 1 when both describe the same typeface.
int UIControl_Font_compare(UIControl_Font *a, UIControl_Font *b);
// A new engine-font reference (the caller closes it); Font_open's error.
int UIControl_Font_getFontHandle(UIControl_Font *font, Kelda_Context *engine, Font_Handle **out);

int UIControl_FontEntry_create(UIControlContext *context, UIControl_FontEntry **out);
void UIControl_FontEntry_Internal_create(UIControlContext *context, UIControl_FontEntry *entry);
void UIControl_FontEntry_Internal_destroy(UIControl_Object *entry);
int UIControl_FontEntry_fromFont(UIControlContext *context, UIControl_Font *font,
                                 UIControl_FontEntry **out);
// The new entry count; -1 (nothing changed) for null or a count of 0 or less.
int UIControl_FontEntry_addEntryRef(UIControl_FontEntry *entry);
int UIControl_FontEntry_releaseEntryRef(UIControl_FontEntry *entry);

// The context's font hooks (the feature table's fontInitialise/Finalise).
int UIControlContext_fontInitialise(UIControlContext *context);
void UIControlContext_fontFinalise(UIControlContext *context);
// The default font with a reference added, or null.
UIControl_Font *UIControlContext_getDefaultFontRef(UIControlContext *context);
// The shared entry equal to font, with one entry and one object reference
// for the caller; 16 for a null argument.
int UIControlContext_checkFontList(UIControlContext *context, UIControl_Font *font,
                                   UIControl_FontEntry **out);
// Gives back one entry reference of the entry equal to font.
void UIControlContext_removeFontFromList(UIControlContext *context, UIControl_Font *font);
