// UI fonts and the context's shared font list (see font.h).
#include "ui/controls/text/font.h"

#include "libraries/fonts/font.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/containers/collection.h"
#include "libraries/strings/text/string_buffer.h"

#include <string.h>

static const char *fontGetType(UIControl_Object *) { return "font"; }
static const char *entryGetType(UIControl_Object *) { return "fontEntry"; }

static void closeCachedFont(UIControl_Font *f) {
  Font_close(f->handle);
  f->handle = nullptr;
}

static void changed(UIControl_Font *f, int kind) {
  if (f->onChange && f->ownerData)
    f->onChange(f->ownerData, f, kind);
}

void UIControl_Font_Internal_create(UIControlContext *context, UIControl_Font *f) {
  UIControl_Object_Internal_create(context, &f->object);
  f->object.vtable->getType = fontGetType;
  f->object.vtable->destroy = UIControl_Font_Internal_destroy;
  f->attrs = 3;
  f->decorations[0] = 1;
}

void UIControl_Font_Internal_destroy(UIControl_Object *o) {
  UIControl_Font *f = (UIControl_Font *)o;
  closeCachedFont(f);
  UIControl_Object_Internal_destroy(o);
}

int UIControl_Font_create(UIControlContext *context, UIControl_Font **out) {
  *out = nullptr;
  UIControl_Object *o = nullptr;
  int err = UIControl_Object_Internal_make(context, sizeof(UIControl_Font), UIControl_Type_Font, 3, &o);
  if (err)
    return err;
  UIControl_Font_Internal_create(context, (UIControl_Font *)o);
  *out = (UIControl_Font *)o;
  return 0;
}

int UIControl_Font_clone(UIControlContext *context, UIControl_Font *font, UIControl_Font **out) {
  if (!context || !font || !out)
    return 16;
  *out = nullptr;
  UIControl_Font *f = nullptr;
  int err = UIControl_Font_create(context, &f);
  if (err)
    return err;
  err = UIControl_Font_Internal_copyFont(font, f);
  if (err) {
    UIControl_Object_destroy(&f->object);
    return err;
  }
  *out = f;
  return 0;
}

int UIControl_Font_Internal_copyFont(UIControl_Font *source, UIControl_Font *destination) {
  String_Buffer name;
  String_Buffer_initialise(&name);
  if (String_Buffer_append(source->name, -1, &name) != 0) {
    String_Buffer_free(&name);
    return 8;
  }
  const char *n = name.string ? name.string : "";
  UIControl_Font_setName(destination, n, Pal_strlen(n));
  String_Buffer_free(&name);
  UIControl_Font_setAttrs(destination, source->attrs);
  UIControl_Font_setMode(destination, source->mode);
  UIControl_Font_setSize(destination, source->size);
  UIControl_Font_setDecorations(destination, source->decorations);
  if (source->handle) {
    Font_Handle *h = nullptr;
    if (Font_clone(nullptr, &h, source->handle) == 0) {
      closeCachedFont(destination);
      destination->handle = h;
    }
  }
  return 0;
}

void UIControl_Font_setName(UIControl_Font *f, const char *name, size_t length) {
  if (!f || !name)
    return;
  if (Pal_strncmp(f->name, name, length) == 0)
    return;
  // The name's bytes up to its end or the limit, the rest up to the limit
  // cleared.
  size_t n = length < UIControl_Font_NameSize - 1 ? length : UIControl_Font_NameSize - 1;
  const char *end = (const char *)Pal_memchr(name, 0, n);
  size_t copied = end != nullptr ? (size_t)(end - name) : n;
  memcpy(f->name, name, copied);
  memset(f->name + copied, 0, n + 1 - copied);
  closeCachedFont(f);
  changed(f, UIControl_FontChange_Name);
}

void UIControl_Font_getName(UIControl_Font *f, String_Buffer *buffer) {
  if (!f || !buffer)
    return;
  if (String_Buffer_append(f->name, -1, buffer) == 1)
    Error_setIgnoreErrOom();
}

void UIControl_Font_setAttrs(UIControl_Font *f, uint32_t attrs) {
  if (!f || f->attrs == attrs)
    return;
  f->attrs = attrs;
  closeCachedFont(f);
  changed(f, UIControl_FontChange_Attrs);
}
uint32_t UIControl_Font_getAttrs(UIControl_Font *f) { return f ? f->attrs : 0; }

void UIControl_Font_setMode(UIControl_Font *f, uint32_t mode) {
  if (!f || f->mode == mode)
    return;
  f->mode = mode;
  changed(f, UIControl_FontChange_Mode);
}
uint32_t UIControl_Font_getMode(UIControl_Font *f) { return f ? f->mode : 0; }

void UIControl_Font_setSize(UIControl_Font *f, uint16_t size) {
  if (!f || f->size == size)
    return;
  f->size = size;
  changed(f, UIControl_FontChange_Size);
}
uint16_t UIControl_Font_getSize(UIControl_Font *f) { return f ? f->size : 0; }

void UIControl_Font_setDecorations(UIControl_Font *f, const int32_t words[3]) {
  if (!f || !words)
    return;
  if (f->decorations[0] == words[0] && f->decorations[1] == words[1] &&
      f->decorations[2] == words[2])
    return;
  for (int i = 0; i < 3; i++)
    f->decorations[i] = words[i];
  changed(f, UIControl_FontChange_Decorations);
}

void UIControl_Font_getDecorations(UIControl_Font *f, int32_t words[3]) {
  for (int i = 0; i < 3; i++)
    words[i] = f ? f->decorations[i] : 0;
}

int UIControl_Font_compare(UIControl_Font *a, UIControl_Font *b) {
  if (!a || !b)
    return a == b;
  return a->attrs == b->attrs && a->size == b->size && a->mode == b->mode &&
         a->decorations[0] == b->decorations[0] && a->decorations[1] == b->decorations[1] &&
         a->decorations[2] == b->decorations[2] && Pal_strcmp(a->name, b->name) == 0;
}

int UIControl_Font_getFontHandle(UIControl_Font *f, Kelda_Context *engine, Font_Handle **out) {
  *out = nullptr;
  if (!f)
    return 16;
  if (!f->handle) {
    const char *names[1] = {f->name};
    int err = Font_open(engine, names, 1, f->attrs, nullptr, &f->handle);
    if (err) {
      f->handle = nullptr;
      return err;
    }
  }
  return Font_clone(engine, out, f->handle);
}

/* ---- entries ----------------------------------------------------------------------------- */

void UIControl_FontEntry_Internal_create(UIControlContext *context, UIControl_FontEntry *e) {
  UIControl_Font_Internal_create(context, &e->font);
  e->font.object.vtable->getType = entryGetType;
  e->font.object.vtable->destroy = UIControl_FontEntry_Internal_destroy;
  e->entryRefCount = 1;
}

void UIControl_FontEntry_Internal_destroy(UIControl_Object *o) { UIControl_Font_Internal_destroy(o); }

int UIControl_FontEntry_create(UIControlContext *context, UIControl_FontEntry **out) {
  *out = nullptr;
  UIControl_Object *o = nullptr;
  int err = UIControl_Object_Internal_make(context, sizeof(UIControl_FontEntry), UIControl_Type_FontEntry, 3, &o);
  if (err)
    return err;
  UIControl_FontEntry_Internal_create(context, (UIControl_FontEntry *)o);
  *out = (UIControl_FontEntry *)o;
  return 0;
}

int UIControl_FontEntry_fromFont(UIControlContext *context, UIControl_Font *font,
                                 UIControl_FontEntry **out) {
  if (!context || !font || !out)
    return 16;
  *out = nullptr;
  UIControl_FontEntry *e = nullptr;
  int err = UIControl_FontEntry_create(context, &e);
  if (err)
    return err;
  err = UIControl_Font_Internal_copyFont(font, &e->font);
  if (err) {
    UIControl_Object_destroy(&e->font.object);
    return err;
  }
  *out = e;
  return 0;
}

int UIControl_FontEntry_addEntryRef(UIControl_FontEntry *e) {
  if (!e || e->entryRefCount <= 0)
    return -1;
  return ++e->entryRefCount;
}

int UIControl_FontEntry_releaseEntryRef(UIControl_FontEntry *e) {
  if (!e || e->entryRefCount <= 0)
    return -1;
  return --e->entryRefCount;
}

/* ---- the context's list ------------------------------------------------------------------ */

int UIControlContext_fontInitialise(UIControlContext *c) {
  if (!c)
    return 16;
  Collection *list = Collection_create(c->engine);
  if (!list)
    return 1;
  UIControl_Font *f = nullptr;
  int err = UIControl_Font_create(c, &f);
  if (err) {
    Collection_destroy(list);
    return err;
  }
  UIControl_Font_setName(f, "times", 5);
  UIControl_Font_setAttrs(f, 3);
  UIControl_Font_setMode(f, 0);
  UIControl_Font_setSize(f, 24);
  c->fontList = list;
  c->defaultFont = f;
  return 0;
}

static int destroyFontCb(void *item, void *) {
  UIControl_Object_destroy((UIControl_Object *)item);
  return 1;
}

void UIControlContext_fontFinalise(UIControlContext *c) {
  if (!c)
    return;
  UIControl_Object_destroy((UIControl_Object *)c->defaultFont);
  c->defaultFont = nullptr;
  Collection *list = (Collection *)c->fontList;
  if (list) {
    Collection_foreach(list, destroyFontCb, nullptr);
    Collection_destroy(list);
  }
  c->fontList = nullptr;
}

UIControl_Font *UIControlContext_getDefaultFontRef(UIControlContext *c) {
  if (!c || !c->defaultFont)
    return nullptr;
  UIControl_Object_addRef((UIControl_Object *)c->defaultFont);
  return (UIControl_Font *)c->defaultFont;
}

struct FindFont {
  UIControl_Font *font;
  UIControl_FontEntry *found;
};

static int findFontCb(void *item, void *data) {
  FindFont *f = (FindFont *)data;
  if (UIControl_Font_compare((UIControl_Font *)item, f->font)) {
    f->found = (UIControl_FontEntry *)item;
    return 0;
  }
  return 1;
}

static UIControl_FontEntry *findEntry(UIControlContext *c, UIControl_Font *font) {
  FindFont find = {font, nullptr};
  if (c->fontList)
    Collection_foreach((Collection *)c->fontList, findFontCb, &find);
  return find.found;
}

int UIControlContext_checkFontList(UIControlContext *c, UIControl_Font *font,
                                   UIControl_FontEntry **out) {
  if (!c || !font || !out)
    return 16;
  *out = nullptr;
  if (!c->fontList)
    return 16;
  UIControl_FontEntry *e = findEntry(c, font);
  if (e) {
    UIControl_FontEntry_addEntryRef(e);
  } else {
    int err = UIControl_FontEntry_fromFont(c, font, &e);
    if (err)
      return err;
    err = Collection_add((Collection *)c->fontList, e);
    if (err) {
      UIControl_Object_destroy(&e->font.object);
      return err;
    }
  }
  UIControl_Object_addRef(&e->font.object);
  *out = e;
  return 0;
}

void UIControlContext_removeFontFromList(UIControlContext *c, UIControl_Font *font) {
  if (!c || !font)
    return;
  UIControl_FontEntry *e = findEntry(c, font);
  if (!e)
    return;
  if (UIControl_FontEntry_releaseEntryRef(e) == 0) {
    Collection_remove((Collection *)c->fontList, e);
    UIControl_Object_destroy(&e->font.object);
  }
}
