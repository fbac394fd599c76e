// The option popup.
#include "app/blades/popups/option_popup.h"

#include "app/blades/blades_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/ue2/base/ue2_control.h"

namespace {

UE2Error *popupError(OptionPopup *p, const char *text) {
  return Blades_error(p != nullptr ? p->container.base.application : nullptr, text);
}

// A tap on an option: the owner decides whether the popup goes.
void optionGridSelectCallback(OptionGrid *, int optionId, void *data) {
  OptionPopup *p = (OptionPopup *)data;
  p->onSelect(p, optionId, p->container.base.userData);
}

} // namespace

UE2Error *OptionPopup_create(UE2Application *application, const char *name, UE2Panel *parentPanel, int32_t arrowType,
                             BasePopup_Notify onHide, OptionPopup_SelectCallback onSelect,
                             OptionGrid_DragCallback dragCallback, int gridStyle, void *userData, int tightBorder,
                             OptionPopup **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || parentPanel == nullptr || onSelect == nullptr || out == nullptr)
    return Blades_error(application, "OptionPopup_create invalid params");
  OptionPopup *p = (OptionPopup *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) return Blades_error(application, "OptionPopup_create calloc failed");
  UE2Error *e = OptionPopup_init(application, name, parentPanel, arrowType, BasePopup_defaultHide, onHide, onSelect,
                                 dragCallback, gridStyle, userData, tightBorder, nullptr, OptionPopup_destroyCb,
                                 BasePopup_defaultAnimSizeCallback, p);
  if (e != nullptr) {
    OptionPopup_destroy(p);
    return e;
  }
  *out = p;
  return nullptr;
}

UE2Error *OptionPopup_init(UE2Application *application, const char *name, UE2Panel *parentPanel, int32_t arrowType,
                           BasePopup_HideHook hideHook, BasePopup_Notify onHide, OptionPopup_SelectCallback onSelect,
                           OptionGrid_DragCallback dragCallback, int gridStyle, void *userData, int tightBorder,
                           ContainerPopup_RemovedCallback removedControlCallback,
                           OptionPopup_DestroyCallback destroyCallback, UE2Animation_Handler animSizeCallback,
                           OptionPopup *p) {
  if (p == nullptr) return Blades_error(application, "OptionPopup_init: Error NULL popup");
  p->destroyCallback = destroyCallback;
  uint32_t flags = BasePopup_CloseOnBars | (tightBorder ? BasePopup_TightBorder : 0);
  UE2Error *e = ContainerPopup_init(&p->container, name, application, parentPanel, arrowType, BasePopup_defaultShow,
                                    hideHook, nullptr, onHide, flags, BasePopup_AnimFade, BasePopup_AnimFade, 0, 1,
                                    animSizeCallback, userData, removedControlCallback);
  if (e != nullptr) return e;
  p->onSelect = onSelect;
  p->dragCallback = dragCallback;
  p->gridStyle = gridStyle;
  e = OptionGrid_create(application, optionGridSelectCallback, nullptr, nullptr, nullptr, nullptr, gridStyle, p,
                        &p->grid);
  UE2Control *control = nullptr;
  if (e == nullptr) e = OptionGrid_getControl(p->grid, &control);
  if (e == nullptr) e = ContainerPopup_addControl(&p->container, control);
  if (e == nullptr) e = ContainerPopup_pushStack(&p->container, ContainerPopup_Immediate, control);
  UE2Control_destroy(control);
  if (e != nullptr) {
    OptionGrid_destroy(p->grid);
    p->grid = nullptr;
  }
  return e;
}

void OptionPopup_destroy(OptionPopup *p) {
  if (p != nullptr && p->destroyCallback != nullptr) p->destroyCallback(p);
}

void OptionPopup_destroyCb(OptionPopup *p) {
  if (p == nullptr) return;
  OptionGrid_destroy(p->grid);
  p->grid = nullptr;
  UE2Error_report(ContainerPopup_emptyStack(&p->container));
  ContainerPopup_destroy(&p->container);
  Pal_Mem_free(p);
}

UE2Error *OptionPopup_addOptions(OptionPopup *p, const GridOptionProperties *options, unsigned count) {
  if (p == nullptr || options == nullptr || count == 0) return popupError(p, "OptionPopup_addOptions invalid params");
  return OptionGrid_addOptions(p->grid, options, count);
}

UE2Error *OptionPopup_addOption(OptionPopup *p, const char *imageName, int captionId, int optionId, int separatorKind) {
  if (p == nullptr || imageName == nullptr) return popupError(p, "OptionPopup_addOption invalid params");
  return OptionGrid_addOption(p->grid, imageName, captionId, optionId, separatorKind);
}

UE2Error *OptionPopup_removeOption(OptionPopup *p, int optionId) {
  if (p == nullptr) return popupError(p, "OptionPopup_removeOption invalid params");
  return OptionGrid_removeOption(p->grid, optionId);
}

UE2Error *OptionPopup_removeOptionIfContains(OptionPopup *p, int optionId) {
  if (p == nullptr) return popupError(p, "OptionPopup_removeOptionIfContains invalid params");
  return OptionGrid_removeOptionIfContains(p->grid, optionId);
}

int OptionPopup_doesContainOption(OptionPopup *p, int optionId) {
  return p != nullptr && OptionGrid_doesContainOption(p->grid, optionId);
}

UE2Error *OptionPopup_enableOption(OptionPopup *p, int optionId, int enable) {
  if (p == nullptr) return popupError(p, "OptionPopup_enableOption invalid params");
  return OptionGrid_enableOption(p->grid, optionId, enable);
}

UE2Error *OptionPopup_enableOptionIfContained(OptionPopup *p, int optionId, int enable) {
  if (p == nullptr) return popupError(p, "OptionPopup_enableOptionIfContained invalid params");
  return OptionGrid_doesContainOption(p->grid, optionId) ? OptionGrid_enableOption(p->grid, optionId, enable) : nullptr;
}

UE2Error *OptionPopup_setRowCount(OptionPopup *p, int rows) {
  if (p == nullptr || rows <= 0) return popupError(p, "OptionPopup_setRowCount invalid params");
  return OptionGrid_setRowCount(p->grid, rows);
}

UE2Error *OptionPopup_resetDimensions(OptionPopup *p) {
  if (p == nullptr || p->grid == nullptr) return popupError(p, "OptionPopup_resetDimensions invalid params");
  int rows = 1, ow = 0, oh = 0;
  unsigned n = 0;
  UE2Error *e = OptionGrid_getRowCount(p->grid, &rows);
  if (e == nullptr) e = OptionGrid_getOptionDimensions(p->container.base.application, p->gridStyle, &ow, &oh);
  if (e == nullptr) e = OptionGrid_getNumberOfOptions(p->grid, &n);
  if (e != nullptr) return e;
  if (rows < 1) rows = 1;
  unsigned columns = (n + (unsigned)rows - 1) / (unsigned)rows;
  if ((e = OptionGrid_setDimensions(p->grid, (int)columns * ow, rows * oh)) != nullptr) return e;
  UE2Control *control = nullptr;
  if ((e = OptionGrid_getControl(p->grid, &control)) != nullptr) return e;
  int32_t w = 0, h = 0;
  e = BasePopup_sizeToControl(&p->container.base, control, 0, 0, 0, 0, &w, &h);
  UE2Control_destroy(control);
  return e;
}

UE2Error *OptionPopup_positionByControl(OptionPopup *p, UE2Control *control) {
  if (p == nullptr || control == nullptr) return popupError(p, "OptionPopup_positionByControl invalid params");
  return BasePopup_positionByControl(&p->container.base, control);
}

UE2Error *OptionPopup_setPosition(OptionPopup *p, int32_t x, int32_t y) {
  if (p == nullptr) return popupError(p, "OptionPopup_setPosition invalid params");
  return ContainerPopup_setPosition(&p->container, x, y);
}

UE2Error *OptionPopup_getDimensions(OptionPopup *p, int32_t *width, int32_t *height) {
  if (p == nullptr || width == nullptr || height == nullptr)
    return popupError(p, "OptionPopup_getDimensions invalid params");
  return ContainerPopup_getDimensions(&p->container, width, height);
}

UE2Error *OptionPopup_adaptToScreenMode(OptionPopup *p, int32_t screenMode) {
  if (p == nullptr) return popupError(p, "OptionPopup_adaptToScreenMode invalid params");
  return ContainerPopup_adaptToScreenMode(&p->container, screenMode);
}

int OptionPopup_isVisible(OptionPopup *p) { return p != nullptr && ContainerPopup_isVisible(&p->container); }

UE2Error *OptionPopup_show(OptionPopup *p, UE2Control *above, UE2Control *below) {
  if (p == nullptr) return popupError(p, "OptionPopup_show invalid params");
  return ContainerPopup_show(&p->container, above, below);
}

int OptionPopup_hide(OptionPopup *p) { return p != nullptr ? ContainerPopup_hide(&p->container) : 0; }
