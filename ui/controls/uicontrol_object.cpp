// Objects: the header, strong and weak references and the table binding.
#include "ui/controls/uicontrol_object.h"

#include "libraries/platform/memory/pal_mem.h"

const char *UIControl_Object_getType(UIControl_Object *) { return "unknown"; }

static void noChildDestroy(UIControl_Object *, UIControl_Object *) {}

int UIControl_Object_Internal_setVtable(UIControl_Object *object, UIControlContext *context,
                                        int type, int length) {
  if (!object || !context || type < 0 || type >= UIControl_Type_Count)
    return 16;
  if (length < 0 || length > UIControl_Vtable_Entries)
    return 8;
  UIControl_Vtable *table = UIControlContext_getVtable(context, type);
  if (table) {
    object->vtable = table;
    return 0;
  }
  return UIControlContext_addVtable(context, type, length, object);
}

int UIControl_Object_Internal_make(UIControlContext *context, size_t size, int type, int length,
                                   UIControl_Object **out) {
  *out = nullptr;
  UIControl_Object *object = (UIControl_Object *)Pal_Mem_calloc(1, size);
  if (!object)
    return 1;
  int err = UIControl_Object_Internal_setVtable(object, context, type, length);
  if (err) {
    Pal_Mem_free(object);
    return err;
  }
  *out = object;
  return 0;
}

void UIControl_Object_Internal_create(UIControlContext *, UIControl_Object *object) {
  object->refCount = 1;
  object->weakCount = 0;
  object->parent = nullptr;
  object->vtable->getType = UIControl_Object_getType;
  object->vtable->notifyChildDestroy = noChildDestroy;
}

void UIControl_Object_Internal_destroy(UIControl_Object *) {}

void UIControl_Object_addRef(UIControl_Object *object) {
  if (object)
    object->refCount++;
}

void UIControl_Object_destroy(UIControl_Object *object) {
  if (!object || --object->refCount != 0)
    return;
  if (object->parent) {
    object->weakCount++;
    UIControl_Object *parent = object->parent;
    if (parent->vtable && parent->vtable->notifyChildDestroy)
      parent->vtable->notifyChildDestroy(parent, object);
    object->weakCount--;
  }
  // The block outlives the destroy step even when that step drops the last
  // weak reference someone else held (the focus, a key-down entry).
  object->weakCount++;
  if (object->vtable && object->vtable->destroy)
    object->vtable->destroy(object);
  if (--object->weakCount == 0)
    Pal_Mem_free(object);
}

void UIControl_Object_setParent(UIControl_Object *object, UIControl_Object *parent) {
  if (object)
    object->parent = parent;
}

void UIControl_Object_getParent(UIControl_Object *object, UIControl_Object **parent) {
  if (parent)
    *parent = object ? object->parent : nullptr;
}

void UIControl_Object_createWeakRef(UIControl_Object *object) {
  if (object)
    object->weakCount++;
}

UIControl_Object *UIControl_Object_fromWeakRef(UIControl_Object *weak) {
  if (!weak || weak->refCount <= 0)
    return nullptr;
  weak->refCount++;
  return weak;
}

int UIControl_Object_compareWeakRef(UIControl_Object *weak, UIControl_Object *object) {
  return weak == object;
}

void UIControl_Object_destroyWeakRef(UIControl_Object *weak) {
  if (!weak)
    return;
  if (--weak->weakCount == 0 && weak->refCount <= 0)
    Pal_Mem_free(weak);
}
