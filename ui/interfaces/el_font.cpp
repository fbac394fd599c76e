// The font and text-parameter elements: plain values (a typeface; a text
// colour, alpha, alignment and truncation) that move between clients, UI
// models and the control's font and text objects.
#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/strings/text/string_buffer.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/comp_lock.h"
#include "ui/controls/text/font.h"
#include "ui/controls/text/text.h"
#include "ui/interfaces/elements.h"
#include "ui/model/ui_model.h"
#include "ui/model/ui_model_value.h"

namespace {

enum { FontType = 13, TextType = 47 };

typedef IPFontClass F;
typedef ITextParamsClass T;

IErrorClass *badArgument(IUnknownBaseClass *object) {
  return IError_createError(object != nullptr ? object->context : nullptr, Error_BadArgument);
}
void locked(IUnknownBaseClass *object) { Comp_mutexHeldAssert(object->context, 1); }

// Stores at most 63 bytes of name, never ending inside a UTF-8 character.
void storeName(F *element, const char *name, size_t length) {
  if (length > IPFont_NameSize - 1) {
    length = IPFont_NameSize - 1;
    // Back off over the continuation bytes of a character cut at the end.
    while (length > 0 && ((uint8_t)name[length] & 0xC0) == 0x80) length--;
  }
  memcpy(element->name, name, length);
  element->name[length] = 0;
}

IUnknownBaseClass *fontQuery(IUnknownBaseClass *object, InterfaceID id) {
  if (object == nullptr || (id != InterfaceID_Any && id != IPFontClass_ID)) return nullptr;
  object->methodTable->addRef(object);
  return object;
}
IUnknownBaseClass *textQuery(IUnknownBaseClass *object, InterfaceID id) {
  if (object == nullptr || (id != InterfaceID_Any && id != ITextParamsClass_ID)) return nullptr;
  object->methodTable->addRef(object);
  return object;
}

const IPFont_Methods FontTemplate = {
    {fontQuery, IUnknownBaseClass_addRef, IUnknownBaseClass_release},
    IPFontClass_getName,
    IPFontClass_setName,
    IPFontClass_getSize,
    IPFontClass_setSize,
    IPFontClass_getStyle,
    IPFontClass_setStyle,
    IPFontClass_getWeight,
    IPFontClass_setWeight,
    IPFontClass_getMode,
    IPFontClass_setMode,
    IPFontClass_setDecorations,
};
const ITextParams_Methods TextTemplate = {
    {textQuery, IUnknownBaseClass_addRef, IUnknownBaseClass_release},
    ITextParamsClass_getColour,
    ITextParamsClass_setColour,
    ITextParamsClass_getAlpha,
    ITextParamsClass_setAlpha,
    ITextParamsClass_getAlignment,
    ITextParamsClass_setAlignment,
    ITextParamsClass_getTruncation,
    ITextParamsClass_setTruncation,
};

void fillFont(void *table) { *(IPFont_Methods *)table = FontTemplate; }
void fillText(void *table) { *(ITextParams_Methods *)table = TextTemplate; }

const IPFont_Methods *fontMethods(F *e) { return (const IPFont_Methods *)e->base.methodTable; }
const ITextParams_Methods *textMethods(T *e) { return (const ITextParams_Methods *)e->base.methodTable; }

} // namespace

/* ---- construction ------------------------------------------------------------------------ */

IPFontClass *IPFontClass_new(Kelda_Context *ctx) {
  if (ctx == nullptr) return nullptr;
  F *e = (F *)IUnknownBaseClass_new(ctx, sizeof(F), IPFontClass_ID, IPFont_SlotCount, fillFont,
                                    IPFontClass_destructor);
  if (e == nullptr) return nullptr;
  e->size = 24;
  e->mode = 0;
  e->attributes = 3;
  e->decorations[0] = 1;
  e->decorations[1] = -1;
  e->decorations[2] = 0;
  return e;
}

ITextParamsClass *ITextParamsClass_new(Kelda_Context *ctx) {
  if (ctx == nullptr) return nullptr;
  T *e = (T *)IUnknownBaseClass_new(ctx, sizeof(T), ITextParamsClass_ID, ITextParams_SlotCount, fillText,
                                    ITextParamsClass_destructor);
  if (e == nullptr) return nullptr;
  e->alpha = 255;
  e->colour = 0xFFFFFF;
  e->alignment = 5;
  e->truncation = 1;
  return e;
}

void IPFontClass_destructor(IUnknownBaseClass *) {}
void ITextParamsClass_destructor(IUnknownBaseClass *) {}

int IPFontClass_handleModelProperty(UiModel *, int32_t number, const UiModel_Value *value, void *data) {
  F *e = (F *)data;
  if (e == nullptr || value == nullptr) return 0;
  if (number == 57) { // "name"
    if (value->kind == UiModel_Value_TextKind && value->text != nullptr)
      storeName(e, value->text, strlen(value->text));
    return 0;
  }
  int32_t n = 0;
  if (UiModel_Value_toInt(value, &n) == 0) return 0;
  switch (number) {
  case 38: // "font-mode"
    switch (n) {
    case 1: case 2: e->mode = n; break;
    case 3: e->mode = 4; break;
    case 4: case 5: e->mode = n - 3; e->decorations[2] = 1; break;
    case 6: e->mode = 4; e->decorations[2] = 1; break;
    default: e->mode = 0; break;
    }
    break;
  case 39: // "font-style"
    e->attributes &= ~0xF00u;
    if (n == 1) e->attributes |= 0x100;
    else if (n == 2) e->attributes |= 0x200;
    break;
  case 40: // "font-weight"
    e->attributes &= ~0xFu;
    e->attributes |= (n == 0 || n == 1 || n == 2 || (n >= 4 && n <= 8)) ? (uint32_t)n : 3u;
    break;
  case 81: e->size = (uint16_t)n; break; // "size"
  default: break;
  }
  return 0;
}

int ITextParamsClass_handleModelProperty(UiModel *, int32_t number, const UiModel_Value *value,
                                         void *data) {
  T *e = (T *)data;
  int32_t n = 0;
  if (e == nullptr || value == nullptr || UiModel_Value_toInt(value, &n) == 0) return 0;
  switch (number) {
  case 19: case 20: e->colour = (uint32_t)n; break;           // "color", "colour"
  case 2: e->alignment = (n >= 0 && n <= 8) ? n + 1 : 1; break; // "alignment"
  case 3: e->alpha = (uint8_t)n; break;                        // "alpha"
  case 95: e->truncation = n == 1 ? 2 : n == 2 ? 3 : 1; break; // "truncation"
  default: break;
  }
  return 0;
}

IPFontClass *IPFontClass_create(Kelda_Context *ctx, UiModel *model, const char *name) {
  F *e = IPFontClass_new(ctx);
  if (e != nullptr && model != nullptr &&
      UiModel_enumerateProperties(model, FontType, name, 0, IPFontClass_handleModelProperty, e, nullptr) == 1)
    Error_setIgnoreErrOom();
  return e;
}

ITextParamsClass *ITextParamsClass_create(Kelda_Context *ctx, UiModel *model, const char *name) {
  T *e = ITextParamsClass_new(ctx);
  if (e != nullptr && model != nullptr &&
      UiModel_enumerateProperties(model, TextType, name, 0, ITextParamsClass_handleModelProperty, e,
                                  nullptr) == 1)
    Error_setIgnoreErrOom();
  return e;
}

void IPFontClass_initialiseFontParams(Kelda_Context *ctx, IElement_ApplyFn apply, void *target,
                                      UiModel *model, const char *name) {
  F *e = IPFontClass_create(ctx, model, name);
  if (e == nullptr) return;
  if (apply != nullptr) IUnknown_release(apply(target, &e->base));
  IUnknown_release(e);
}

void ITextParamsClass_initialiseTextParams(Kelda_Context *ctx, IElement_ApplyFn apply, void *target,
                                           UiModel *model, const char *name) {
  T *e = ITextParamsClass_create(ctx, model, name);
  if (e == nullptr) return;
  if (apply != nullptr) IUnknown_release(apply(target, &e->base));
  IUnknown_release(e);
}

/* ---- batch updates and the control objects ---------------------------------------------- */

IErrorClass *IPFontClass_update(IPFontClass *e, int32_t size, const char *name, int32_t style,
                                int32_t weight, int32_t mode, uint32_t flags) {
  if (e == nullptr) return badArgument(nullptr);
  const IPFont_Methods *m = fontMethods(e);
  IErrorClass *err = nullptr;
  if ((flags & 0x1) && (err = m->setSize(e, size)) != nullptr) return err;
  if ((flags & 0x2) && (err = m->setName(e, name)) != nullptr) return err;
  if ((flags & 0x4) && (err = m->setStyle(e, style)) != nullptr) return err;
  if ((flags & 0x8) && (err = m->setWeight(e, weight)) != nullptr) return err;
  if ((flags & 0x10) && (err = m->setMode(e, mode)) != nullptr) return err;
  return nullptr;
}

IErrorClass *ITextParamsClass_update(ITextParamsClass *e, uint32_t colour, int32_t alpha,
                                     int32_t alignment, int32_t truncation, uint32_t flags) {
  if (e == nullptr) return badArgument(nullptr);
  const ITextParams_Methods *m = textMethods(e);
  IErrorClass *err = nullptr;
  if ((flags & 0x1) && (err = m->setColour(e, colour)) != nullptr) return err;
  if ((flags & 0x2) && (err = m->setAlpha(e, alpha)) != nullptr) return err;
  if ((flags & 0x4) && (err = m->setAlignment(e, alignment)) != nullptr) return err;
  if ((flags & 0x8) && (err = m->setTruncation(e, truncation)) != nullptr) return err;
  return nullptr;
}

IPFontClass *IPFontClass_newfromFont(Kelda_Context *ctx, UIControl_Font *font) {
  if (font == nullptr) return nullptr;
  F *e = IPFontClass_new(ctx);
  if (e == nullptr) return nullptr;
  UIControl_Font_getDecorations(font, e->decorations);
  e->mode = (int32_t)UIControl_Font_getMode(font);
  e->size = UIControl_Font_getSize(font);
  String_Buffer buffer;
  String_Buffer_initialise(&buffer);
  UIControl_Font_getName(font, &buffer);
  const char *name = buffer.string != nullptr ? buffer.string : "";
  storeName(e, name, strlen(name));
  String_Buffer_free(&buffer);
  e->attributes = UIControl_Font_getAttrs(font);
  if (e->name[0] == 0) {
    IUnknown_release(e);
    return nullptr;
  }
  return e;
}

IErrorClass *IPFontClass_updateFont(IPFontClass *e, UIControl_Font *font) {
  if (e == nullptr) return badArgument(nullptr);
  if (font == nullptr) return nullptr;
  UIControl_Font_setName(font, e->name, strlen(e->name));
  UIControl_Font_setSize(font, e->size);
  UIControl_Font_setAttrs(font, e->attributes);
  UIControl_Font_setMode(font, (uint32_t)e->mode);
  UIControl_Font_setDecorations(font, e->decorations);
  return nullptr;
}

void ITextParamsClass_getParams(ITextParamsClass *e, UIControl_Text *text) {
  if (e == nullptr || text == nullptr) return;
  const ITextParams_Methods *m = textMethods(e);
  IUnknown_release(m->setAlpha(e, UIControl_Text_getAlpha(text)));
  IUnknown_release(m->setColour(e, UIControl_Text_getColour(text)));
  IUnknown_release(m->setAlignment(e, (int32_t)UIControl_Text_getAlignment(text)));
  IUnknown_release(m->setTruncation(e, (int32_t)UIControl_Text_getTruncation(text)));
}

void ITextParamsClass_setParams(ITextParamsClass *e, UIControl_Text *text) {
  if (e == nullptr || text == nullptr) return;
  const ITextParams_Methods *m = textMethods(e);
  int32_t alpha = m->getAlpha(e);
  uint32_t colour = m->getColour(e);
  int32_t alignment = m->getAlignment(e), truncation = m->getTruncation(e);
  UIControl_Text_setAlpha(text, alpha);
  Error_signalOomIfOom(UIControl_Text_setColour(text, colour));
  if (UIControl_Text_setAlignment(text, (uint32_t)alignment) == Error_OutOfMemory) Error_setIgnoreErrOom();
  if (UIControl_Text_setTruncation(text, (uint32_t)truncation) == Error_OutOfMemory) Error_setIgnoreErrOom();
}

/* ---- font element slots ------------------------------------------------------------------ */

char *IPFontClass_getName(IPFontClass *e) {
  if (e == nullptr) return nullptr;
  locked(&e->base);
  return Ustring_strdup(e->name);
}
IErrorClass *IPFontClass_setName(IPFontClass *e, const char *name) {
  if (e == nullptr || name == nullptr) return badArgument(e != nullptr ? &e->base : nullptr);
  locked(&e->base);
  storeName(e, name, strlen(name));
  return nullptr;
}
int32_t IPFontClass_getSize(IPFontClass *e) { return e != nullptr ? e->size : 0; }
IErrorClass *IPFontClass_setSize(IPFontClass *e, int32_t size) {
  if (e == nullptr) return badArgument(nullptr);
  e->size = (uint16_t)size;
  return nullptr;
}
int32_t IPFontClass_getStyle(IPFontClass *e) { return e != nullptr ? (int32_t)(e->attributes & 0xF00) : 0; }
IErrorClass *IPFontClass_setStyle(IPFontClass *e, int32_t style) {
  if (e == nullptr) return badArgument(nullptr);
  e->attributes = (e->attributes & ~0xF00u) | (uint32_t)style;
  return nullptr;
}
int32_t IPFontClass_getWeight(IPFontClass *e) { return e != nullptr ? (int32_t)(e->attributes & 0xF) : 3; }
IErrorClass *IPFontClass_setWeight(IPFontClass *e, int32_t weight) {
  if (e == nullptr) return badArgument(nullptr);
  e->attributes = (e->attributes & ~0xFu) | (uint32_t)weight;
  return nullptr;
}
int32_t IPFontClass_getMode(IPFontClass *e) { return e != nullptr ? e->mode : 0; }
IErrorClass *IPFontClass_setMode(IPFontClass *e, int32_t mode) {
  if (e == nullptr) return badArgument(nullptr);
  e->mode = mode & 7;
  if (mode & 8) e->decorations[2] = 1;
  return nullptr;
}
IErrorClass *IPFontClass_setDecorations(IPFontClass *e, int32_t first, int32_t second, int32_t third) {
  if (e == nullptr) return badArgument(nullptr);
  e->decorations[0] = first;
  e->decorations[1] = second;
  e->decorations[2] = third;
  return nullptr;
}

/* ---- text-parameter element slots -------------------------------------------------------- */

uint32_t ITextParamsClass_getColour(ITextParamsClass *e) { return e != nullptr ? e->colour : 0; }
IErrorClass *ITextParamsClass_setColour(ITextParamsClass *e, uint32_t colour) {
  if (e == nullptr) return badArgument(nullptr);
  e->colour = colour;
  return nullptr;
}
int32_t ITextParamsClass_getAlpha(ITextParamsClass *e) { return e != nullptr ? e->alpha : 0; }
IErrorClass *ITextParamsClass_setAlpha(ITextParamsClass *e, int32_t alpha) {
  if (e == nullptr) return badArgument(nullptr);
  e->alpha = (uint8_t)alpha;
  return nullptr;
}
int32_t ITextParamsClass_getAlignment(ITextParamsClass *e) { return e != nullptr ? e->alignment : 0; }
IErrorClass *ITextParamsClass_setAlignment(ITextParamsClass *e, int32_t alignment) {
  if (e == nullptr || alignment < 1 || alignment > 12) return badArgument(e != nullptr ? &e->base : nullptr);
  e->alignment = alignment;
  return nullptr;
}
int32_t ITextParamsClass_getTruncation(ITextParamsClass *e) { return e != nullptr ? e->truncation : 0; }
IErrorClass *ITextParamsClass_setTruncation(ITextParamsClass *e, int32_t truncation) {
  if (e == nullptr || truncation < 1 || truncation > 3) return badArgument(e != nullptr ? &e->base : nullptr);
  e->truncation = truncation;
  return nullptr;
}
