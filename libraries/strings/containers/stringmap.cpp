#include "libraries/strings/containers/stringmap.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"

namespace {

inline bool isContainer(uint32_t kind) {
  return kind == Any_Kind_ArrayListStruct || kind == Any_Kind_ArrayListPtr || kind == Any_Kind_StringMap;
}

// The scalar and string kind of a kind word: its low 12 bits. The container
// kinds, matched on the whole word first, have none (0).
inline uint32_t low12(uint32_t kind) { return isContainer(kind) ? 0 : kind & 0xFFF; }

// Kinds whose value area holds a scalar or a string pointer.
bool hasValueArea(uint32_t kind) {
  uint32_t k = low12(kind);
  return (k >= 1 && k <= 13) || k == Any_Kind_Utf8 || k == Any_Kind_Utf16;
}

// Kinds whose value area points at the memory that copies go to.
bool pointsToTarget(uint32_t kind) {
  uint32_t k = low12(kind);
  return k == Any_Kind_CallerData || k == Any_Kind_Utf8 || k == Any_Kind_Utf16;
}

Any *newAny(uint32_t kind) {
  Any *a = (Any *)Pal_Mem_calloc(1, sizeof *a);
  if (a != nullptr) a->kind = kind;
  return a;
}

// Replaces key's entry with (keyCopy, value); both are the map's on
// success. On failure nothing of the two is kept by the map (and neither is
// freed): the caller disposes of them.
int replace(StringMap *map, char *keyCopy, Any *value) {
  Hashtable_remove(map->table, keyCopy, 1, 1);
  return Hashtable_insert(map->table, keyCopy, value) ? 0 : 1;
}

// Stores a new value of kind under a copy of key; value's pointer word is
// set from pointer. On failure nothing is stored and pointer is untouched.
int putPointer(StringMap *map, const char *key, uint32_t kind, void *pointer) {
  char *keyCopy = Ustring_strdup(key);
  Any *a = newAny(kind);
  if (keyCopy == nullptr || a == nullptr) {
    Pal_Mem_free(keyCopy);
    Pal_Mem_free(a);
    return Error_OutOfMemory;
  }
  a->value.pointer = pointer;
  if (replace(map, keyCopy, a) != 0) {
    Pal_Mem_free(keyCopy);
    Pal_Mem_free(a);
    return Error_OutOfMemory;
  }
  return 0;
}

} // namespace

// --- StringMap ---------------------------------------------------------------

StringMap *StringMap_create(void) {
  StringMap *m = (StringMap *)Pal_Mem_calloc(1, sizeof *m);
  if (m == nullptr) return nullptr;
  m->table = Hashtable_create(10, Hashtable_hashString, Hashtable_compareString);
  if (m->table == nullptr) {
    Pal_Mem_free(m);
    return nullptr;
  }
  Hashtable_changeFreeFuncs(m->table, StringMap_destroyKey, Any_destroy);
  m->referenceCount = 1;
  return m;
}

void StringMap_addReference(StringMap *map) {
  if (map != nullptr) map->referenceCount++;
}

void StringMap_destroy(StringMap **handle) {
  if (handle == nullptr || *handle == nullptr) return;
  StringMap *m = *handle;
  *handle = nullptr;
  if (--m->referenceCount > 0) return;
  Hashtable_destroy(m->table, 1, 1);
  Pal_Mem_free(m);
}

int StringMap_put(StringMap *map, const char *key, const char *value) {
  if (map == nullptr || key == nullptr) return 16;
  char *copy = nullptr;
  if (value != nullptr && (copy = Ustring_strdup(value)) == nullptr) return Error_OutOfMemory;
  int r = putPointer(map, key, Any_Kind_Utf8, copy);
  if (r != 0) Pal_Mem_free(copy);
  return r;
}

int StringMap_putArray(StringMap *map, const char *key, ArrayListStruct *array) {
  if (map == nullptr || key == nullptr) return 16;
  return putPointer(map, key, Any_Kind_ArrayListStruct, array);
}

int StringMap_putMap(StringMap *map, const char *key, StringMap *nested) {
  if (map == nullptr || key == nullptr) return 16;
  // The reference is taken first: the entry being replaced may hold the
  // same map, and dropping its reference must not free it.
  StringMap_addReference(nested);
  int r = putPointer(map, key, Any_Kind_StringMap, nested);
  if (r != 0) StringMap_destroy(&nested);
  return r;
}

void *StringMap_get(const StringMap *map, const char *key) {
  if (map == nullptr || key == nullptr) return nullptr;
  Any *a = (Any *)Hashtable_search(map->table, key);
  return a != nullptr ? a->value.pointer : nullptr;
}

namespace {

// The key's container of the given kind; null when the key is absent or
// holds another kind (a string where a map was expected, say).
void *getKind(const StringMap *map, const char *key, uint32_t kind) {
  if (map == nullptr || key == nullptr) return nullptr;
  Any *a = (Any *)Hashtable_search(map->table, key);
  return a != nullptr && a->kind == kind ? a->value.pointer : nullptr;
}

} // namespace

ArrayListStruct *StringMap_getArray(const StringMap *map, const char *key) {
  return (ArrayListStruct *)getKind(map, key, Any_Kind_ArrayListStruct);
}

StringMap *StringMap_getMap(const StringMap *map, const char *key) {
  return (StringMap *)getKind(map, key, Any_Kind_StringMap);
}

int StringMap_exists(const StringMap *map, const char *key) {
  if (map == nullptr || key == nullptr) return 0;
  void *k, *v;
  Hashtable_search2(map->table, key, &k, &v);
  return k != nullptr;
}

void StringMap_remove(StringMap *map, const char *key) {
  if (map == nullptr || key == nullptr) return;
  Hashtable_remove(map->table, key, 1, 1);
}

int StringMap_size(const StringMap *map) { return map == nullptr ? 0 : Hashtable_count(map->table); }

int StringMap_first(StringMap *map) {
  if (map == nullptr) return 0;
  map->onEntry = Hashtable_iteratorInitialise(map->table, nullptr, &map->iterator);
  return map->onEntry;
}

int StringMap_next(StringMap *map, StringMap_Entry *out) {
  if (out != nullptr) {
    out->key = nullptr;
    out->value = nullptr;
  }
  if (map == nullptr || !map->onEntry) return 0;
  if (out != nullptr) {
    out->key = (const char *)Hashtable_iteratorKey(&map->iterator);
    out->value = (Any *)Hashtable_iteratorValue(&map->iterator);
  }
  map->onEntry = Hashtable_iteratorAdvance(&map->iterator);
  return 1;
}

int StringMap_getAsArray(StringMap *map, ArrayListStruct **out) {
  if (out == nullptr) return 16;
  *out = nullptr;
  if (map == nullptr) return 16;
  ArrayListStruct *array = nullptr;
  int r = ArrayListStruct_create(StringMap_size(map), 10, sizeof(StringMap_Entry), nullptr, &array);
  if (r != 0) return r;
  StringMap_Entry entry;
  StringMap_first(map);
  while (StringMap_next(map, &entry)) {
    void *slot;
    r = ArrayListStruct_allocate(array, &slot);
    if (r != 0) {
      ArrayListStruct_destroy(&array);
      return r;
    }
    memcpy(slot, &entry, sizeof entry);
  }
  *out = array;
  return 0;
}

int StringMap_putAll(StringMap *destination, const StringMap *source) {
  if (source == nullptr || source == destination) return 0;
  if (destination == nullptr) return 16;
  Hashtable_Iterator it;
  for (int more = Hashtable_iteratorInitialise(source->table, nullptr, &it); more;
       more = Hashtable_iteratorAdvance(&it)) {
    const Any *from = (const Any *)Hashtable_iteratorValue(&it);
    char *keyCopy = Ustring_strdup((const char *)Hashtable_iteratorKey(&it));
    Any *to = newAny(from->kind);
    if (keyCopy == nullptr || to == nullptr) {
      Pal_Mem_free(keyCopy);
      Pal_Mem_free(to);
      return Error_OutOfMemory;
    }
    switch (from->kind) {
    case Any_Kind_StringMap:
      to->value.pointer = from->value.pointer;
      StringMap_addReference((StringMap *)to->value.pointer);
      break;
    case Any_Kind_ArrayListStruct:
      to->value.pointer = from->value.pointer;
      ArrayListStruct_addReference((ArrayListStruct *)to->value.pointer);
      break;
    case Any_Kind_ArrayListPtr:
      to->value.pointer = from->value.pointer;
      ArrayListPtr_addReference((ArrayListPtr *)to->value.pointer);
      break;
    default:
      if (low12(from->kind) == Any_Kind_Utf8 && from->value.pointer != nullptr) {
        to->value.pointer = Ustring_strdup((const char *)from->value.pointer);
        if (to->value.pointer == nullptr) {
          Pal_Mem_free(keyCopy);
          Pal_Mem_free(to);
          return Error_OutOfMemory;
        }
      } else {
        memcpy(to->value.bytes, from->value.bytes, sizeof to->value.bytes);
      }
    }
    if (replace(destination, keyCopy, to) != 0) {
      Pal_Mem_free(keyCopy);
      Any_destroy(to);
      return Error_OutOfMemory;
    }
  }
  return 0;
}

void StringMap_destroyKey(void *key) { Pal_Mem_free(key); }

// --- Any ---------------------------------------------------------------------

int Any_sizeof(uint32_t kind) {
  switch (low12(kind)) {
  case 1:
  case 2:
    return 1;
  case 4:
  case 7:
    return 2;
  case 3:
  case 6:
  case 9:
    return 4;
  case 5:
  case 8:
    return 8;
  case 11:
  case 12:
  case 13:
    return 16;
  case Any_Kind_CallerData:
  case Any_Kind_Utf8:
  case Any_Kind_Utf16:
    return (int)sizeof(void *);
  default:
    return 0;
  }
}

void *Any_getPtr(Any *value) {
  if (value == nullptr || !hasValueArea(value->kind)) return nullptr;
  return value->value.bytes;
}

int Any_getValue(const Any *value, int64_t *out) {
  if (value == nullptr || out == nullptr || !hasValueArea(value->kind)) return 0;
  memcpy(out, value->value.bytes, 8);
  return 1;
}

int Any_setValue(Any *value, int64_t v) {
  if (value == nullptr || !hasValueArea(value->kind)) return 0;
  memcpy(value->value.bytes, &v, 8);
  return 1;
}

int Any_strlenUtf8(const char *s) { return s == nullptr ? 0 : (int)Pal_strlen(s) + 1; }

int Any_strlenUtf16(const uint16_t *s) { return s == nullptr ? 0 : (ustrlen(s) + 1) * 2; }

int Any_length(const Any *value) {
  if (value == nullptr) return 0;
  switch (low12(value->kind)) {
  case Any_Kind_Utf8:
    return Any_strlenUtf8((const char *)value->value.pointer);
  case Any_Kind_Utf16:
    return Any_strlenUtf16((const uint16_t *)value->value.pointer);
  case Any_Kind_CallerData:
    return 0;
  default:
    return Any_sizeof(value->kind);
  }
}

void Any_clear(void *v) {
  Any *value = (Any *)v;
  if (value == nullptr) return;
  switch (value->kind) {
  case Any_Kind_ArrayListStruct: {
    ArrayListStruct *l = (ArrayListStruct *)value->value.pointer;
    ArrayListStruct_destroy(&l);
    break;
  }
  case Any_Kind_ArrayListPtr: {
    ArrayListPtr *l = (ArrayListPtr *)value->value.pointer;
    ArrayListPtr_destroy(&l);
    break;
  }
  case Any_Kind_StringMap: {
    StringMap *m = (StringMap *)value->value.pointer;
    StringMap_destroy(&m);
    break;
  }
  default:
    if (low12(value->kind) != Any_Kind_Utf8) return;
    Pal_Mem_free(value->value.pointer);
  }
  value->value.pointer = nullptr;
}

void Any_destroy(void *value) {
  Any_clear(value);
  Pal_Mem_free(value);
}

Any *Any_copy(const Any *values, int n) {
  if (values == nullptr || n <= 0) return nullptr;
  Any *copy = (Any *)Pal_Mem_malloc((size_t)n * sizeof *copy);
  if (copy != nullptr) memcpy(copy, values, (size_t)n * sizeof *copy);
  return copy;
}

int Any_copyTo(Any *value, const void *source, int length) {
  if (length == 0) return 1;
  if (value == nullptr || source == nullptr || length < 0) return 0;
  if (pointsToTarget(value->kind)) {
    if (value->value.pointer == nullptr) return 0;
    memcpy(value->value.pointer, source, (size_t)length);
    return 1;
  }
  if (!hasValueArea(value->kind) || length > (int)sizeof value->value.bytes) return 0;
  memcpy(value->value.bytes, source, (size_t)length);
  return 1;
}

int Any_copyFrom(void *destination, const Any *value, int length) {
  if (length == 0) return 1;
  if (value == nullptr || destination == nullptr || length < 0) return 0;
  if (pointsToTarget(value->kind)) {
    if (value->value.pointer == nullptr) return 0;
    memcpy(destination, value->value.pointer, (size_t)length);
    return 1;
  }
  if (!hasValueArea(value->kind) || length > (int)sizeof value->value.bytes) return 0;
  memcpy(destination, value->value.bytes, (size_t)length);
  return 1;
}
