// Layout properties: the constraints a control's layout object carries
// (left, width, percentage height, border region …), read by the layout
// managers while they lay children out.
//
// A LayoutProperties set keeps its properties in insertion order and the
// enumerators currently open over it, so that removing a property never
// strands an enumerator. Filters (kinds 36 to 53) select groups of kinds;
// a property of a kind other than 33 and 34 occurs once per set, adding
// another replaces its value in place.
#pragma once

#include <stdint.h>

#include "ui/model/layout/layout_manager.h"

// Value types.
enum {
  LayoutValue_None = 0,
  LayoutValue_Word = 1,   // an opaque word, copied unchanged
  LayoutValue_Number = 2, // pixels
  LayoutValue_Scale = 3,  // 16.16 fraction of the container's width or height
  LayoutValue_String8 = 4,
  LayoutValue_String16 = 5
};

// Property kinds.
enum {
  LayoutKind_Element = 1,
  LayoutKind_RelativeX = 2,
  LayoutKind_RelativeY = 3,
  LayoutKind_RelativePosition = 4,
  LayoutKind_RelativeWidth = 5,
  LayoutKind_RelativeHeight = 6,
  LayoutKind_RelativeSize = 7,
  LayoutKind_Left = 8,
  LayoutKind_Right = 9,
  LayoutKind_Bottom = 10,
  LayoutKind_Top = 11,
  LayoutKind_MinWidth = 12,
  LayoutKind_Width = 13,
  LayoutKind_MaxWidth = 14,
  LayoutKind_MinHeight = 15,
  LayoutKind_Height = 16,
  LayoutKind_MaxHeight = 17,
  LayoutKind_VCentre = 18,
  LayoutKind_HCentre = 19,
  LayoutKind_SuggestedWidth = 20,
  LayoutKind_SuggestedHeight = 21,
  LayoutKind_AddedWidth = 22,
  LayoutKind_AddedWidth2 = 23,
  LayoutKind_AddedHeight = 24,
  LayoutKind_AddedHeight2 = 25,
  LayoutKind_TopRegion = 26,
  LayoutKind_BottomRegion = 27,
  LayoutKind_LeftRegion = 28,
  LayoutKind_RightRegion = 29,
  LayoutKind_CentreRegion = 30,
  LayoutKind_Repeatable1 = 33,
  LayoutKind_Repeatable2 = 34,
  // Filter kinds: 36 matches every kind; 37 to 53 match groups.
  LayoutFilter_All = 36,
  LayoutFilter_Relative = 39,
  LayoutFilter_Regions = 48
};

// Flag bit of an enabled property (a new property starts enabled).
enum { LayoutProperty_Enabled = 2 };

struct LayoutValue {
  int32_t type;
  int32_t length; // string length in units
  union {
    intptr_t word; // types 1 to 3 (a number or scale as its int32_t value)
    char *string8;
    uint16_t *string16;
  } data;
};

struct LayoutProperty {
  LayoutProperty *next;
  LayoutProperty *prev;
  int32_t kind;
  LayoutValue value;
  uint32_t flags;
  // A filter: the element it concerns (may be null). An element
  // constraint: the element that owns it.
  LayoutElement *element;
  LayoutElement *related; // element constraints only
  intptr_t extra;         // element constraints only
};

struct LayoutPropertyEnumerator;

struct LayoutProperties {
  Kelda_Context *owner;
  LayoutProperty *head;
  LayoutProperty *tail;
  LayoutPropertyEnumerator *enumerators; // open over this set
};

// 0, or 1 when memory runs out (out cleared first).
int LayoutProperties_create(Kelda_Context *ctx, LayoutProperties **out);
// Frees every property and the set; null allowed. Enumerators must be
// closed first.
void LayoutProperties_destroy(LayoutProperties *set);
// The set takes the property: it replaces the value of a property of the
// same kind in place (the new record is freed), else it is appended. 0.
int LayoutProperties_addProperty(LayoutProperties *set, LayoutProperty *property);
// Unlinks and frees one property of the set; open enumerators standing on
// it step back so that they continue with its successor. 0.
int LayoutProperties_removeProperty(LayoutProperties *set, LayoutProperty *property);
// fn(property, data) for each enabled matching property in order; the
// first nonzero result ends the walk and is returned.
int LayoutProperties_foreach(LayoutProperties *set, LayoutProperties_Fn fn,
                             const LayoutProperty *filter, void *data);
// Set or clear the enabled flag of every matching property. 0.
int LayoutProperties_enableProperties(LayoutProperties *set, const LayoutProperty *filter);
int LayoutProperties_disableProperties(LayoutProperties *set, const LayoutProperty *filter);
// An enumerator over the enabled matching properties (the filter is
// copied); 1 when memory runs out. getCurrent yields LayoutProperty *.
int LayoutProperties_getProperties(LayoutProperties *set, const LayoutProperty *filter,
                                   Enumerator **out);
// 1 when an enabled property matches, else 0.
int LayoutProperties_queryProperties(LayoutProperties *set, const LayoutProperty *filter);

// Creators: 0, or 1 when memory runs out (nothing created; out cleared).
int LayoutProperties_createFilter(int32_t kind, LayoutElement *element, LayoutProperty **out);
int LayoutProperties_createValueConstraint(int32_t kind, const LayoutValue *value,
                                           LayoutProperty **out);
int LayoutProperties_createTypeConstraint(int32_t kind, LayoutProperty **out);
int LayoutProperties_createElementConstraint(LayoutElement *element, const LayoutValue *value,
                                             LayoutElement *related, intptr_t extra,
                                             LayoutProperty **out);
// Frees the property and its string value; null allowed.
void LayoutProperties_destroyProperty(LayoutProperty *property);
// The destination is set to none first; 1 when a string cannot be copied.
int LayoutProperties_copyValue(LayoutValue *destination, const LayoutValue *source);
// Frees the string of a type 4 or 5 value and sets it to none.
void LayoutProperties_destroyValue(LayoutValue *value);
// fn(node, data, stop) for each node from head; the successor is read
// before the call. Stops at a nonzero result or a raised stop flag; returns
// the last result.
int LayoutProperties_iterate(LayoutProperty *head, int (*fn)(LayoutProperty *node, void *data,
                                                             int *stop),
                             void *data);
// 1 when the property matches the filter (null: every property).
int LayoutProperties_matches(const LayoutProperty *property, const LayoutProperty *filter);

// Values: a number, a scale, and a percentage (percent × 0x10000 / 100,
// toward zero) stored as a scale.
LayoutValue LayoutValue_number(int32_t pixels);
LayoutValue LayoutValue_scale(int32_t scale);
LayoutValue LayoutValue_percentage(int32_t percent);

// The enumerator table of the layout-manager context.
void LayoutPropertyEnumeratorImpl_initialise(LayoutPropertyEnumerator_Methods *table);
int LayoutPropertyEnumeratorImpl_reset(Enumerator *e);
int LayoutPropertyEnumeratorImpl_moveNext(Enumerator *e);
int LayoutPropertyEnumeratorImpl_getCurrent(Enumerator *e, void **out);
void LayoutPropertyEnumeratorImpl_close(Enumerator *e);
