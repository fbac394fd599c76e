/*
 * Keeps layout constraints as a doubly linked list of records in a set, and finds them by filter.
 * A record is made by one of the create functions and passes to the set when it is added; from
 * then on the set frees it. Visiting and enumerating see only enabled records, while enabling and
 * disabling go by the filter alone. Open enumerators are linked into their set, so that removing a
 * record can move any cursor standing on it. Values are copied deeply, and the strings in them
 * belong to the record that holds them.
 */
#include "ui/model/layout/layout_properties.h"

#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/model/ui_model_slot.h"

// A cursor over one set, handed out cast to Enumerator. next and prev link it into the set's list
// of open enumerators. The filter is a copy, so the caller's own may be freed while the enumerator
// lives.
struct LayoutPropertyEnumerator {
  const LayoutPropertyEnumerator_Methods *methods;
  LayoutPropertyEnumerator *next;
  LayoutPropertyEnumerator *prev;
  LayoutProperties *set;
  LayoutProperty *current; // null before the first moveNext
  LayoutProperty filter;   // kind and element of the caller's filter
};

namespace {

// Filter values 36 to 53 stand for groups of kinds; any other value matches just the same kind.
// Groups overlap: kind 10 belongs to 36, 40, 42 and 50.
bool kindInFilter(int32_t kind, int32_t filter) {
  switch (filter) {
  case 36: return true;
  case 37: return kind >= 2 && kind <= 4;
  case 38: return kind >= 5 && kind <= 7;
  case 39: return kind >= 2 && kind <= 7;
  case 40: return (kind >= 8 && kind <= 11) || kind == 18 || kind == 19;
  case 41: return kind >= 12 && kind <= 17;
  case 42: return kind >= 8 && kind <= 11;
  case 43: return kind >= 12 && kind <= 14;
  case 44: return kind >= 15 && kind <= 17;
  case 45: return kind == 20;
  case 46: return kind == 21;
  case 47: return kind == 20 || kind == 21;
  case 48: return kind >= 26 && kind <= 30;
  case 49: return kind >= 11 && kind <= 17;
  case 50: return kind == 10 || (kind >= 12 && kind <= 17);
  case 51: return kind == 8 || (kind >= 12 && kind <= 17);
  case 52: return kind == 9 || (kind >= 12 && kind <= 17);
  case 53: return kind >= 22 && kind <= 25;
  default: return kind == filter;
  }
}

// The test for visiting. Enabling and disabling call LayoutProperties_matches directly, as
// otherwise a disabled record could not be found to enable it again.
bool enabledMatch(const LayoutProperty *p, const LayoutProperty *filter) {
  return (p->flags & LayoutProperty_Enabled) != 0 && LayoutProperties_matches(p, filter);
}

// Records start enabled, zeroed and in no list.
LayoutProperty *newRecord(int32_t kind) {
  LayoutProperty *p = (LayoutProperty *)Pal_Mem_calloc(1, sizeof(LayoutProperty));
  if (p == nullptr) return nullptr;
  p->kind = kind;
  p->flags = LayoutProperty_Enabled;
  return p;
}

LayoutPropertyEnumerator *asEnum(Enumerator *e) { return (LayoutPropertyEnumerator *)(void *)e; }

} // namespace

int LayoutProperties_matches(const LayoutProperty *property, const LayoutProperty *filter) {
  if (filter == nullptr || filter->kind == LayoutFilter_All) return 1;
  if (!kindInFilter(property->kind, filter->kind)) return 0;
  // The filter's element is compared with the record's related element, not with its element
  // field, and only for LayoutKind_Element. Records of other kinds match on kind alone.
  if (filter->element != nullptr && property->kind == LayoutKind_Element)
    return property->related == filter->element;
  return 1;
}

int LayoutProperties_create(Kelda_Context *ctx, LayoutProperties **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  LayoutProperties *set = (LayoutProperties *)Pal_Mem_calloc(1, sizeof(LayoutProperties));
  if (set == nullptr) return Error_OutOfMemory;
  // The context is kept because getProperties looks up the enumerator table through it. A null one
  // is accepted here, but getProperties then returns Error_BadArgument.
  set->owner = ctx;
  *out = set;
  return 0;
}

// Frees the records along with the set. Close enumerators beforehand: they keep a pointer to the
// set, and closing unlinks through it.
void LayoutProperties_destroy(LayoutProperties *set) {
  if (set == nullptr) return;
  LayoutProperty *p = set->head;
  while (p != nullptr) {
    LayoutProperty *next = p->next;
    LayoutProperties_destroyProperty(p);
    p = next;
  }
  Pal_Mem_free(set);
}

// On success the set has taken the record over. It may already be freed, when its value was merged
// into an existing record of the same kind, so the caller must not use the pointer afterwards.
int LayoutProperties_addProperty(LayoutProperties *set, LayoutProperty *property) {
  if (set == nullptr || property == nullptr) return Error_MissingArgument;
  for (LayoutProperty *p = set->head; p != nullptr; p = p->next) {
    // These two kinds may occur several times, so they are not merged.
    if (p->kind == LayoutKind_Repeatable1 || p->kind == LayoutKind_Repeatable2) continue;
    if (p->kind != property->kind) continue;
    // copyValue overwrites its destination without freeing it, so the old value goes first. The
    // existing record keeps its flags, elements and place; only the value is replaced.
    LayoutProperties_destroyValue(&p->value);
    if (LayoutProperties_copyValue(&p->value, &property->value) == 0) {
      LayoutProperties_destroyProperty(property);
      return 0;
    }
    Error_setIgnoreErrOom();
    break; // the new record is appended as well
  }
  property->next = nullptr;
  property->prev = set->tail;
  if (set->tail != nullptr)
    set->tail->next = property;
  else
    set->head = property;
  set->tail = property;
  return 0;
}

// The record must belong to this set; it is unlinked and freed.
int LayoutProperties_removeProperty(LayoutProperties *set, LayoutProperty *property) {
  if (set == nullptr || property == nullptr) return Error_MissingArgument;
  // A cursor on the record steps back, so its next move reaches the successor. In A, B, C,
  // removing B leaves it on A, and C follows. Removing A leaves null, which restarts at the new
  // head, B.
  for (LayoutPropertyEnumerator *e = set->enumerators; e != nullptr; e = e->next)
    if (e->current == property) e->current = property->prev;
  if (property->prev != nullptr)
    property->prev->next = property->next;
  else
    set->head = property->next;
  if (property->next != nullptr)
    property->next->prev = property->prev;
  else
    set->tail = property->prev;
  LayoutProperties_destroyProperty(property);
  return 0;
}

// A nonzero result from fn ends the walk and is returned.
int LayoutProperties_foreach(LayoutProperties *set, LayoutProperties_Fn fn,
                             const LayoutProperty *filter, void *data) {
  if (set == nullptr || fn == nullptr) return 0;
  LayoutProperty *p = set->head;
  while (p != nullptr) {
    // Read before the call, so fn may remove the record it is given, though not the one after it.
    LayoutProperty *next = p->next;
    if (enabledMatch(p, filter)) {
      int rc = fn(p, data);
      if (rc != 0) return rc;
    }
    p = next;
  }
  return 0;
}

int LayoutProperties_enableProperties(LayoutProperties *set, const LayoutProperty *filter) {
  if (set == nullptr) return 0;
  for (LayoutProperty *p = set->head; p != nullptr; p = p->next)
    if (LayoutProperties_matches(p, filter)) p->flags |= LayoutProperty_Enabled;
  return 0;
}

// Disabled records stay in the list and keep their values; foreach and the enumerators pass over
// them until they are enabled again.
int LayoutProperties_disableProperties(LayoutProperties *set, const LayoutProperty *filter) {
  if (set == nullptr) return 0;
  for (LayoutProperty *p = set->head; p != nullptr; p = p->next)
    if (LayoutProperties_matches(p, filter)) p->flags &= ~(uint32_t)LayoutProperty_Enabled;
  return 0;
}

// The enumerator starts before the first match, so moveNext comes before getCurrent. The caller
// ends it with close, which also unlinks it from the set.
int LayoutProperties_getProperties(LayoutProperties *set, const LayoutProperty *filter,
                                   Enumerator **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (set == nullptr) return Error_MissingArgument;
  LayoutManagerContext *lmc = set->owner != nullptr ? UiModel_slot(set->owner)->layoutManagers : nullptr;
  if (lmc == nullptr) return Error_BadArgument;
  LayoutPropertyEnumerator *e =
      (LayoutPropertyEnumerator *)Pal_Mem_calloc(1, sizeof(LayoutPropertyEnumerator));
  if (e == nullptr) return Error_OutOfMemory;
  e->methods = &lmc->propertyEnumerator;
  e->set = set;
  e->filter.kind = filter != nullptr ? filter->kind : LayoutFilter_All;
  e->filter.element = filter != nullptr ? filter->element : nullptr;
  // Pushed at the front; prev is already null from the zeroed allocation.
  e->next = set->enumerators;
  if (set->enumerators != nullptr) set->enumerators->prev = e;
  set->enumerators = e;
  *out = (Enumerator *)(void *)e;
  return 0;
}

// Returns 1 if at least one enabled record matches. A failure to create the enumerator, for lack
// of memory for instance, also reads as 0.
int LayoutProperties_queryProperties(LayoutProperties *set, const LayoutProperty *filter) {
  Enumerator *e = nullptr;
  if (LayoutProperties_getProperties(set, filter, &e) != 0) return 0;
  int found = LayoutPropertyEnumeratorImpl_moveNext(e);
  LayoutPropertyEnumeratorImpl_close(e);
  return found;
}

// A filter is an ordinary record with only kind and element filled in, the two fields matching
// reads. Unless added to a set, it is freed with LayoutProperties_destroyProperty.
int LayoutProperties_createFilter(int32_t kind, LayoutElement *element, LayoutProperty **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = newRecord(kind);
  if (*out == nullptr) return Error_OutOfMemory;
  (*out)->element = element;
  return 0;
}

int LayoutProperties_createValueConstraint(int32_t kind, const LayoutValue *value,
                                           LayoutProperty **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  LayoutProperty *p = newRecord(kind);
  if (p == nullptr) return Error_OutOfMemory;
  if (LayoutProperties_copyValue(&p->value, value) != 0) {
    // A plain free is enough, because a failed copy leaves the value as None with nothing
    // allocated.
    Pal_Mem_free(p);
    return Error_OutOfMemory;
  }
  *out = p;
  return 0;
}

int LayoutProperties_createTypeConstraint(int32_t kind, LayoutProperty **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = newRecord(kind);
  return *out == nullptr ? Error_OutOfMemory : 0;
}

int LayoutProperties_createElementConstraint(LayoutElement *element, const LayoutValue *value,
                                             LayoutElement *related, intptr_t extra,
                                             LayoutProperty **out) {
  // Checks out and clears it, so on failure the caller finds null there.
  int rc = LayoutProperties_createValueConstraint(LayoutKind_Element, value, out);
  if (rc != 0) return rc;
  (*out)->element = element;
  (*out)->related = related;
  (*out)->extra = extra;
  return 0;
}

// Does not unlink the record, so one that is in a set has to go through
// LayoutProperties_removeProperty.
void LayoutProperties_destroyProperty(LayoutProperty *property) {
  if (property == nullptr) return;
  LayoutProperties_destroyValue(&property->value);
  Pal_Mem_free(property);
}

// The destination must hold no string of its own, since its old contents are overwritten unfreed.
// It is None from the start and gets its type last, so a failed allocation leaves an empty value.
// A null source gives None as well.
int LayoutProperties_copyValue(LayoutValue *destination, const LayoutValue *source) {
  if (destination == nullptr) return Error_MissingArgument;
  destination->type = LayoutValue_None;
  destination->length = 0;
  destination->data.word = 0;
  if (source == nullptr) return 0;
  switch (source->type) {
  case LayoutValue_Word:
  case LayoutValue_Number:
  case LayoutValue_Scale:
    destination->data.word = source->data.word;
    break;
  case LayoutValue_String8: {
    // Copies up to length characters or to the first zero, and adds a terminator. Length 5 over
    // "ab" allocates 6 bytes and fills 3. A null string or a length of 0 or less gives an empty
    // string.
    size_t n = source->length > 0 ? (size_t)source->length : 0;
    char *s = (char *)Pal_Mem_malloc(n + 1);
    if (s == nullptr) return Error_OutOfMemory;
    size_t i = 0;
    for (; i < n && source->data.string8 != nullptr && source->data.string8[i] != 0; i++)
      s[i] = source->data.string8[i];
    s[i] = 0;
    destination->data.string8 = s;
    break;
  }
  case LayoutValue_String16: {
    size_t n = source->length > 0 ? (size_t)source->length : 0;
    uint16_t *s = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
    if (s == nullptr) return Error_OutOfMemory;
    size_t i = 0;
    for (; i < n && source->data.string16 != nullptr && source->data.string16[i] != 0; i++)
      s[i] = source->data.string16[i];
    s[i] = 0;
    destination->data.string16 = s;
    break;
  }
  default:
    // Other types carry no data across: only the type is taken, and length and word stay 0.
    destination->type = source->type;
    return 0;
  }
  destination->length = source->length;
  destination->type = source->type;
  return 0;
}

// Only the two string types own memory. Resetting them to None means that a second call does
// nothing.
void LayoutProperties_destroyValue(LayoutValue *value) {
  if (value == nullptr) return;
  if (value->type == LayoutValue_String8) Pal_Mem_free(value->data.string8);
  if (value->type == LayoutValue_String16) Pal_Mem_free(value->data.string16);
  if (value->type == LayoutValue_String8 || value->type == LayoutValue_String16) {
    value->type = LayoutValue_None;
    value->data.word = 0;
    value->length = 0;
  }
}

// Walks a bare list from head, with no filter and no regard to the enabled flag. fn ends it early
// with a nonzero result, which is returned, or by setting stop, which can still return 0.
int LayoutProperties_iterate(LayoutProperty *head,
                             int (*fn)(LayoutProperty *node, void *data, int *stop), void *data) {
  int rc = 0, stop = 0;
  LayoutProperty *p = head;
  while (p != nullptr && fn != nullptr) {
    LayoutProperty *next = p->next;
    rc = fn(p, data, &stop);
    if (rc != 0 || stop) break;
    p = next;
  }
  return rc;
}

LayoutValue LayoutValue_number(int32_t pixels) {
  LayoutValue v = {};
  v.type = LayoutValue_Number;
  v.data.word = pixels;
  return v;
}

LayoutValue LayoutValue_scale(int32_t scale) {
  LayoutValue v = {};
  v.type = LayoutValue_Scale;
  v.data.word = scale;
  return v;
}

// A full 100 percent is 0x10000: 50 gives 32768, and 33 gives 21626, as the fraction is cut off.
// The product is formed in 64 bits because it outgrows 32 from 32768 percent on.
LayoutValue LayoutValue_percentage(int32_t percent) {
  return LayoutValue_scale((int32_t)((int64_t)percent * 0x10000 / 100));
}

/* ---- enumerators ---- */

int LayoutPropertyEnumeratorImpl_reset(Enumerator *e) {
  if (e == nullptr) return Error_MissingArgument;
  // Null means before the first record, so the next move starts again at the head.
  asEnum(e)->current = nullptr;
  return 0;
}

// Moves to the next enabled match and returns 1, or returns 0 at the end. The end leaves current
// null, the same state as a reset, so a further call begins again from the head.
int LayoutPropertyEnumeratorImpl_moveNext(Enumerator *en) {
  LayoutPropertyEnumerator *e = asEnum(en);
  if (e == nullptr) return 0;
  LayoutProperty *p = e->current != nullptr ? e->current->next : e->set->head;
  while (p != nullptr && !enabledMatch(p, &e->filter)) p = p->next;
  e->current = p;
  return p != nullptr ? 1 : 0;
}

namespace {
// Stepping by a count is not offered: the position stays and the result is 0.
int LayoutPropertyEnumeratorImpl_move(Enumerator *, int) { return 0; }
} // namespace

// Gives the set's own record, not a copy, or null before the first move and after the end.
int LayoutPropertyEnumeratorImpl_getCurrent(Enumerator *e, void **out) {
  if (e == nullptr || out == nullptr) return Error_MissingArgument;
  *out = asEnum(e)->current;
  return 0;
}

// Unlinks the enumerator so that removeProperty no longer adjusts it, then frees it. The records
// are left alone, but the set must still exist.
void LayoutPropertyEnumeratorImpl_close(Enumerator *en) {
  LayoutPropertyEnumerator *e = asEnum(en);
  if (e == nullptr) return;
  if (e->prev != nullptr)
    e->prev->next = e->next;
  else
    e->set->enumerators = e->next;
  if (e->next != nullptr) e->next->prev = e->prev;
  Pal_Mem_free(e);
}

// Enumerators from getProperties point at the table in the context's layoutManagers, so it has to
// be filled before they are used through their methods.
void LayoutPropertyEnumeratorImpl_initialise(LayoutPropertyEnumerator_Methods *table) {
  table->reset = LayoutPropertyEnumeratorImpl_reset;
  table->moveNext = LayoutPropertyEnumeratorImpl_moveNext;
  table->move = LayoutPropertyEnumeratorImpl_move;
  table->getCurrent = LayoutPropertyEnumeratorImpl_getCurrent;
  table->close = LayoutPropertyEnumeratorImpl_close;
}
