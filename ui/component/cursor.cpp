/*
 * Registers and fills the cursor class's method table for a context, then reports that no cursor
 * object exists. The methods put in that table hold no state, so they give the same answers
 * whatever object they receive.
 */
#include "ui/component/cursor.h"

#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "ui/component/component_slot.h"
#include "ui/component/ierror.h"

ICursorClass *ICursorClass_create(Kelda_Context *ctx) {
  if (ctx == nullptr) return nullptr;
  void *table = VTableManager_get(Component_slot(ctx)->methodTables, ICursorClass_ID);
  // The slots are written again on each call, which only stores the same pointers over themselves.
  if (table == nullptr && VTableManager_add(Component_slot(ctx)->methodTables, ICursorClass_ID,
                                            sizeof(ICursor_Methods), &table) != 0)
    return nullptr;
  ICursor_Methods *t = (ICursor_Methods *)table;
  IUnknownBaseClass_fillMethods(&t->unknown);
  t->setEnabled = ICursorClass_setEnabled;
  t->getEnabled = ICursorClass_getEnabled;
  t->setVisible = ICursorClass_setVisible;
  t->getVisible = ICursorClass_getVisible;
  t->getTransparency = ICursorClass_getTransparency;
  return nullptr; // no pointer cursor on this platform
}

// A null cursor is accepted: the error is then made without a context.
IErrorClass *ICursorClass_setEnabled(ICursorClass *c, int) {
  return IError_createError(c != nullptr ? c->base.context : nullptr, Error_BadArgument);
}
int ICursorClass_getEnabled(ICursorClass *) { return 0; }
IErrorClass *ICursorClass_setVisible(ICursorClass *c, int) {
  return IError_createError(c != nullptr ? c->base.context : nullptr, Error_BadArgument);
}
int ICursorClass_getVisible(ICursorClass *) { return 0; }
int ICursorClass_getTransparency(ICursorClass *) { return 255; }
