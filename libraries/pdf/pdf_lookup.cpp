// Lookups, typed accessors, reference resolution and name trees.
#include "libraries/pdf/pdf_lookup.h"

#include <string.h>

#include "libraries/edr/tree/edr_dict.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_scanner.h"
#include "libraries/platform/memory/pal_mem.h"

// Reads values out of PDF objects, following references to the objects they name on the way. An
// unresolved number and generation is matched against the chain of cross-reference sections and
// bound to an entry; the entry's object is parsed at first use and kept in its cached field, so
// later lookups share it. The typed readers, container lookups and name tree search build on that
// one resolution loop. The loads use the file's single scanner and put its position back, so a
// lookup may run while another object is being read.
PDFXrefEntry *PDFFile_findEntry(PDFFile *pdf, int32_t number, int32_t generation) {
  if (pdf == nullptr || number < 0) return nullptr;
  for (PDFXrefSection *s = pdf->xref; s != nullptr; s = s->next) {
    uint32_t n = (uint32_t)number;
    if (n < s->first || n - s->first >= s->count) continue;
    PDFXrefEntry *e = &s->entries[n - s->first];
    int32_t g = (e->typeAndFlags & PDFXref_TypeMask) == PDFXref_Compressed ? 0 : e->generation;
    if (g == generation) return e;
  }
  return nullptr;
}

// Returning 0 doesn't promise an object: an entry not in use, a file without a scanner or an
// object that reads as nothing leaves cached null, which the resolution loop passes on as a null
// object. After a failed parse cached stays null too, so the next lookup tries again.
int parseIndirect(PDFFile *pdf, PDFXrefEntry *entry) {
  if (pdf == nullptr) return PDF_Error_NoFile;
  if (entry->typeAndFlags & PDFXref_Loading) return PDF_Error_Syntax; // the object needs itself
  if ((entry->typeAndFlags & PDFXref_TypeMask) == PDFXref_Compressed) return PDFFile_loadCompressed(pdf, entry);
  if ((entry->typeAndFlags & PDFXref_TypeMask) != PDFXref_InUse || pdf->scanner == nullptr) return 0;
  PDFScanner *sc = pdf->scanner;
  // Loads can nest inside a read that uses this same scanner, so its position is saved here and
  // restored below before the error is looked at; otherwise the outer read would go on at the
  // wrong offset.
  int64_t saved = PDFScanner_pos(sc);
  // While this bit is set, a nested request for the same entry fails at the check above instead of
  // recursing without end. It has to come off on failure as well, or the entry could never load
  // again.
  entry->typeAndFlags |= PDFXref_Loading;
  PDFScanner_seekTo(sc, entry->offset);
  int err = PDFScanner_skipString(sc, "*obj");
  PDFObject *o = nullptr;
  if (err == 0) err = PDFObject_ReadContained(pdf, sc, &o, entry);
  entry->typeAndFlags &= (uint16_t)~PDFXref_Loading;
  PDFScanner_seekTo(sc, saved);
  if (err != 0) return err;
  if (o == nullptr) return 0;
  if (o->entry == nullptr) o->entry = entry;
  entry->cached = o;
  pdf->loadedCount++;
  return 0;
}

void PDFLookup_bindReference(PDFFile *pdf, PDFObject *o) {
  if (o == nullptr || o->kind != PDFObject_UnResolved) return;
  PDFUnresolvedPair *p = (PDFUnresolvedPair *)o->value.p;
  PDFXrefEntry *e = p != nullptr ? PDFFile_findEntry(pdf, p->number, p->generation) : nullptr;
  Pal_Mem_free(p);
  o->value.p = nullptr;
  if (e == nullptr || e->typeAndFlags == 0) {
    o->kind = PDFObject_Null;
    return;
  }
  o->kind = PDFObject_Indirect;
  o->value.p = e;
}

// Follows references until *object is something else or null. On an error *object may already have
// moved along the chain, so callers that hand it out clear their result or work on a local copy. A
// cached chain from a reference to a second reference to a number leaves the loop at hops 2.
int PDFLookup_Indirections(PDFFile *pdf, PDFObject **object) {
  for (int hops = 0; *object != nullptr; hops++) {
    PDFObject *o = *object;
    PDFLookup_bindReference(pdf, o);
    if (o->kind != PDFObject_Indirect) return 0;
    if (hops >= PDFLookup_MaxIndirections) return PDF_Error_Syntax;
    PDFXrefEntry *e = (PDFXrefEntry *)o->value.p;
    if (e->cached == nullptr) {
      if (pdf == nullptr) return PDF_Error_NoFile;
      // hops bounds the length of one chain, while resolveDepth bounds loads started from inside
      // other loads, each of which uses more of the call stack.
      if (pdf->resolveDepth >= PDFLookup_MaxIndirections) return PDF_Error_Syntax;
      pdf->resolveDepth++;
      int err = parseIndirect(pdf, e);
      pdf->resolveDepth--;
      if (err != 0) return err;
    }
    *object = e->cached;
  }
  return 0;
}

int PDFLookup_Entry(PDFFile *pdf, PDFXrefEntry *entry, PDFObject **object) {
  *object = nullptr;
  if (entry == nullptr || (entry->typeAndFlags & PDFXref_TypeMask) == PDFXref_Free) return 0;
  PDFObject ref;
  memset(&ref, 0, sizeof ref);
  ref.kind = PDFObject_Indirect;
  ref.value.p = entry;
  PDFObject *o = &ref;
  int err = PDFLookup_Indirections(pdf, &o);
  if (err == 0) *object = o;
  return err;
}

// Resolves and checks the kind; missing/wrong give the two codes.
static int typed(PDFFile *pdf, PDFObject **o, int kind, int missing, int wrong) {
  if (*o == nullptr) return missing;
  int err = PDFLookup_Indirections(pdf, o);
  if (err != 0) return err;
  if (*o == nullptr) return missing;
  return (*o)->kind == kind ? 0 : wrong;
}

int PDFInterpret_Bool(PDFFile *pdf, PDFObject *o, int *out) {
  *out = 0;
  int err = typed(pdf, &o, PDFObject_Bool, PDF_Error_BoolMissing, PDF_Error_NotBool);
  if (err == 0) *out = o->value.i != 0;
  return err;
}

int PDFInterpret_Number_int(PDFFile *pdf, PDFObject *o, int32_t *out) {
  *out = 0;
  int err = typed(pdf, &o, PDFObject_Number_int, PDF_Error_IntMissing, PDF_Error_NotInt);
  if (err == 0) *out = (int32_t)o->value.i;
  return err;
}

// Answers without loading anything. For a reference the result is the object number, so 12 0 R
// gives 12 both before and after binding; a caller that must tell this from a plain integer 12 has
// to look at the kind itself.
int PDFInterpret_Number_int_nonIndir(PDFFile *pdf, PDFObject *o, int32_t *out) {
  (void)pdf;
  *out = 0;
  if (o == nullptr) return PDF_Error_IntMissing;
  if (o->kind == PDFObject_UnResolved && o->value.p != nullptr) {
    *out = ((PDFUnresolvedPair *)o->value.p)->number;
    return 0;
  }
  if (o->kind == PDFObject_Indirect) {
    *out = (int32_t)((PDFXrefEntry *)o->value.p)->objectNumber;
    return 0;
  }
  if (o->kind != PDFObject_Number_int) return PDF_Error_NotInt;
  *out = (int32_t)o->value.i;
  return 0;
}

int PDFInterpret_Number_float(PDFFile *pdf, PDFObject *o, float *out) {
  *out = 0;
  if (o == nullptr) return PDF_Error_FloatMissing;
  int err = PDFLookup_Indirections(pdf, &o);
  if (err != 0) return err;
  if (o == nullptr) return PDF_Error_FloatMissing;
  if (o->kind == PDFObject_Number_int) *out = (float)o->value.i;
  else if (o->kind == PDFObject_Number_float) *out = o->value.f;
  else return PDF_Error_NotFloat;
  return 0;
}

int PDFInterpret_String(PDFFile *pdf, PDFObject *o, PDFStringBody **out) {
  *out = nullptr;
  int err = typed(pdf, &o, PDFObject_String, PDF_Error_StringMissing, PDF_Error_NotString);
  if (err == 0) *out = (PDFStringBody *)o->value.p;
  return err;
}

int PDFInterpret_Name(PDFFile *pdf, PDFObject *o, int32_t *out) {
  *out = 0;
  int err = typed(pdf, &o, PDFObject_Name, PDF_Error_NameMissing, PDF_Error_NotName);
  if (err == 0) *out = (int32_t)o->second;
  return err;
}

int PDFInterpret_NameStr(PDFFile *pdf, PDFObject *o, const char **out) {
  *out = nullptr;
  int err = typed(pdf, &o, PDFObject_Name, PDF_Error_NameMissing, PDF_Error_NotName);
  if (err == 0) *out = (const char *)o->value.p;
  return err;
}

int PDFInterpret_InternalTag(PDFFile *pdf, PDFObject *o, void **out) {
  *out = nullptr;
  int err = typed(pdf, &o, PDFObject_InternalTag, PDF_Error_TagMissing, PDF_Error_NotTag);
  if (err == 0 && o->value.p != nullptr) *out = ((PDFTagRecord *)o->value.p)->data;
  return err;
}

int PDFObject_Type(PDFFile *pdf, PDFObject *o, int *kind) {
  *kind = PDFObject_Null;
  if (o == nullptr) return 0;
  int err = PDFLookup_Indirections(pdf, &o);
  if (err == 0 && o != nullptr) *kind = (int)o->kind;
  return err;
}

int PDFObject_Length(PDFFile *pdf, PDFObject *o, int32_t *n) {
  *n = 0;
  if (o == nullptr) return PDF_Error_LengthMissing;
  int err = PDFLookup_Indirections(pdf, &o);
  if (err != 0) return err;
  if (o == nullptr) return PDF_Error_LengthMissing;
  // Counts stored slots: Null values and repeated keys are included, and a container without a
  // body counts 0. For a stream this is the number of dictionary entries, not the length of its
  // data.
  if (o->kind == PDFObject_Dictionary || o->kind == PDFObject_Stream) {
    PDFDictBody *d = PDFObject_dictBody(o);
    *n = d != nullptr ? (int32_t)d->count : 0;
  } else if (o->kind == PDFObject_Array) {
    PDFArrayBody *a = (PDFArrayBody *)o->value.p;
    *n = a != nullptr ? (int32_t)a->count : 0;
  } else {
    return PDF_Error_NoLength;
  }
  return 0;
}

int PDFLookup_Array(PDFFile *pdf, int32_t index, PDFObject *array, PDFObject **element) {
  *element = nullptr;
  int err = typed(pdf, &array, PDFObject_Array, PDF_Error_ArrayMissing, PDF_Error_NotArray);
  if (err != 0) return err;
  PDFArrayBody *a = (PDFArrayBody *)array->value.p;
  // An index outside the array is no error: element 5 of a 3-element array gives null and 0, so
  // callers have to test the pointer too.
  if (a == nullptr || index < 0 || (size_t)index >= a->count) return 0;
  PDFObject *e = &PDFArray_elements(a)[index];
  err = PDFLookup_Indirections(pdf, &e);
  if (err == 0) *element = e;
  return err;
}

// Gives the stored value itself, which may still be a reference; PDFLookup_Dictionary adds the
// resolving. A null dictionary pointer is an error, but one that resolves to nothing or to Null
// just has no entries.
int PDFLookup_Dictionary_nonIndir(PDFFile *pdf, int32_t key, PDFObject *dictionary, PDFObject **value) {
  *value = nullptr;
  if (dictionary == nullptr) return PDF_Error_DictMissing;
  int err = PDFLookup_Indirections(pdf, &dictionary);
  if (err != 0) return err;
  if (dictionary == nullptr || dictionary->kind == PDFObject_Null) return 0;
  if (dictionary->kind != PDFObject_Dictionary && dictionary->kind != PDFObject_Stream) return PDF_Error_NotDict;
  PDFDictBody *d = PDFObject_dictBody(dictionary);
  if (d == nullptr) return 0;
  for (size_t i = 0; i < d->count; i++) {
    PDFDictEntry *e = &PDFDict_entries(d)[i];
    // The first match decides. Inserts append without looking for the key, so a later duplicate
    // stays hidden behind the earlier one, even when that one holds Null and reads as absent.
    if (e->key == key) {
      if (e->value.kind != PDFObject_Null) *value = &e->value;
      return 0;
    }
  }
  return 0;
}

int PDFLookup_Dictionary(PDFFile *pdf, int32_t key, PDFObject *dictionary, PDFObject **value) {
  int err = PDFLookup_Dictionary_nonIndir(pdf, key, dictionary, value);
  if (err == 0 && *value != nullptr) {
    err = PDFLookup_Indirections(pdf, value);
    if (err != 0) *value = nullptr;
  }
  return err;
}

// Treats a lookup error as an absent value, which suits the yes-or-no checks below. The
// alternative key is tried only when the first lookup succeeded and found nothing; 0 stands for no
// alternative.
static PDFObject *valueOf(PDFFile *pdf, PDFObject *d, int32_t key, int32_t alternative) {
  PDFObject *v = nullptr;
  if (PDFLookup_Dictionary(pdf, key, d, &v) != 0) return nullptr;
  if (v == nullptr && alternative != 0 && PDFLookup_Dictionary(pdf, alternative, d, &v) != 0) return nullptr;
  return v;
}

int PDFLookup_checkExists(PDFFile *pdf, PDFObject *d, int32_t key, int32_t alternative) {
  return valueOf(pdf, d, key, alternative) != nullptr;
}

int PDFLookup_checkName(PDFFile *pdf, PDFObject *d, int32_t key, int32_t alternative, int32_t name1,
                        int32_t name2) {
  PDFObject *v = valueOf(pdf, d, key, alternative);
  if (v == nullptr || v->kind != PDFObject_Name) return 0;
  return v->second == name1 || (name2 != 0 && v->second == name2);
}

int PDFLookup_checkInt(PDFFile *pdf, PDFObject *d, int32_t key, int32_t alternative, int32_t value) {
  PDFObject *v = valueOf(pdf, d, key, alternative);
  return v != nullptr && v->kind == PDFObject_Number_int && v->value.i == value;
}

// Checks that at least n elements are there; a longer array passes and its tail is ignored. With n
// 0 even a missing array succeeds and body stays null, so callers must not touch it before testing
// their count.
int PDFLookup_baseLookup(PDFFile *pdf, PDFObject *array, int32_t n, PDFArrayBody **body) {
  *body = nullptr;
  if (n == 0) return 0;
  int err = typed(pdf, &array, PDFObject_Array, PDF_Error_ArrayMissing, PDF_Error_NotArray);
  if (err != 0) return err;
  PDFArrayBody *a = (PDFArrayBody *)array->value.p;
  if (n < 0 || a == nullptr || a->count < (size_t)n) return PDF_Error_Syntax;
  *body = a;
  return 0;
}

int PDFLookup_Array_AsFloats(PDFFile *pdf, PDFObject *array, int32_t n, float *floats) {
  PDFArrayBody *a = nullptr;
  int err = PDFLookup_baseLookup(pdf, array, n, &a);
  // When element 2 of 4 fails, floats 0 and 1 are already written and float 2 is 0, so the output
  // counts only if 0 is returned.
  for (int32_t i = 0; err == 0 && i < n; i++) err = PDFInterpret_Number_float(pdf, &PDFArray_elements(a)[i], &floats[i]);
  return err;
}

int PDFLookup_Array_AsInts(PDFFile *pdf, PDFObject *array, int32_t n, int32_t *ints) {
  PDFArrayBody *a = nullptr;
  int err = PDFLookup_baseLookup(pdf, array, n, &a);
  for (int32_t i = 0; err == 0 && i < n; i++) err = PDFInterpret_Number_int(pdf, &PDFArray_elements(a)[i], &ints[i]);
  return err;
}

int PDFLookup_ContainerNumber(PDFFile *pdf, PDFObject *o, int32_t *number, int32_t *generation) {
  *number = -1;
  *generation = -1;
  int err = PDFLookup_Indirections(pdf, &o);
  if (err != 0 || o == nullptr || o->entry == nullptr) return err;
  *number = (int32_t)o->entry->objectNumber;
  *generation = (o->entry->typeAndFlags & PDFXref_TypeMask) == PDFXref_Compressed ? 0 : o->entry->generation;
  return 0;
}

// Looks in the catalog's Dests dictionary, whose keys are names; the name tree below is keyed by
// strings instead. The text is interned first because dictionary keys are ids, which also adds a
// new name to the pool. A name not found gives null and 0.
int PDFLookup_Dests(PDFFile *pdf, const char *name, PDFObject **value) {
  if (value == nullptr) return 0;
  *value = nullptr;
  if (pdf == nullptr || name == nullptr) return 0;
  PDFObject *dests = nullptr;
  int err = PDFLookup_Dictionary(pdf, PDFName_Dests, pdf->catalog, &dests);
  if (err != 0 || dests == nullptr || dests->kind != PDFObject_Dictionary) return err;
  const char *text = nullptr;
  int32_t id = 0;
  err = PDFStrings_intern(pdf, name, strlen(name), &text, &id);
  if (err != 0) return err;
  return PDFLookup_Dictionary(pdf, id, dests, value);
}

static int compareKey(const char *name, PDFStringBody *key) {
  // Keys compare as NUL-terminated byte strings.
  return strcmp(name, (const char *)PDFString_bytes(key));
}

// The value after the key equal to name in a leaf's (key, value) pairs;
// none gives null.
static int leafPairs(PDFFile *pdf, const char *name, PDFObject *names, PDFObject **value) {
  int32_t n = 0;
  int err = PDFObject_Length(pdf, names, &n);
  if (err != 0) return err;
  // A key without a partner at the end is ignored: with 5 elements, pairs start at 0 and 2 and
  // element 4 is never read.
  for (int32_t i = 0; i + 1 < n; i += 2) {
    PDFObject *k = nullptr;
    PDFStringBody *ks = nullptr;
    if ((err = PDFLookup_Array(pdf, i, names, &k)) != 0) return err;
    if (k == nullptr || k->kind != PDFObject_String) continue;
    if ((err = PDFInterpret_String(pdf, k, &ks)) != 0) return err;
    if (compareKey(name, ks) == 0) return PDFLookup_Array(pdf, i + 1, names, value);
  }
  return 0;
}

// Binary search over the kids by their Limits, which relies on the kids being in the order of
// compareKey. With kids a-f, g-m and n-z and the name p, middle 1 ends at m, so low becomes 2 and
// the third kid is entered. Once a range covers the name, its siblings aren't tried again.
static int treeNode(PDFFile *pdf, const char *name, PDFObject *kids, PDFObject **value, int depth) {
  // Cycles through several nodes are caught by this limit; the pointer test further down catches
  // only a kid list that contains itself.
  if (depth > PDFLookup_MaxTreeDepth) return PDF_Error_Syntax;
  int32_t count = 0;
  int err = PDFObject_Length(pdf, kids, &count);
  if (err != 0) return err;
  int32_t low = 0, high = count;
  while (low < high) {
    int32_t middle = low + (high - low) / 2;
    PDFObject *kid = nullptr, *limits = nullptr, *k0 = nullptr, *k1 = nullptr;
    PDFStringBody *first = nullptr, *last = nullptr;
    if ((err = PDFLookup_Array(pdf, middle, kids, &kid)) != 0) return err;
    if ((err = PDFLookup_Dictionary(pdf, PDFName_Limits, kid, &limits)) != 0) return err;
    // A kid without readable Limits ends the whole search with an error, as nothing then tells
    // which half to go on with.
    if ((err = PDFLookup_Array(pdf, 0, limits, &k0)) != 0) return err;
    if ((err = PDFLookup_Array(pdf, 1, limits, &k1)) != 0) return err;
    if ((err = PDFInterpret_String(pdf, k0, &first)) != 0) return err;
    if ((err = PDFInterpret_String(pdf, k1, &last)) != 0) return err;
    if (compareKey(name, first) < 0) {
      high = middle;
      continue;
    }
    if (compareKey(name, last) > 0) {
      low = middle + 1;
      continue;
    }
    PDFObject *names = nullptr;
    if ((err = PDFLookup_Dictionary(pdf, PDFName_Names, kid, &names)) != 0) return err;
    if (names != nullptr) return leafPairs(pdf, name, names, value);
    PDFObject *sub = nullptr;
    if ((err = PDFLookup_Dictionary(pdf, PDFName_Kids, kid, &sub)) != 0) return err;
    if (sub == nullptr) return 0;
    if (sub == kids) return PDF_Error_Syntax; // a node that lists itself
    return treeNode(pdf, name, sub, value, depth + 1);
  }
  return 0;
}

int PDFLookup_NameTreeNode(PDFFile *pdf, const char *name, PDFObject *kids, PDFObject **value) {
  *value = nullptr;
  return treeNode(pdf, name, kids, value, 0);
}

// Takes the path Names, then Dests, from the catalog; a gap on it means there is no such tree and
// gives null without an error.
int PDFLookup_NameTree(PDFFile *pdf, const char *name, PDFObject **value) {
  if (value == nullptr) return 0;
  *value = nullptr;
  if (pdf == nullptr || name == nullptr) return 0;
  PDFObject *names = nullptr, *dests = nullptr, *kids = nullptr;
  int err = PDFLookup_Dictionary(pdf, PDFName_Names, pdf->catalog, &names);
  if (err != 0 || names == nullptr) return err;
  if ((err = PDFLookup_Dictionary(pdf, PDFName_Dests, names, &dests)) != 0 || dests == nullptr) return err;
  // A small tree is one leaf: the root holds the pairs itself.
  PDFObject *pairs = nullptr;
  if ((err = PDFLookup_Dictionary(pdf, PDFName_Names, dests, &pairs)) != 0) return err;
  if (pairs != nullptr) return leafPairs(pdf, name, pairs, value);
  if ((err = PDFLookup_Dictionary(pdf, PDFName_Kids, dests, &kids)) != 0 || kids == nullptr) return err;
  return PDFLookup_NameTreeNode(pdf, name, kids, value);
}
