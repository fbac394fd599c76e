// The small records a UI model is made of: typed values, numbered
// properties with a permission, control definitions grouped under a
// selector, the list of definitions, and the name operations that intern
// selector and style names in the model manager's type dictionary.
//
// Values own their text (kinds text and class name); properties own their
// value; a definition owns its property list (kept in ascending property
// number, one property per number); a control list owns its definitions.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct List;
struct UiModel;

enum {
  UiModel_Value_Null = 0,
  UiModel_Value_TextKind = 1,
  UiModel_Value_IntKind = 2,
  UiModel_Value_BoolKind = 3,
  UiModel_Value_PointKind = 4,
  UiModel_Value_RangeKind = 5,
  UiModel_Value_ClassKind = 6
};

typedef struct UiModel_Value {
  int32_t kind;
  union {
    int32_t number; // integer, boolean, first number of a point or range
    char *text;     // text and class name (owned, NUL-terminated)
  };
  int32_t second; // second number of a point or range
} UiModel_Value;

// Permissions: which merges may change a property.
enum { UiModel_Perm_App = 0, UiModel_Perm_Theme = 1, UiModel_Perm_Model = 2 };

typedef struct UiModel_Property {
  int32_t number;
  UiModel_Value value;
  int32_t permission;
} UiModel_Property;

typedef struct UiModel_Control {
  struct UiModel_Control *next;
  int32_t name;     // the whole selector
  int32_t type;     // 0 when absent
  int32_t category; // 0 when absent
  int32_t trigger;  // 0 when absent
  struct List *properties;
} UiModel_Control;

struct UiControlIndex;
// Definitions in the order they were added. The index answers the finds
// without walking the list (the first definition of each name, trigger,
// type and category, and type, category and trigger); null when memory
// failed, and the finds walk the list.
typedef struct UiControlList {
  UiModel_Control *first;
  UiModel_Control *last;
  struct UiControlIndex *index;
} UiControlList;

// ---- Values. Outputs are overwritten without being cleared first.
// Kind text taking ownership of text. 0.
int UiModel_Value_refString(char *text, UiModel_Value *value);
int UiModel_Value_fromInt(int32_t number, UiModel_Value *value);
// Classifies length bytes: an integer text (decimal digits, or "0x" and
// hexadecimal digits) is an integer, a case-insensitive prefix of "NULL" is
// null, anything else is text. 0 always (text without its copy when memory
// fails).
int UiModel_Value_fromStringLen(const char *text, size_t length, UiModel_Value *value);
int UiModel_Value_fromString(const char *text, UiModel_Value *value);
// Kind text from length bytes with escapes: backslash n is a newline, a
// backslash and any other character are dropped. 1 when memory fails.
int UiModel_Value_createString(const char *text, size_t length, UiModel_Value *value);
// 1 on success, 0 when memory fails (destination then null).
int UiModel_Value_copy(UiModel_Value *destination, const UiModel_Value *source);
UiModel_Value *UiModel_Value_dup(const UiModel_Value *value);
void UiModel_Value_clear(UiModel_Value *value);
void UiModel_Value_destroy(UiModel_Value *value);
// A new copy of a text, or an integer formatted; 1 on success, 0 for other
// kinds (output untouched), a null argument or memory.
int UiModel_Value_toString(const UiModel_Value *value, char **text);
int UiModel_Value_toInt(const UiModel_Value *value, int32_t *number);
int UiModel_Value_isEqual(const UiModel_Value *a, const UiModel_Value *b);
int UiModel_Value_isEqualStr(const UiModel_Value *value, const char *text);

// ---- Properties.
UiModel_Property *UiModel_Property_create(const UiModel_Value *value, int32_t number);
UiModel_Property *UiModel_Property_duplicate(const UiModel_Property *property);
void UiModel_Property_destroy(UiModel_Property *property);
int32_t UiModel_Property_getName(const UiModel_Property *property);
const UiModel_Value *UiModel_Property_getValue(const UiModel_Property *property);
UiModel_Value *UiModel_Property_getWritableValue(UiModel_Property *property);
int UiModel_Property_getNameValue(const UiModel_Property *property, int32_t *number,
                                  const UiModel_Value **value);
int UiModel_Property_getPerm(const UiModel_Property *property);
int UiModel_Property_setPerm(UiModel_Property *property, int permission);
int UiModel_Property_setPermFromValue(UiModel_Property *property, const UiModel_Value *value);
// Merge write: unchanged when the permission is model (2) or the values are
// equal. 1 when memory fails.
int UiModel_Property_setValueTheme(UiModel_Property *property, const UiModel_Value *value);
// Application write: unchanged unless the permission is app (0).
int UiModel_Property_setValue(UiModel_Property *property, const UiModel_Value *value);
// Ordering by number: -1, 0, 1; null first.
int UiModel_Property_isEqual(const UiModel_Property *a, const UiModel_Property *b);
// List search functions: 0 match, 1 other number, 2 null.
int UiModel_Property_findFunction(const void *keyProperty, void *property);
int UiModel_Property_findByNameFunction(const void *keyNumber, void *property);
// The property of a number in a property list, or null.
UiModel_Property *UiModel_Property_find(struct List *list, int32_t number);
// Puts property into list at its ordered place, replacing (and destroying)
// one of the same number. 0; 1 when memory fails (property destroyed).
int UiModel_Property_put(struct List *list, UiModel_Property *property);
// A new empty property list (pool of 5 growing by 5); null when memory fails.
struct List *UiModel_Property_createList(void);

// ---- Definitions and lists.
UiModel_Control *UiModel_Control_create(struct UiModel *model, int32_t name,
                                        struct List *propertyList, int copy);
void UiModel_Control_destroy(UiModel_Control *definition);
int32_t UiModel_Control_getName(const UiModel_Control *definition);
int32_t UiModel_Control_getType(const UiModel_Control *definition);
int32_t UiModel_Control_getCategory(const UiModel_Control *definition);
int32_t UiModel_Control_getTrigger(const UiModel_Control *definition);
struct List *UiModel_Control_getPropertyList(const UiModel_Control *definition);

UiControlList *UiControlList_create(void);
int UiControlList_empty(UiControlList *list);
void UiControlList_destroy(UiControlList *list);
int UiControlList_add(UiControlList *list, UiModel_Control *definition);
UiModel_Control *UiControlList_remove(UiControlList *list, int32_t name);
UiModel_Control *UiControlList_getFirst(const UiControlList *list);
UiModel_Control *UiControlList_getLast(const UiControlList *list);
UiModel_Control *UiControlList_getNext(const UiControlList *list, const UiModel_Control *definition);
UiModel_Control *UiControlList_findName(const UiControlList *list, int32_t name);
UiModel_Control *UiControlList_findTrigger(const UiControlList *list, int32_t trigger);
UiModel_Control *UiControlList_findTypeCategory(const UiControlList *list, int32_t type,
                                                int32_t category);
UiModel_Control *UiControlList_findTypeCategoryTrigger(const UiControlList *list, int32_t type,
                                                       int32_t category, int32_t trigger);

// ---- Names in the type dictionary of the model's manager: the number of
// the text, added when new; 0 for null or when memory fails; -1 for empty.
int32_t NameType_charndup(struct UiModel *model, const char *text8, size_t length);
int32_t NameType_chardup(struct UiModel *model, const char *text8);
int32_t NameType_ustrndup(struct UiModel *model, const uint16_t *text16, size_t length);
int32_t NameType_ustrdup(struct UiModel *model, const uint16_t *text16);
// A new 16-bit copy of the text of *number (caller frees); null for a null
// model, number 0 or memory.
uint16_t *NameType_getString(struct UiModel *model, const int32_t *number);
// The number of the first length characters of the text of number.
int32_t NameType_ndup(struct UiModel *model, int32_t number, size_t length);
