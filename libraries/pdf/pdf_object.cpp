// PDF objects: shells, bodies, freeing, cloning, merging and the string pool.
#include "libraries/pdf/pdf_object.h"

#include <math.h>
#include <string.h>

#include "libraries/edr/tree/edr_dict.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/pdf/pdf_scanner.h"
#include "libraries/pdf/pdf_stream.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustrdict.h"

// ---- string pool ----

enum { PDFStrings_Buckets = 1024 };

// One pooled text with its id cached beside it. The characters and a closing NUL sit in the same
// allocation, just past the struct, so the pointer handed out is the node's tail: it stays put
// while the node moves within its chain, lasts until the pool is destroyed and must not be freed
// by itself.
typedef struct PDFStringNode {
  struct PDFStringNode *next;
  int32_t id;     // the document dictionary's id, 0 until asked
  uint32_t length;
  // the text and its NUL follow
} PDFStringNode;

static inline char *nodeText(PDFStringNode *n) { return (char *)(n + 1); }

struct PDFStrings {
  PDFStringNode *buckets[PDFStrings_Buckets];
};

PDFStrings *PDFStrings_create(void) {
  return (PDFStrings *)Pal_Mem_calloc(1, sizeof(PDFStrings));
}

void PDFStrings_destroy(PDFStrings *pool) {
  if (pool == nullptr) return;
  for (int i = 0; i < PDFStrings_Buckets; i++) {
    PDFStringNode *n = pool->buckets[i];
    while (n != nullptr) {
      PDFStringNode *next = n->next;
      Pal_Mem_free(n);
      n = next;
    }
  }
  Pal_Mem_free(pool);
}

uint32_t PDFStrings_bucket(const char *text, size_t length) {
  uint32_t h = 5381;
  for (size_t i = 0; i < length; i++) h = h * 33 + (unsigned char)text[i];
  // Keeps the top 32 - 22 = 10 bits, so the result is 0 to 1023 and fits the 1024 buckets without
  // a check; a new bucket count needs a new shift. The multiplication carries the low bits of h
  // into the bits kept.
  return (uint32_t)(h * 0x9E3779B9u) >> 22;
}

static PDFStringNode *poolNode(PDFStrings *pool, const char *text, size_t length) {
  if (pool == nullptr || length > UINT32_MAX - 1) return nullptr;
  uint32_t b = PDFStrings_bucket(text, length);
  PDFStringNode **link = &pool->buckets[b];
  for (PDFStringNode *n = *link; n != nullptr; link = &n->next, n = n->next) {
    if (n->length == length && Pal_memcmp(nodeText(n), text, length) == 0) {
      *link = n->next; // move to the front
      // link holds the pointer that led to n, so unhooking works for the head as well: n comes off
      // and goes straight back on.
      n->next = pool->buckets[b];
      pool->buckets[b] = n;
      return n;
    }
  }
  PDFStringNode *n = (PDFStringNode *)Pal_Mem_malloc(sizeof(PDFStringNode) + length + 1);
  if (n == nullptr) return nullptr;
  n->id = 0;
  n->length = (uint32_t)length;
  if (length != 0) memcpy(nodeText(n), text, length);
  nodeText(n)[length] = '\0';
  n->next = pool->buckets[b];
  pool->buckets[b] = n;
  return n;
}

const char *PDFStrings_addLen(PDFStrings *pool, const char *text, size_t length) {
  PDFStringNode *n = poolNode(pool, text, length);
  return n != nullptr ? nodeText(n) : nullptr;
}

const char *PDFStrings_add(PDFStrings *pool, const char *text) {
  return PDFStrings_addLen(pool, text, Pal_strlen(text));
}

static int32_t seedId(const char *text, size_t length) {
  // The seeds are few and sorted: a binary search over their starts.
  static const char *starts[PDFName_SeedCount];
  // The seeds are one run of NUL-terminated texts, so the start of each is found once by walking
  // the run and kept for later calls.
  static int ready = 0;
  if (!ready) {
    const char *p = pdfDictionarySeeds;
    for (int i = 0; i < PDFName_SeedCount; i++) {
      starts[i] = p;
      p += Pal_strlen(p) + 1;
    }
    ready = 1;
  }
  int lo = 0, hi = PDFName_SeedCount;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    const char *s = starts[mid];
    size_t sl = Pal_strlen(s);
    size_t m = sl < length ? sl : length;
    int c = m != 0 ? memcmp(s, text, m) : 0;
    // When both agree up to the shorter length, the shorter sorts first: a seed Ab against the
    // text Abc gives c = -1 and the search goes right. The seeds have to be stored in this same
    // order.
    if (c == 0) c = sl < length ? -1 : (sl > length ? 1 : 0);
    if (c == 0) return mid + 1;
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  return 0;
}

// Hands out the pooled text and the id that dictionary keys and names are compared by. The
// dictionary is asked once per node, as the id is then kept there; after a failure the node stays
// pooled with id 0 and the next call asks again. Without a file only seed names get an id, others
// get 0, and pooled stays null.
int PDFStrings_intern(PDFFile *pdf, const char *text, size_t length, const char **pooled, int32_t *id) {
  *pooled = nullptr;
  *id = 0;
  if (pdf == nullptr) {
    *id = seedId(text, length);
    return 0;
  }
  PDFStringNode *n = poolNode(pdf->strings, text, length);
  if (n == nullptr) return Error_OutOfMemory;
  if (n->id == 0) {
    int32_t got = 0;
    if (pdf->document != nullptr) {
      int err = Edr_Dict_addCharStringLen(pdf->document, text, length, &got);
      if (err != 0) return err;
    } else {
      if (pdf->ownNames == nullptr) {
        pdf->ownNames = Ustrdict_createExt(pdfDictionarySeeds, 1);
        if (pdf->ownNames == nullptr) return Error_OutOfMemory;
      }
      got = Ustrdict_addCharStringLen(pdf->ownNames, text, length);
      if (got == 0) return Error_OutOfMemory;
    }
    n->id = got;
  }
  *pooled = nodeText(n);
  *id = n->id;
  return 0;
}

// ---- shells ----

const char *PDF_type_string(const PDFObject *object) {
  static const char *const names[] = {"Null",  "Bool",       "Number_int", "Number_float", "String",
                                      "Name",  "Array",      "Dictionary", "Stream",       "Indirect",
                                      "UnResolved", "BROKEN", "InternalTag", "Unknown"};
  if (object == nullptr) return "Null";
  if (object->kind < 0 || object->kind > PDFObject_Unknown) return "BROKEN";
  return names[object->kind];
}

// Takes a spare shell if the file has one, else allocates. The memset matters for both, as a spare
// still carries its old contents and malloc sets none; a zeroed shell is a Null object.
PDFObject *PDFObject_newShell(PDFFile *pdf) {
  PDFObject *o;
  if (pdf != nullptr && pdf->spareCount > 0) o = pdf->spare[--pdf->spareCount];
  else o = (PDFObject *)Pal_Mem_malloc(sizeof(PDFObject));
  if (o != nullptr) memset(o, 0, sizeof(*o));
  return o;
}

// Releases the shell alone. Whatever it owns must have been freed or moved elsewhere before, since
// its value pointer is dropped unread.
void PDFObject_free_to_cache(PDFObject *shell, PDFFile *pdf) {
  if (shell == nullptr) return;
  if (pdf != nullptr && pdf->spareCount < PDFFile_MaxSpareShells) pdf->spare[pdf->spareCount++] = shell;
  else Pal_Mem_free(shell);
}

void PDF_object_cache_clear(PDFFile *pdf) {
  if (pdf == nullptr) return;
  while (pdf->spareCount > 0) Pal_Mem_free(pdf->spare[--pdf->spareCount]);
}

// Frees what an object owns and leaves the shell as Null, so a second call does nothing. With deep
// 0 a name is taken to borrow its text from the pool, with deep 1 to own a private copy as in a
// clone; the wrong choice leaks copies or frees pool text. A bound reference owns nothing, so its
// entry is left alone. The flag is passed down through containers and on to a tag's destroy
// routine.
void PDFObject_freeNotTopDeep(PDFObject *o, int deep) {
  if (o == nullptr) return;
  switch (o->kind) {
  case PDFObject_Name:
    if (deep) Pal_Mem_free(o->value.p);
    break;
  case PDFObject_String:
  case PDFObject_UnResolved:
    Pal_Mem_free(o->value.p);
    break;
  case PDFObject_Array: {
    PDFArrayBody *a = (PDFArrayBody *)o->value.p;
    if (a != nullptr)
      for (size_t i = 0; i < a->count; i++) PDFObject_freeNotTopDeep(&PDFArray_elements(a)[i], deep);
    Pal_Mem_free(a);
    break;
  }
  case PDFObject_Dictionary:
  case PDFObject_Stream: {
    PDFStreamRecord *s = o->kind == PDFObject_Stream ? (PDFStreamRecord *)o->value.p : nullptr;
    PDFDictBody *d = o->kind == PDFObject_Stream ? (s != nullptr ? s->dict : nullptr) : (PDFDictBody *)o->value.p;
    if (d != nullptr)
      for (size_t i = 0; i < d->count; i++) PDFObject_freeNotTopDeep(&PDFDict_entries(d)[i].value, deep);
    Pal_Mem_free(d);
    Pal_Mem_free(s);
    break;
  }
  case PDFObject_InternalTag: {
    PDFTagRecord *t = (PDFTagRecord *)o->value.p;
    if (t != nullptr && t->destroy != nullptr) t->destroy(t->data, deep);
    Pal_Mem_free(t);
    break;
  }
  default:
    break;
  }
  o->kind = PDFObject_Null;
  o->value.p = nullptr;
  o->second = 0;
}

void PDFObject_freeNotTop(PDFObject *object) { PDFObject_freeNotTopDeep(object, 0); }

void PDFObject_free(PDFFile *pdf, PDFObject *object) {
  if (object == nullptr) return;
  PDFObject_freeNotTopDeep(object, 0);
  PDFObject_free_to_cache(object, pdf);
}

void PDFObject_freeCloned(PDFFile *pdf, PDFObject *object) {
  if (object == nullptr) return;
  PDFObject_freeNotTopDeep(object, 1);
  PDFObject_free_to_cache(object, pdf);
}

// ---- reading ----

int PDFObject_ReadContained(PDFFile *pdf, PDFScanner *scanner, PDFObject **object, PDFXrefEntry *entry) {
  *object = nullptr;
  PDFObject *o = PDFObject_newShell(pdf);
  if (o == nullptr) return Error_OutOfMemory;
  o->entry = entry;
  int flag = 0;
  int err = PDFScanner_readObject(pdf, scanner, o, &flag);
  // flag 0 without an error means there was no object to read; the caller then gets 0 and a null
  // object, so both have to be checked.
  if (err != 0 || flag == 0) {
    PDFObject_free(pdf, o);
    return err;
  }
  *object = o;
  return 0;
}

int PDFObject_Read(PDFFile *pdf, PDFScanner *scanner, PDFObject **object) {
  return PDFObject_ReadContained(pdf, scanner, object, nullptr);
}

int PDFObject_ReadIntPair(PDFFile *pdf, PDFScanner *scanner, int32_t *first, int32_t *second) {
  int32_t *outs[2] = {first, second};
  for (int i = 0; i < 2; i++) {
    PDFObject o;
    memset(&o, 0, sizeof(o));
    int flag = 0;
    int err = PDFScanner_readObjectNoIndirect(pdf, scanner, &o, &flag);
    if (err == 0 && (flag == 0 || o.kind != PDFObject_Number_int)) err = PDF_Error_Syntax;
    if (err == 0) *outs[i] = (int32_t)o.value.i;
    PDFObject_freeNotTop(&o);
    if (err != 0) return err;
  }
  return 0;
}

// ---- dictionaries ----

PDFDictBody *PDFObject_dictBody(const PDFObject *o) {
  if (o == nullptr) return nullptr;
  if (o->kind == PDFObject_Dictionary) return (PDFDictBody *)o->value.p;
  if (o->kind == PDFObject_Stream && o->value.p != nullptr) return ((PDFStreamRecord *)o->value.p)->dict;
  return nullptr;
}

static void setDictBody(PDFObject *o, PDFDictBody *d) {
  if (o->kind == PDFObject_Dictionary) o->value.p = d;
  else ((PDFStreamRecord *)o->value.p)->dict = d;
}

// Room for `more` entries; 0 or 1.
static int dictGrow(PDFObject *o, size_t more) {
  PDFDictBody *d = PDFObject_dictBody(o);
  size_t count = d != nullptr ? d->count : 0;
  // Keeps count + more at or below half of SIZE_MAX, so the doubling below can't wrap.
  if (more > SIZE_MAX / 2 - count) return Error_OutOfMemory;
  size_t cap = d != nullptr ? d->capacity : 0;
  if (d != nullptr && count + more <= cap) return 0;
  // A first body has room for at least 4 entries; a full body of 4 asked for one more doubles to
  // 8.
  if (d == nullptr) cap = more > 4 ? more : 4;
  while (cap < count + more) cap *= 2;
  if (cap > (SIZE_MAX - sizeof(PDFDictBody)) / sizeof(PDFDictEntry)) return Error_OutOfMemory;
  PDFDictBody *n = (PDFDictBody *)Pal_Mem_realloc(d, sizeof(PDFDictBody) + cap * sizeof(PDFDictEntry));
  if (n == nullptr) return Error_OutOfMemory;
  n->capacity = cap;
  n->count = count;
  // The body may have moved, so its owner is repointed here, and entry or value pointers taken
  // before the call are stale.
  setDictBody(o, n);
  return 0;
}

int PDFObject_DictionaryCreate(PDFObject **holder) {
  *holder = (PDFObject *)Pal_Mem_calloc(1, sizeof(PDFObject));
  if (*holder == nullptr) return Error_OutOfMemory;
  (*holder)->kind = PDFObject_Dictionary;
  return 0;
}

// Takes over key and value: the entry keeps the key's id and a shallow copy of the value, and just
// the shells are released, because the contents now live in the entry. A failed growth frees both,
// but arguments refused with the syntax error stay with the caller. Existing keys aren't looked
// for, so an earlier entry goes on winning lookups.
int PDFObject_DictionaryInsert(PDFFile *pdf, PDFObject *dictionary, PDFObject *key, PDFObject *value) {
  if (key == nullptr || key->kind != PDFObject_Name || dictionary == nullptr ||
      (dictionary->kind != PDFObject_Dictionary && dictionary->kind != PDFObject_Stream))
    return PDF_Error_Syntax;
  if (dictGrow(dictionary, 1) != 0) {
    PDFObject_free(pdf, key);
    PDFObject_free(pdf, value);
    return Error_OutOfMemory;
  }
  PDFDictBody *d = PDFObject_dictBody(dictionary);
  PDFDictEntry *e = &PDFDict_entries(d)[d->count++];
  e->key = key->second;
  if (value != nullptr) e->value = *value;
  else memset(&e->value, 0, sizeof(e->value));
  key->kind = PDFObject_Null;
  PDFObject_free_to_cache(key, pdf);
  PDFObject_free_to_cache(value, pdf);
  return 0;
}

// Shared tail of the two inserts below. The value is copied shallowly into the dictionary, which
// owns it from then on; on an error nothing was stored and it is still the caller's.
static int insertBase(PDFFile *pdf, PDFObject *dictionary, const char *name, int pooled, PDFObject *value) {
  int err = PDFLookup_Indirections(pdf, &dictionary);
  if (err != 0) return err;
  if (dictionary == nullptr || (dictionary->kind != PDFObject_Dictionary && dictionary->kind != PDFObject_Stream))
    return PDF_Error_Syntax;
  err = dictGrow(dictionary, 1);
  if (err != 0) return err;
  (void)pooled; // the pool hands back the same node either way
  const char *text = nullptr;
  int32_t id = 0;
  err = PDFStrings_intern(pdf, name, Pal_strlen(name), &text, &id);
  if (err != 0) return err;
  PDFDictBody *d = PDFObject_dictBody(dictionary);
  PDFDictEntry *e = &PDFDict_entries(d)[d->count++];
  e->key = id;
  e->value = *value;
  return 0;
}

int PDFObject_DictionaryInsertInternalTag(PDFFile *pdf, PDFObject *dictionary, const char *name,
                                          PDFTagDestroy destroy, void *data) {
  PDFTagRecord *t = (PDFTagRecord *)Pal_Mem_malloc(sizeof(PDFTagRecord));
  if (t == nullptr) return Error_OutOfMemory;
  t->destroy = destroy;
  t->data = data;
  PDFObject v;
  memset(&v, 0, sizeof(v));
  v.kind = PDFObject_InternalTag;
  v.value.p = t;
  int err = insertBase(pdf, dictionary, name, 0, &v);
  // Frees the record only: after a failure data is still the caller's, and destroy isn't called.
  if (err != 0) Pal_Mem_free(t);
  return err;
}

int PDFObject_DictionaryInsertRawInt(PDFFile *pdf, PDFObject *dictionary, const char *name, int32_t value,
                                     int pooled) {
  PDFObject v;
  memset(&v, 0, sizeof(v));
  v.kind = PDFObject_Number_int;
  v.value.i = value;
  return insertBase(pdf, dictionary, name, pooled, &v);
}

int PDFObject_DictionaryMinimise(PDFObject *dictionary) {
  PDFDictBody *d = PDFObject_dictBody(dictionary);
  if (d == nullptr || d->count == d->capacity || d->count == 0) return 0;
  PDFDictBody *n = (PDFDictBody *)Pal_Mem_realloc(d, sizeof(PDFDictBody) + d->count * sizeof(PDFDictEntry));
  if (n == nullptr) return Error_OutOfMemory;
  n->capacity = n->count;
  setDictBody(dictionary, n);
  return 0;
}

// ---- cloning ----

// Clones follow references: a shared object met again is copied again, so
// a graph of references can ask for far more copies than it has objects.
// The budget bounds the copies of one clone.
enum { CloneBudget = 1 << 20 };

static int cloneInto(PDFFile *pdf, PDFObject *dst, PDFObject *src, int withData, int depth, long *budget);

static int cloneDictEntries(PDFFile *pdf, PDFDictBody *sd, PDFDictBody **out, size_t extra, int depth, long *budget) {
  *out = nullptr;
  size_t n = sd != nullptr ? sd->count : 0;
  PDFDictBody *d = (PDFDictBody *)Pal_Mem_calloc(1, sizeof(PDFDictBody) + (n + extra) * sizeof(PDFDictEntry));
  if (d == nullptr) return Error_OutOfMemory;
  d->capacity = n + extra;
  *out = d;
  for (size_t i = 0; i < n; i++) {
    PDFDictEntry *e = &PDFDict_entries(d)[i];
    e->key = PDFDict_entries(sd)[i].key;
    // Raised before the copy, so that freeing a half-built clone reaches this entry too and none
    // after it.
    d->count = i + 1;
    // A copy reads no mask's samples (they are read from the file itself):
    // a mask stream is copied as its dictionary alone.
    int withData = e->key != PDFName_SMask && e->key != PDFName_Mask;
    int err = cloneInto(pdf, &e->value, &PDFDict_entries(sd)[i].value, withData, depth + 1, budget);
    if (err != 0) return err;
  }
  return 0;
}

// Copies src into dst as a tree that owns its contents: references are resolved, names get private
// text and streams become dictionaries. On an error dst may be partly filled, and the caller frees
// it deep. withData concerns src itself; nested values get their own setting from their key or
// their array.
static int cloneInto(PDFFile *pdf, PDFObject *dst, PDFObject *src, int withData, int depth, long *budget) {
  memset(dst, 0, sizeof(*dst));
  // Runs after the memset, so a refused copy is a plain Null that can be freed. The budget allows
  // 1 << 20 = 1048576 copies, and the next one fails.
  if (depth > PDFObject_MaxDepth || --*budget < 0) return PDF_Error_Syntax;
  int err = PDFLookup_Indirections(pdf, &src);
  if (err != 0) return err;
  if (src == nullptr) return 0;
  switch (src->kind) {
  case PDFObject_Null:
  case PDFObject_Bool:
  case PDFObject_Number_int:
  case PDFObject_Number_float:
  case PDFObject_Operator:
    dst->kind = src->kind;
    dst->value = src->value;
    dst->second = src->second;
    return 0;
  case PDFObject_String: {
    PDFStringBody *s = (PDFStringBody *)src->value.p;
    return PDFObject_makeString(dst, s != nullptr ? PDFString_bytes(s) : nullptr, s != nullptr ? s->length : 0);
  }
  case PDFObject_Name: {
    const char *t = (const char *)src->value.p;
    size_t l = t != nullptr ? Pal_strlen(t) : 0;
    char *c = (char *)Pal_Mem_malloc(l + 1);
    if (c == nullptr) return Error_OutOfMemory;
    if (l != 0) memcpy(c, t, l);
    c[l] = '\0';
    dst->kind = PDFObject_Name;
    dst->value.p = c;
    dst->second = src->second;
    return 0;
  }
  case PDFObject_Array: {
    PDFArrayBody *sa = (PDFArrayBody *)src->value.p;
    dst->kind = PDFObject_Array;
    if (sa == nullptr) return 0;
    PDFArrayBody *a = (PDFArrayBody *)Pal_Mem_calloc(1, sizeof(PDFArrayBody) + sa->count * sizeof(PDFObject));
    if (a == nullptr) return Error_OutOfMemory;
    dst->value.p = a;
    // An ICC profile is known by its dictionary (N, Alternate); its bytes
    // are not read from a copy.
    int profile = sa->count > 0 && PDFArray_elements(sa)[0].kind == PDFObject_Name &&
                  PDFArray_elements(sa)[0].second == PDFName_ICCBased;
    for (size_t i = 0; i < sa->count; i++) {
      a->count = i + 1;
      err = cloneInto(pdf, &PDFArray_elements(a)[i], &PDFArray_elements(sa)[i], !profile, depth + 1, budget);
      if (err != 0) return err;
    }
    return 0;
  }
  case PDFObject_Dictionary:
  case PDFObject_Stream: {
    int isStream = src->kind == PDFObject_Stream;
    dst->kind = PDFObject_Dictionary;
    PDFDictBody *sd = PDFObject_dictBody(src);
    // A stream without a dictionary still needs a body when its data is wanted, as the data
    // becomes an entry of it.
    if (sd == nullptr && !(isStream && withData)) return 0;
    PDFDictBody *d = nullptr;
    // The extra slot is for the StreamContents entry below, which is added without growing. d is
    // attached before the error is tested, so a partial body can still be freed through dst.
    err = cloneDictEntries(pdf, sd, &d, isStream && withData ? 1 : 0, depth, budget);
    dst->value.p = d;
    if (err != 0) return err;
    if (isStream && withData) {
      PDFObject data;
      memset(&data, 0, sizeof(data));
      err = PDFStream_asString(pdf, src, &data);
      if (err != 0) {
        Error_signalOomIfOom(err);
        // Drops the entries copied so far along with the data, since the stream turns into Null as
        // a whole.
        PDFObject_freeNotTopDeep(dst, 1);
        return 0; // the copy is Null and the clone succeeds
      }
      PDFDictEntry *e = &PDFDict_entries(d)[d->count++];
      e->key = PDFName_StreamContents;
      e->value = data;
    }
    return 0;
  }
  default:
    // An internal tag ends up here: its data is opaque and has no copy routine, so a container
    // that holds one fails to clone.
    return PDF_Error_Syntax;
  }
}

// The result has to be freed with PDFObject_freeCloned, because its names own their text.
// withStreamData 0 leaves out the bytes of source alone; streams nested in it are still copied
// with theirs, except for masks and ICC profiles.
int PDFObject_clone(PDFFile *pdf, PDFObject **copy, PDFObject *source, int withStreamData) {
  *copy = nullptr;
  if (source == nullptr) return 0;
  PDFObject *o = PDFObject_newShell(pdf);
  if (o == nullptr) return Error_OutOfMemory;
  long budget = CloneBudget;
  int err = cloneInto(pdf, o, source, withStreamData, 0, &budget);
  if (err != 0) {
    PDFObject_freeCloned(pdf, o);
    return err;
  }
  *copy = o;
  return 0;
}

// Appends copies of the source's entries behind the target's own, so where both have a key the
// target's value goes on being found. The source keeps its entries, and when it is a stream its
// data isn't merged.
int PDFObject_DictionaryMerge(PDFFile *pdf, PDFObject *target, PDFObject *source) {
  if (source == nullptr) return 0;
  int err = PDFLookup_Indirections(pdf, &target);
  if (err != 0) return err;
  err = PDFLookup_Indirections(pdf, &source);
  if (err != 0) return err;
  if (source == nullptr) return 0;
  if (source->kind != PDFObject_Dictionary && source->kind != PDFObject_Stream) return PDF_Error_Syntax;
  if (target == nullptr || (target->kind != PDFObject_Dictionary && target->kind != PDFObject_Stream))
    return PDF_Error_Syntax;
  PDFDictBody *sd = PDFObject_dictBody(source);
  if (sd == nullptr || sd->count == 0) return 0;
  PDFObject *clone = nullptr;
  err = PDFObject_clone(pdf, &clone, source, 0);
  if (err != 0) return err;
  // A stream is cloned as a dictionary, so value.p is the body itself for both kinds, and the test
  // for an empty source above makes sure there is one.
  PDFDictBody *cd = (PDFDictBody *)clone->value.p;
  err = dictGrow(target, cd->count);
  if (err != 0) {
    PDFObject_freeCloned(pdf, clone);
    return err;
  }
  PDFDictBody *td = PDFObject_dictBody(target);
  memcpy(&PDFDict_entries(td)[td->count], PDFDict_entries(cd), cd->count * sizeof(PDFDictEntry));
  td->count += cd->count;
  // The entries moved with the memcpy, so just the emptied body and the shell are released;
  // freeing the clone deep would destroy values the target now holds.
  Pal_Mem_free(cd);
  clone->kind = PDFObject_Null;
  clone->value.p = nullptr;
  PDFObject_free_to_cache(clone, pdf);
  return 0;
}

// Exchanges the whole structs, entry links included, without copying or freeing what they own.
void PDFObject_swap(PDFObject *a, PDFObject *b) {
  PDFObject t = *a;
  *a = *b;
  *b = t;
}

void PDFObject_lock(PDFObject *object) {
  // The mark goes on the entry, so for an object without one the call does nothing.
  if (object != nullptr && object->entry != nullptr) object->entry->typeAndFlags |= PDFXref_Locked;
}

// Copies the bytes and adds a NUL that length doesn't count; the key comparison of the name tree
// search relies on it. bytes may be null when length is 0. What the object held before is
// overwritten, not freed, so it has to come in owning nothing.
int PDFObject_makeString(PDFObject *object, const unsigned char *bytes, size_t length) {
  if (length > UINT32_MAX - 1) return Error_OutOfMemory;
  PDFStringBody *s = (PDFStringBody *)Pal_Mem_malloc(sizeof(PDFStringBody) + length + 1);
  if (s == nullptr) return Error_OutOfMemory;
  s->length = (uint32_t)length;
  if (length != 0) memcpy(PDFString_bytes(s), bytes, length);
  PDFString_bytes(s)[length] = 0;
  object->kind = PDFObject_String;
  object->value.p = s;
  object->second = 0;
  return 0;
}

int32_t PDF_floatToInt(double v) {
  if (isnan(v)) return 0;
  // Casting an out-of-range double is undefined in C++, so such values are clamped first: 3e9
  // gives 2147483647, while -2.7 reaches the cast and becomes -2.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return (int32_t)v;
}
