/*
 * Builds, copies, compares and frees the values, properties and control definitions of a UI model,
 * and keeps the definitions in a linked list backed by a hash index. A property wraps a value
 * under a number, a property list keeps the properties in ascending order, and a definition takes
 * over such a list together with the interned parts of its selector. Copies of values are deep,
 * since each record frees its own text. The index only shadows the list: when memory for it fails
 * it is dropped, and the finds give the same answers by walking.
 */
#include "ui/model/ui_model_value.h"

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/list.h"
#include "libraries/strings/text/ustrdict.h"
#include "ui/model/ui_model.h"

namespace {

// The copy ends in a NUL and belongs to the caller. SIZE_MAX is refused because length + 1 would
// wrap to 0 and the bytes would be written outside the block.
char *dupBytes(const char *text, size_t length) {
  if (length == SIZE_MAX) return nullptr;
  char *copy = (char *)Pal_Mem_malloc(length + 1);
  if (copy == nullptr) return nullptr;
  memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Tells whether the union holds the text pointer. Copy, clear and the string comparison depend on
// it: a new kind that owns text must be added here, or its copies would share one pointer and its
// text would not be freed.
int hasText(int32_t kind) { return kind == UiModel_Value_TextKind || kind == UiModel_Value_ClassKind; }

// An integer text: decimal digits, or "0x" and hexadecimal digits, that fits
// in 32 bits (hexadecimal as an unsigned word). 1 with *number set.
int integerText(const char *text, size_t length, int32_t *number) {
  // acc is 64 bits wide and checked after each digit, so a long run of digits is refused before it
  // can wrap. With no digits the loops do not run, which makes an empty text, and "0x" alone, the
  // number 0.
  uint64_t acc = 0;
  // Only a lower case x is taken here; "0X1F" falls to the decimal loop and is refused at the X.
  if (length >= 2 && text[0] == '0' && text[1] == 'x') {
    for (size_t i = 2; i < length; i++) {
      int d = hexDigit(text[i]);
      if (d < 0) return 0;
      acc = acc * 16 + (uint64_t)d;
      // Hexadecimal may use all 32 bits and is then reinterpreted as signed: "0xFFFFFFFF" gives
      // -1, while "0x100000000" is refused.
      if (acc > 0xFFFFFFFFu) return 0;
    }
    *number = (int32_t)(uint32_t)acc;
    return 1;
  }
  // A sign is not a digit, so "-5" is no integer text here. "2147483648" is refused as well, being
  // one past the largest int32_t.
  for (size_t i = 0; i < length; i++) {
    if (text[i] < '0' || text[i] > '9') return 0;
    acc = acc * 10 + (uint64_t)(text[i] - '0');
    if (acc > 0x7FFFFFFF) return 0;
  }
  *number = (int32_t)acc;
  return 1;
}

int lowerAscii(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

Ustrdict *typeDictionary(UiModel *model) { return UiModel_getStringDictionary(model); }

void destroyPropertyData(void *data) { UiModel_Property_destroy((UiModel_Property *)data); }

int compareProperties(const void *a, const void *b) {
  return UiModel_Property_isEqual((const UiModel_Property *)a, (const UiModel_Property *)b);
}

} // namespace

// ---- Values.

int UiModel_Value_refString(char *text, UiModel_Value *value) {
  if (value == nullptr) return 16;
  value->kind = UiModel_Value_TextKind;
  // The pointer is stored as it is, so it must be one that Pal_Mem_free accepts:
  // UiModel_Value_clear frees it later.
  value->text = text;
  value->second = 0;
  return 0;
}

int UiModel_Value_fromInt(int32_t number, UiModel_Value *value) {
  if (value == nullptr) return 16;
  value->kind = UiModel_Value_IntKind;
  value->number = number;
  value->second = 0;
  return 0;
}

// Tries the readings in a fixed order, integer, null, then text: "12" becomes the integer 12, "Nu"
// becomes null, and "-5" and "nil" stay text.
int UiModel_Value_fromStringLen(const char *text, size_t length, UiModel_Value *value) {
  if (value == nullptr) return 0;
  value->second = 0;
  // A null text is treated as empty, and an empty text passes integerText, so both give the
  // integer 0.
  if (text == nullptr) length = 0;
  int32_t number = 0;
  if (integerText(text, length, &number)) return UiModel_Value_fromInt(number, value);
  // One to four characters are compared with as many of "null", so "n", "NUL" and "null" all
  // match. A longer text cannot be a prefix and goes straight to the text case.
  if (length >= 1 && length <= 4) {
    size_t i = 0;
    while (i < length && lowerAscii((unsigned char)text[i]) == "null"[i]) i++;
    if (i == length) {
      value->kind = UiModel_Value_Null;
      value->number = 0;
      return 0;
    }
  }
  value->kind = UiModel_Value_TextKind;
  // A failed copy shows only as the text kind with a null pointer, which is what
  // UiModel_Parser_parseString tests for.
  value->text = dupBytes(text, length);
  return 0;
}

int UiModel_Value_fromString(const char *text, UiModel_Value *value) {
  return UiModel_Value_fromStringLen(text, text == nullptr ? 0 : strlen(text), value);
}

int UiModel_Value_createString(const char *text, size_t length, UiModel_Value *value) {
  if (value == nullptr) return 16;
  if (text == nullptr) length = 0;
  if (length == SIZE_MAX) return 1;
  // Escapes only shrink the text, so length + 1 bytes are enough: the four bytes a, backslash, n,
  // b end up as three.
  char *out = (char *)Pal_Mem_malloc(length + 1);
  if (out == nullptr) return 1;
  size_t n = 0;
  for (size_t i = 0; i < length; i++) {
    if (text[i] == '\\') {
      // Both bytes of the pair are consumed, one here and one by the loop's own step. A backslash
      // in the last place has no partner and is dropped too.
      if (i + 1 < length && text[i + 1] == 'n') out[n++] = '\n';
      i++;
      continue;
    }
    out[n++] = text[i];
  }
  out[n] = 0;
  value->kind = UiModel_Value_TextKind;
  value->text = out;
  value->second = 0;
  return 0;
}

int UiModel_Value_copy(UiModel_Value *destination, const UiModel_Value *source) {
  if (destination == nullptr || source == nullptr) return 0;
  *destination = *source;
  // The assignment has just made destination share the text of source, so the pointer is replaced
  // by a copy of its own; otherwise both values would free the same block. Text that destination
  // held before is not freed, so the caller must clear it first.
  if (hasText(source->kind) && source->text != nullptr) {
    destination->text = dupBytes(source->text, strlen(source->text));
    if (destination->text == nullptr) return 0;
  }
  return 1;
}

UiModel_Value *UiModel_Value_dup(const UiModel_Value *value) {
  if (value == nullptr) return nullptr;
  UiModel_Value *copy = (UiModel_Value *)Pal_Mem_calloc(1, sizeof *copy);
  if (copy == nullptr) return nullptr;
  if (!UiModel_Value_copy(copy, value)) {
    // Only the record needs freeing, because a failed copy has left its text null.
    Pal_Mem_free(copy);
    return nullptr;
  }
  return copy;
}

void UiModel_Value_clear(UiModel_Value *value) {
  if (value == nullptr) return;
  // The kind is tested first because for the number kinds the union holds an integer, which must
  // not be freed as an address.
  if (hasText(value->kind)) Pal_Mem_free(value->text);
  // Resetting the pointer lets a second clear find no old text. The kind stays as it was, so a
  // cleared text value is still of the text kind, with null text.
  value->text = nullptr;
  value->number = 0;
}

void UiModel_Value_destroy(UiModel_Value *value) {
  if (value == nullptr) return;
  UiModel_Value_clear(value);
  Pal_Mem_free(value);
}

int UiModel_Value_toString(const UiModel_Value *value, char **text) {
  if (value == nullptr || text == nullptr) return 0;
  if (value->kind == UiModel_Value_TextKind) {
    *text = nullptr;
    if (value->text == nullptr) return 0;
    *text = dupBytes(value->text, strlen(value->text));
    return *text != nullptr;
  }
  if (value->kind != UiModel_Value_IntKind) return 0;
  char digits[16];
  int n = 0;
  // Widened to 64 bits because -2147483648 has no positive counterpart in 32 bits.
  int64_t v = value->number;
  int negative = v < 0;
  if (negative) v = -v;
  // Runs at least once, so that 0 gets its one digit. Digits come out lowest first: 305 is stored
  // as 5, 0, 3 and copied back in reverse below.
  do {
    digits[n++] = (char)('0' + v % 10);
    v /= 10;
  } while (v != 0);
  // The two extra bytes are for a sign and the terminator.
  char *out = (char *)Pal_Mem_malloc((size_t)n + 2);
  if (out == nullptr) return 0;
  size_t at = 0;
  if (negative) out[at++] = '-';
  while (n > 0) out[at++] = digits[--n];
  out[at] = 0;
  *text = out;
  return 1;
}

// Text is read by the same rule as in UiModel_Value_fromStringLen, so "0x10" gives 16 while "-5"
// fails. *number is written only on success, and kinds other than integer and text fail.
int UiModel_Value_toInt(const UiModel_Value *value, int32_t *number) {
  if (value == nullptr || number == nullptr) return 0;
  if (value->kind == UiModel_Value_IntKind) {
    *number = value->number;
    return 1;
  }
  if (value->kind == UiModel_Value_TextKind && value->text != nullptr)
    return integerText(value->text, strlen(value->text), number);
  return 0;
}

int UiModel_Value_isEqual(const UiModel_Value *a, const UiModel_Value *b) {
  if (a == nullptr || b == nullptr) return a == b;
  // The kinds must match before the contents count, so the text "5" and the integer 5 differ.
  if (a->kind != b->kind) return 0;
  switch (a->kind) {
  case UiModel_Value_Null:
    return 1;
  case UiModel_Value_TextKind:
  case UiModel_Value_ClassKind:
    // strcmp needs two strings, so null text is settled first; it equals only another null text.
    if (a->text == nullptr || b->text == nullptr) return a->text == b->text;
    return strcmp(a->text, b->text) == 0;
  case UiModel_Value_IntKind:
  case UiModel_Value_BoolKind:
    return a->number == b->number;
  default:
    // Points and ranges use both numbers, so second counts here as well.
    return a->number == b->number && a->second == b->second;
  }
}

// Matches a class name as well as plain text; a caller that wants text alone has to test the kind
// too.
int UiModel_Value_isEqualStr(const UiModel_Value *value, const char *text) {
  if (value == nullptr || text == nullptr) return value == nullptr && text == nullptr;
  if (!hasText(value->kind) || value->text == nullptr) return 0;
  return strcmp(value->text, text) == 0;
}

// ---- Properties.

UiModel_Property *UiModel_Property_create(const UiModel_Value *value, int32_t number) {
  // Zeroed memory already stands for the null value and the app permission, both 0, so a null
  // value argument needs no further work.
  UiModel_Property *p = (UiModel_Property *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) return nullptr;
  p->number = number;
  if (value != nullptr && !UiModel_Value_copy(&p->value, value)) {
    Pal_Mem_free(p);
    return nullptr;
  }
  return p;
}

UiModel_Property *UiModel_Property_duplicate(const UiModel_Property *property) {
  if (property == nullptr) return nullptr;
  UiModel_Property *p = UiModel_Property_create(&property->value, property->number);
  // UiModel_Property_create leaves the permission at app, so it has to be carried over separately.
  if (p != nullptr) p->permission = property->permission;
  return p;
}

void UiModel_Property_destroy(UiModel_Property *property) {
  if (property == nullptr) return;
  UiModel_Value_clear(&property->value);
  Pal_Mem_free(property);
}

int32_t UiModel_Property_getName(const UiModel_Property *property) {
  return property == nullptr ? 0 : property->number;
}

const UiModel_Value *UiModel_Property_getValue(const UiModel_Property *property) {
  return property == nullptr ? nullptr : &property->value;
}

// Hands out the value inside the property, so a write through it skips the permission tests of the
// setters, and the pointer dies with the property.
UiModel_Value *UiModel_Property_getWritableValue(UiModel_Property *property) {
  return property == nullptr ? nullptr : &property->value;
}

int UiModel_Property_getNameValue(const UiModel_Property *property, int32_t *number,
                                  const UiModel_Value **value) {
  if (property == nullptr || number == nullptr || value == nullptr) return 16;
  *number = property->number;
  *value = &property->value;
  return 0;
}

int UiModel_Property_getPerm(const UiModel_Property *property) {
  // A null property reports the model permission, the one under which both setters change nothing.
  return property == nullptr ? UiModel_Perm_Model : property->permission;
}

int UiModel_Property_setPerm(UiModel_Property *property, int permission) {
  if (property == nullptr) return 16;
  property->permission = permission;
  return 0;
}

int UiModel_Property_setPermFromValue(UiModel_Property *property, const UiModel_Value *value) {
  if (property == nullptr || value == nullptr) return 16;
  // The kind is tested as well because UiModel_Value_isEqualStr also accepts class names: a class
  // called "theme" ends up with the app permission, like any other unmatched value.
  if (UiModel_Value_isEqualStr(value, "theme") && value->kind == UiModel_Value_TextKind)
    property->permission = UiModel_Perm_Theme;
  else if (UiModel_Value_isEqualStr(value, "model") && value->kind == UiModel_Value_TextKind)
    property->permission = UiModel_Perm_Model;
  else
    property->permission = UiModel_Perm_App;
  return 0;
}

static int replaceValue(UiModel_Property *property, const UiModel_Value *value) {
  // The new copy is made before the old value is cleared. A failed allocation then leaves the
  // property unchanged, and value may even be the property's own value.
  UiModel_Value copy = {};
  if (!UiModel_Value_copy(&copy, value)) return 1;
  UiModel_Value_clear(&property->value);
  property->value = copy;
  return 0;
}

int UiModel_Property_setValueTheme(UiModel_Property *property, const UiModel_Value *value) {
  if (property == nullptr || value == nullptr) return 16;
  // Properties with the app or theme permission can be changed here. An equal value returns early,
  // which saves a copy.
  if (property->permission >= UiModel_Perm_Model || UiModel_Value_isEqual(&property->value, value))
    return 0;
  return replaceValue(property, value);
}

int UiModel_Property_setValue(UiModel_Property *property, const UiModel_Value *value) {
  if (property == nullptr || value == nullptr) return 16;
  // A write refused by the permission returns 0, just as a completed one does, so the result does
  // not tell them apart.
  if (property->permission != UiModel_Perm_App) return 0;
  return replaceValue(property, value);
}

// The result is an ordering in which 0 means the same number; values and permissions are not
// compared. UiModel_Property_put relies on it, through compareProperties, to keep lists ascending.
int UiModel_Property_isEqual(const UiModel_Property *a, const UiModel_Property *b) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
  return a->number < b->number ? -1 : (a->number > b->number ? 1 : 0);
}

int UiModel_Property_findFunction(const void *keyProperty, void *property) {
  if (keyProperty == nullptr || property == nullptr) return 2;
  return ((const UiModel_Property *)keyProperty)->number == ((UiModel_Property *)property)->number ? 0 : 1;
}

int UiModel_Property_findByNameFunction(const void *keyNumber, void *property) {
  if (property == nullptr || keyNumber == nullptr) return 2;
  return *(const int32_t *)keyNumber == ((UiModel_Property *)property)->number ? 0 : 1;
}

UiModel_Property *UiModel_Property_find(List *list, int32_t number) {
  if (list == nullptr) return nullptr;
  for (List_Item *it = List_getNext(list, nullptr); it != nullptr; it = List_getNext(list, it)) {
    UiModel_Property *p = (UiModel_Property *)List_getData(it);
    if (p != nullptr && p->number == number) return p;
    // The list ascends by number, so the first larger one proves the wanted number absent: a
    // search for 5 in 2, 4, 7 stops at 7.
    if (p != nullptr && p->number > number) return nullptr;
  }
  return nullptr;
}

int UiModel_Property_put(List *list, UiModel_Property *property) {
  // Ownership of property passes to this function on each path, failures included, so the caller
  // must not free it afterwards.
  if (list == nullptr || property == nullptr) {
    UiModel_Property_destroy(property);
    return 16;
  }
  List_Item *item = List_find(list, &property->number, UiModel_Property_findByNameFunction, nullptr);
  // The item keeps its place, which preserves the order because the number is the same. The old
  // property is freed, so pointers to it end here, and the stored property itself must not be
  // passed back in.
  if (item != nullptr) {
    UiModel_Property_destroy((UiModel_Property *)List_getData(item));
    List_overwriteData(item, property);
    return 0;
  }
  if (List_addOrdered(list, property, compareProperties, 0) == nullptr) {
    UiModel_Property_destroy(property);
    return 1;
  }
  return 0;
}

List *UiModel_Property_createList(void) {
  List *list = nullptr;
  if (List_create(&list, destroyPropertyData, 5, 5) != 0) return nullptr;
  return list;
}

// ---- Definitions.

// Interns bytes as a selector part; empty parts are 0. 0 with *id set, or 1.
static int internPart(Ustrdict *dictionary, const char *text, size_t length, int32_t *id) {
  *id = 0;
  if (length == 0) return 0;
  *id = Ustrdict_addCharStringLen(dictionary, text, length);
  return *id == 0 ? 1 : 0;
}

// Splits the selector into interned parts and joins them with a property list. With copy 0 the
// given list is taken over, but only on success: after a null result the caller still has to free
// it. With copy set the caller keeps its list either way.
UiModel_Control *UiModel_Control_create(UiModel *model, int32_t name, List *propertyList, int copy) {
  Ustrdict *dictionary = typeDictionary(model);
  if (propertyList == nullptr || name == 0 || dictionary == nullptr) return nullptr;
  char *text = nullptr;
  // -1 is the number of the empty text, so nothing is looked up, and type, category and trigger
  // all stay 0.
  if (name != -1) {
    if (Ustrdict_getStringCharE(dictionary, name, &text) != 0 || text == nullptr) return nullptr;
  }
  const char *s = text == nullptr ? "" : text;
  size_t length = strlen(s);
  int32_t type = 0, category = 0, trigger = 0;
  int err = 0;
  // A "#" anywhere decides the form: all that follows it is the category, and neither dots nor
  // colons are split. "#title" gives the category "title" with no type or trigger.
  const char *hash = (const char *)memchr(s, '#', length);
  if (hash != nullptr) {
    err = internPart(dictionary, hash + 1, length - (size_t)(hash + 1 - s), &category);
  } else {
    const char *colon = (const char *)memchr(s, ':', length);
    size_t head = colon == nullptr ? length : (size_t)(colon - s);
    if (colon != nullptr) err = internPart(dictionary, colon + 1, length - head - 1, &trigger);
    // The dot is searched only before the colon, so one inside the trigger does not count. In
    // "Button.big:hover" the colon is at 10 and the dot at 6, which gives a type of 6 bytes, a
    // category of 10 - 6 - 1 = 3 and a trigger of 16 - 10 - 1 = 5.
    const char *dot = (const char *)memchr(s, '.', head);
    size_t typeLength = dot == nullptr ? head : (size_t)(dot - s);
    if (err == 0) err = internPart(dictionary, s, typeLength, &type);
    if (err == 0 && dot != nullptr) err = internPart(dictionary, dot + 1, head - typeLength - 1, &category);
  }
  // No pointer into text is used after this point, so it is freed before the error test and the
  // later returns need not care about it.
  Pal_Mem_free(text);
  if (err != 0) return nullptr;
  UiModel_Control *d = (UiModel_Control *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) return nullptr;
  d->name = name;
  d->type = type;
  d->category = category;
  d->trigger = trigger;
  if (!copy) {
    d->properties = propertyList;
    return d;
  }
  d->properties = UiModel_Property_createList();
  if (d->properties == nullptr) {
    Pal_Mem_free(d);
    return nullptr;
  }
  for (List_Item *it = List_getNext(propertyList, nullptr); it != nullptr;
       it = List_getNext(propertyList, it)) {
    UiModel_Property *p = UiModel_Property_duplicate((UiModel_Property *)List_getData(it));
    // Adding at the tail keeps the ascending order of the source list without a search.
    if (p == nullptr || List_add(d->properties, p, nullptr, List_Placement_Tail) == nullptr) {
      // p has not joined the list, so it is freed on its own; the definition then frees the
      // properties added so far.
      UiModel_Property_destroy(p);
      UiModel_Control_destroy(d);
      return nullptr;
    }
  }
  return d;
}

// next is not looked at, so a definition that is still linked in a control list must be taken out
// first.
void UiModel_Control_destroy(UiModel_Control *definition) {
  if (definition == nullptr) return;
  List_destroy(&definition->properties);
  Pal_Mem_free(definition);
}

int32_t UiModel_Control_getName(const UiModel_Control *d) { return d == nullptr ? 0 : d->name; }
int32_t UiModel_Control_getType(const UiModel_Control *d) { return d == nullptr ? 0 : d->type; }
int32_t UiModel_Control_getCategory(const UiModel_Control *d) { return d == nullptr ? 0 : d->category; }
int32_t UiModel_Control_getTrigger(const UiModel_Control *d) { return d == nullptr ? 0 : d->trigger; }
List *UiModel_Control_getPropertyList(const UiModel_Control *d) {
  return d == nullptr ? nullptr : d->properties;
}

// ---- Lists.

// The index of a control list: open addressing over four kinds of key,
// each holding the first definition of the list that has it. Adding keeps
// what is there (the list grows at its end); removing builds it anew.
struct UiControlIndex {
  struct Slot {
    int32_t kind, a, b, c; // kind 0: an empty slot
    UiModel_Control *definition;
  };
  Slot *slots;
  size_t capacity; // a power of two, or 0
  // Occupied slots. putKey keeps them to at most half of the capacity, so a probe always meets an
  // empty slot and ends.
  size_t used;
};

namespace {

// Counts from 1 because kind 0 marks an empty slot.
enum { ByName = 1, ByTrigger, ByTypeCategory, ByTypeCategoryTrigger };

// Returns the slot that holds the key or, when the key is absent, the empty slot where it belongs,
// so that finds and inserts can share it. The capacity must not be 0.
size_t slotOf(const UiControlIndex *index, int32_t kind, int32_t a, int32_t b, int32_t c) {
  uint64_t h = (uint64_t)(uint32_t)kind * 0x9E3779B97F4A7C15ull;
  const int32_t parts[3] = {a, b, c};
  for (int32_t part : parts) {
    h ^= (uint32_t)part;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  // With a power of two the mask acts as a remainder: in 64 slots the probe goes from slot 63 on
  // to slot 0.
  size_t at = (size_t)h & (index->capacity - 1);
  while (index->slots[at].kind != 0) {
    const UiControlIndex::Slot &s = index->slots[at];
    if (s.kind == kind && s.a == a && s.b == b && s.c == c) break;
    at = (at + 1) & (index->capacity - 1);
  }
  return at;
}

// The first definition with the key: through the index, or walking the
// list for the first that matches when it has none.
template <typename Match>
UiModel_Control *firstWith(const UiControlList *list, int32_t kind, int32_t a, int32_t b, int32_t c, Match match) {
  if (list == nullptr) return nullptr;
  // An index without slots belongs to an empty list and cannot be probed, so it answers null at
  // once. A missing key leads to an empty slot, whose definition is null.
  if (list->index != nullptr)
    return list->index->capacity == 0 ? nullptr : list->index->slots[slotOf(list->index, kind, a, b, c)].definition;
  for (UiModel_Control *d = list->first; d != nullptr; d = d->next)
    if (match(d)) return d;
  return nullptr;
}

// Puts one key in, unless a definition before holds it. 0; 1 when memory fails.
int putKey(UiControlIndex *index, int32_t kind, int32_t a, int32_t b, int32_t c, UiModel_Control *d) {
  // Grows before more than half would be taken: 64 slots hold 32 keys, and a call with 32 present
  // doubles them to 128.
  if (2 * (index->used + 1) > index->capacity) {
    size_t capacity = index->capacity == 0 ? 64 : 2 * index->capacity;
    UiControlIndex grown = {(UiControlIndex::Slot *)Pal_Mem_calloc(capacity, sizeof(UiControlIndex::Slot)), capacity,
                            index->used};
    if (grown.slots == nullptr) return 1;
    // Keys are placed anew rather than copied across in order, because the mask, and with it their
    // position, has changed.
    for (size_t i = 0; i < index->capacity; i++) {
      const UiControlIndex::Slot &s = index->slots[i];
      if (s.kind != 0) grown.slots[slotOf(&grown, s.kind, s.a, s.b, s.c)] = s;
    }
    Pal_Mem_free(index->slots);
    *index = grown;
  }
  // Looked up only after any growth, since that replaces the slot array.
  UiControlIndex::Slot &slot = index->slots[slotOf(index, kind, a, b, c)];
  if (slot.kind != 0) return 0;
  slot = {kind, a, b, c, d};
  index->used++;
  return 0;
}

// Stops at the first key that fails and leaves the definition indexed in part, so the caller must
// then drop the index. Absent parts are indexed as 0: a find for trigger 0 gives the first
// definition without a trigger. Name, type, category and trigger must not change while the
// definition is listed, or its slots would no longer match.
int indexDefinition(UiControlIndex *index, UiModel_Control *d) {
  return putKey(index, ByName, d->name, 0, 0, d) || putKey(index, ByTrigger, d->trigger, 0, 0, d) ||
         putKey(index, ByTypeCategory, d->type, d->category, 0, d) ||
         putKey(index, ByTypeCategoryTrigger, d->type, d->category, d->trigger, d);
}

void dropIndex(UiControlList *list) {
  if (list->index == nullptr) return;
  Pal_Mem_free(list->index->slots);
  Pal_Mem_free(list->index);
  list->index = nullptr;
}

// The index of the list as it stands; none when memory fails.
void buildIndex(UiControlList *list) {
  dropIndex(list);
  // A new index has no slots yet; the first putKey allocates them.
  list->index = (UiControlIndex *)Pal_Mem_calloc(1, sizeof(UiControlIndex));
  if (list->index == nullptr) return;
  for (UiModel_Control *d = list->first; d != nullptr; d = d->next)
    if (indexDefinition(list->index, d) != 0) return dropIndex(list);
}

} // namespace

UiControlList *UiControlList_create(void) {
  UiControlList *list = (UiControlList *)Pal_Mem_calloc(1, sizeof(UiControlList));
  // A list without an index still works, so a failure here does not make the creation fail.
  if (list != nullptr) buildIndex(list);
  return list;
}

int UiControlList_empty(UiControlList *list) {
  if (list == nullptr) return 0;
  UiModel_Control *d = list->first;
  while (d != nullptr) {
    UiModel_Control *next = d->next;
    UiModel_Control_destroy(d);
    d = next;
  }
  list->first = list->last = nullptr;
  // The old index points at freed definitions by now and has to be replaced before the next find.
  buildIndex(list);
  return 0;
}

void UiControlList_destroy(UiControlList *list) {
  if (list == nullptr) return;
  UiControlList_empty(list);
  // UiControlList_empty has just built a fresh index, which still has to be freed.
  dropIndex(list);
  Pal_Mem_free(list);
}

// Takes ownership of the definition. It must not be in a list already, because its next is
// overwritten.
int UiControlList_add(UiControlList *list, UiModel_Control *definition) {
  if (list == nullptr || definition == nullptr) return 16;
  definition->next = nullptr;
  if (list->last == nullptr)
    list->first = definition;
  else
    list->last->next = definition;
  list->last = definition;
  // The definition is already linked, so a failed index costs speed and not the result. Later adds
  // leave the index null until a removal or an emptying builds it again.
  if (list->index != nullptr && indexDefinition(list->index, definition) != 0) dropIndex(list);
  return 0;
}

// Takes out the first definition of the name and hands it to the caller, who has to destroy it. A
// later one of the same name stays and is the one found from then on.
UiModel_Control *UiControlList_remove(UiControlList *list, int32_t name) {
  if (list == nullptr) return nullptr;
  UiModel_Control *previous = nullptr;
  for (UiModel_Control *d = list->first; d != nullptr; previous = d, d = d->next) {
    if (d->name != name) continue;
    if (previous == nullptr)
      list->first = d->next;
    else
      previous->next = d->next;
    if (list->last == d) list->last = previous;
    d->next = nullptr;
    // The index may hold d under several keys for which a later definition is now the first, so it
    // is built from the whole list again. The cost grows with the list.
    buildIndex(list);
    return d;
  }
  return nullptr;
}

UiModel_Control *UiControlList_getFirst(const UiControlList *list) {
  return list == nullptr ? nullptr : list->first;
}
UiModel_Control *UiControlList_getLast(const UiControlList *list) {
  return list == nullptr ? nullptr : list->last;
}
UiModel_Control *UiControlList_getNext(const UiControlList *list, const UiModel_Control *d) {
  if (list == nullptr) return nullptr;
  // A null d starts the walk, so a loop can begin and go on with the same call.
  return d == nullptr ? list->first : d->next;
}

UiModel_Control *UiControlList_findName(const UiControlList *list, int32_t name) {
  return firstWith(list, ByName, name, 0, 0, [&](const UiModel_Control *d) { return d->name == name; });
}

UiModel_Control *UiControlList_findTrigger(const UiControlList *list, int32_t trigger) {
  return firstWith(list, ByTrigger, trigger, 0, 0, [&](const UiModel_Control *d) { return d->trigger == trigger; });
}

UiModel_Control *UiControlList_findTypeCategory(const UiControlList *list, int32_t type,
                                                int32_t category) {
  return firstWith(list, ByTypeCategory, type, category, 0,
                   [&](const UiModel_Control *d) { return d->type == type && d->category == category; });
}

UiModel_Control *UiControlList_findTypeCategoryTrigger(const UiControlList *list, int32_t type,
                                                       int32_t category, int32_t trigger) {
  return firstWith(list, ByTypeCategoryTrigger, type, category, trigger, [&](const UiModel_Control *d) {
    return d->type == type && d->category == category && d->trigger == trigger;
  });
}

// ---- Names.

int32_t NameType_charndup(UiModel *model, const char *text8, size_t length) {
  Ustrdict *dictionary = typeDictionary(model);
  if (dictionary == nullptr || text8 == nullptr) return 0;
  return Ustrdict_addCharStringLen(dictionary, text8, length);
}

int32_t NameType_chardup(UiModel *model, const char *text8) {
  return text8 == nullptr ? 0 : NameType_charndup(model, text8, strlen(text8));
}

int32_t NameType_ustrndup(UiModel *model, const uint16_t *text16, size_t length) {
  Ustrdict *dictionary = typeDictionary(model);
  if (dictionary == nullptr || text16 == nullptr) return 0;
  return Ustrdict_addStringLen(dictionary, text16, length);
}

int32_t NameType_ustrdup(UiModel *model, const uint16_t *text16) {
  if (text16 == nullptr) return 0;
  size_t n = 0;
  while (text16[n] != 0) n++;
  return NameType_ustrndup(model, text16, n);
}

uint16_t *NameType_getString(UiModel *model, const int32_t *number) {
  Ustrdict *dictionary = typeDictionary(model);
  if (dictionary == nullptr || number == nullptr || *number == 0) return nullptr;
  return Ustrdict_getString(dictionary, *number);
}

// Interns the start of a text that is already interned: for "Button" and length 3 it gives the
// number of "But". A length beyond the end gives the whole text.
int32_t NameType_ndup(UiModel *model, int32_t number, size_t length) {
  uint16_t *text = NameType_getString(model, &number);
  if (text == nullptr) return 0;
  size_t n = 0;
  while (text[n] != 0 && n < length) n++;
  int32_t id = NameType_ustrndup(model, text, n);
  // NameType_getString returned a copy, which is no longer needed once the prefix is interned.
  Pal_Mem_free(text);
  return id;
}
