// The VML reader's state machine: the reader record, its stacks, the group
// records and the element dispatch (drawingml_vml.h).
#include "libraries/drawingml/drawingml_vml.h"

#include <string.h>

#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv.h"

namespace {

// Grows an array of pointers or tags to hold one more entry, doubling.
template <typename T> int grow(T **array, int32_t count, int32_t *capacity, int32_t first) {
  // Capacity grows 0, first, then doubles: with first 5 it runs 5, 10, 20. On failure neither
  // *array nor *capacity changes, so the caller still owns the old block with its entries intact.
  if (count < *capacity) return 0;
  // Tested before doubling so that neither the new capacity nor its byte size overflows; with
  // 8-byte pointers, growth is refused once capacity exceeds 134217727.
  if (*capacity > 0x3FFFFFFF / (int32_t)sizeof(T)) return Error_OutOfMemory;
  int32_t next = *capacity == 0 ? first : *capacity * 2;
  T *bigger = (T *)Pal_Mem_realloc(*array, (size_t)next * sizeof(T));
  if (bigger == nullptr) return Error_OutOfMemory;
  *array = bigger;
  *capacity = next;
  return 0;
}

// Vml_startElement pushes an object for these tags and Vml_endElement pops one for them. Both must
// use this same test, or the object stack drifts away from the element nesting.
bool isObjectTag(OoxmlTagId tag) {
  switch (tag) {
  case Vml_Tag_arc: case Vml_Tag_curve: case Vml_Tag_group: case Vml_Tag_image: case Vml_Tag_line:
  case Vml_Tag_oval: case Vml_Tag_polyline: case Vml_Tag_rect: case Vml_Tag_roundrect: case Vml_Tag_shape:
  case Vml_Tag_shapetype:
    return true;
  default:
    return false;
  }
}

// The drawing started last, which the object stack must not lose to an
// unbalanced end element.
Vml_Obj *openDrawing(const Vml_Info *vml) { return Vml_StackObj_getLastData(&vml->startStack); }

// Creates the object for an element, hands it to the group that will own it, reads its attributes
// and makes it the current object. The object stack must not be empty, because the parent is
// dereferenced without a check.
int startObjectElement(Vml_Info *vml, OoxmlTagId tag, const char **attributes) {
  Vml_Obj *current = Vml_StackObj_getLastData(&vml->objStack);
  Vml_Obj *object = nullptr;
  int err = Vml_Obj_create(tag, &object);
  if (err != 0) return err;
  // Shape types go to the root's group however deeply they are nested, so one list holds them all,
  // and they do not become children of the shape around them.
  err = tag == Vml_Tag_shapetype ? Vml_Group_addShapeType(&vml->root->group, object)
                                 : Vml_Group_addChild(&current->group, object);
  // The group did not take the object, so it is still ours to free.
  if (err != 0) {
    Vml_Obj_cleanup(vml->document, object);
    return err;
  }
  err = Vml_Obj_parseAtts(object, current, vml->root, attributes, vml->prefixes);
  // From here on the group owns the object. Freeing it on this error path would leave a dangling
  // pointer in the group and a second release later.
  if (err != 0) return err;
  // Shape types are pushed too, so the elements nested in one apply to it until its end element.
  return Vml_StackObj_appendData(&vml->objStack, object);
}

} // namespace

/* ---- stacks ---- */

int Vml_StackType_appendData(Vml_StackType *stack, OoxmlTagId tag) {
  if (stack == nullptr) return Error_MissingArgument;
  // The stack stores used and free slots rather than a capacity; their sum is the allocated size.
  // The first append to an empty stack gives count 1 and free 4.
  int32_t capacity = stack->count + stack->free;
  int err = grow(&stack->entries, stack->count, &capacity, 5);
  if (err != 0) return err;
  stack->entries[stack->count++] = tag;
  stack->free = capacity - stack->count;
  return 0;
}

void Vml_StackType_popData(Vml_StackType *stack) {
  if (stack == nullptr || stack->count == 0) return;
  stack->count--;
  stack->free++;
}

OoxmlTagId Vml_StackType_getLastData(const Vml_StackType *stack) {
  // An empty stack answers with a tag value instead of an error, so callers can compare the result
  // directly.
  if (stack == nullptr || stack->count == 0) return Vml_Tag_None;
  return stack->entries[stack->count - 1];
}

int Vml_StackType_hasParent(const Vml_StackType *stack, OoxmlTagId tag) {
  if (stack == nullptr) return 0;
  // The search includes the innermost open element but stops above entry 0, which in the reader's
  // type stack is the root's own group tag and not an element of the input.
  for (int32_t i = stack->count - 1; i >= 1; i--)
    if (stack->entries[i] == tag) return 1;
  return 0;
}

void Vml_StackType_cleanup(Vml_StackType *stack) {
  if (stack == nullptr) return;
  Pal_Mem_free(stack->entries);
  memset(stack, 0, sizeof *stack);
}

int Vml_StackObj_appendData(Vml_StackObj *stack, Vml_Obj *object) {
  if (stack == nullptr) return Error_MissingArgument;
  int32_t capacity = stack->count + stack->free;
  int err = grow(&stack->entries, stack->count, &capacity, 5);
  if (err != 0) return err;
  stack->entries[stack->count++] = object;
  stack->free = capacity - stack->count;
  return 0;
}

void Vml_StackObj_popData(Vml_StackObj *stack) {
  // Popping only forgets the pointer; the object itself belongs to a group, to the start stack or
  // to the reader.
  if (stack == nullptr || stack->count == 0) return;
  stack->count--;
  stack->free++;
}

Vml_Obj *Vml_StackObj_getLastData(const Vml_StackObj *stack) {
  if (stack == nullptr || stack->count == 0) return nullptr;
  return stack->entries[stack->count - 1];
}

void Vml_StackObj_cleanup(Vml_StackObj *stack) {
  if (stack == nullptr) return;
  // Frees the array of pointers and not the objects. The zeroed record is a valid empty stack
  // again.
  Pal_Mem_free(stack->entries);
  memset(stack, 0, sizeof *stack);
}

/* ---- groups ---- */

int Vml_Group_addChild(Vml_Group *group, Vml_Obj *object) {
  // On success the group owns the object and frees it in Vml_Group_releaseChild; on any error
  // ownership stays with the caller.
  if (group == nullptr || object == nullptr) return Error_MissingArgument;
  int err = grow(&group->children, group->childCount, &group->childCapacity, 5);
  if (err == 0) group->children[group->childCount++] = object;
  return err;
}

int Vml_Group_addShapeType(Vml_Group *group, Vml_Obj *object) {
  if (group == nullptr || object == nullptr) return Error_MissingArgument;
  int err = grow(&group->shapeTypes, group->shapeTypeCount, &group->shapeTypeCapacity, 5);
  if (err == 0) group->shapeTypes[group->shapeTypeCount++] = object;
  return err;
}

Vml_Obj *Vml_Group_getShapeType(const Vml_Group *group, const char *id) {
  if (group == nullptr || id == nullptr) return nullptr;
  for (int32_t i = 0; i < group->shapeTypeCount; i++) {
    Vml_Obj *t = group->shapeTypes[i];
    // Types without an id can't be found. The comparison is case-sensitive, and of several types
    // with the same id the first one added wins.
    if (t->id != nullptr && strcmp(t->id, id) == 0) return t;
  }
  return nullptr;
}

void Vml_Group_releaseChild(Edr *doc, Vml_Group *group) {
  // Shape types survive this call; Vml_Group_cleanup releases them as well. Pointer and counts are
  // reset together, so the group can be filled again or released twice.
  if (group == nullptr) return;
  for (int32_t i = 0; i < group->childCount; i++) Vml_Obj_cleanup(doc, group->children[i]);
  Pal_Mem_free(group->children);
  group->children = nullptr;
  group->childCount = group->childCapacity = 0;
}

void Vml_Group_cleanup(Edr *doc, Vml_Group *group) {
  if (group == nullptr) return;
  Vml_Group_releaseChild(doc, group);
  for (int32_t i = 0; i < group->shapeTypeCount; i++) Vml_Obj_cleanup(doc, group->shapeTypes[i]);
  Pal_Mem_free(group->shapeTypes);
  group->shapeTypes = nullptr;
  group->shapeTypeCount = group->shapeTypeCapacity = 0;
}

/* ---- the reader ---- */

int Vml_Info_create(Kelda_Context *context, Edr *document, char **prefixes, Vml_Info **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  // Zeroed memory gives empty stacks and null pointers, which lets Vml_Info_destroy clean up a
  // reader that is only partly built.
  auto *vml = (Vml_Info *)Pal_Mem_calloc(1, sizeof(Vml_Info));
  if (vml == nullptr) return Error_OutOfMemory;
  vml->context = context;
  vml->document = document;
  // The pointer is kept, not copied, and never freed here, so the prefixes must outlive the
  // reader.
  vml->prefixes = prefixes;
  int err = Vml_Obj_create(Vml_Tag_group, &vml->root);
  // The root sits at the bottom of both stacks for the reader's whole life; the pop conditions
  // elsewhere rely on that first entry.
  if (err == 0) err = Vml_StackObj_appendData(&vml->objStack, vml->root);
  if (err == 0) err = Vml_StackType_appendData(&vml->typeStack, Vml_Tag_group);
  if (err != 0) {
    Vml_Info_destroy(vml);
    return err;
  }
  *out = vml;
  return 0;
}

void Vml_Info_set(Vml_Info *vml, Opc *package, Opc_Rels *rels, Edr_StyleRule *backgroundRule) {
  if (vml == nullptr) return;
  // These pointers are borrowed: Vml_Info_destroy does not release them.
  vml->package = package;
  vml->rels = rels;
  vml->backgroundRule = backgroundRule;
}

void Vml_Info_destroy(Vml_Info *vml) {
  if (vml == nullptr) return;
  // Drawings started but not yet emitted are not children of the root, so they are freed
  // separately. The object stack merely borrows its entries, so only its array goes.
  for (int32_t i = 0; i < vml->startStack.count; i++) Vml_Obj_cleanup(vml->document, vml->startStack.entries[i]);
  Vml_StackObj_cleanup(&vml->startStack);
  Vml_StackObj_cleanup(&vml->objStack);
  Vml_StackType_cleanup(&vml->typeStack);
  Vml_Obj_cleanup(vml->document, vml->root);
  Pal_Mem_free(vml);
}

int Vml_startObject(Vml_Info *vml) {
  if (vml == nullptr) return Error_MissingArgument;
  Vml_Obj *start = nullptr;
  int err = Vml_Obj_create(Vml_Tag_group, &start);
  if (err != 0) return err;
  // The start stack takes ownership first. If a later push fails, the drawing is not freed here,
  // because it is still on that stack and Vml_Info_destroy will release it.
  err = Vml_StackObj_appendData(&vml->startStack, start);
  if (err != 0) {
    Vml_Obj_cleanup(vml->document, start);
    return err;
  }
  // Being on top of the object stack makes the drawing the parent of the object elements that
  // follow, until Vml_emitShape takes it off.
  err = Vml_StackObj_appendData(&vml->objStack, start);
  if (err == 0) err = Vml_StackType_appendData(&vml->typeStack, Vml_Tag_group);
  return err;
}

int Vml_startElement(Vml_Info *vml, OoxmlTagId tag, const char *, const char **attributes) {
  if (vml == nullptr) return Error_MissingArgument;
  static const char *none[] = {nullptr};
  // A null list becomes an empty one, so the parse functions below always receive an array ending
  // in null.
  if (attributes == nullptr) attributes = none;
  Vml_Obj *current = Vml_StackObj_getLastData(&vml->objStack);
  int err = 0;
  if (isObjectTag(tag)) {
    // Past the nesting limit an object element is passed over whole: its
    // tag is kept as an unknown one so that its end pops nothing else.
    if (current == nullptr || vml->objStack.count >= Vml_MaxNesting) tag = Ooxml_TagId_Unknown;
    else err = startObjectElement(vml, tag, attributes);
  } else if (current != nullptr) {
    switch (tag) {
    case Vml_Tag_ClientData: Vml_parseClientData(current, attributes); break;
    case Vml_Tag_wrap: Vml_parseTextWrapping(current, attributes); break;
    case Vml_Tag_background: Vml_parseBackground(current, attributes); break;
    case Vml_Tag_f:
      // The element's own tag is not pushed yet, so the top of the type stack is its parent: a
      // formula counts only directly inside a formulas element.
      if (Vml_StackType_getLastData(&vml->typeStack) == Vml_Tag_formulas) err = Vml_parseSingleFormula(current, attributes);
      break;
    case Vml_Tag_fill: err = Vml_parseFill(current, attributes, vml); break;
    case Vml_Tag_formulas: err = Vml_createFormulas(current); break;
    case Vml_Tag_imagedata: err = Vml_parseImageData(current, vml->prefixes, attributes); break;
    case Vml_Tag_stroke: Vml_parseStroke(current, attributes); break;
    case Vml_Tag_textbox: Vml_parseTextBox(current, attributes); break;
    default: break;
    }
  }
  if (err != 0) return err;
  // Unhandled tags are pushed as well, because each end element pops exactly one entry. After an
  // error above nothing was pushed, so an end event for that element would pop its parent's tag.
  return Vml_StackType_appendData(&vml->typeStack, tag);
}

int Vml_endElement(Vml_Info *vml) {
  if (vml == nullptr) return Error_MissingArgument;
  // The bottom entry belongs to the root object and is never popped.
  if (vml->typeStack.count <= 1) return 0;
  // The end event carries no tag; what is being closed is known only from the type stack.
  OoxmlTagId top = Vml_StackType_getLastData(&vml->typeStack);
  int err = 0;
  Vml_Obj *current = Vml_StackObj_getLastData(&vml->objStack);
  if (isObjectTag(top)) {
    // Neither the root nor an open drawing leaves the stack here.
    if (vml->objStack.count > 1 && current != openDrawing(vml)) Vml_StackObj_popData(&vml->objStack);
  } else if (top == Vml_Tag_background) {
    if (current != nullptr) err = Vml_endBackground(current, vml);
    // The rule serves one background element and is dropped even if applying it failed.
    vml->backgroundRule = nullptr;
  }
  // Popped on the error path too, so the type stack stays in step with the input.
  Vml_StackType_popData(&vml->typeStack);
  return err;
}

int Vml_characterData(Vml_Info *vml, const char *text, int length) {
  if (vml == nullptr || text == nullptr) return Error_MissingArgument;
  // Text counts at any depth inside a textbox. A run that begins with a newline is dropped whole,
  // so "\nabc" is ignored while "abc\n" is kept.
  if (!Vml_StackType_hasParent(&vml->typeStack, Vml_Tag_textbox) || length <= 0 || text[0] == '\n') return 0;
  Vml_Obj *current = Vml_StackObj_getLastData(&vml->objStack);
  if (current == nullptr) return 0;
  int err = 0;
  // The group is made with the first text and reused, so later runs are appended after earlier
  // ones in reading order. A textbox is not an object tag, so the current object is the shape
  // around it.
  if (current->textGroup == nullptr)
    err = Edr_Primitive_group(vml->document, nullptr, Edr_InsertPosition_Unattached, 0, &current->textGroup);
  if (err != 0) return err;
  uint16_t *units = nullptr;
  err = Uconv_toUnicodeN(text, (size_t)length, &units, 1, vml->context);
  if (err != 0) return err;
  int count = 0;
  while (units[count] != 0) count++;
  err = Edr_Primitive_text(vml->document, current->textGroup, Edr_InsertPosition_LastChild, nullptr, units, count);
  // The converted text is ours and is freed whether or not the insertion succeeded.
  Pal_Mem_free(units);
  return err;
}

int Vml_setTextboxHandle(Vml_Info *vml, Edr_Obj group) {
  if (vml == nullptr) return Error_MissingArgument;
  Vml_Obj *current = Vml_StackObj_getLastData(&vml->objStack);
  if (current == nullptr) return 0;
  // The previous handle is given back first and the field cleared, so a failing claim cannot leave
  // a released handle behind.
  if (current->textBox != nullptr) {
    Edr_Obj_releaseHandle(vml->document, current->textBox);
    current->textBox = nullptr;
  }
  return Edr_Obj_claimHandle(vml->document, group, &current->textBox);
}

int Vml_emitShape(Vml_Info *vml, Edr_Obj group, Opc *package, Opc_Rels *rels, const char *filter) {
  if (vml == nullptr) return Error_MissingArgument;
  // With nested drawings the one started last is emitted first. With none started the call does
  // nothing and succeeds.
  Vml_Obj *start = openDrawing(vml);
  if (start == nullptr) return 0;
  vml->package = package;
  vml->rels = rels;
  int err = Vml_Obj_draw(start, vml, group, filter);
  // A drawing that fails to draw stays on both stacks and is still owned by the start stack.
  if (err != 0) return err;
  Vml_StackObj_popData(&vml->startStack);
  // Take the drawing off the object stack wherever unbalanced events left
  // it, together with anything still open above it.
  for (int32_t i = vml->objStack.count - 1; i >= 1; i--)
    if (vml->objStack.entries[i] == start) {
      // With the stack holding root, drawing, shape, the drawing is found at 1: two slots become
      // free and only the root remains. This must precede the cleanup below, or the stack would
      // keep pointers to freed objects.
      vml->objStack.free += vml->objStack.count - i;
      vml->objStack.count = i;
      break;
    }
  // Matches the group tag pushed by Vml_startObject; the root's entry at the bottom is kept.
  if (vml->typeStack.count > 1) Vml_StackType_popData(&vml->typeStack);
  Vml_Obj_cleanup(vml->document, start);
  return 0;
}
