/*
 * Converts between an object and its path of child indexes, and between that path and text. Going
 * up, the climb follows parent links and, when asked, steps from a nested document's root to the
 * view showing it; going down, the walk retraces those indexes and claims the object it ends on.
 * The descent keeps its read locks until that claim is made. Trails are heap arrays that the
 * caller owns, and the text functions touch no document. Indexes are positions at the time of
 * creation, so a later insertion or removal can make a trail lead elsewhere.
 */
#include "libraries/edr/tree/edr_nodetrail.h"

#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

int32_t trailLength(const int32_t *trail) {
  int32_t n = 0;
  while (trail[n] != -1 && n < Edr_NodeTrail_MaxEntries) n++;
  return n;
}

// Reserves one slot beyond entries for the closing -1, which the caller has to write.
int32_t *newTrail(int32_t entries) {
  return (int32_t *)Pal_Mem_malloc(((size_t)entries + 1) * sizeof(int32_t));
}

} // namespace

int Edr_NodeTrail_createFromHandle(Edr *doc, Edr_Obj obj, int32_t **trail, Edr **trailDoc, int crossDocuments) {
  if (trail != nullptr) *trail = nullptr;
  if (trailDoc != nullptr) *trailDoc = nullptr;
  if (doc == nullptr || obj == nullptr || trail == nullptr || trailDoc == nullptr) return Error_MissingArgument;
  int32_t positions[Edr_NodeTrail_MaxEntries];
  int32_t depth = 0;
  int err = 0;
  Edr *cur = doc;
  Edr_Obj view = nullptr; // the claimed view the climb continues from
  Edr_Obj o = obj;
  for (;;) {
    Edr_readLockDocument(cur);
    bool atRoot = false;
    for (;;) {
      // Tested before either store below, so positions cannot be overrun and a path of exactly 63
      // entries still fits.
      if (depth == Edr_NodeTrail_MaxEntries) {
        err = Error_Edr_NestedTooDeep;
        break;
      }
      Edr_Obj parent = o->parent;
      if (parent == nullptr) {
        // An object without a parent that is not the root, for instance one on the unattached
        // list, has no path to describe.
        if (o != cur->root) {
          err = Error_Edr_OutOfRange;
        } else {
          positions[depth++] = 0;
          atRoot = true;
        }
        break;
      }
      int32_t index = 0;
      for (Edr_Obj c = Edr_getGroupData(parent)->first; c != nullptr && c != o; c = c->next) index++;
      positions[depth++] = index;
      o = parent;
    }
    // Decided while the lock is held; only a climb that reached the root may go on into the parent
    // document.
    bool climb = atRoot && crossDocuments && cur->parent != nullptr && cur->parentView != nullptr;
    Edr_readUnlockDocument(cur);
    // The view climbed from is released once the climb has moved past it.
    if (view != nullptr) {
      // The view belongs to cur, the document just climbed through. The release takes that
      // document's read lock itself, and it comes before the break so that an error does not leak
      // the claim.
      Edr_Obj_releaseHandle(cur, view);
      view = nullptr;
    }
    if (err != 0 || !climb || Edr_isTop(cur)) break;
    Edr *parentDoc = cur->parent;
    (void)Edr_getParentView(cur, &view); // cannot fail: null without a view
    if (view == nullptr) break;
    cur = parentDoc;
    o = view;
  }
  if (err != 0) return err;
  int32_t *t = newTrail(depth);
  if (t == nullptr) return Error_OutOfMemory;
  // The climb gathered positions from the object upwards; for the root's third child it holds 2,
  // 0, which is turned round into 0, 2.
  for (int32_t i = 0; i < depth; i++) t[i] = positions[depth - 1 - i];
  t[depth] = -1;
  *trail = t;
  *trailDoc = cur;
  return 0;
}

int Edr_NodeTrail_getHandle(Edr *doc, const int32_t *trail, Edr_Obj *obj, Edr **objDoc) {
  if (obj != nullptr) *obj = nullptr;
  if (objDoc != nullptr) *objDoc = nullptr;
  if (doc == nullptr || trail == nullptr || obj == nullptr || objDoc == nullptr) return Error_MissingArgument;
  // An entry locks at most one nested document, so 63 entries and the starting document fit.
  Edr *locked[Edr_NodeTrail_MaxEntries + 1];
  int nLocked = 0;
  Edr_readLockDocument(doc);
  locked[nLocked++] = doc;
  Edr *cur = doc;
  Edr_Obj o = doc->root;
  int err = 0;
  // The first entry names the root; the empty trail stops there too.
  for (int32_t i = trail[0] == -1 ? 0 : 1; i < Edr_NodeTrail_MaxEntries && trail[i] != -1; i++) {
    if (trail[i] < 0 || o == nullptr) {
      err = Error_Edr_OutOfRange;
      break;
    }
    Edr_ObjectType kind = Edr_getObjectType(o);
    // With a view as the root's second child, {0, 1, 0, 3, -1} goes to the view, then to the
    // nested root, then to that root's fourth child.
    if (kind == Edr_ObjectType_View) {
      // Into the document the view shows: this entry names its root.
      Edr *nested = Edr_getViewData(o)->document;
      if (nested == nullptr || trail[i] != 0) {
        err = Error_Edr_OutOfRange;
        break;
      }
      Edr_readLockDocument(nested);
      locked[nLocked++] = nested;
      cur = nested;
      o = nested->root;
      continue;
    }
    if (kind != Edr_ObjectType_Group) {
      err = Error_Edr_OutOfRange;
      break;
    }
    Edr_Obj c = Edr_getGroupData(o)->first;
    for (int32_t k = 0; c != nullptr && k < trail[i]; k++) c = c->next;
    if (c == nullptr) {
      err = Error_Edr_OutOfRange;
      break;
    }
    o = c;
  }
  // Claimed before the locks are given back, so the object cannot be taken away between being
  // found and being held.
  if (err == 0 && o != nullptr) err = Edr_Object_claimReference(cur, o);
  while (nLocked > 0) Edr_readUnlockDocument(locked[--nLocked]);
  if (err != 0) return err;
  *obj = o;
  *objDoc = cur;
  return 0;
}

int Edr_NodeTrail_toString(const void *any, const int32_t *trail, char **text) {
  if (text != nullptr) *text = nullptr;
  if (any == nullptr || trail == nullptr || text == nullptr) return Error_MissingArgument;
  int32_t n = trailLength(trail);
  // At most 11 characters and a comma per entry.
  char *s = (char *)Pal_Mem_malloc((size_t)n * 12 + 1);
  if (s == nullptr) return Error_OutOfMemory;
  size_t at = 0;
  for (int32_t i = 0; i < n; i++) {
    if (i > 0) s[at++] = ',';
    // Widened to 64 bits because the most negative 32-bit value has no positive counterpart in 32
    // bits.
    int64_t v = trail[i];
    if (v < 0) {
      s[at++] = '-';
      v = -v;
    }
    char digits[12];
    int d = 0;
    // The body runs at least once, so that 0 is written as a digit; digits come out lowest first
    // and are copied back in reverse.
    do {
      digits[d++] = (char)('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (d > 0) s[at++] = digits[--d];
  }
  s[at] = '\0';
  *text = s;
  return 0;
}

int Edr_NodeTrail_createFromString(const void *any, const char *text, int32_t **trail) {
  if (trail != nullptr) *trail = nullptr;
  if (any == nullptr || text == nullptr || trail == nullptr) return Error_MissingArgument;
  // One element more than there are commas. In "0,2," that makes three, and the third fails below
  // for want of a digit.
  int32_t elements = text[0] == '\0' ? 0 : 1;
  for (const char *c = text; *c != '\0'; c++) elements += *c == ',';
  if (elements > Edr_NodeTrail_MaxEntries) return 2;
  int32_t *t = newTrail(elements);
  if (t == nullptr) return Error_OutOfMemory;
  const char *c = text;
  for (int32_t i = 0; i < elements; i++) {
    bool negative = *c == '-';
    if (negative) c++;
    if (*c < '0' || *c > '9') {
      Pal_Mem_free(t);
      return 2;
    }
    int64_t v = 0;
    while (*c >= '0' && *c <= '9') {
      v = v * 10 + (*c++ - '0');
      // Checked after each digit, so v cannot overflow however long the number is; 2147483647 is
      // the largest accepted.
      if (v > INT32_MAX) {
        Pal_Mem_free(t);
        return 2;
      }
    }
    if (*c == ',') c++;
    else if (*c != '\0') {
      Pal_Mem_free(t);
      return 2;
    }
    t[i] = (int32_t)(negative ? -v : v);
  }
  t[elements] = -1;
  *trail = t;
  return 0;
}

int32_t *Edr_NodeTrail_copy(const int32_t *trail) {
  if (trail == nullptr) return nullptr;
  int32_t n = trailLength(trail);
  int32_t *t = newTrail(n);
  // Null is also the answer for a null trail, so running out of memory is signalled separately.
  if (t == nullptr) {
    Error_signalOomIfOom(Error_OutOfMemory);
    return nullptr;
  }
  for (int32_t i = 0; i < n; i++) t[i] = trail[i];
  t[n] = -1;
  return t;
}

void Edr_NodeTrail_destroy(int32_t *trail) { Pal_Mem_free(trail); }
