// Reads of values from PDF objects: typed accessors with their error codes,
// dictionary and array lookups, the resolution of indirect references (which
// loads objects from the file on first use and caches them in their
// cross-reference entries) and the search of name trees. Results point into
// containers or entry caches: callers never free them, and keep them no
// longer than the next page clean-up or insert into their container.
#pragma once

#include <stdint.h>

#include "libraries/pdf/pdf_object.h"

// At most this many references are followed for one value.
enum { PDFLookup_MaxIndirections = 32, PDFLookup_MaxTreeDepth = 32 };

// The entry a reference (number, generation) names: newest section first;
// a type 2 entry counts as generation 0. Null when none matches.
struct PDFXrefEntry *PDFFile_findEntry(struct PDFFile *pdf, int32_t number, int32_t generation);

// Turns an UnResolved object, in place, into a reference to its entry (Null
// when none matches), freeing its pair record; nothing is loaded and other
// objects are left alone. A bound object may be copied shallowly: resolving
// the copy then frees nothing the original still owns.
void PDFLookup_bindReference(struct PDFFile *pdf, PDFObject *object);
int PDFLookup_Indirections(struct PDFFile *pdf, PDFObject **object);
// The object of a cross-reference entry, loaded when needed (null for a
// free entry or an object that reads as nothing).
int PDFLookup_Entry(struct PDFFile *pdf, struct PDFXrefEntry *entry, PDFObject **object);
int parseIndirect(struct PDFFile *pdf, struct PDFXrefEntry *entry);
// Reads the object of entry from the object stream decoded last.
int readObjIdx(struct PDFFile *pdf, struct PDFXrefEntry *entry);

int PDFInterpret_Bool(struct PDFFile *pdf, PDFObject *object, int *out);
int PDFInterpret_Number_int(struct PDFFile *pdf, PDFObject *object, int32_t *out);
int PDFInterpret_Number_int_nonIndir(struct PDFFile *pdf, PDFObject *object, int32_t *out);
int PDFInterpret_Number_float(struct PDFFile *pdf, PDFObject *object, float *out);
int PDFInterpret_String(struct PDFFile *pdf, PDFObject *object, PDFStringBody **out);
int PDFInterpret_Name(struct PDFFile *pdf, PDFObject *object, int32_t *out);
int PDFInterpret_NameStr(struct PDFFile *pdf, PDFObject *object, const char **out);
int PDFInterpret_InternalTag(struct PDFFile *pdf, PDFObject *object, void **out);

int PDFObject_Type(struct PDFFile *pdf, PDFObject *object, int *kind);
int PDFObject_Length(struct PDFFile *pdf, PDFObject *object, int32_t *n);
int PDFLookup_Array(struct PDFFile *pdf, int32_t index, PDFObject *array, PDFObject **element);
int PDFLookup_Dictionary_nonIndir(struct PDFFile *pdf, int32_t key, PDFObject *dictionary, PDFObject **value);
int PDFLookup_Dictionary(struct PDFFile *pdf, int32_t key, PDFObject *dictionary, PDFObject **value);
int PDFLookup_checkExists(struct PDFFile *pdf, PDFObject *dictionary, int32_t key, int32_t alternative);
int PDFLookup_checkName(struct PDFFile *pdf, PDFObject *dictionary, int32_t key, int32_t alternative, int32_t name1,
                        int32_t name2);
int PDFLookup_checkInt(struct PDFFile *pdf, PDFObject *dictionary, int32_t key, int32_t alternative, int32_t value);
int PDFLookup_baseLookup(struct PDFFile *pdf, PDFObject *array, int32_t n, PDFArrayBody **body);
int PDFLookup_Array_AsFloats(struct PDFFile *pdf, PDFObject *array, int32_t n, float *floats);
int PDFLookup_Array_AsInts(struct PDFFile *pdf, PDFObject *array, int32_t n, int32_t *ints);
int PDFLookup_ContainerNumber(struct PDFFile *pdf, PDFObject *object, int32_t *number, int32_t *generation);
int PDFLookup_Dests(struct PDFFile *pdf, const char *name, PDFObject **value);
int PDFLookup_NameTree(struct PDFFile *pdf, const char *name, PDFObject **value);
int PDFLookup_NameTreeNode(struct PDFFile *pdf, const char *name, PDFObject *kids, PDFObject **value);
