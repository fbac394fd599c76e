// Style properties, rules, sheets and a document's style data, in their
// least form: the document model stores properties in style objects, keeps
// rules on groups and sheets in its style data, and frees them with the
// document. Matching and the cascade come with the styles subsystem proper.
//
// A property is a plain record that may own a 16-bit string; a rule owns an
// array of properties; a sheet is reference counted and has a mutex; the
// style data holds a counted reference on each of its sheets.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/platform/thread/pal_thread.h"

struct Edr;

enum {
  Edr_Style_Value_None = 0,
  Edr_Style_Value_Number = 1,
  Edr_Style_Value_String = 13
};

typedef struct Edr_Style_Property {
  uint16_t id;        // property type
  uint16_t valueCode; // keyword value, or the kind of the value below
  uint32_t flags;
  union {
    int32_t number;
    uint32_t colour;
    struct {
      int32_t x, y;
    } position;
    struct {
      uint16_t *text; // owned
      int32_t length;
    } string;
  } value;
} Edr_Style_Property;

// An empty property (no id, value code None, owning nothing).
void Edr_Style_initialiseProperty(Edr_Style_Property *property);
void Edr_Style_setPropertyNumber(Edr_Style_Property *property, uint16_t id, int32_t number);
// The property takes over text (length units). Frees what it held before.
void Edr_Style_setPropertyString(Edr_Style_Property *property, uint16_t id, uint16_t *text,
                                 int32_t length);
// Deep copy into an uninitialised destination; 0, or 1 when out of memory
// (the destination is then empty).
int Edr_Style_copyProperty(Edr_Style_Property *destination, const Edr_Style_Property *source);
// Frees what the property owns and leaves it empty; null allowed.
void Edr_Style_destroyProperty(Edr_Style_Property *property);

/* ---- rules ---- */

typedef struct Edr_StyleRule {
  Edr_Style_Property *properties;
  int count;
  int capacity;
} Edr_StyleRule;

int Edr_StyleRule_create(Edr_StyleRule **rule);
// Appends a copy of property; 0 or 1.
int Edr_StyleRule_addProperty(Edr_StyleRule *rule, const Edr_Style_Property *property);
// The first property of that type, or null.
const Edr_Style_Property *Edr_StyleRule_getProperty(const Edr_StyleRule *rule, uint16_t id);
// Null allowed.
void Edr_StyleRule_destroy(Edr_StyleRule *rule);

/* ---- sheets ---- */

typedef struct Edr_StyleSheet {
  Pal_Thread_Mutex mutex;
  int refCount;
  Edr_StyleRule **rules;
  int ruleCount;
  int ruleCapacity;
} Edr_StyleSheet;

// A new empty sheet with one reference; 0 or 1.
int Edr_StyleSheet_create(Kelda_Context *ctx, Edr_StyleSheet **sheet);
void Edr_StyleSheet_createReference(Edr_StyleSheet *sheet);
// Drops one reference; the last frees the sheet. Null allowed.
void Edr_StyleSheet_destroy(Edr_StyleSheet *sheet);

/* ---- a document's style data ---- */

typedef struct Edr_StyleData {
  Edr_StyleSheet **sheets; // one counted reference each
  int count;
  int capacity;
  void *global; // the engine's default styles; not owned
} Edr_StyleData;

// 0 and empty style data, or 1.
int Edr_StyleData_create(struct Edr *doc, void *global, Edr_StyleData **styleData);
// Appends sheet with a new reference of its own; 0 or 1.
int Edr_StyleData_addStyleSheet(Edr_StyleData *styleData, Edr_StyleSheet *sheet);
// Drops the sheets and frees the record; null allowed.
void Edr_StyleData_destroy(Edr_StyleData *styleData);
