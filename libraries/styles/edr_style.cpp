#include "libraries/styles/edr_style.h"

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"

void Edr_Style_initialiseProperty(Edr_Style_Property *property) {
  memset(property, 0, sizeof *property);
}

void Edr_Style_setPropertyNumber(Edr_Style_Property *property, uint16_t id, int32_t number) {
  Edr_Style_destroyProperty(property);
  property->id = id;
  property->valueCode = Edr_Style_Value_Number;
  property->value.number = number;
}

void Edr_Style_setPropertyString(Edr_Style_Property *property, uint16_t id, uint16_t *text,
                                 int32_t length) {
  Edr_Style_destroyProperty(property);
  property->id = id;
  property->valueCode = Edr_Style_Value_String;
  property->value.string.text = text;
  property->value.string.length = length;
}

int Edr_Style_copyProperty(Edr_Style_Property *destination, const Edr_Style_Property *source) {
  *destination = *source;
  if (source->valueCode != Edr_Style_Value_String || source->value.string.text == nullptr)
    return 0;
  int32_t n = source->value.string.length < 0 ? 0 : source->value.string.length;
  uint16_t *copy = (uint16_t *)Pal_Mem_malloc(((size_t)n + 1) * sizeof(uint16_t));
  if (copy == nullptr) {
    Edr_Style_initialiseProperty(destination);
    return 1;
  }
  memcpy(copy, source->value.string.text, (size_t)n * sizeof(uint16_t));
  copy[n] = 0;
  destination->value.string.text = copy;
  return 0;
}

void Edr_Style_destroyProperty(Edr_Style_Property *property) {
  if (property == nullptr) return;
  if (property->valueCode == Edr_Style_Value_String) Pal_Mem_free(property->value.string.text);
  Edr_Style_initialiseProperty(property);
}

int Edr_StyleRule_create(Edr_StyleRule **rule) {
  *rule = (Edr_StyleRule *)Pal_Mem_calloc(1, sizeof(Edr_StyleRule));
  return *rule == nullptr ? 1 : 0;
}

int Edr_StyleRule_addProperty(Edr_StyleRule *rule, const Edr_Style_Property *property) {
  if (rule->count == rule->capacity) {
    int capacity = rule->capacity == 0 ? 4 : rule->capacity * 2;
    void *grown = Pal_Mem_realloc(rule->properties, (size_t)capacity * sizeof(Edr_Style_Property));
    if (grown == nullptr) return 1;
    rule->properties = (Edr_Style_Property *)grown;
    rule->capacity = capacity;
  }
  if (Edr_Style_copyProperty(&rule->properties[rule->count], property) != 0) return 1;
  rule->count++;
  return 0;
}

const Edr_Style_Property *Edr_StyleRule_getProperty(const Edr_StyleRule *rule, uint16_t id) {
  if (rule == nullptr) return nullptr;
  for (int i = 0; i < rule->count; i++)
    if (rule->properties[i].id == id) return &rule->properties[i];
  return nullptr;
}

void Edr_StyleRule_destroy(Edr_StyleRule *rule) {
  if (rule == nullptr) return;
  for (int i = 0; i < rule->count; i++) Edr_Style_destroyProperty(&rule->properties[i]);
  Pal_Mem_free(rule->properties);
  Pal_Mem_free(rule);
}

int Edr_StyleSheet_create(Kelda_Context *ctx, Edr_StyleSheet **sheet) {
  *sheet = nullptr;
  Edr_StyleSheet *s = (Edr_StyleSheet *)Pal_Mem_calloc(1, sizeof(Edr_StyleSheet));
  if (s == nullptr) return 1;
  int err = Pal_Thread_mutexInit(ctx, &s->mutex);
  if (err != 0) {
    Pal_Mem_free(s);
    return err;
  }
  s->refCount = 1;
  *sheet = s;
  return 0;
}

void Edr_StyleSheet_createReference(Edr_StyleSheet *sheet) {
  Pal_Thread_doMutexLock(&sheet->mutex);
  sheet->refCount++;
  Pal_Thread_doMutexUnlock(&sheet->mutex);
}

void Edr_StyleSheet_destroy(Edr_StyleSheet *sheet) {
  if (sheet == nullptr) return;
  Pal_Thread_doMutexLock(&sheet->mutex);
  int left = --sheet->refCount;
  Pal_Thread_doMutexUnlock(&sheet->mutex);
  if (left > 0) return;
  for (int i = 0; i < sheet->ruleCount; i++) Edr_StyleRule_destroy(sheet->rules[i]);
  Pal_Mem_free(sheet->rules);
  Pal_Thread_doMutexDestroy(&sheet->mutex);
  Pal_Mem_free(sheet);
}

int Edr_StyleData_create(struct Edr *doc, void *global, Edr_StyleData **styleData) {
  (void)doc;
  *styleData = (Edr_StyleData *)Pal_Mem_calloc(1, sizeof(Edr_StyleData));
  if (*styleData == nullptr) return 1;
  (*styleData)->global = global;
  return 0;
}

int Edr_StyleData_addStyleSheet(Edr_StyleData *styleData, Edr_StyleSheet *sheet) {
  if (styleData->count == styleData->capacity) {
    int capacity = styleData->capacity == 0 ? 4 : styleData->capacity * 2;
    void *grown = Pal_Mem_realloc(styleData->sheets, (size_t)capacity * sizeof(Edr_StyleSheet *));
    if (grown == nullptr) return 1;
    styleData->sheets = (Edr_StyleSheet **)grown;
    styleData->capacity = capacity;
  }
  Edr_StyleSheet_createReference(sheet);
  styleData->sheets[styleData->count++] = sheet;
  return 0;
}

void Edr_StyleData_destroy(Edr_StyleData *styleData) {
  if (styleData == nullptr) return;
  for (int i = styleData->count - 1; i >= 0; i--) Edr_StyleSheet_destroy(styleData->sheets[i]);
  Pal_Mem_free(styleData->sheets);
  Pal_Mem_free(styleData);
}
