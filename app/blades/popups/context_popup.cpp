// The context popup's plain form: an option popup with the row of buttons
// of the selection's kind.
#include "app/blades/popups/context_popup.h"

#include "app/blades/blades_util.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

struct ContextRow {
  const char *image;
  int optionId;
  int separator;
};

const ContextRow textRow[] = {{"blade-actions-font", 131, 8},
                              {"blade-actions-text-colour", 130, 8},
                              {"blade-actions-background-colour", 129, 9},
                              {"blade-properties-align-left-active", 39, 8},
                              {"blade-properties-list-none-active", 40, 0}};
const ContextRow slideTextRow[] = {
    {"blade-actions-font", 131, 8}, {"blade-actions-text-colour", 130, 9}, {"blade-properties-align-left-active", 39, 0}};
const ContextRow shapeRow[] = {{"blade-actions-line-type", 34, 8},
                               {"blade-actions-line-colour", 36, 8},
                               {"blade-actions-line-thickness", 35, 8},
                               {"blade-actions-shape-colour", 37, 8},
                               {"blade-actions-shape-arrange", 38, 0}};
const ContextRow cellsRow[] = {{"blade-actions-font", 131, 8},
                               {"blade-actions-text-colour", 130, 8},
                               {"blade-actions-background-colour", 129, 9},
                               {"blade-actions-alignment", 42, 8},
                               {"blade-actions-insert-row-column", 26, 8},
                               {"blade-actions-cell-format", 25, 0}};

struct RowOfType {
  const ContextRow *options;
  unsigned count;
};
const RowOfType rows[4] = {{textRow, 5}, {slideTextRow, 3}, {shapeRow, 5}, {cellsRow, 6}};

UE2Application *applicationOf(ContextPopup *p) { return p != nullptr ? p->options.container.base.application : nullptr; }

// The buttons open sections of the full popup; here they do nothing.
void contextSelect(OptionPopup *, int, void *) {}

void contextDestroy(OptionPopup *p) {
  if (p == nullptr) return;
  OptionGrid_destroy(p->grid);
  p->grid = nullptr;
  Blades_discard(ContainerPopup_emptyStack(&p->container));
  ContainerPopup_destroy(&p->container);
  Pal_Mem_free(p);
}

UE2Error *removeRow(ContextPopup *p) {
  if (p->type < 0 || p->type > 3) return nullptr;
  for (unsigned i = 0; i < rows[p->type].count; i++) {
    UE2Error *e = OptionPopup_removeOptionIfContains(&p->options, rows[p->type].options[i].optionId);
    if (e != nullptr) return e;
  }
  return nullptr;
}

} // namespace

UE2Error *ContextPopup_create(UE2Application *application, const char *, UE2Panel *parentPanel, int32_t arrowType,
                              void *, void *, ContextPopup **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || parentPanel == nullptr || out == nullptr)
    return Blades_error(application, "ContextPopup_create invalid params");
  ContextPopup *p = (ContextPopup *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) return Blades_error(application, "ContextPopup_create calloc failed");
  p->type = 4;
  UE2Error *e = OptionPopup_init(application, "ContextPopup", parentPanel, arrowType, BasePopup_defaultHide, nullptr,
                                 contextSelect, nullptr, 0, p, 1, nullptr, contextDestroy,
                                 BasePopup_defaultAnimSizeCallback, &p->options);
  if (e != nullptr) {
    contextDestroy(&p->options);
    return e;
  }
  *out = p;
  return nullptr;
}

void ContextPopup_destroy(ContextPopup *popup) {
  if (popup != nullptr) OptionPopup_destroy(&popup->options);
}

UE2Error *ContextPopup_setType(ContextPopup *popup, int type) {
  if (popup == nullptr || type < 0 || type > 3) return Blades_error(applicationOf(popup), "ContextPopup_setType invalid params");
  if (popup->type == type && popup->hasContents) return nullptr;
  UE2Error *e = removeRow(popup);
  popup->type = type;
  popup->hasContents = 0;
  for (unsigned i = 0; i < rows[type].count && e == nullptr; i++) {
    const ContextRow &o = rows[type].options[i];
    e = OptionPopup_addOption(&popup->options, o.image, 0, o.optionId, o.separator);
  }
  if (e == nullptr) e = OptionPopup_resetDimensions(&popup->options);
  if (e == nullptr) popup->hasContents = 1;
  return e;
}

UE2Error *ContextPopup_setControls(ContextPopup *popup) {
  return popup != nullptr ? nullptr : Blades_error(nullptr, "ContextPopup_setControls invalid params");
}

UE2Error *ContextPopup_setPosForSel(ContextPopup *popup, UE2FileViewerApp *selection, int32_t left, int32_t top,
                                    int32_t right, int32_t bottom) {
  if (popup == nullptr || selection == nullptr)
    return Blades_error(applicationOf(popup), "ContextPopup_setPosForSel invalid params");
  return BasePopup_positionByRect(&popup->options.container.base, left, top - 16, right, bottom + 16);
}

int ContextPopup_hasContents(ContextPopup *popup) { return popup != nullptr && popup->hasContents; }

void ContextPopup_clear(ContextPopup *popup) {
  if (popup == nullptr) return;
  Blades_discard(removeRow(popup));
  popup->hasContents = 0;
}

int ContextPopup_hide(ContextPopup *popup) { return popup != nullptr ? OptionPopup_hide(&popup->options) : 0; }

void ContextPopup_hideImmediate(ContextPopup *popup) {
  if (popup != nullptr) BasePopup_hideImmediate(&popup->options.container.base);
}

UE2Error *ContextPopup_show(ContextPopup *popup, UE2Control *above, UE2Control *below) {
  if (popup == nullptr) return Blades_error(nullptr, "ContextPopup_show invalid params");
  return OptionPopup_show(&popup->options, above, below);
}

int ContextPopup_isVisible(ContextPopup *popup) { return popup != nullptr && OptionPopup_isVisible(&popup->options); }

UE2Error *ContextPopup_setVisible(ContextPopup *popup, int visible) {
  if (popup == nullptr) return Blades_error(nullptr, "ContextPopup_setVisible invalid params");
  return ContainerPopup_setVisible(&popup->options.container, visible);
}

int ContextPopup_isBeingShown(ContextPopup *popup) {
  return popup != nullptr && ContainerPopup_isBeingShown(&popup->options.container);
}

int ContextPopup_isBeingHidden(ContextPopup *popup) {
  return popup != nullptr && ContainerPopup_isBeingHidden(&popup->options.container);
}
