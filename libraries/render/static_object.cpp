#include "libraries/render/static_object.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/render/layout_objects.h"

int Edr_Layout_StaticObject_getStructureSize(const LayoutObject_Ops *kind) {
  if (kind == LayoutObject_Box) return (int)sizeof(Layout_BoxPart);
  if (kind == LayoutObject_Text) return (int)sizeof(Layout_TextPart);
  if (kind == LayoutObject_Path) return (int)sizeof(Layout_PathPart);
  if (kind == LayoutObject_Image) return (int)sizeof(Layout_ImagePart);
  if (kind == LayoutObject_ImageUrl) return (int)sizeof(Layout_ImageUrlPart);
  if (kind == LayoutObject_CompactText) return (int)sizeof(Layout_CompactTextPart);
  if (kind == LayoutObject_CompactPath) return (int)sizeof(Layout_CompactPathPart);
  if (kind != nullptr && kind->partSize > 0) return kind->partSize;
  return -1;
}

size_t Edr_Layout_StaticObject_getBaseSize(const Edr_Layout_StaticObject *object) {
  int part = Edr_Layout_StaticObject_getStructureSize(object->kind);
  if (part < 0) part = (int)sizeof(Layout_BoxPart);
  return sizeof(Edr_Layout_StaticObject) + (size_t)part;
}

Edr_Layout_StaticObject *Edr_Layout_StaticObject_create(const LayoutObject_Ops *kind,
                                                        size_t extra) {
  int part = Edr_Layout_StaticObject_getStructureSize(kind);
  if (part < 0) part = (int)sizeof(Layout_BoxPart);
  size_t size = sizeof(Edr_Layout_StaticObject) + (size_t)part;
  if (extra > ((size_t)1 << 30)) return nullptr;
  Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)Pal_Mem_calloc(1, size + extra);
  if (o == nullptr) return nullptr;
  o->kind = kind;
  o->flags1 = Layout_Flag1_FocusCreated;
  return o;
}
