// The border element: thickness, colour and alpha of a control's border,
// held as a value until a control copies it into its shape.
#include "libraries/platform/error.h"
#include "ui/component/comp_lock.h"
#include "ui/controls/graphics/shape.h"
#include "ui/interfaces/elements.h"
#include "ui/model/ui_model.h"
#include "ui/model/ui_model_value.h"

namespace {

IErrorClass *nullElement() { return IError_createError(nullptr, Error_BadArgument); }

void locked(IBorderClass *element) { Comp_mutexHeldAssert(element->base.context, 1); }

IUnknownBaseClass *queryInterface(IUnknownBaseClass *object, InterfaceID id) {
  if (object == nullptr || (id != InterfaceID_Any && id != IBorderClass_ID)) return nullptr;
  object->methodTable->addRef(object);
  return object;
}

const IBorder_Methods Template = {
    {queryInterface, IUnknownBaseClass_addRef, IUnknownBaseClass_release},
    IBorderClass_setThickness,
    IBorderClass_getThickness,
    IBorderClass_getColour,
    IBorderClass_setColour,
    IBorderClass_getAlpha,
    IBorderClass_setAlpha,
};

void fill(void *table) { *(IBorder_Methods *)table = Template; }

} // namespace

IBorderClass *IBorderClass_new(Kelda_Context *ctx) {
  if (ctx == nullptr) return nullptr;
  IBorderClass *element = (IBorderClass *)IUnknownBaseClass_new(
      ctx, sizeof(IBorderClass), IBorderClass_ID, IBorder_SlotCount, fill, IBorderClass_destructor);
  if (element == nullptr) return nullptr;
  element->alpha = 255;
  element->colour = 0xFF00FF;
  return element;
}

void IBorderClass_destructor(IUnknownBaseClass *) {}

int handleBorderProperty(UiModel *, int32_t number, const UiModel_Value *value, void *data) {
  IBorderClass *element = (IBorderClass *)data;
  int32_t n = 0;
  if (element == nullptr || value == nullptr || !UiModel_Value_toInt(value, &n)) return 0;
  switch (number) {
  case 3: element->alpha = (uint8_t)n; break;
  case 19:
  case 20: element->colour = (uint32_t)n; break;
  case 91: element->thickness = n; break;
  default: break;
  }
  return 0;
}

IBorderClass *IBorderClass_create(Kelda_Context *ctx, UiModel *model, const char *styleName) {
  IBorderClass *element = IBorderClass_new(ctx);
  if (element != nullptr && model != nullptr &&
      UiModel_enumerateProperties(model, 5, styleName, 0, handleBorderProperty, element, nullptr) == 1)
    Error_setIgnoreErrOom();
  return element;
}

IErrorClass *IBorderClass_setThickness(IBorderClass *element, int32_t thickness) {
  if (element == nullptr) return nullElement();
  locked(element);
  element->thickness = thickness;
  return nullptr;
}
int32_t IBorderClass_getThickness(IBorderClass *element) {
  if (element == nullptr) return 0;
  locked(element);
  return element->thickness;
}
uint32_t IBorderClass_getColour(IBorderClass *element) {
  if (element == nullptr) return 0;
  locked(element);
  return element->colour;
}
IErrorClass *IBorderClass_setColour(IBorderClass *element, uint32_t colour) {
  if (element == nullptr) return nullElement();
  locked(element);
  element->colour = colour;
  return nullptr;
}
int32_t IBorderClass_getAlpha(IBorderClass *element) {
  if (element == nullptr) return 0;
  locked(element);
  return element->alpha;
}
IErrorClass *IBorderClass_setAlpha(IBorderClass *element, int32_t alpha) {
  if (element == nullptr) return nullElement();
  locked(element);
  element->alpha = (uint8_t)alpha;
  return nullptr;
}

IErrorClass *IBorderClass_newFromShape(Kelda_Context *ctx, UIControl_Shape *shape, IBorderClass **out) {
  if (out != nullptr) *out = nullptr;
  if (shape == nullptr || out == nullptr) return IError_createError(ctx, Error_BadArgument);
  if (UIControl_Shape_getBorderNull(shape)) return nullptr;
  IBorderClass *element = IBorderClass_create(ctx, nullptr, nullptr);
  if (element == nullptr) return IError_createError(ctx, Error_OutOfMemory);
  element->thickness = (uint16_t)UIControl_Shape_getBorderThickness(shape);
  element->colour = UIControl_Shape_getBorderColour(shape);
  element->alpha = (uint8_t)UIControl_Shape_getBorderAlpha(shape);
  *out = element;
  return nullptr;
}

IErrorClass *IBorderClass_toShape(Kelda_Context *ctx, IBorderClass *element, UIControl_Shape *shape) {
  if (shape == nullptr) return IError_createError(ctx, Error_BadArgument);
  if (element != nullptr) {
    Error_signalOomIfOom(UIControl_Shape_setBorderThickness(shape, (uint16_t)element->thickness));
    Error_signalOomIfOom(UIControl_Shape_setBorderColour(shape, element->colour));
    Error_signalOomIfOom(UIControl_Shape_setBorderAlpha(shape, element->alpha));
  } else {
    Error_signalOomIfOom(UIControl_Shape_setBorderThickness(shape, 0));
  }
  Error_signalOomIfOom(UIControl_Shape_setBorderNull(shape, element == nullptr));
  return nullptr;
}
