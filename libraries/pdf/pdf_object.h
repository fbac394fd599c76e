// PDF objects of the reader: the four-word tagged record every part of the
// reader passes around, the bodies it owns (strings, arrays, dictionaries,
// streams, internal tags), freeing, cloning and merging, and the string
// pool that keeps each name text once per file together with its id in the
// document's string dictionary.
//
// Ownership: objects loaded from the file belong to their cross-reference
// entry (freed at the page clean-up or at close); objects made while
// interpreting belong to the interpreter (PDFObject_free); clones belong to
// their maker (PDFObject_freeCloned). A pointer into a dictionary or array
// body stays valid only until the next insert into that container.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/pdf/pdf_error.h"
#include "libraries/pdf/pdf_names.h"

struct Edr;
struct PDFFile;
struct PDFXrefEntry;
struct PDFScanner;

enum PDFObjectKind {
  PDFObject_Null = 0,
  PDFObject_Bool = 1,
  PDFObject_Number_int = 2,
  PDFObject_Number_float = 3,
  PDFObject_String = 4,
  PDFObject_Name = 5,
  PDFObject_Array = 6,
  PDFObject_Dictionary = 7,
  PDFObject_Stream = 8,
  PDFObject_Indirect = 9,
  PDFObject_UnResolved = 10,
  PDFObject_Operator = 11,
  PDFObject_InternalTag = 12,
  PDFObject_Unknown = 13
};

typedef union PDFValue {
  intptr_t i;
  float f;
  void *p;
} PDFValue;

// kind, value, second value (a name's id), owning cross-reference entry.
typedef struct PDFObject {
  intptr_t kind;
  PDFValue value;
  intptr_t second;
  struct PDFXrefEntry *entry;
} PDFObject;

// String body: length, then the bytes and a NUL (not counted).
typedef struct PDFStringBody {
  uint32_t length;
} PDFStringBody;
static inline unsigned char *PDFString_bytes(PDFStringBody *s) { return (unsigned char *)(s + 1); }

// Array body: count, then the elements in place.
typedef struct PDFArrayBody {
  size_t count;
} PDFArrayBody;
static inline PDFObject *PDFArray_elements(PDFArrayBody *a) { return (PDFObject *)(a + 1); }

typedef struct PDFDictEntry {
  intptr_t key; // name id
  PDFObject value;
} PDFDictEntry;
// Dictionary body: capacity, count, then the entries in place. Keys may
// repeat; lookups take the first.
typedef struct PDFDictBody {
  size_t capacity;
  size_t count;
} PDFDictBody;
static inline PDFDictEntry *PDFDict_entries(PDFDictBody *d) { return (PDFDictEntry *)(d + 1); }

// Stream record: the dictionary body and the data offset (from the header).
typedef struct PDFStreamRecord {
  PDFDictBody *dict;
  uint32_t dataOffset;
} PDFStreamRecord;

typedef void (*PDFTagDestroy)(void *data, int deep);
typedef struct PDFTagRecord {
  PDFTagDestroy destroy;
  void *data;
} PDFTagRecord;

typedef struct PDFUnresolvedPair {
  int32_t number;
  int32_t generation;
} PDFUnresolvedPair;

// Nesting bound of arrays, dictionaries and clones.
enum { PDFObject_MaxDepth = 64, PDFFile_MaxSpareShells = 100 };

extern const char pdfDictionarySeeds[];

// ---- string pool ----
typedef struct PDFStrings PDFStrings;
PDFStrings *PDFStrings_create(void);
// The pooled copy of text (null when out of memory).
const char *PDFStrings_addLen(PDFStrings *pool, const char *text, size_t length);
const char *PDFStrings_add(PDFStrings *pool, const char *text);
void PDFStrings_destroy(PDFStrings *pool);
// The bucket a text falls in (0..1023).
uint32_t PDFStrings_bucket(const char *text, size_t length);
// Interns a name once per file: the pooled text and its id in the document's
// string dictionary (taken from the pool node after the first time). With no
// document, the context keeps a dictionary of its own made from the seeds. pdf may be null: then only seed ids are given and *text is null.
int PDFStrings_intern(struct PDFFile *pdf, const char *text, size_t length, const char **pooled, int32_t *id);

// ---- objects ----
const char *PDF_type_string(const PDFObject *object);

int PDFObject_Read(struct PDFFile *pdf, struct PDFScanner *scanner, PDFObject **object);
int PDFObject_ReadContained(struct PDFFile *pdf, struct PDFScanner *scanner, PDFObject **object,
                            struct PDFXrefEntry *entry);
int PDFObject_ReadIntPair(struct PDFFile *pdf, struct PDFScanner *scanner, int32_t *first, int32_t *second);

// A new shell (from the spare list when there is one), kind Null; null when
// out of memory.
PDFObject *PDFObject_newShell(struct PDFFile *pdf);
void PDFObject_free(struct PDFFile *pdf, PDFObject *object);
void PDFObject_freeCloned(struct PDFFile *pdf, PDFObject *object);
void PDFObject_freeNotTop(PDFObject *object);
void PDFObject_freeNotTopDeep(PDFObject *object, int deep);
void PDFObject_free_to_cache(PDFObject *shell, struct PDFFile *pdf);
void PDF_object_cache_clear(struct PDFFile *pdf);

int PDFObject_DictionaryCreate(PDFObject **holder);
int PDFObject_DictionaryInsert(struct PDFFile *pdf, PDFObject *dictionary, PDFObject *key, PDFObject *value);
int PDFObject_DictionaryInsertInternalTag(struct PDFFile *pdf, PDFObject *dictionary, const char *name,
                                          PDFTagDestroy destroy, void *data);
int PDFObject_DictionaryInsertRawInt(struct PDFFile *pdf, PDFObject *dictionary, const char *name, int32_t value,
                                     int pooled);
int PDFObject_DictionaryMinimise(PDFObject *dictionary);
int PDFObject_DictionaryMerge(struct PDFFile *pdf, PDFObject *target, PDFObject *source);
int PDFObject_clone(struct PDFFile *pdf, PDFObject **copy, PDFObject *source, int withStreamData);
void PDFObject_swap(PDFObject *a, PDFObject *b);
void PDFObject_lock(PDFObject *object);

// Builders used by the lexer and by tests: fill object (kind Null first).
int PDFObject_makeString(PDFObject *object, const unsigned char *bytes, size_t length);
// The dictionary body of a Dictionary or Stream object, else null.
PDFDictBody *PDFObject_dictBody(const PDFObject *object);

// Float to integer for the whole reader: NaN gives 0, out of range saturates.
int32_t PDF_floatToInt(double value);
