// The VML reader state in its least form (drawingml_vml.h).
#include "libraries/drawingml/drawingml_vml.h"

#include <stdlib.h>
#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

bool isShapeElement(OoxmlTagId tag) {
  if (Ooxml_TagId_slot(tag) != Ooxml_Slot_Vml) return false;
  uint32_t index = tag & 0xFFFFFF;
  const Ooxml_NameTable &table = Ooxml_nameTables[Ooxml_Slot_Vml];
  if (index >= table.count) return false;
  static const char *const Shapes[] = {"shape", "rect", "oval", "line", "roundrect", "arc", "curve", "polyline",
                                       "image", "group"};
  for (const char *s : Shapes)
    if (strcmp(table.names[index], s) == 0) return true;
  return false;
}

int push(Vml_Info *vml) {
  if (vml->objectCount >= Vml_MaxObjects) return Error_OutOfMemory;
  Vml_StackObj *s = &vml->stack;
  if (s->openCount == s->openCapacity) {
    int32_t capacity = s->openCapacity == 0 ? 8 : s->openCapacity * 2;
    auto **grown = (Vml_Object **)Pal_Mem_realloc(s->open, (size_t)capacity * sizeof(Vml_Object *));
    if (grown == nullptr) return Error_OutOfMemory;
    s->open = grown;
    s->openCapacity = capacity;
  }
  auto *o = (Vml_Object *)Pal_Mem_calloc(1, sizeof(Vml_Object));
  if (o == nullptr) return Error_OutOfMemory;
  o->depth = vml->depth;
  if (vml->last != nullptr) vml->last->next = o;
  else vml->objects = o;
  vml->last = o;
  vml->objectCount++;
  s->open[s->openCount++] = o;
  return 0;
}

} // namespace

int Vml_Info_create(Kelda_Context *context, Edr *document, char **prefixes, Vml_Info **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  auto *vml = (Vml_Info *)Pal_Mem_calloc(1, sizeof(Vml_Info));
  if (vml == nullptr) return Error_OutOfMemory;
  vml->context = context;
  vml->document = document;
  vml->prefixes = prefixes;
  *out = vml;
  return 0;
}

void Vml_Info_destroy(Vml_Info *vml) {
  if (vml == nullptr) return;
  for (Vml_Object *o = vml->objects; o != nullptr;) {
    Vml_Object *next = o->next;
    Pal_Mem_free(o);
    o = next;
  }
  Pal_Mem_free(vml->stack.open);
  Pal_Mem_free(vml);
}

int Vml_startObject(Vml_Info *vml) {
  if (vml == nullptr) return Error_MissingArgument;
  return push(vml);
}

int Vml_startElement(Vml_Info *vml, OoxmlTagId tag, const char *, const char **) {
  if (vml == nullptr) return Error_MissingArgument;
  vml->depth++;
  return isShapeElement(tag) ? push(vml) : 0;
}

int Vml_endElement(Vml_Info *vml) {
  if (vml == nullptr) return Error_MissingArgument;
  Vml_StackObj *s = &vml->stack;
  // The top-level object (depth 0) stays open to the end of the part.
  if (s->openCount > 1 && s->open[s->openCount - 1]->depth == vml->depth) s->openCount--;
  if (vml->depth > 0) vml->depth--;
  return 0;
}

int Vml_characterData(Vml_Info *vml, const char *, int) { return vml == nullptr ? Error_MissingArgument : 0; }

int Vml_emitShape(Vml_Info *vml, Edr_Obj, Opc *, Opc_Rels *, const char *) {
  return vml == nullptr ? Error_MissingArgument : 0;
}

Vml_Object *Vml_StackObj_getLastData(const Vml_StackObj *stack) {
  if (stack == nullptr || stack->openCount == 0) return nullptr;
  return stack->open[stack->openCount - 1];
}

int Vml_updateObjPosition(Vml_Object *object, int32_t x, int32_t y) {
  if (object == nullptr) return Error_MissingArgument;
  object->x = x;
  object->y = y;
  object->positioned = 1;
  return 0;
}

int Vml_parseNumbersList(Vml_Object *object, const char *text, int32_t **values, int32_t *count) {
  if (values == nullptr || count == nullptr) return Error_MissingArgument;
  *values = nullptr;
  *count = 0;
  if (text == nullptr) return Error_MissingArgument;
  int32_t found[10];
  int32_t n = 0;
  const char *p = text;
  while (*p != 0 && n < 10) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
    if (*p == 0) break;
    long long v = 0;
    if (*p == '@') {
      // A formula reference: its value is not known without the object.
      (void)object;
      p++;
      while (*p >= '0' && *p <= '9') p++;
    } else {
      char *end = nullptr;
      v = strtoll(p, &end, 10);
      if (end == p) v = 0;
      else p = end;
    }
    found[n++] = v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF ? -0x7FFFFFFF : (int32_t)v;
    while (*p != 0 && *p != ',') p++;
    if (*p == ',') p++;
  }
  if (n == 0) return 0;
  *values = (int32_t *)Pal_Mem_malloc((size_t)n * sizeof(int32_t));
  if (*values == nullptr) return Error_OutOfMemory;
  memcpy(*values, found, (size_t)n * sizeof(int32_t));
  *count = n;
  return 0;
}
