// The cursor element (0x1030000): this tablet shows no pointer cursor, so
// creating one yields nothing; the class's method table is still registered
// so that the id is known.
#pragma once

#include "ui/component/iunknown.h"

struct IErrorClass;
typedef struct ICursorClass {
  IUnknownBaseClass base;
} ICursorClass;

struct ICursor_Methods {
  IUnknown_Methods unknown;
  struct IErrorClass *(*setEnabled)(ICursorClass *c, int flag);
  int (*getEnabled)(ICursorClass *c);
  struct IErrorClass *(*setVisible)(ICursorClass *c, int flag);
  int (*getVisible)(ICursorClass *c);
  int (*getTransparency)(ICursorClass *c);
};

// Always null here; registers (and fills) the class's method table on the
// first request. Null context: null.
ICursorClass *ICursorClass_create(Kelda_Context *ctx);
// The methods a cursor would have: the setters refuse with engine error 8,
// the getters answer 0 (disabled, hidden) and 255 (opaque).
struct IErrorClass *ICursorClass_setEnabled(ICursorClass *c, int flag);
int ICursorClass_getEnabled(ICursorClass *c);
struct IErrorClass *ICursorClass_setVisible(ICursorClass *c, int flag);
int ICursorClass_getVisible(ICursorClass *c);
int ICursorClass_getTransparency(ICursorClass *c);
