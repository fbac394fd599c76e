// The text selection kind: positions, movement, word, paragraph and
// automatic units, handle drags, comparison; then the content operations
// (normalise, erase, setText, getAsText, styles, snippets).

#include "libraries/editing/edr_sel_text.h"

#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_clone.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/tree/edr_iterator.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/editing/edr_changeset.h"
#include "libraries/editing/edr_snippet.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/text/string_buffer.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/word/word_privdata.h"

namespace {

// U+2029. A paragraph's end is a text object of its own that holds exactly this one character.
// isParagraphMark tests for just that, so a mark inside longer text is taken for ordinary text,
// both when erasing and when text is collected.
const uint16_t ParagraphMark = 0x2029;

// Its address is the key under which the counters are kept in the context; the value 0 plays no
// part.
const char CountersKey = 0;

Edr_Sel_TextData *dataOf(Edr_Sel_VTable *vt) { return (Edr_Sel_TextData *)vt->data; }

// The caret, character, word, group and automatic constructors answer 0 with a null selection for
// these document types. The range constructor does not ask.
bool isSpreadsheet(Edr *doc) { return doc->docType == 303 || doc->docType == 310; }

// A shape bounds the tree walks: the steppers do not go down into one, and a walk that started
// inside one ends when it climbs to it.
bool isShapeGroup(Edr_Obj o) {
  return Edr_getObjectType(o) == Edr_ObjectType_Group && Edr_getManagerType(o) == Edr_Manager_Drawing;
}

// Claims obj into *slot, releasing what was there.
int claimInto(Edr *doc, Edr_Obj *slot, Edr_Obj obj) {
  // The new object is claimed before the old one is released, so storing the object a slot already
  // holds cannot drop its last reference. When the claim fails the slot keeps what it had. Passing
  // null empties the slot.
  if (obj != nullptr) {
    int err = Edr_Object_claimReference(doc, obj);
    if (err != 0) return err;
  }
  if (*slot != nullptr) Edr_Object_releaseReference(doc, *slot);
  *slot = obj;
  return 0;
}

// The number of positions an object takes in a text selection. A text object takes one for each
// character; anything else, such as a picture, takes exactly one, at offset 0. Null takes none.
int32_t lengthOf(Edr *doc, Edr_Obj obj) {
  if (obj == nullptr) return 0;
  Edr_readLockDocument(doc);
  int32_t n = Edr_getObjectType(obj) == Edr_ObjectType_Text ? Edr_getTextData(obj)->length : 1;
  Edr_readUnlockDocument(doc);
  return n;
}

bool isText(Edr_Obj obj) { return obj != nullptr && Edr_getObjectType(obj) == Edr_ObjectType_Text; }

// The character at index of a text object, 0 outside it or for another kind.
uint16_t charAt(Edr *doc, Edr_Obj obj, int32_t index) {
  // The answer 0 also means "no character here". wordBoundary counts 0 as a boundary, so the word
  // code needs no separate test for the end of the text.
  uint16_t c = 0;
  Edr_readLockDocument(doc);
  if (isText(obj)) {
    const Edr_Text *t = Edr_getTextData(obj);
    if (index >= 0 && index < t->length) c = Edr_Text_at(t, index);
  }
  Edr_readUnlockDocument(doc);
  return c;
}

bool isParagraphMark(Edr *doc, Edr_Obj obj) {
  bool mark = false;
  Edr_readLockDocument(doc);
  if (isText(obj)) {
    const Edr_Text *t = Edr_getTextData(obj);
    mark = t->length == 1 && Edr_Text_at(t, 0) == ParagraphMark;
  }
  Edr_readUnlockDocument(doc);
  return mark;
}

// How the editing hooks see one object: 1 selectable (its own edit
// target), 0 passed over (groups, shapes), -1 not editable.
int judge(Edr *doc, Edr_Obj obj, int *verdict) {
  *verdict = 0;
  Edr_EditObjData ed;
  int valid = 0;
  int err = isValidForEditOperation(doc, obj, &ed, &valid);
  if (err == 0) {
    // Kinds 2 and 3 are asked about before validity, so an invalid one is passed over and does not
    // break contiguity as -1 would. For kind 1 the edit target may be another object; an object
    // gets 1 only when it is its own target, so parts that point to another target are not counted
    // as positions too.
    if (ed.kind == 2 || ed.kind == 3)
      *verdict = 0;
    else if (!valid)
      *verdict = -1;
    else if (ed.kind == 0)
      *verdict = Edr_getObjectType(obj) == Edr_ObjectType_Group ? 0 : 1;
    else if (ed.kind == 1)
      *verdict = ed.second == obj ? 1 : 0;
  }
  Edr_EditObjData_finalise(doc, &ed);
  return err;
}

/* ---- stepping through the tree in document order ---- */

struct Stepper {
  Edr *doc;
  Edr_Obj at;
  // Tells how far apart two objects are. From a text in run S1 to one in the next run S2 of the
  // same paragraph, the walk climbs to S1 (depth 2), steps to S2 and goes down (below 1): depth
  // stays 2. If the next text is in the following paragraph, the walk climbs to S1 and then to the
  // paragraph, so depth is 3. This is why callers test depth <= 2 for "same paragraph".
  int depth; // levels climbed above the start's parent, plus one
  int below; // levels descended below the current top
};

// The next object in document order after s->at, not entering at's own
// subtree when skipChildren; null at the end of the scope (the root, or the
// shape the walk started in).
Edr_Obj stepForward(Stepper *s, bool skipChildren) {
  Edr_Obj o = s->at;
  // An empty group has no child to enter, so the walk falls through to the siblings below, as it
  // does for a shape or when skipChildren is set.
  if (!skipChildren && Edr_getObjectType(o) == Edr_ObjectType_Group && !isShapeGroup(o)) {
    Edr_Obj c = Edr_getFirstObjectInGroup(o);
    if (c != nullptr) {
      s->below++;
      return s->at = c;
    }
  }
  while (o != nullptr) {
    if (o->next != nullptr) return s->at = o->next;
    o = o->parent;
    // A climb first undoes levels that were descended during the walk. Only once those are used up
    // does it leave the start's own ancestors behind and count towards depth.
    if (s->below > 0)
      s->below--;
    else
      s->depth++;
    // Climbing ends at the root, the object without a parent, and at an enclosing shape, so the
    // siblings of that shape are not reached from inside it.
    if (o == nullptr || o->parent == nullptr || isShapeGroup(o)) break;
  }
  return s->at = nullptr;
}

// The previous object in reverse document order (ancestors come after
// their children).
Edr_Obj stepBackward(Stepper *s) {
  Edr_Obj o = s->at;
  Edr_Obj prev = Edr_getPreviousObjectInGroup(o);
  if (prev != nullptr) {
    o = prev;
    // The previous sibling is entered at its deepest last descendant. The groups passed on the way
    // down come up later, when the walk climbs back through them. Shapes and empty groups are
    // returned as they are.
    while (Edr_getObjectType(o) == Edr_ObjectType_Group && !isShapeGroup(o) && Edr_getGroupData(o)->last != nullptr) {
      o = Edr_getGroupData(o)->last;
      s->below++;
    }
    return s->at = o;
  }
  o = o->parent;
  if (s->below > 0)
    s->below--;
  else
    s->depth++;
  if (o == nullptr || o->parent == nullptr || isShapeGroup(o)) return s->at = nullptr;
  return s->at = o;
}

} // namespace

Edr_Sel_Counters *Edr_Sel_counters(Kelda_Context *ctx) {
  return (Edr_Sel_Counters *)Kelda_Seams_find(ctx, &CountersKey);
}

// The tree walks look the counters up with Edr_Sel_counters and count only when that gives a
// block. Asking for the visit count goes through this function, which makes one.
Edr_Sel_Counters *Edr_Sel_makeCounters(Kelda_Context *ctx) {
  return (Edr_Sel_Counters *)Kelda_Seams_make(ctx, &CountersKey, sizeof(Edr_Sel_Counters));
}

uint64_t Edr_Sel_Text_visitCount(Kelda_Context *ctx) {
  Edr_Sel_Counters *counters = Edr_Sel_makeCounters(ctx);
  return counters != nullptr ? counters->textVisits : 0;
}

// Finds the nearest selectable object after obj (next set) or before it. *found comes back claimed
// and the caller must release it; null with a return of 0 means the scope holds no more. depth and
// contiguous are optional and describe a found object; without one they keep 0 and 1. The
// movement, word and iteration code in this kind goes through here, so this is what defines the
// next position.
int Edr_Sel_Text_getNearestObj(Edr *doc, int next, Edr_Obj obj, Edr_Obj *found, int *depth, int *contiguous) {
  *found = nullptr;
  if (depth != nullptr) *depth = 0;
  if (contiguous != nullptr) *contiguous = 1;
  if (obj == nullptr) return 0;
  int err = 0;
  int contig = 1;
  Edr_Sel_Counters *counters = Edr_Sel_counters(doc->context);
  Edr_readLockDocument(doc);
  // The root and a shape itself have no neighbours for this purpose: the search ends at once with
  // nothing found.
  if (obj->parent != nullptr && !isShapeGroup(obj)) {
    Stepper s = {doc, obj, 1, 0};
    bool skip = true; // the start's own content is not searched
    for (;;) {
      Edr_Obj o = next ? stepForward(&s, skip) : stepBackward(&s);
      if (o == nullptr) break;
      // One visit is each object stepped on, selectable or not, so the count follows the cost of
      // the walk and not the number of objects found.
      if (counters != nullptr) counters->textVisits++;
      int verdict = 0;
      err = judge(doc, o, &verdict);
      if (err != 0) break;
      if (verdict == 1) {
        // Claimed while the read lock is still held, so the object cannot be removed between being
        // found and being handed out.
        err = Edr_Object_claimReference(doc, o);
        if (err == 0) {
          *found = o;
          if (depth != nullptr) *depth = s.depth;
          if (contiguous != nullptr) *contiguous = contig;
        }
        break;
      }
      // One object that is not editable anywhere between the start and the result is enough to
      // make the result not contiguous. Objects that are merely passed over leave it as it is.
      if (verdict == -1) contig = 0;
      // A shape met on the way is passed over with its content.
      skip = isShapeGroup(o);
    }
  }
  Edr_readUnlockDocument(doc);
  return err;
}

namespace {

int nearest(Edr *doc, int next, Edr_Obj obj, Edr_Obj *found, int *depth = nullptr, int *contiguous = nullptr) {
  return Edr_Sel_Text_getNearestObj(doc, next, obj, found, depth, contiguous);
}

/* ---- the block and its private data ---- */

// The word end of a word selection is forgotten once either end moves.
void forgetWordEnd(Edr *doc, Edr_Sel_TextData *d) {
  (void)claimInto(doc, &d->wordLast, nullptr); // clearing the slot cannot fail
}

// Places the start of the selection. The offset 0x7FFFFFFF stands for the last position: 4 in a
// text of 5 characters, 0 for a picture. A negative offset, which an empty text gives here (0 -
// 1), becomes 0. Nothing limits the offset from above, since an end may stand at the length of its
// text.
int setFirst(Edr *doc, Edr_Sel_TextData *d, Edr_Obj obj, int32_t offset) {
  forgetWordEnd(doc, d);
  int err = claimInto(doc, &d->first, obj);
  // After a failed claim the slot still holds the old object, which would not fit the move that
  // was asked for. It is emptied, and an empty first object makes textForeach, textErase and
  // setTextChunk do nothing.
  if (err != 0) {
    (void)claimInto(doc, &d->first, nullptr); // clearing the slot cannot fail
    return err;
  }
  if (offset == 0x7FFFFFFF) offset = lengthOf(doc, obj) - 1;
  d->start = offset < 0 ? 0 : offset;
  return 0;
}

// Places the end, with the same offset rules as setFirst. The end is exclusive: with the end at
// offset 0 of an object other than the first, nothing of that object is selected. A selected
// picture is therefore written as picture, 0 up to the next object, 0.
int setLast(Edr *doc, Edr_Sel_TextData *d, Edr_Obj obj, int32_t offset) {
  forgetWordEnd(doc, d);
  int err = claimInto(doc, &d->last, obj);
  if (err != 0) {
    (void)claimInto(doc, &d->last, nullptr); // clearing the slot cannot fail
    return err;
  }
  if (offset == 0x7FFFFFFF) offset = lengthOf(doc, obj) - 1;
  d->end = offset < 0 ? 0 : offset;
  return 0;
}

int setSingle(Edr *doc, Edr_Sel_TextData *d, Edr_Obj obj, int32_t start, int32_t end) {
  int err = setFirst(doc, d, obj, start);
  return err != 0 ? err : setLast(doc, d, obj, end);
}

// Both ends must name the same object. The end of one text and the start of the next may look like
// one place, but they do not make a caret here.
bool isCaret(const Edr_Sel_TextData *d) { return d->first == d->last && d->start == d->end; }

// Moves one end (first when which is 0) forward by n positions.
int moveForward(Edr *doc, Edr_Sel_TextData *d, int which, int32_t n) {
  Edr_Obj obj = which ? d->last : d->first;
  int32_t offset = (int32_t)(which ? d->end : d->start);
  Edr_Obj held = nullptr;
  int err = claimInto(doc, &held, obj);
  if (err != 0) return err;
  while (n > 0) {
    int32_t length = lengthOf(doc, obj);
    // Added in 64 bits, so that a very large n cannot overflow. From offset 3 of a 5 character
    // text, moving by 4 gives 7, past the last position 4. Two positions are spent to reach offset
    // 0 of the next object, and the remaining 2 lead to its offset 2.
    if ((int64_t)offset + n <= (int64_t)length - 1) {
      offset += n;
      break;
    }
    Edr_Obj next = nullptr;
    err = nearest(doc, 1, obj, &next);
    // With no object left the end stays where it has got to, which may be exactly where it began.
    // extendEndTo relies on this to notice that it can go no further.
    if (err != 0 || next == nullptr) break;
    n -= length - offset;
    err = claimInto(doc, &held, next); // held keeps next alive past its release
    Edr_Object_releaseReference(doc, next);
    if (err != 0) break;
    obj = next;
    offset = 0;
  }
  // Stored through the setters even when the position is unchanged, so any move also forgets the
  // word end.
  if (err == 0) err = which ? setLast(doc, d, obj, offset) : setFirst(doc, d, obj, offset);
  (void)claimInto(doc, &held, nullptr); // clearing the slot cannot fail
  return err;
}

int moveBackward(Edr *doc, Edr_Sel_TextData *d, int which, int32_t n) {
  Edr_Obj obj = which ? d->last : d->first;
  int32_t offset = (int32_t)(which ? d->end : d->start);
  Edr_Obj held = nullptr;
  int err = claimInto(doc, &held, obj);
  if (err != 0) return err;
  while (n > 0) {
    // From offset 1, moving back by 3 does not fit. Two positions are spent to reach the last
    // character of the object before, and one is left: in a 4 character text that goes from offset
    // 3 to offset 2.
    if (offset >= n) {
      offset -= n;
      break;
    }
    Edr_Obj prev = nullptr;
    int contiguous = 1;
    err = nearest(doc, 0, obj, &prev, nullptr, &contiguous);
    if (err != 0) break;
    // Unlike the forward move, this one does not cross content that is not editable. The end stops
    // at the start of the object it is in.
    if (prev == nullptr || !contiguous) {
      if (prev != nullptr) Edr_Object_releaseReference(doc, prev);
      offset = 0;
      break;
    }
    n -= offset + 1;
    err = claimInto(doc, &held, prev); // held keeps prev alive past its release
    Edr_Object_releaseReference(doc, prev);
    if (err != 0) break;
    obj = prev;
    offset = lengthOf(doc, prev) - 1;
  }
  if (err == 0) err = which ? setLast(doc, d, obj, offset) : setFirst(doc, d, obj, offset);
  (void)claimInto(doc, &held, nullptr); // clearing the slot cannot fail
  return err;
}

uint16_t characterBefore(Edr *doc, Edr_Sel_TextData *d) {
  if (d->start > 0) return charAt(doc, d->first, (int32_t)d->start - 1);
  Edr_Obj prev = nullptr;
  int depth = 0, contiguous = 0;
  if (nearest(doc, 0, d->first, &prev, &depth, &contiguous) != 0 || prev == nullptr) return 0;
  // A character counts only when it belongs to the same paragraph and nothing uneditable lies
  // between. Otherwise the answer is 0, a word boundary, so words do not join across cells or
  // paragraphs. A picture also gives 0, through charAt.
  uint16_t c = depth <= 2 && contiguous ? charAt(doc, prev, lengthOf(doc, prev) - 1) : 0;
  Edr_Object_releaseReference(doc, prev);
  return c;
}

uint16_t characterAfter(Edr *doc, Edr_Sel_TextData *d) {
  // The end is exclusive, so the character at its offset is the first one not selected. Once the
  // end stands at the length of its text, the character comes from the next object.
  if (d->end < lengthOf(doc, d->last)) return charAt(doc, d->last, (int32_t)d->end);
  Edr_Obj next = nullptr;
  int depth = 0, contiguous = 0;
  if (nearest(doc, 1, d->last, &next, &depth, &contiguous) != 0 || next == nullptr) return 0;
  uint16_t c = depth <= 2 && contiguous ? charAt(doc, next, 0) : 0;
  Edr_Object_releaseReference(doc, next);
  return c;
}

int singleObjectSelected(Edr *doc, Edr_Sel_TextData *d, int *single) {
  *single = 0;
  if (d->first == d->last) {
    *single = 1;
    return 0;
  }
  // The other form of a single object: the end stands at the start of the very next selectable
  // object, so that all that is selected lies in the first one. The start offset is not looked at.
  if (d->end != 0) return 0;
  Edr_Obj next = nullptr;
  int err = nearest(doc, 1, d->first, &next);
  *single = next != nullptr && next == d->last;
  if (next != nullptr) Edr_Object_releaseReference(doc, next);
  return err;
}

/* ---- word boundaries ---- */

const uint16_t boundaryTable[] = {
    0x201C, 0x201D, 0x3001, 0x3002, 0x3008, 0x3009, 0x300A, 0x300B, 0x300C, 0x300D, 0x300E,
    0x300F, 0x3010, 0x3011, 0x301C, 0x301D, 0x301E, 0x301F, 0xFF01, 0xFF02, 0xFF03, 0xFF04,
    0xFF05, 0xFF06, 0xFF07, 0xFF08, 0xFF09, 0xFF0A, 0xFF0B, 0xFF0C, 0xFF0D, 0xFF0E, 0xFF0F,
    0xFF1A, 0xFF1B, 0xFF1C, 0xFF1D, 0xFF1E, 0xFF1F, 0xFF20, 0xFF3B, 0xFF3C, 0xFF3D, 0xFF3E,
    0xFF3F, 0xFF5B, 0xFF5C, 0xFF5D, 0xFF5E, 0xFF5F, 0xFF60, 0xFF61, 0xFF62, 0xFF63, 0xFF64};

// Narrower than wordBoundary, which also takes the no-break space 0xA0. Only these characters are
// picked up as the spaces that follow a word.
bool isAsciiSpace(uint16_t c) { return (c >= 9 && c <= 13) || c == 32; }

bool wordBoundary(uint16_t c) {
  // 0 stands for "no character", so the edge of a paragraph ends a word as a space does.
  if (c == 0 || c == 0xA0 || c == ParagraphMark || isAsciiSpace(c)) return true;
  // The ASCII punctuation ranges. They take in the apostrophe (39), the hyphen (45) and the
  // underscore (95), so each of these splits a word: "don't" is three pieces.
  if ((c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126)) return true;
  // A binary search, so the table must stay in ascending order; an entry out of place would not be
  // found.
  int lo = 0, hi = (int)(sizeof boundaryTable / sizeof boundaryTable[0]) - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (boundaryTable[mid] == c) return true;
    if (boundaryTable[mid] < c)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return false;
}

// True for 0 as well, so extending the end over spaces stops where no character follows.
bool isNotSpace(uint16_t c) { return !isAsciiSpace(c); }

// Whether the end lies at the start of its object with no text of the same
// paragraph before it (the text before ends a table cell, a paragraph or a
// box): the end is then also the end of that earlier text, where a word
// ends whatever character follows.
bool endStartsAParagraph(Edr *doc, Edr_Sel_TextData *d) {
  if (d->end != 0 || d->last == d->first) return false;
  Edr_Obj prev = nullptr;
  int depth = 0, contiguous = 0;
  // A failed search counts as a paragraph start, the answer that makes extendEndTo stop.
  if (nearest(doc, 0, d->last, &prev, &depth, &contiguous) != 0 || prev == nullptr) return true;
  Edr_Object_releaseReference(doc, prev);
  return depth > 2 || !contiguous;
}

// Extends the end forward until the character after it passes test, the
// end reaches the end of its paragraph or cell, or it cannot advance.
int endsBlock(Edr *doc, Edr_Obj obj, int *ends);

int extendEndTo(Edr *doc, Edr_Sel_TextData *d, bool (*test)(uint16_t)) {
  for (;;) {
    // Asked before the character is read. Once the end has crossed into the next paragraph, the
    // character after it belongs to that paragraph and could wrongly carry the word on.
    if (endStartsAParagraph(doc, d)) return 0;
    uint16_t c = characterAfter(doc, d);
    if (test(c)) return 0;
    Edr_Obj before = d->last;
    intptr_t beforeEnd = d->end;
    int err = moveForward(doc, d, 1, 1);
    if (err != 0) return err;
    if (d->last == before && d->end == beforeEnd) {
      // Before the last character of text that nothing selectable of its
      // block follows (the document's last paragraph, notes' marks
      // dropped after it): the end goes past that character.
      int32_t length = lengthOf(doc, d->last);
      int ends = 0;
      // Moving forward stops at the last character, not after it. With the document ending in
      // "cat" the end gets to offset 2, before the "t"; setting it to the length 3 takes that
      // letter in. This is done only when the text ends its block.
      if (length > 0 && d->end == length - 1) err = endsBlock(doc, d->last, &ends);
      if (err == 0 && ends) err = setLast(doc, d, d->last, length);
      return err;
    }
  }
}

/* ---- kind operations ---- */

Edr_Obj textFirstObject(Edr *, Edr_Sel_VTable *vt) { return dataOf(vt)->first; }
Edr_Obj textLastObject(Edr *, Edr_Sel_VTable *vt) { return dataOf(vt)->last; }

// Calls fn for each selectable object from the first to the last, in document order. A last object
// whose end offset is 0 is left out, unless it is also the first, so a caret visits the object it
// stands in. fn can end the walk by setting stop or by returning an error.
int textForeach(Edr *doc, Edr_Sel_VTable *vt, Edr_Sel_ObjFn fn, void *user) {
  Edr_Sel_TextData *d = dataOf(vt);
  if (d->first == nullptr) return 0;
  Edr_Obj current = nullptr;
  int err = claimInto(doc, &current, d->first);
  // The end is read once, before the walk. A callback that changes the selection does not change
  // where this walk ends.
  Edr_Obj last = d->last;
  bool firstIsLast = d->first == d->last;
  intptr_t end = d->end;
  while (err == 0 && current != nullptr) {
    if (current == last && !firstIsLast && end == 0) break;
    Edr_Obj next = nullptr;
    // The next object is looked up and claimed before fn runs, because fn may delete or move the
    // current one (eraseObject, isolate); afterwards there might be no way on from it.
    if (current != last) {
      err = nearest(doc, 1, current, &next);
      if (err != 0) break;
    }
    int stop = 0;
    err = fn(doc, current, &stop, user);
    if (err != 0 || stop || current == last) {
      if (next != nullptr) Edr_Object_releaseReference(doc, next);
      break;
    }
    err = claimInto(doc, &current, next);
    if (next != nullptr) Edr_Object_releaseReference(doc, next);
    if (err != 0) break;
  }
  (void)claimInto(doc, &current, nullptr); // clearing the slot cannot fail
  return err;
}

int textCopy(Edr *doc, Edr_Sel_VTable *vt, Edr_Sel_VTable **out);
int textDestroy(Edr *doc, Edr_Sel_VTable *vt);

int textEquals(Edr_Sel_VTable *a, Edr_Sel_VTable *b) {
  const Edr_Sel_TextData *x = dataOf(a), *y = dataOf(b);
  return x->start == y->start && x->end == y->end && x->swapped == y->swapped;
}

int textIsEmpty(Edr *, Edr_Sel_VTable *vt) { return isCaret(dataOf(vt)); }

struct ObjList {
  Edr_Obj *items;
  int count;
  int capacity;
};

// Stores the pointers without claiming them. textIntersects compares them for identity only and
// frees the list before it returns.
int collect(Edr *, Edr_Obj obj, int *, void *data) {
  ObjList *l = (ObjList *)data;
  if (l->count == l->capacity) {
    int cap = l->capacity ? l->capacity * 2 : 16;
    // Grown through a second pointer: when realloc fails the old array is still valid and is still
    // freed by textIntersects.
    Edr_Obj *grown = (Edr_Obj *)Pal_Mem_realloc(l->items, (size_t)cap * sizeof(Edr_Obj));
    if (grown == nullptr) return Error_OutOfMemory;
    l->items = grown;
    l->capacity = cap;
  }
  l->items[l->count++] = obj;
  return 0;
}

int textIntersects(Edr *doc, Edr_Sel_VTable *vt, Edr_Sel_VTable *other, int *flag) {
  *flag = 0;
  Edr_Sel_TextData *a = dataOf(vt), *b = dataOf(other);
  // Selections that merely touch count as intersecting. In one text, 0 to 3 and 3 to 5 meet at
  // offset 3, so the answer is 1.
  if ((a->first == b->last && a->start == b->end) || (a->last == b->first && a->end == b->start)) {
    *flag = 1;
    return 0;
  }
  ObjList la = {}, lb = {};
  int err = textForeach(doc, vt, collect, &la);
  if (err == 0) err = textForeach(doc, other, collect, &lb);
  for (int i = 0; err == 0 && i < la.count && !*flag; i++)
    for (int j = 0; j < lb.count && !*flag; j++) {
      Edr_Obj o = la.items[i];
      if (o != lb.items[j]) continue;
      // A text object found in both lists proves nothing by itself, since the selections may cover
      // separate parts of it. With one ending at 3 and the other starting at 5 the object is
      // skipped. For an object that is not text, being in both lists is enough.
      if (isText(o) && ((o == a->first && o == b->last && a->start >= b->end) ||
                        (o == b->first && o == a->last && b->start >= a->end)))
        continue;
      *flag = 1;
    }
  Pal_Mem_free(la.items);
  Pal_Mem_free(lb.items);
  return err;
}

struct CapabilityWalk {
  int count;
  int text;
  Edr_Obj only;
};

int capabilityCb(Edr *, Edr_Obj obj, int *, void *data) {
  CapabilityWalk *w = (CapabilityWalk *)data;
  // only is overwritten at each call, so it means something just when count ends up as 1.
  w->count++;
  if (isText(obj)) w->text = 1;
  w->only = obj;
  return 0;
}

int textGetCapabilities(Edr *doc, Edr_Sel_VTable *vt, uint32_t *bits) {
  *bits = 0;
  Edr_Sel_TextData *d = dataOf(vt);
  CapabilityWalk w = {};
  int err = textForeach(doc, vt, capabilityCb, &w);
  if (err != 0) return err;
  bool caret = isCaret(d);
  // A caret gets the text bits whatever object it stands in, whereas a range needs at least one
  // text object in it.
  if (caret || w.text) *bits |= 0x783;
  if (!caret) *bits |= 0x4;
  *bits |= 0x8;
  if (doc->docType == 301 || doc->docType == 309) {
    *bits |= 0x800;
    // Exactly one object, and not text. The walk visits the object of a caret too, so a caret in a
    // picture gets this far.
    if (w.count == 1 && !isText(w.only)) {
      if (doc->docType == 309) *bits |= 0x20;
      // Type 301: only a picture qualifies.
      else if (Edr_getObjectType(w.only) == Edr_ObjectType_Image || Edr_Obj_isImageGroup(doc, w.only))
        *bits |= 0x20;
    }
  }
  return 0;
}

int textMove(Edr *doc, Edr_Sel_VTable *vt, int moveStart, int moveEnd, int amount) {
  Edr_Sel_TextData *d = dataOf(vt);
  int err = 0;
  // The end moves before the start, and the start stays put when the end's move fails. An amount
  // of 0 takes the forward branch, which keeps the position but still drops the remembered word
  // end.
  if (moveEnd) err = amount >= 0 ? moveForward(doc, d, 1, amount) : moveBackward(doc, d, 1, -amount);
  if (err == 0 && moveStart) err = amount >= 0 ? moveForward(doc, d, 0, amount) : moveBackward(doc, d, 0, -amount);
  return err;
}

// The selection is already one of text, so the same selection is handed back, not a copy.
int textGenerate(Edr *, Edr_Sel_VTable *, Edr_Sel *sel, Edr_Sel **out) {
  *out = sel;
  return 0;
}

// Orders two positions: *order 1 when a comes first, 0 when b comes first.
int orderPositions(Edr *doc, Edr_Obj a, Edr_Obj b, int *order) {
  *order = 1;
  if (a == b) return 0;
  Edr_readLockDocument(doc);
  Edr_Obj ta = a, tb = b;
  while (ta->parent != nullptr && ta->parent->parent != nullptr) ta = ta->parent;
  while (tb->parent != nullptr && tb->parent->parent != nullptr) tb = tb->parent;
  Edr_readUnlockDocument(doc);
  // Each object was followed up to the ancestor just below the root. Two positions under different
  // such ancestors are refused rather than ordered.
  if (ta != tb) return Error_Edit_NotEditable;
  Edr_Obj wa = nullptr, wb = nullptr;
  int err = claimInto(doc, &wa, a);
  if (err == 0) err = claimInto(doc, &wb, b);
  // Both objects walk forward in step until one meets the other's start. The one that comes first
  // arrives after as many steps as lie between them, so the cost depends on their distance and not
  // on the length of the document. A walk that runs out stays at null while the other goes on;
  // when both run out there is no order to give.
  while (err == 0) {
    Edr_Obj na = nullptr, nb = nullptr;
    if (wa != nullptr) err = nearest(doc, 1, wa, &na);
    if (err == 0 && wb != nullptr) err = nearest(doc, 1, wb, &nb);
    int claimed = claimInto(doc, &wa, na);
    if (claimed == 0) claimed = claimInto(doc, &wb, nb);
    if (err == 0) err = claimed;
    if (na != nullptr) Edr_Object_releaseReference(doc, na);
    if (nb != nullptr) Edr_Object_releaseReference(doc, nb);
    if (err != 0) break;
    if (wa == b) {
      *order = 1;
      break;
    }
    if (wb == a) {
      *order = 0;
      break;
    }
    if (wa == nullptr && wb == nullptr) {
      err = Error_Edit_NotEditable;
      break;
    }
  }
  (void)claimInto(doc, &wa, nullptr); // clearing the slot cannot fail
  (void)claimInto(doc, &wb, nullptr); // clearing the slot cannot fail
  return err;
}

int makeBlock(Edr_Sel_VTable **out) { return Edr_Sel_createTextVTable(nullptr, out); }

// Moves one end of the selection to a point, as a handle drag does. The block itself is left as it
// is and the result is a new selection in *out. A null *out with a return of 0 means there is
// nothing to change: the request repeats the one before, the mode is not 5 to 8, or the two ends
// would meet.
int textReset(Edr *doc, Edr_Sel_VTable *vt, Edr_Obj obj, int32_t offset, int after, const Point *, int mode,
              Edr_Sel **out) {
  *out = nullptr;
  Edr_Sel_TextData *d = dataOf(vt);
  if (d->lastReset == obj && d->lastResetOffset == offset && (d->lastResetAfter != 0) == (after != 0) &&
      d->lastResetMode == mode)
    return 0;
  Edr_EditObjData ed;
  int valid = 0;
  int err = isValidForEditOperation(doc, obj, &ed, &valid);
  Edr_Obj target = obj;
  if (err == 0) {
    // The object of the previous reset is let through even when it is not valid now. For edit kind
    // 1 the point goes to the target the hooks name, not to the object that was hit.
    if (!valid && obj != d->lastReset) err = Error_Edit_NotEditable;
    else if (ed.kind != 0 && ed.kind != 1) err = Error_Edit_NotEditable;
    else if (ed.kind == 1) target = ed.second;
    if (err == 0 && target != nullptr &&
        (Edr_getObjectType(target) == Edr_ObjectType_CompactTable ||
         (ed.kind == 0 && Edr_getObjectType(target) == Edr_ObjectType_Group)))
      err = Error_Edit_NotEditable;
  }
  Edr_Obj held = nullptr;
  // Claimed before ed is finalised, because the target may have come out of ed.
  if (err == 0) err = claimInto(doc, &held, target);
  Edr_EditObjData_finalise(doc, &ed);
  if (err != 0 || mode < 5 || mode > 8) {
    (void)claimInto(doc, &held, nullptr); // clearing the slot cannot fail
    return err;
  }
  // Modes 7 and 8 name an end outright: the start and the end. Modes 5 and 6 name a handle, which
  // matches the start and the end only until the handles cross; swapped records that they have,
  // and then 5 moves the end and 6 the start.
  bool moveStart = mode == 7 || (mode == 5 && !d->swapped) || (mode == 6 && d->swapped);
  Edr_Obj pointObj = held;
  int32_t pointOffset = offset;
  Edr_Obj nextHeld = nullptr;
  if (after) {
    // The point after a character is the next offset, or offset 0 of the next object when the
    // character is the last. With no next object the point stays before the character.
    if (offset + 1 < lengthOf(doc, held)) {
      pointOffset = offset + 1;
    } else {
      Edr_Obj next = nullptr;
      err = nearest(doc, 1, held, &next);
      if (next != nullptr) {
        nextHeld = next;
        pointObj = next;
        pointOffset = 0;
      }
    }
  }
  Edr_Obj sObj = moveStart ? pointObj : d->first, eObj = moveStart ? d->last : pointObj;
  int32_t s = moveStart ? pointOffset : (int32_t)d->start, e = moveStart ? (int32_t)d->end : pointOffset;
  int order = 1;
  if (err == 0) {
    if (sObj == eObj)
      order = s <= e;
    else
      err = orderPositions(doc, sObj, eObj, &order);
  }
  Edr_Sel_VTable *nvt = nullptr;
  if (err == 0) err = makeBlock(&nvt);
  if (err == 0) {
    Edr_Sel_TextData *n = dataOf(nvt);
    n->swapped = d->swapped;
    // Keeps the start in front of the end. Take a selection from 2 to 6 whose start handle is
    // dragged to 9: 9 <= 6 fails, so the ends change places to 6 and 9 and swapped flips. The next
    // drag of that handle, still mode 5, then moves the end.
    if (!order) {
      Edr_Obj t = sObj;
      sObj = eObj;
      eObj = t;
      int32_t o = s;
      s = e;
      e = o;
      n->swapped = !n->swapped;
    }
    err = setFirst(doc, n, sObj, s);
    if (err == 0) err = setLast(doc, n, eObj, e);
    // The object is recorded as it was passed in, not the target it led to, since the repeat test
    // at the top compares it with the next call's argument.
    if (err == 0) err = claimInto(doc, &n->lastReset, obj);
    n->lastResetOffset = offset;
    n->lastResetAfter = after;
    n->lastResetMode = mode;
    // A drag may not close the selection to a caret. The new block is dropped and *out stays null.
    if (err == 0 && isCaret(n)) {
      textDestroy(doc, nvt);
      nvt = nullptr;
    } else if (err == 0) {
      // The block belongs to this call from here on, whatever it returns, so nvt is cleared to
      // keep it from being destroyed below.
      err = Edr_Sel_createVT(doc, nvt, out);
      nvt = nullptr;
    }
    if (nvt != nullptr) textDestroy(doc, nvt);
  }
  (void)claimInto(doc, &held, nullptr); // clearing the slot cannot fail
  if (nextHeld != nullptr) Edr_Object_releaseReference(doc, nextHeld);
  return err;
}

// Accepts null and a half-built block without data, so it can clean up after any failed
// construction. The objects are released before the memory goes.
int textDestroy(Edr *doc, Edr_Sel_VTable *vt) {
  if (vt == nullptr) return 0;
  Edr_Sel_TextData *d = dataOf(vt);
  if (d != nullptr) {
    (void)claimInto(doc, &d->first, nullptr); // clearing the slot cannot fail
    (void)claimInto(doc, &d->last, nullptr); // clearing the slot cannot fail
    (void)claimInto(doc, &d->lastReset, nullptr); // clearing the slot cannot fail
    forgetWordEnd(doc, d);
    Edr_StyleRule_destroy(d->holding);
    Pal_Mem_free(d);
  }
  Pal_Mem_free(vt);
  return 0;
}

int textCopy(Edr *doc, Edr_Sel_VTable *vt, Edr_Sel_VTable **out) {
  *out = nullptr;
  Edr_Sel_VTable *n = nullptr;
  int err = makeBlock(&n);
  if (err != 0) return err;
  Edr_Sel_TextData *s = dataOf(vt), *d = dataOf(n);
  *d = *s;
  // The struct copy brought over pointers that belong to the source block. They are cleared before
  // anything else, because claimInto releases what a slot holds and a failure would run
  // textDestroy on this block; both would take references and the rule away from the source.
  d->first = d->last = d->lastReset = d->wordLast = nullptr;
  d->holding = nullptr;
  err = claimInto(doc, &d->first, s->first);
  if (err == 0) err = claimInto(doc, &d->last, s->last);
  if (err == 0) err = claimInto(doc, &d->lastReset, s->lastReset);
  if (err == 0) err = claimInto(doc, &d->wordLast, s->wordLast);
  if (err == 0 && s->holding != nullptr) err = Edr_StyleRule_copy(&d->holding, s->holding);
  if (err != 0) {
    textDestroy(doc, n);
    return err;
  }
  *out = n;
  return 0;
}

} // namespace

/* ---- content operations ---- */

namespace {

// With the read lock held: group (found for obj by the caller) and the
// child of group that holds obj, both claimed into the outs; 19 when group
// is missing or does not hold obj.
int claimGroupAndChild(Edr *doc, Edr_Obj obj, Edr_Obj group, Edr_Obj *outGroup, Edr_Obj *outChild) {
  if (group == nullptr || group == obj) return Error_NotFound;
  Edr_Obj c = obj;
  while (c != nullptr && c->parent != group) c = c->parent;
  if (c == nullptr) return Error_NotFound;
  int err = Edr_Object_claimReference(doc, group);
  if (err != 0) return err;
  err = Edr_Object_claimReference(doc, c);
  // Both objects are claimed or neither is, so a caller that gets an error has nothing to release.
  if (err != 0) {
    Edr_Object_releaseReference(doc, group);
    return err;
  }
  *outGroup = group;
  *outChild = c;
  return 0;
}

} // namespace

// Finds the block (paragraph) that holds obj and the direct child of it on the way down to obj.
// For a text in a run of a paragraph, that is the paragraph and the run; for a text directly in
// the paragraph, the text itself. Both come back claimed. New content goes beside this child, and
// it is what moves when a paragraph is split.
int Edr_Sel_getBlockAndAncestor(Edr *doc, Edr_Obj obj, Edr_Obj *block, Edr_Obj *ancestor) {
  *block = *ancestor = nullptr;
  Edr_readLockDocument(doc);
  Edr_Obj b = nullptr;
  int err = Edr_Internal_Obj_findAncestorBlock(doc, obj, &b);
  if (err == 0) err = claimGroupAndChild(doc, obj, b, block, ancestor);
  Edr_readUnlockDocument(doc);
  return err;
}

namespace {

// Appends count characters through append(text, n); a piece that is
// exactly one paragraph mark becomes the line-ending string.
template <typename Append> int accumulate(Edr *doc, const uint16_t *chars, int32_t count, Append append) {
  // Works because a mark is a text object of its own and so arrives as a piece of length 1. The
  // ending comes from the property Quarel_lineEnding, a line feed by default. Without a context
  // the line feed is used directly; with one, a null string means that memory ran out.
  if (count == 1 && chars[0] == ParagraphMark) {
    static const uint16_t lf[2] = {0x0A, 0};
    Kelda_Context *ctx = doc->context;
    uint16_t *ending = ctx != nullptr ? Pal_Properties_getString(ctx, ctx->properties, "Quarel_lineEnding", lf)
                                      : nullptr;
    if (ending == nullptr && ctx != nullptr) return Error_OutOfMemory;
    const uint16_t *e = ending != nullptr ? ending : lf;
    size_t n = 0;
    while (e[n] != 0) n++;
    int err = append(e, n);
    Pal_Mem_free(ending);
    return err;
  }
  return count > 0 ? append(chars, (size_t)count) : 0;
}

} // namespace

int Edr_Sel_accumulateText(Edr *doc, const uint16_t *chars, int32_t count, UString_Buffer *buffer) {
  return accumulate(doc, chars, count,
                    [&](const uint16_t *t, size_t n) { return UString_Buffer_append(t, (long)n, buffer); });
}

int Edr_Sel_accumulateTextInto(Edr *doc, const uint16_t *chars, int32_t count, Ustrbuffer *buffer) {
  return accumulate(doc, chars, count, [&](const uint16_t *t, size_t n) { return Ustrbuffer_append(buffer, t, n); });
}

namespace {

// Moves newText into a new span placed at position (4 before, 5 after)
// relative to the span of reference: a shallow clone of reference's parent
// when that is an inline group, else a new plain group beside reference's
// container in its block.
int insertText(Edr *doc, Edr_Obj newText, Edr_Obj reference, int position) {
  Edr_Obj parent = nullptr;
  int isBlock = 0;
  Edr_readLockDocument(doc);
  if (isText(reference) && reference->parent != nullptr) {
    parent = reference->parent;
    // Only a run that is not itself a block may be cloned. Text that stands directly in a
    // paragraph would otherwise have its whole paragraph cloned for the new text.
    Edr_Internal_Obj_isBlockObject(doc, parent, &isBlock);
    if (!isBlock && Edr_Object_claimReference(doc, parent) != 0) parent = nullptr;
  }
  Edr_readUnlockDocument(doc);
  int err = 0;
  Edr_Obj span = nullptr;
  if (parent != nullptr && !isBlock) {
    // The clone is made without the children, so the new text gets the formatting of the run it is
    // typed beside and none of its content.
    err = Edr_Obj_cloneCreate(doc, parent, 0, doc, &span);
    if (err == 0) err = Edr_insertObject(doc, parent, (Edr_InsertPosition)position, span, nullptr);
    Edr_Object_releaseReference(doc, parent);
  } else {
    Edr_Obj block = nullptr, ancestor = nullptr;
    err = Edr_Sel_getBlockAndAncestor(doc, reference, &block, &ancestor);
    if (err == 0) err = Edr_Primitive_group(doc, ancestor, position, 0, &span);
    if (block != nullptr) Edr_Object_releaseReference(doc, block);
    if (ancestor != nullptr) Edr_Object_releaseReference(doc, ancestor);
  }
  if (err == 0) err = Edr_insertObject(doc, span, Edr_InsertPosition_LastChild, newText, nullptr);
  Edr_Obj_releaseHandle(doc, span);
  return err;
}

// Splits text obj at offset and puts the part after it in a span of its own
// after obj's span; *part gets the new object (claimed) or null.
int splitAt(Edr *doc, Edr_Obj obj, int32_t offset, Edr_Obj *part) {
  *part = nullptr;
  int32_t length = lengthOf(doc, obj);
  // At either end of the text there is nothing to split off. The call succeeds with *part null,
  // and callers have to take that to mean that the object is already cut at this point.
  if (offset <= 0 || offset >= length) return 0;
  Edr_Obj tail = nullptr;
  int err = Edr_Obj_splitText(doc, obj, offset, &tail);
  if (err != 0 || tail == nullptr) return err;
  // The span split: the tail and its later siblings go to a clone of the
  // span, after it.
  Edr_Obj parent = nullptr;
  int isBlock = 1;
  Edr_readLockDocument(doc);
  parent = tail->parent;
  if (parent != nullptr) Edr_Internal_Obj_isBlockObject(doc, parent, &isBlock);
  if (parent != nullptr && !isBlock && Edr_Object_claimReference(doc, parent) != 0) parent = nullptr;
  Edr_readUnlockDocument(doc);
  // A tail without a run around it, directly in its block or without a parent, stays where the
  // split put it.
  if (parent != nullptr && !isBlock) {
    Edr_Obj span = nullptr;
    err = Edr_Obj_cloneCreate(doc, parent, 0, doc, &span);
    if (err == 0) err = Edr_insertObject(doc, parent, Edr_InsertPosition_After, span, nullptr);
    if (err == 0) err = Edr_insertObject(doc, span, Edr_InsertPosition_LastChild, tail, nullptr);
    Edr_Obj_releaseHandle(doc, span);
    Edr_Object_releaseReference(doc, parent);
  }
  if (err != 0) {
    Edr_Obj_releaseHandle(doc, tail);
    return err;
  }
  *part = tail;
  return 0;
}

// Makes obj the only text object of its span: the text before it and the
// text after it go to clones of the span.
int isolate(Edr *doc, Edr_Obj obj, int *, void *) {
  if (!isText(obj)) return 0;
  Edr_Obj parent = nullptr;
  int isBlock = 1;
  bool before = false, after = false;
  Edr_readLockDocument(doc);
  parent = obj->parent;
  if (parent != nullptr) {
    Edr_Internal_Obj_isBlockObject(doc, parent, &isBlock);
    // Sorts the other text objects of the span into those before obj and those after it. An object
    // is before obj when obj turns up among its later siblings. Children that are not text do not
    // count.
    for (Edr_Obj o = Edr_getGroupData(parent)->first; o != nullptr; o = o->next) {
      if (o == obj) continue;
      if (!isText(o)) continue;
      bool isBeforeObj = false;
      for (Edr_Obj p = o->next; p != nullptr; p = p->next)
        if (p == obj) isBeforeObj = true;
      if (isBeforeObj)
        before = true;
      else
        after = true;
    }
  }
  if (parent != nullptr && !isBlock && Edr_Object_claimReference(doc, parent) != 0) parent = nullptr;
  Edr_readUnlockDocument(doc);
  if (parent == nullptr || isBlock) return 0;
  Edr_Obj claimedParent = parent;
  int err = 0;
  if (before) {
    Edr_Obj span = nullptr;
    err = Edr_Obj_cloneCreate(doc, parent, 0, doc, &span);
    if (err == 0) err = Edr_insertObject(doc, parent, Edr_InsertPosition_After, span, nullptr);
    if (err == 0) err = Edr_insertObject(doc, span, Edr_InsertPosition_LastChild, obj, nullptr);
    if (err == 0) {
      Edr_Object_releaseReference(doc, claimedParent);
      // obj now lives in the clone, so the second step has to work from there. claimedParent
      // follows along, so that the release at the end matches the span still held.
      parent = claimedParent = span;
    } else {
      Edr_Obj_releaseHandle(doc, span);
    }
  }
  if (err == 0 && after) {
    Edr_Obj next = nullptr;
    Edr_readLockDocument(doc);
    // Read only now, because the first step may have moved obj into another span.
    next = obj->next;
    if (next != nullptr) err = Edr_Object_claimReference(doc, next);
    Edr_readUnlockDocument(doc);
    if (err == 0 && next != nullptr) {
      Edr_Obj span = nullptr;
      err = Edr_Obj_cloneCreate(doc, parent, 0, doc, &span);
      if (err == 0) err = Edr_insertObject(doc, parent, Edr_InsertPosition_After, span, nullptr);
      if (err == 0) err = Edr_insertObject(doc, span, Edr_InsertPosition_LastChild, next, nullptr);
      Edr_Obj_releaseHandle(doc, span);
      Edr_Object_releaseReference(doc, next);
    }
  }
  Edr_Object_releaseReference(doc, claimedParent);
  return err;
}

// Cuts the text at both ends of the selection, so that it covers whole objects and each selected
// text is alone in its span. With "abcdef" selected from 2 to 4, the end is cut first, giving
// "abcd" and "ef", then the start, giving "ab", "cd" and "ef". The selection then runs from "cd",
// 0 to "ef", 0. The opposite order would move the text that the end offset counts in.
int textNormalise(Edr *doc, Edr_Sel_VTable *vt) {
  Edr_Sel_TextData *d = dataOf(vt);
  if (d->first == nullptr || d->last == nullptr) return 0;
  bool caret = isCaret(d);
  int err = 0;
  if (d->end > 0 && isText(d->last)) {
    Edr_Obj part = nullptr;
    // An end at the very end of its text needs no cut; it is rewritten as the start of the next
    // selectable object. When there is none, the end stays as it is.
    if (d->end >= lengthOf(doc, d->last)) {
      err = nearest(doc, 1, d->last, &part);
    } else {
      err = splitAt(doc, d->last, (int32_t)d->end, &part);
    }
    if (err == 0 && part != nullptr) {
      // A caret has to stay one, so both ends go to the same new object.
      if (caret) err = setFirst(doc, d, part, 0);
      if (err == 0) err = setLast(doc, d, part, 0);
    }
    if (part != nullptr) Edr_Object_releaseReference(doc, part);
    if (err != 0) return err;
    if (caret) return 0;
  }
  if (d->start > 0 && isText(d->first)) {
    Edr_Obj part = nullptr;
    err = splitAt(doc, d->first, (int32_t)d->start, &part);
    if (err == 0 && part != nullptr) err = setFirst(doc, d, part, 0);
    if (part != nullptr) Edr_Object_releaseReference(doc, part);
    if (err != 0) return err;
  }
  if (isCaret(d)) return 0;
  return textForeach(doc, vt, isolate, nullptr);
}

// Deletes obj through the document's editing hooks.
int deleteThroughHooks(Edr *doc, Edr_Obj obj) {
  // This reference is not released here: it goes with the object into the delete call.
  int err = Edr_Object_claimReference(doc, obj);
  if (err != 0) return err;
  return Edr_Document_Edit_deleteObject(doc, obj);
}

int eraseObject(Edr *doc, Edr_Obj obj, int *, void *) {
  // Erasing a mark merges two paragraphs. With "ab" and its mark before "cd", the mark's container
  // is destroyed, what is left of the first block goes to the front of the next one, and the
  // emptied block is deleted. The merged paragraph "abcd" is therefore the second block, with the
  // second block's properties.
  if (isParagraphMark(doc, obj)) {
    Edr_Obj block = nullptr, ancestor = nullptr;
    int err = Edr_Sel_getBlockAndAncestor(doc, obj, &block, &ancestor);
    // A mark that has no block around it is left alone, and erasing goes on with the other
    // objects.
    if (err != 0) return err == Error_NotFound ? 0 : err;
    Edr_Obj next = nullptr;
    Edr_readLockDocument(doc);
    next = block->next;
    if (next != nullptr && Edr_Object_claimReference(doc, next) != 0) next = nullptr;
    Edr_readUnlockDocument(doc);
    // Without a following block there is nothing to merge into, so the last paragraph keeps its
    // mark.
    if (next != nullptr) {
      err = Edr_Object_claimReference(doc, ancestor);
      if (err == 0) err = Edr_Obj_destroy(doc, ancestor);
      if (err == 0) {
        Edr_Obj firstChild = nullptr;
        Edr_readLockDocument(doc);
        firstChild = Edr_getFirstObjectInGroup(block);
        if (firstChild != nullptr && Edr_Object_claimReference(doc, firstChild) != 0) firstChild = nullptr;
        Edr_readUnlockDocument(doc);
        if (firstChild != nullptr) {
          err = Edr_insertObject(doc, next, Edr_InsertPosition_FirstChild, firstChild, nullptr);
          Edr_Object_releaseReference(doc, firstChild);
        }
      }
      if (err == 0) err = deleteThroughHooks(doc, block);
      Edr_Object_releaseReference(doc, next);
    }
    Edr_Object_releaseReference(doc, block);
    Edr_Object_releaseReference(doc, ancestor);
    return err;
  }
  // A run left empty goes with its text, so that emptied spans do not pile
  // up in the paragraphs that merge after it.
  Edr_Obj target = obj;
  Edr_readLockDocument(doc);
  Edr_Obj parent = obj->parent;
  int isBlock = 1;
  // The run goes as a whole only when obj is its sole child. isBlock starts as 1, so in every
  // other case just the object is deleted, and a paragraph is not taken for a run.
  if (parent != nullptr && Edr_getGroupData(parent)->first == obj && obj->next == nullptr)
    Edr_Internal_Obj_isBlockObject(doc, parent, &isBlock);
  if (!isBlock) target = parent;
  Edr_readUnlockDocument(doc);
  return deleteThroughHooks(doc, target);
}

// Marks the document as changed. Running out of memory here is signalled but returned as 0, since
// the edit itself has already been made by then.
int edited(Edr *doc) {
  int err = Edr_setEditedFlag(doc, 1);
  Error_signalOomIfOom(err);
  return err == Error_OutOfMemory ? 0 : err;
}

int textErase(Edr *doc, Edr_Sel_VTable **pvt) {
  Edr_Sel_VTable *vt = *pvt;
  Edr_Sel_TextData *d = dataOf(vt);
  if (d->first == nullptr) return 0;
  int err = 0;
  // A range inside one object is cut out of its text directly, with no splitting. Taking the
  // smaller offset as the start also covers a reversed pair. From 2 to 5, three characters go and
  // both ends land on 2, which the caret test below then returns on.
  if (d->first == d->last && d->start != d->end) {
    int32_t a = (int32_t)(d->start < d->end ? d->start : d->end), b = (int32_t)(d->start < d->end ? d->end : d->start);
    err = Edr_Obj_editText(doc, d->first, a, b - a, nullptr, 0);
    if (err != 0) return err;
    d->start = d->end = a;
    edited(doc);
  }
  if (isCaret(d)) return 0;
  // Normalising comes first because eraseObject removes whole objects; without it the unselected
  // parts of the first and last texts would go too.
  err = textNormalise(doc, vt);
  if (err == 0) err = textForeach(doc, vt, eraseObject, nullptr);
  if (err == 0) edited(doc);
  // After normalising, the end stands at the start of the first object not selected. The walk did
  // not visit that object, so it is still there to carry the caret.
  if (err == 0) err = setFirst(doc, d, d->last, 0);
  if (err == 0) d->end = 0;
  return err;
}

struct TextWalk {
  Edr_Sel_TextData *d;
  Ustrbuffer buffer;
};

int textPiece(Edr *doc, Edr_Obj obj, int *, void *data) {
  TextWalk *w = (TextWalk *)data;
  if (!isText(obj)) return 0;
  Edr_readLockDocument(doc);
  const Edr_Text *t = Edr_getTextData(obj);
  // The first text counts from the start offset and the last up to the end offset; those between
  // count in full. When one object is both first and last, both limits apply. Objects that are not
  // text add nothing.
  int32_t from = obj == w->d->first ? (int32_t)w->d->start : 0;
  int32_t to = obj == w->d->last ? (int32_t)w->d->end : t->length;
  if (from < 0) from = 0;
  if (to > t->length) to = t->length;
  int err = 0;
  if (to > from) {
    // The characters are copied out so that the buffer's append (which may
    // read properties) runs without the lock.
    int32_t n = to - from;
    uint16_t *copy = (uint16_t *)Pal_Mem_malloc(((size_t)n + 1) * sizeof(uint16_t));
    if (copy == nullptr) err = Error_OutOfMemory;
    else {
      Edr_Text_copyChars(t, from, n, copy);
      copy[n] = 0;
    }
    Edr_readUnlockDocument(doc);
    if (err == 0) err = Edr_Sel_accumulateTextInto(doc, copy, n, &w->buffer);
    Pal_Mem_free(copy);
    return err;
  }
  Edr_readUnlockDocument(doc);
  return 0;
}

int textGetAsText(Edr *doc, Edr_Sel_VTable *vt, uint16_t **out) {
  *out = nullptr;
  TextWalk w;
  w.d = dataOf(vt);
  Ustrbuffer_initialise(&w.buffer, 64);
  int err = textForeach(doc, vt, textPiece, &w);
  // A selection without text succeeds with a null string, which textSetText reads as empty.
  // Otherwise the string is the caller's to free.
  if (err == 0 && w.buffer.length > 0) {
    *out = Ustrbuffer_toString(&w.buffer);
    if (*out == nullptr) err = Error_OutOfMemory;
  }
  Ustrbuffer_finalise(&w.buffer);
  return err;
}

// Tab (9) is left out, so a tab is inserted as an ordinary character. The others go to
// splitParagraphs.
bool isControl(uint16_t c) { return (c >= 1 && c <= 0x1F && c != 9) || c == 0x7F; }

// Splits the paragraph at the caret for each line feed of the chunk.
int splitParagraphs(Edr *doc, Edr_Sel_TextData *d, const uint16_t *chunk, int32_t n) {
  // Expects a normalised caret: the object at the caret must begin the part that moves to the new
  // paragraph, because what moves is that object's whole container.
  Edr_Obj block = nullptr, ancestor = nullptr;
  int err = Edr_Sel_getBlockAndAncestor(doc, d->first, &block, &ancestor);
  if (err != 0) return err;
  for (int32_t i = 0; i < n && err == 0; i++) {
    // Other control characters are dropped, so a carriage return followed by a line feed makes one
    // new paragraph and not two.
    if (chunk[i] != 0x0A) continue;
    Edr_Obj clone = nullptr, span = nullptr, spanParent = nullptr;
    // Cloned without its children, so the new paragraph starts with the properties of the old one.
    err = Edr_Obj_cloneCreate(doc, block, 0, doc, &clone);
    if (err == 0) err = Edr_insertObject(doc, block, Edr_InsertPosition_After, clone, nullptr);
    if (err == 0) err = Edr_insertObject(doc, clone, Edr_InsertPosition_LastChild, ancestor, nullptr);
    // The new mark goes into a clone of the caret's span at the end of the
    // old block.
    if (err == 0) {
      Edr_readLockDocument(doc);
      spanParent = d->first->parent;
      int isBlock = 1;
      if (spanParent != nullptr) Edr_Internal_Obj_isBlockObject(doc, spanParent, &isBlock);
      if (isBlock) spanParent = nullptr;
      Edr_readUnlockDocument(doc);
      if (spanParent != nullptr) {
        err = Edr_Obj_cloneCreate(doc, spanParent, 0, doc, &span);
        if (err == 0) err = Edr_insertObject(doc, block, Edr_InsertPosition_LastChild, span, nullptr);
      } else {
        err = Edr_Primitive_group(doc, block, Edr_InsertPosition_LastChild, 0, &span);
      }
    }
    // The old block has lost its own mark together with the content that moved to the clone, so it
    // gets a new one at its end.
    if (err == 0) err = Edr_Primitive_text(doc, span, Edr_InsertPosition_LastChild, nullptr, &ParagraphMark, 1);
    Edr_Obj_releaseHandle(doc, span);
    if (err == 0) {
      Edr_Object_releaseReference(doc, block);
      // The caret's container now lives in the clone, so the next line feed has to split that. Two
      // line feeds between "ab" and "cd" leave "ab", an empty paragraph and "cd".
      block = clone;
      clone = nullptr;
    } else {
      Edr_Obj_releaseHandle(doc, clone);
    }
  }
  Edr_Object_releaseReference(doc, block);
  Edr_Object_releaseReference(doc, ancestor);
  return err;
}

int applyHolding(Edr *doc, Edr_Sel_TextData *d, Edr_Obj inserted) {
  if (d->holding == nullptr || inserted == nullptr) return 0;
  Edr_StyleRule *copy = nullptr;
  // A copy is applied, so the block keeps its rule for the next piece of text that is typed.
  int err = Edr_StyleRule_copy(&copy, d->holding);
  if (err == 0) err = Edr_Sel_Internal_setStyleRule(doc, inserted, &copy);
  return err;
}

// Whether obj is the result of a Word text form field still holding the
// placeholder of en spaces that Word puts into a new one.
bool isFormPlaceholder(Edr *doc, Edr_Obj obj) {
  if (doc->docType != 301 || !isText(obj)) return false;
  bool spaces = false;
  Edr_Obj run = nullptr;
  Edr_readLockDocument(doc);
  const Edr_Text *t = Edr_getTextData(obj);
  if (t != nullptr && t->length > 0) {
    spaces = true;
    for (int32_t i = 0; i < t->length && spaces; i++) spaces = Edr_Text_at(t, i) == 0x2002;
  }
  // The run is claimed because its field type is read after the lock is released.
  if (spaces && obj->parent != nullptr && Edr_Object_claimReference(doc, obj->parent) == 0) run = obj->parent;
  Edr_readUnlockDocument(doc);
  if (run == nullptr) return false;
  enum { FormText = 70 };
  int32_t type = 0;
  bool form = EdrParser_TextGroup_getFieldType(doc, run, 0, &type) == 0 && type == FormText;
  Edr_Object_releaseReference(doc, run);
  return form;
}

// Replaces the selection with one chunk, which is either all control characters or has none. The
// plain cases edit an existing text in place. The rest cut the text at the ends of the selection,
// insert a new text object or split paragraphs there, and then erase what was selected.
int setTextChunk(Edr *doc, Edr_Sel_VTable *vt, const uint16_t *chunk, int32_t n, bool control) {
  Edr_Sel_TextData *d = dataOf(vt);
  if (d->first == nullptr) return 0;
  int err = 0;
  // Typing over a word selection replaces the word; the spaces after it
  // stay where they were.
  if (!control && d->wordLast != nullptr) {
    // Copied out first, since setLast forgets the word end, which would release the object it is
    // being given.
    Edr_Obj wordLast = nullptr;
    intptr_t wordEnd = d->wordEnd;
    err = claimInto(doc, &wordLast, d->wordLast);
    if (err == 0) err = setLast(doc, d, wordLast, (int32_t)wordEnd);
    (void)claimInto(doc, &wordLast, nullptr); // clearing the slot cannot fail
    if (err != 0) return err;
  }
  // Typing into an untouched text form field replaces its placeholder.
  if (!control && isCaret(d) && isFormPlaceholder(doc, d->first)) {
    err = setSingle(doc, d, d->first, 0, lengthOf(doc, d->first));
    if (err != 0) return err;
  }
  // In-place editing needs plain characters and no held style: a held rule must apply to the new
  // characters alone, so they need a span of their own.
  if (!control && d->holding == nullptr && isText(d->first)) {
    if (d->first == d->last && !isParagraphMark(doc, d->first)) {
      int32_t a = (int32_t)d->start, b = (int32_t)d->end;
      // With "abcdef" selected from 2 to 4, typing three characters replaces two of them and
      // leaves the caret at 5.
      err = Edr_Obj_editText(doc, d->first, a, b - a, chunk, n);
      if (err == 0) d->start = d->end = a + n;
      return err;
    }
    if (d->first == d->last) {
      Edr_Obj prev = nullptr;
      err = nearest(doc, 0, d->first, &prev);
      if (err != 0) return err;
      // A mark must stay alone in its object, or isParagraphMark would no longer know it. Typing
      // at a mark therefore extends the text before it, and the caret stays where it is, in front
      // of the mark. When what comes before is no text, or is itself a mark as in an empty
      // paragraph, a new object is made further down.
      bool append = prev != nullptr && isText(prev) && !isParagraphMark(doc, prev);
      if (append) err = Edr_Obj_editText(doc, prev, -1, 0, chunk, n);
      if (prev != nullptr) Edr_Object_releaseReference(doc, prev);
      if (append) return err;
    } else {
      int single = 0;
      err = singleObjectSelected(doc, d, &single);
      if (err != 0) return err;
      if (single) {
        // The caret stays after the typing in the object typed into: the
        // object after it may start another paragraph or cell.
        int32_t length = lengthOf(doc, d->first);
        int32_t at = (int32_t)d->start;
        err = Edr_Obj_editText(doc, d->first, at, length - at, chunk, n);
        if (err == 0) err = setSingle(doc, d, d->first, at + n, at + n);
        return err;
      }
    }
  }
  // Noted before normalising, which moves the ends. It decides below whether there is an old
  // selection to erase.
  bool caret = isCaret(d);
  err = textNormalise(doc, vt);
  if (err != 0) return err;
  if (control) {
    err = splitParagraphs(doc, d, chunk, n);
  } else {
    Edr_Obj text = nullptr;
    err = Edr_Primitive_text(doc, nullptr, Edr_InsertPosition_Unattached, &text, chunk, n);
    // Inserted before the old selection is erased, since insertText takes the formatting from the
    // run of the first selected text, and that run may be gone afterwards.
    if (err == 0) err = insertText(doc, text, d->first, Edr_InsertPosition_Before);
    if (err == 0) err = applyHolding(doc, d, text);
    Edr_Obj_releaseHandle(doc, text);
  }
  if (err == 0 && !caret) {
    Edr_Sel_VTable *p = vt;
    err = textErase(doc, &p);
  }
  return err;
}

int textSetText(Edr *doc, Edr_Sel_VTable *vt, const uint16_t *text) {
  if (doc == nullptr || text == nullptr) return Error_MissingArgument;
  uint16_t *current = nullptr;
  Edr_readLockDocument(doc);
  Edr_readLockVisualData(doc);
  Edr_readUnlockVisualData(doc);
  Edr_readUnlockDocument(doc);
  int err = textGetAsText(doc, vt, &current);
  if (err != 0) return err;
  size_t n = 0;
  while (text[n] != 0) n++;
  // Setting the text that is already selected changes nothing and makes no undo step. A null
  // current text is equal only to an empty one. A caret is not caught here: with an empty text it
  // goes on to the erase branch, which finds nothing selected.
  bool same = current != nullptr ? n > 0 && memcmp(current, text, n * 2) == 0 && current[n] == 0 : n == 0;
  Pal_Mem_free(current);
  if (same && !isCaret(dataOf(vt))) return 0;
  if (n == 0) {
    Edr_Sel_VTable *p = vt;
    err = textErase(doc, &p);
    if (err == 0) edited(doc);
    return err;
  }
  // All chunks share one transaction, so a failure halfway cancels the whole replacement.
  err = Edr_ChangeSet_startTransaction(doc);
  if (err != 0) return err;
  size_t i = 0;
  while (i < n && err == 0) {
    // The text is taken in stretches of the same sort. "ab", a line feed and "cd" make three
    // chunks: the first replaces the selection, and the others go in at the caret it leaves
    // behind.
    bool control = isControl(text[i]);
    size_t j = i;
    while (j < n && isControl(text[j]) == control) j++;
    err = setTextChunk(doc, vt, text + i, (int32_t)(j - i), control);
    i = j;
  }
  if (err != 0) {
    Edr_ChangeSet_cancelTransaction(doc);
    return err;
  }
  Edr_ChangeSet_stopTransaction(doc);
  edited(doc);
  return 0;
}

// Takes over rule and destroys the one held before. The held rule is the style for text typed
// next, and textGetStyleRule reports it ahead of the document's own.
int textSetHoldingRule(Edr *, Edr_Sel_VTable *vt, Edr_StyleRule *rule) {
  Edr_Sel_TextData *d = dataOf(vt);
  Edr_StyleRule_destroy(d->holding);
  d->holding = rule;
  return 0;
}

int textGetStyleRule(Edr *doc, Edr_Sel_VTable *vt, Edr_Obj obj, Edr_StyleRule **rule) {
  *rule = nullptr;
  Edr_Sel_TextData *d = dataOf(vt);
  if (d->holding != nullptr) return Edr_StyleRule_copy(rule, d->holding);
  Edr_Obj target = obj != nullptr ? obj : d->first;
  if (target == nullptr) return Error_Edit_NoParent;
  Edr_readLockDocument(doc);
  // The rule is read from a group, so for a text or a picture the group that holds it is asked.
  if (Edr_getObjectType(target) != Edr_ObjectType_Group) target = target->parent;
  int err = target == nullptr ? (int)Error_Edit_NoParent : Edr_Obj_Internal_getStyleRule(doc, target, rule);
  Edr_readUnlockDocument(doc);
  return err;
}

struct StyleWalk {
  const uint16_t *css;
  Edr_Obj lastBlock;
  bool paragraph;
};

int styleObject(Edr *doc, Edr_Obj obj, int *, void *data) {
  StyleWalk *w = (StyleWalk *)data;
  Edr_Obj target = obj;
  Edr_Obj block = nullptr;
  if (w->paragraph) {
    Edr_readLockDocument(doc);
    Edr_Internal_Obj_findAncestorBlock(doc, obj, &block);
    Edr_readUnlockDocument(doc);
    // Objects of one paragraph come one after another in the walk, so remembering the last block
    // is enough to style each paragraph once.
    if (block == nullptr || block == w->lastBlock) return 0;
    w->lastBlock = block;
    target = block;
  }
  Edr_StyleRule *rule = nullptr;
  // The new properties are merged into the rule the object already has, so those the CSS text does
  // not name keep their values.
  int err = Edr_Sel_getStyleRule(doc, target, &rule);
  if (err == 0 && rule == nullptr) err = Edr_StyleRule_create(&rule);
  if (err == 0) err = Edr_Sel_mergeCss(doc, rule, w->css);
  // The rule is handed over by address here and not destroyed afterwards; the destroy below serves
  // the steps before it.
  if (err == 0) return Edr_Sel_Internal_setStyleRule(doc, target, &rule);
  Edr_StyleRule_destroy(rule);
  return err;
}

// Only the text is folded to lower case, so the prefix has to be given in lower case. A text
// shorter than the prefix fails at its terminator.
bool startsWithIgnoringCase(const uint16_t *text, const char *prefix) {
  for (size_t i = 0; prefix[i] != 0; i++) {
    uint16_t c = text[i];
    if (c >= 'A' && c <= 'Z') c = (uint16_t)(c + 32);
    if (c != (uint16_t)prefix[i]) return false;
  }
  return true;
}

// Looks anywhere in the text and, unlike the prefix test, minds the case.
bool contains(const uint16_t *text, const char *word) {
  size_t m = strlen(word);
  for (size_t i = 0; text[i] != 0; i++) {
    size_t k = 0;
    while (k < m && text[i + k] == (uint16_t)word[k]) k++;
    if (k == m) return true;
  }
  return false;
}

struct ListWalk {
  int32_t record[6];
};

int listObject(Edr *doc, Edr_Obj obj, int *, void *data) {
  ListWalk *w = (ListWalk *)data;
  int err = Edr_Document_Edit_setListProperty(doc, obj, w->record);
  // For this list type just the first object is given record[2] as 1; the objects after it get 0.
  if (w->record[0] == 2) w->record[2] = 0;
  return err;
}

// Chooses among four ways. A list type goes to each selected object as a list property.
// "text-align" goes to the paragraphs, even for a caret. Any other style at a caret is held for
// the text typed next. Over a range it is merged into each object's own rule.
int textSetStyle(Edr *doc, Edr_Sel_VTable *vt, const uint16_t *css) {
  if (css == nullptr) return Error_MissingArgument;
  Edr_Sel_TextData *d = dataOf(vt);
  if (startsWithIgnoringCase(css, "list-style-type")) {
    ListWalk w = {};
    // The words are tried in this order and the first one found in the CSS text decides. A list
    // type with none of them is refused before any object is touched.
    if (contains(css, "none")) {
      w.record[0] = 0;
    } else if (contains(css, "disc")) {
      w.record[0] = 1;
      w.record[1] = 66;
    } else if (contains(css, "decimal")) {
      w.record[0] = 2;
      w.record[1] = 63;
      w.record[2] = 1;
      w.record[3] = 1;
    } else {
      return Error_NotFound;
    }
    return textForeach(doc, vt, listObject, &w);
  }
  StyleWalk w = {css, nullptr, startsWithIgnoringCase(css, "text-align")};
  // Alignment belongs to a paragraph, which a caret already has, so it is not held back but
  // applied through the walk, which visits the caret's object.
  if (isCaret(d) && !w.paragraph) {
    Edr_StyleRule *rule = nullptr;
    int err = Edr_Sel_getStyleRule(doc, nullptr, &rule);
    if (err == 0 && rule == nullptr) err = Edr_StyleRule_create(&rule);
    if (err == 0) err = Edr_Sel_mergeCss(doc, rule, css);
    if (err == 0) return textSetHoldingRule(doc, vt, rule);
    Edr_StyleRule_destroy(rule);
    return err;
  }
  return textForeach(doc, vt, styleObject, &w);
}

int textSetDimensions(Edr *doc, Edr_Sel_VTable *vt, int32_t width, int32_t height) {
  Edr_Sel_TextData *d = dataOf(vt);
  if (isCaret(d)) return Error_Edit_NotSupported;
  int single = 0;
  int err = singleObjectSelected(doc, d, &single);
  if (err != 0) return err;
  // Resizing needs exactly one selected object that is not text. A range inside a text also counts
  // as single, hence the second test.
  if (!single || isText(d->first)) return Error_Edit_NotSupported;
  return Edr_Sel_resizePicture(doc, d->first, width, height);
}

// An object that sits in the text has no position of its own to set, so the two coordinates are
// ignored.
int textSetBounds(Edr *doc, Edr_Sel_VTable *vt, int32_t, int32_t, int32_t width, int32_t height) {
  return textSetDimensions(doc, vt, width, height);
}

/* ---- snippets ---- */

// The parent of obj's block (the group whose children are paragraphs) and
// the child of it that holds obj, both claimed.
int flattenPointAndContainer(Edr *doc, Edr_Obj obj, Edr_Obj *point, Edr_Obj *container) {
  *point = *container = nullptr;
  Edr_readLockDocument(doc);
  Edr_Obj block = nullptr;
  int err = Edr_Internal_Obj_findAncestorBlock(doc, obj, &block);
  if (err == 0) err = claimGroupAndChild(doc, obj, block != nullptr ? block->parent : nullptr, point, container);
  Edr_readUnlockDocument(doc);
  return err;
}

// Deep-copies obj of doc to the end of the snippet's section (or, when
// shallow, without its children); *out (when given) gets the copy, claimed.
int copyInto(Edr *doc, Edr_Obj obj, int deep, Edr *snippet, Edr_Obj section, Edr_Obj *out = nullptr) {
  if (out != nullptr) *out = nullptr;
  Edr_Obj copy = nullptr;
  int err = Edr_Obj_cloneCreate(doc, obj, deep, snippet, &copy);
  // An object with nothing to copy is no failure: the call returns 0 and *out stays null, so
  // callers must test the copy as well as the error.
  if (err == Error_Edr_CopyEmpty) return 0;
  if (err == 0) err = Edr_insertObject(snippet, section, Edr_InsertPosition_LastChild, copy, nullptr);
  if (err == 0 && out != nullptr)
    *out = copy;
  else
    Edr_Obj_releaseHandle(snippet, copy);
  return err;
}

enum { MaxPath = 64 };

// The child indices leading from root down to obj (read lock held).
int pathTo(Edr_Obj root, Edr_Obj obj, int path[MaxPath], int *depth) {
  // Goes up twice, once to count the levels and once to fill the indices in from the end. The
  // third child of root's first child gives {0, 2} and depth 2; root itself gives depth 0. Paths
  // longer than MaxPath are refused.
  int n = 0;
  for (Edr_Obj o = obj; o != root; o = o->parent) {
    if (o == nullptr || n == MaxPath) return Error_Edit_NotSupported;
    n++;
  }
  *depth = n;
  for (Edr_Obj o = obj; o != root; o = o->parent) {
    int i = 0;
    for (Edr_Obj c = Edr_getFirstObjectInGroup(o->parent); c != o; c = c->next) i++;
    path[--n] = i;
  }
  return 0;
}

// Cuts a copied container down to the selection: the objects before the
// copy of the first object (head) or after the copy of the last (tail) are
// removed, and that text object is cut at offset. The source is not
// touched.
int trimCopy(Edr *doc, Edr_Obj container, Edr_Obj original, Edr *snippet, Edr_Obj copy, bool head, int32_t offset) {
  int path[MaxPath];
  int depth = 0;
  Edr_readLockDocument(doc);
  int err = pathTo(container, original, path, &depth);
  Edr_readUnlockDocument(doc);
  if (err != 0) return err;
  Edr_Obj node = copy;
  // Follows the source's child indices down through the copy, which works while the copy still has
  // the same children up to each index. Level 0 is the copied container itself and has no siblings
  // to remove.
  for (int level = 0; err == 0 && level <= depth; level++) {
    if (level > 0) {
      Edr_readLockDocument(snippet);
      Edr_Obj c = Edr_getFirstObjectInGroup(node);
      for (int i = 0; c != nullptr && i < path[level - 1]; i++) c = c->next;
      Edr_readUnlockDocument(snippet);
      if (c == nullptr) return Error_Edit_NotSupported;
      node = c;
      // The siblings on the cut side go.
      for (;;) {
        Edr_Obj victim = nullptr;
        Edr_readLockDocument(snippet);
        // For the head, the first child is taken again and again until node itself is first; for
        // the tail, whatever follows node until nothing does.
        victim = head ? Edr_getFirstObjectInGroup(node->parent) : node->next;
        if (victim == node) victim = nullptr;
        if (victim != nullptr && Edr_Object_claimReference(snippet, victim) != 0) victim = nullptr;
        Edr_readUnlockDocument(snippet);
        if (victim == nullptr) break;
        err = Edr_Obj_destroy(snippet, victim);
        if (err != 0) break;
      }
    }
  }
  if (err != 0 || !isText(node)) return err;
  int32_t length = lengthOf(snippet, node);
  if (head)
    return offset > 0 ? Edr_Obj_editText(snippet, node, 0, offset, nullptr, 0) : 0;
  return offset < length ? Edr_Obj_editText(snippet, node, offset, length - offset, nullptr, 0) : 0;
}

struct ObjArray {
  Edr_Obj *items;
  int count;
};

// The children of group from `from` (null: the first) to `to` (null: the
// last), each claimed.
int childrenBetween(Edr *doc, Edr_Obj group, Edr_Obj from, Edr_Obj to, ObjArray *out) {
  // The array is filled as far as it got even when a claim fails, so the caller has to call
  // releaseAll in every case. If from is not among the children the result is empty; if to is not,
  // it runs to the last child. The lock is held over both passes, so the count made in the first
  // still fits in the second.
  out->items = nullptr;
  out->count = 0;
  Edr_readLockDocument(doc);
  int n = 0;
  bool on = from == nullptr;
  for (Edr_Obj o = Edr_getFirstObjectInGroup(group); o != nullptr; o = o->next) {
    if (o == from) on = true;
    if (on) n++;
    if (o == to) break;
  }
  int err = 0;
  if (n > 0) {
    out->items = (Edr_Obj *)Pal_Mem_malloc((size_t)n * sizeof(Edr_Obj));
    if (out->items == nullptr) err = Error_OutOfMemory;
  }
  on = from == nullptr;
  for (Edr_Obj o = Edr_getFirstObjectInGroup(group); err == 0 && o != nullptr; o = o->next) {
    if (o == from) on = true;
    if (on) {
      err = Edr_Object_claimReference(doc, o);
      if (err == 0) out->items[out->count++] = o;
    }
    if (o == to) break;
  }
  Edr_readUnlockDocument(doc);
  return err;
}

void releaseAll(Edr *doc, ObjArray *a) {
  for (int i = 0; i < a->count; i++) Edr_Object_releaseReference(doc, a->items[i]);
  Pal_Mem_free(a->items);
  a->items = nullptr;
  a->count = 0;
}

bool isBlockGroup(Edr *doc, Edr_Obj o) {
  int isBlock = 0;
  Edr_readLockDocument(doc);
  if (Edr_getObjectType(o) == Edr_ObjectType_Group) Edr_Internal_Obj_isBlockObject(doc, o, &isBlock);
  Edr_readUnlockDocument(doc);
  return isBlock != 0;
}

int findText(Edr *, Edr_Obj obj, int *stop, int *, void *data) {
  Edr_ObjectType type = Edr_getObjectType(obj);
  // Compact text is not a selectable text object for isText, but it does count as text here.
  if (type == Edr_ObjectType_Text || type == Edr_ObjectType_CompactText) {
    *(bool *)data = true;
    *stop = 1;
  }
  return 0;
}

// Whether obj's subtree holds any text (read lock held).
bool holdsText(Edr *doc, Edr_Obj obj) {
  bool found = false;
  Edr_traverse(doc, findText, nullptr, &found, 0, obj);
  return found;
}

// What a copy takes for a selected object, claimed into *out: a text object
// stands for itself; a picture stands for its whole drawing, the ancestor
// just below the nearest ancestor that holds text (the run that holds the
// drawing in its paragraph), since the drawing's own groups may be blocks
// and its parts (style objects, frame, the run's record) belong together.
// Without text above it, the object stands for itself.
int wholeObject(Edr *doc, Edr_Obj obj, Edr_Obj *out) {
  *out = nullptr;
  Edr_readLockDocument(doc);
  Edr_Obj whole = obj;
  if (!isText(obj)) {
    Edr_Obj o = obj;
    while (o->parent != nullptr && !holdsText(doc, o->parent)) o = o->parent;
    if (o->parent != nullptr) whole = o;
  }
  int err = Edr_Object_claimReference(doc, whole);
  if (err == 0) *out = whole;
  Edr_readUnlockDocument(doc);
  return err;
}

// The snippet receives, in order: the inline containers of the first
// paragraph from the first selected object on, an empty copy of that
// paragraph, the next paragraph's containers and its empty copy, and so on,
// up to the container of the last selected object. The source is only read.
int textCopyToSnippet(Edr *doc, Edr_Sel_VTable *vt, Edr *snippet, Edr_Obj section) {
  Edr_Sel_TextData *d = dataOf(vt);
  if (d->first == nullptr) return 0;
  Edr_Obj lastSelected = nullptr;
  int err = 0;
  // When the end stands at offset 0 of another object, that object is not selected, and the copy
  // has to end with the one before it.
  if (d->first == d->last || d->end != 0) {
    err = claimInto(doc, &lastSelected, d->last);
  } else {
    Edr_Obj prev = nullptr;
    err = nearest(doc, 0, d->last, &prev);
    lastSelected = prev;
  }
  if (err != 0 || lastSelected == nullptr) return err;
  Edr_Obj firstSelected = nullptr;
  err = wholeObject(doc, d->first, &firstSelected);
  if (err == 0 && !isText(lastSelected)) {
    Edr_Obj whole = nullptr;
    err = wholeObject(doc, lastSelected, &whole);
    Edr_Object_releaseReference(doc, lastSelected);
    lastSelected = whole;
  }
  if (err != 0 || lastSelected == nullptr) {
    if (firstSelected != nullptr) Edr_Object_releaseReference(doc, firstSelected);
    if (lastSelected != nullptr) Edr_Object_releaseReference(doc, lastSelected);
    return err;
  }
  Edr_Obj pointA = nullptr, containerA = nullptr, pointB = nullptr, containerB = nullptr;
  err = flattenPointAndContainer(doc, firstSelected, &pointA, &containerA);
  if (err == 0) err = flattenPointAndContainer(doc, lastSelected, &pointB, &containerB);
  // Both ends must lie among the children of one group. A selection whose ends do not, such as one
  // running out of a nested group of paragraphs, is refused.
  if (err == 0 && pointA != pointB) err = Error_Edit_NotSupported;
  ObjArray paragraphs = {};
  if (err == 0) err = childrenBetween(doc, pointA, containerA, containerB, &paragraphs);
  for (int i = 0; err == 0 && i < paragraphs.count; i++) {
    Edr_Obj c = paragraphs.items[i];
    if (!isBlockGroup(doc, c)) {
      err = copyInto(doc, c, 1, snippet, section);
      continue;
    }
    bool first = i == 0, last = i == paragraphs.count - 1;
    Edr_Obj from = nullptr, to = nullptr, b = nullptr;
    // Only the first paragraph has a left limit and only the last a right one. Where from or to
    // stays null, childrenBetween takes the children up to that edge.
    if (first) err = Edr_Sel_getBlockAndAncestor(doc, firstSelected, &b, &from);
    if (b != nullptr) Edr_Object_releaseReference(doc, b);
    b = nullptr;
    if (err == 0 && last) err = Edr_Sel_getBlockAndAncestor(doc, lastSelected, &b, &to);
    if (b != nullptr) Edr_Object_releaseReference(doc, b);
    ObjArray kids = {};
    if (err == 0) err = childrenBetween(doc, c, from, to, &kids);
    for (int k = 0; err == 0 && k < kids.count; k++) {
      Edr_Obj copy = nullptr;
      err = copyInto(doc, kids.items[k], 1, snippet, section, &copy);
      if (copy == nullptr) continue;
      // The ends of the selection are cut inside the copies.
      if (err == 0 && last && k == kids.count - 1) {
        // An end that was moved back to the object before covers that object in full, so its
        // length replaces the selection's end offset.
        int32_t end = lastSelected == d->last ? (int32_t)d->end : lengthOf(doc, lastSelected);
        err = trimCopy(doc, kids.items[k], lastSelected, snippet, copy, false, end);
      }
      if (err == 0 && first && k == 0)
        err = trimCopy(doc, kids.items[k], firstSelected, snippet, copy, true,
                       firstSelected == d->first ? (int32_t)d->start : 0);
      Edr_Obj_releaseHandle(snippet, copy);
    }
    releaseAll(doc, &kids);
    if (from != nullptr) Edr_Object_releaseReference(doc, from);
    if (to != nullptr) Edr_Object_releaseReference(doc, to);
    // The empty copy marks where a paragraph ends, and pasting splits there. The last paragraph
    // gets none, so its content flows into the paragraph that it is pasted into.
    if (err == 0 && !last) err = copyInto(doc, c, 0, snippet, section);
  }
  releaseAll(doc, &paragraphs);
  Edr_Object_releaseReference(doc, firstSelected);
  Edr_Object_releaseReference(doc, lastSelected);
  if (pointA != nullptr) Edr_Object_releaseReference(doc, pointA);
  if (pointB != nullptr) Edr_Object_releaseReference(doc, pointB);
  if (containerA != nullptr) Edr_Object_releaseReference(doc, containerA);
  if (containerB != nullptr) Edr_Object_releaseReference(doc, containerB);
  return err;
}

struct FirstEditable {
  Edr_Obj found;
  int kind;
};

int findEditable(Edr *doc, Edr_Obj obj, int *stop, void *data) {
  FirstEditable *f = (FirstEditable *)data;
  // Groups are passed through, so that what is found is an object that can carry a position.
  if (Edr_getObjectType(obj) == Edr_ObjectType_Group) return 0;
  Edr_EditObjData ed;
  int valid = 0;
  int err = isValidForEditOperation(doc, obj, &ed, &valid);
  if (err == 0 && valid) {
    f->kind = (int)ed.kind;
    f->found = ed.kind == 1 ? ed.second : obj;
    if (f->found != nullptr) err = Edr_Object_claimReference(doc, f->found);
    *stop = 1;
  }
  Edr_EditObjData_finalise(doc, &ed);
  return err;
}

int firstEditablePre(Edr *doc, Edr_Obj obj, int *stop, int *, void *data) { return findEditable(doc, obj, stop, data); }

// Pastes the snippet's section at the caret: inline containers go before
// the caret's container in its paragraph; each empty paragraph copy takes
// the content that stands before the insertion point so far and goes before
// the caret's paragraph.
int textPasteFromSnippet(Edr *doc, Edr_Sel **psel, Edr_Sel_VTable *vt, Edr *source, Edr_Obj sourceObj, int flags) {
  Edr_Sel_TextData *d = dataOf(vt);
  // Flag 2 pastes the text alone, through textSetText, so it takes on the formatting at the caret.
  if (flags & 2) {
    uint16_t *text = nullptr;
    int err = Edr_Sel_getSnippetText(source, &text);
    if (err == 0 && text != nullptr) err = textSetText(doc, vt, text);
    Pal_Mem_free(text);
    if (err == 0) {
      err = Edr_Sel_set(doc, *psel);
      // Once set, the selection no longer belongs to the caller, so its pointer is cleared. When
      // something fails it stays with the caller.
      if (err == 0) *psel = nullptr;
    }
    return err;
  }
  // Leaves a caret at the start of an object whose container can serve as the insertion point:
  // everything pasted goes before that container.
  int err = textNormalise(doc, vt);
  if (err == 0) {
    Edr_Sel_VTable *p = vt;
    err = textErase(doc, &p);
  }
  if (err != 0) return err;
  Edr_Obj insertion = d->first;
  Edr_Obj block = nullptr, ancestor = nullptr;
  err = Edr_Sel_getBlockAndAncestor(doc, insertion, &block, &ancestor);
  if (err != 0) return err;
  ObjArray kids = {};
  if (source == doc) {
    // A picture of the same document: the object itself is inserted.
    kids.items = (Edr_Obj *)Pal_Mem_malloc(sizeof(Edr_Obj));
    if (kids.items == nullptr) err = Error_OutOfMemory;
    else if ((err = Edr_Object_claimReference(doc, sourceObj)) == 0) kids.items[kids.count++] = sourceObj;
  } else {
    Edr_readLockDocument(source);
    Edr_readUnlockDocument(source);
    err = childrenBetween(source, sourceObj, nullptr, nullptr, &kids);
  }
  Edr_Obj firstPasted = nullptr;
  for (int i = 0; err == 0 && i < kids.count; i++) {
    Edr_Obj copy = nullptr;
    if (source == doc) {
      copy = kids.items[i];
      err = Edr_Object_claimReference(doc, copy);
    } else {
      err = Edr_Obj_cloneCreate(source, kids.items[i], 1, doc, &copy);
      if (err == Error_Edr_CopyEmpty) {
        err = 0;
        continue;
      }
    }
    if (err != 0) break;
    // Tells an empty paragraph copy, as textCopyToSnippet writes it, from inline content. A copy
    // without children counts as a paragraph too. An object of the same document is always treated
    // as inline.
    bool paragraph = source != doc && (isBlockGroup(doc, copy) || Edr_Obj_countChildren(doc, copy) == 0);
    if (paragraph) {
      // Take "abcd" with the caret before "cd" and a snippet of x, an empty paragraph and y. x
      // goes before "cd", giving "abxcd". The paragraph goes in before the block and takes "abx".
      // y then goes before "cd". The result is "abx" and "ycd".
      err = Edr_insertObject(doc, block, Edr_InsertPosition_Before, copy, nullptr);
      Edr_Obj firstChild = nullptr;
      if (err == 0) {
        Edr_readLockDocument(doc);
        firstChild = Edr_getFirstObjectInGroup(block);
        Edr_Obj before = nullptr;
        for (Edr_Obj o = firstChild; o != nullptr && o != ancestor; o = o->next) before = o;
        // Nothing stands before the caret's container, so the pasted paragraph stays empty.
        if (before == nullptr) firstChild = nullptr;
        Edr_readUnlockDocument(doc);
        if (firstChild != nullptr) {
          // The content before the insertion point joins the pasted paragraph.
          err = Edr_writeLockDocument(doc);
          if (err == 0) {
            // The content to move is one range, from the block's first child to the sibling just
            // before the caret's container. It moves in a single call under the write lock.
            Edr_Obj end = firstChild;
            while (end->next != ancestor) end = end->next;
            err = Edr_insertObjectInternal(doc, copy, Edr_InsertPosition_FirstChild, firstChild, end, 0, nullptr);
            Edr_writeUnlockDocument(doc);
          }
        }
      }
    } else {
      err = Edr_insertObject(doc, ancestor, Edr_InsertPosition_Before, copy, nullptr);
    }
    if (err == 0) edited(doc);
    // The first pasted object stays claimed for the search after the loop; the later ones are
    // released at once.
    if (err == 0 && firstPasted == nullptr) firstPasted = copy;
    else Edr_Obj_releaseHandle(doc, copy);
  }
  releaseAll(source, &kids);
  Edr_Object_releaseReference(doc, block);
  Edr_Object_releaseReference(doc, ancestor);
  if (err == 0 && firstPasted != nullptr) {
    // The start of the selection moves to the first editable object of what was pasted, while its
    // end stays at the old caret. The pasted content thus ends up selected.
    FirstEditable f = {nullptr, 0};
    err = Edr_traverseHandle(doc, firstEditablePre, nullptr, &f, 0, firstPasted);
    if (err == 0 && f.found != nullptr) {
      if (f.kind == 2 || f.kind == 3)
        err = Error_Edit_NotEditable;
      else
        err = setFirst(doc, d, f.found, 0);
    }
    if (f.found != nullptr) Edr_Object_releaseReference(doc, f.found);
  }
  Edr_Obj_releaseHandle(doc, firstPasted);
  if (err == 0) {
    err = Edr_Sel_set(doc, *psel);
    if (err == 0) *psel = nullptr;
  }
  return err;
}

// The pattern that Edr_Sel_createTextVTable copies for each new block. data is null here because
// every block gets its own. The null entries are operations this kind does not have, such as those
// for cells, shape style and positions.
const Edr_Sel_VTable textKind = {
    .firstObject = textFirstObject,
    .lastObject = textLastObject,
    .foreach = textForeach,
    .reset = textReset,
    .copyToSnippet = textCopyToSnippet,
    .pasteFromSnippet = textPasteFromSnippet,
    .pasteFromSnippetAtPosition = nullptr,
    .normalise = textNormalise,
    .setStyle = textSetStyle,
    .getStyleRule = textGetStyleRule,
    .setHoldingRule = textSetHoldingRule,
    .getShapeStyle = nullptr,
    .getCells = nullptr,
    .getTableColumnRow = nullptr,
    .getCellFormat = nullptr,
    .setCellFormat = nullptr,
    .getAsText = textGetAsText,
    .setText = textSetText,
    .getCellText = nullptr,
    .setCellText = nullptr,
    .setPosition = nullptr,
    .setDimensions = textSetDimensions,
    .setBounds = textSetBounds,
    .copy = textCopy,
    .erase = textErase,
    .destroy = textDestroy,
    .equals = textEquals,
    .isEmpty = textIsEmpty,
    .intersects = textIntersects,
    .getCapabilities = textGetCapabilities,
    .move = textMove,
    .populateBoxList = Edr_Sel_textPopulateBoxList,
    .generateTextSelection = textGenerate,
    .createVTable = Edr_Sel_createTextVTable,
    .data = nullptr,
};

/* ---- constructors ---- */

int newSelection(Edr *, Edr_Sel_VTable **vt) {
  *vt = nullptr;
  return makeBlock(vt);
}

// Whether obj is the last selectable object of its block (paragraph or
// cell): no selectable object follows it, or the next one lies in another
// block.
int endsBlock(Edr *doc, Edr_Obj obj, int *ends) {
  *ends = 0;
  Edr_Obj next = nullptr;
  int err = nearest(doc, 1, obj, &next);
  if (err != 0) return err;
  if (next == nullptr) {
    *ends = 1;
    return 0;
  }
  Edr_Obj block = nullptr, nextBlock = nullptr;
  Edr_readLockDocument(doc);
  err = Edr_Internal_Obj_findAncestorBlock(doc, obj, &block);
  if (err == 0) err = Edr_Internal_Obj_findAncestorBlock(doc, next, &nextBlock);
  Edr_readUnlockDocument(doc);
  Edr_Object_releaseReference(doc, next);
  // The blocks are compared as pointers and not read, so neither is claimed.
  if (err == 0) *ends = block != nextBlock;
  return err;
}

// Takes over the block in both cases: it is destroyed after an error and otherwise handed to the
// new selection. The constructors end with this call and must not touch the block afterwards.
int finish(Edr *doc, Edr_Sel_VTable *vt, int err, Edr_Sel **out) {
  if (err != 0) {
    textDestroy(doc, vt);
    return err;
  }
  return Edr_Sel_createVT(doc, vt, out);
}

} // namespace

// The template is ignored. The data starts zeroed, which means no objects, offsets 0, no held rule
// and no remembered word end, so textDestroy can run on a block that was never filled.
int Edr_Sel_createTextVTable(Edr_Sel_VTable *, Edr_Sel_VTable **out) {
  *out = nullptr;
  Edr_Sel_VTable *vt = (Edr_Sel_VTable *)Pal_Mem_malloc(sizeof(Edr_Sel_VTable));
  if (vt == nullptr) return Error_OutOfMemory;
  *vt = textKind;
  vt->data = Pal_Mem_calloc(1, sizeof(Edr_Sel_TextData));
  if (vt->data == nullptr) {
    Pal_Mem_free(vt);
    return Error_OutOfMemory;
  }
  *out = vt;
  return 0;
}

Edr_Sel_TextData *Edr_Sel_textData(Edr_Sel *sel) {
  // The equals function serves as the mark of this kind: a block of text has this one. A null
  // selection or block gives null too.
  if (sel == nullptr || sel->vt == nullptr || sel->vt->equals != textEquals) return nullptr;
  return dataOf(sel->vt);
}

int Edr_Sel_Internal_createCaretSelection(Edr *doc, Edr_Obj obj, int32_t offset, int after, Edr_Sel **out) {
  *out = nullptr;
  if (isSpreadsheet(doc)) return 0;
  Edr_Sel_VTable *vt = nullptr;
  int err = newSelection(doc, &vt);
  if (err != 0) return err;
  int ends = 0;
  // Stepping forward by one would carry the caret out of this block to the start of the next
  // paragraph or cell. A paragraph with a mark of its own does not come here from its text,
  // because the mark follows in the same block.
  if (after && isText(obj) && offset == lengthOf(doc, obj) - 1) err = endsBlock(doc, obj, &ends);
  if (err == 0 && ends) {
    // After the last character of a paragraph or cell without a mark of
    // its own: the caret stays at the end of that text.
    err = setSingle(doc, dataOf(vt), obj, offset + 1, offset + 1);
  } else if (err == 0) {
    err = setSingle(doc, dataOf(vt), obj, offset, offset);
    // Both ends step over the character, one after the other, and so meet again as a caret.
    if (err == 0 && after) err = moveForward(doc, dataOf(vt), 1, 1);
    if (err == 0 && after) err = moveForward(doc, dataOf(vt), 0, 1);
  }
  return finish(doc, vt, err, out);
}

int Edr_Sel_Internal_createCharacterSelection(Edr *doc, Edr_Obj obj, int32_t offset, Edr_Sel **out) {
  *out = nullptr;
  if (isSpreadsheet(doc)) return 0;
  Edr_Sel_VTable *vt = nullptr;
  int err = newSelection(doc, &vt);
  if (err != 0) return err;
  err = setSingle(doc, dataOf(vt), obj, offset, offset);
  // When the end cannot advance, the result is a caret in front of the character.
  if (err == 0) err = moveForward(doc, dataOf(vt), 1, 1);
  return finish(doc, vt, err, out);
}

// The ends are stored as given: they are not put in order, and spreadsheets are not refused. The
// caller must name the earlier position first. The end is exclusive.
int Edr_Sel_Internal_createRangeSelection(Edr *doc, Edr_Obj first, int32_t start, Edr_Obj last, int32_t end,
                                          Edr_Sel **out) {
  *out = nullptr;
  Edr_Sel_VTable *vt = nullptr;
  int err = newSelection(doc, &vt);
  if (err != 0) return err;
  err = setFirst(doc, dataOf(vt), first, start);
  if (err == 0) err = setLast(doc, dataOf(vt), last, end);
  return finish(doc, vt, err, out);
}

// Selects the word around a character. In "the cat sat", a tap on offset 5 first selects the "a",
// then goes back to 4 and forward to 7. The space takes the end to 8, as more text follows, and 7
// is kept as the word's own end.
int Edr_Sel_Internal_createWordSelection(Edr *doc, Edr_Obj obj, int32_t offset, Edr_Sel **out) {
  *out = nullptr;
  if (isSpreadsheet(doc)) return 0;
  Edr_Sel_VTable *vt = nullptr;
  int err = newSelection(doc, &vt);
  if (err != 0) return err;
  Edr_Sel_TextData *d = dataOf(vt);
  err = setSingle(doc, d, obj, offset, offset);
  if (err == 0) err = moveForward(doc, d, 1, 1);
  if (err == 0 && !isCaret(d)) {
    uint16_t c = 0;
    // The character just selected. When it was the last of its object, the end has already moved
    // on to the start of the next one, and the character has to be fetched from the object before.
    if (d->end > 0) {
      c = charAt(doc, d->last, (int32_t)d->end - 1);
    } else {
      Edr_Obj prev = nullptr;
      err = nearest(doc, 0, d->last, &prev);
      if (prev != nullptr) {
        c = charAt(doc, prev, lengthOf(doc, prev) - 1);
        Edr_Object_releaseReference(doc, prev);
      }
    }
    // A space reaches back as well, so tapping the space after a word picks that word. Punctuation
    // does not, and is selected by itself with any spaces after it.
    if (err == 0 && (isAsciiSpace(c) || !wordBoundary(c))) {
      for (;;) {
        uint16_t before = characterBefore(doc, d);
        if (wordBoundary(before)) break;
        Edr_Obj was = d->first;
        intptr_t wasStart = d->start;
        err = moveBackward(doc, d, 0, 1);
        // Stops when a move changes nothing, so the loop ends even where the start can go no
        // further back.
        if (err != 0 || (d->first == was && d->start == wasStart)) break;
      }
    }
    if (err == 0 && !wordBoundary(c)) err = extendEndTo(doc, d, wordBoundary);
    // The spaces after the word go with it when more of its paragraph
    // follows them; those that end the paragraph stay.
    Edr_Obj wordLast = nullptr;
    intptr_t wordEnd = d->end;
    if (err == 0) err = claimInto(doc, &wordLast, d->last);
    if (err == 0) err = extendEndTo(doc, d, isNotSpace);
    // Some spaces were taken in. They are given back when they reach the end of the paragraph or
    // cell.
    if (err == 0 && (d->last != wordLast || d->end != wordEnd)) {
      uint16_t after = characterAfter(doc, d);
      if (endStartsAParagraph(doc, d) || after == 0 || after == ParagraphMark) {
        err = setLast(doc, d, wordLast, (int32_t)wordEnd);
      } else {
        // Typing over the word keeps the spaces.
        d->wordEnd = wordEnd;
        // Must come after the last change of either end, because setFirst and setLast forget this
        // value. setTextChunk uses it to put the end back before typing replaces the word.
        err = claimInto(doc, &d->wordLast, wordLast);
      }
    }
    (void)claimInto(doc, &wordLast, nullptr); // clearing the slot cannot fail
  }
  return finish(doc, vt, err, out);
}

int Edr_Sel_Internal_Text_createGroupSelection(Edr *doc, Edr_Obj obj, Edr_Sel **out) {
  *out = nullptr;
  if (isSpreadsheet(doc)) return 0;
  Edr_Obj block = nullptr;
  Edr_readLockDocument(doc);
  int err = Edr_Internal_Obj_findAncestorBlock(doc, obj, &block);
  if (err == 0 && block != nullptr) err = Edr_Object_claimReference(doc, block);
  Edr_readUnlockDocument(doc);
  if (err != 0 || block == nullptr) return err;
  // The first selectable descendant of the block.
  Edr_Obj first = nullptr;
  Edr_Sel_Counters *counters = Edr_Sel_counters(doc->context);
  Edr_readLockDocument(doc);
  Stepper s = {doc, block, 1, 0};
  // Starts at the block itself with its children allowed, so the first step goes into it. The
  // ancestor test keeps the walk from running on into the next paragraph when the block holds
  // nothing selectable.
  for (Edr_Obj o = stepForward(&s, false); err == 0 && o != nullptr && Edr_Object_isAncestor(o, block);
       o = stepForward(&s, false)) {
    if (counters != nullptr) counters->textVisits++;
    int verdict = 0;
    err = judge(doc, o, &verdict);
    if (err == 0 && verdict == 1) {
      err = Edr_Object_claimReference(doc, o);
      if (err == 0) first = o;
      break;
    }
  }
  Edr_readUnlockDocument(doc);
  // A block with nothing selectable gives no selection and, unless something failed, no error.
  if (err != 0 || first == nullptr) {
    Edr_Object_releaseReference(doc, block);
    return err;
  }
  Edr_Sel_VTable *vt = nullptr;
  err = newSelection(doc, &vt);
  if (err == 0) {
    Edr_Sel_TextData *d = dataOf(vt);
    err = setSingle(doc, d, first, 0, 0);
    Edr_Obj cur = first;
    Edr_Object_claimReference(doc, cur);
    // Moves the end to the start of each further object in the block. It finishes at offset 0 of
    // the last one, which is therefore not selected itself; in a paragraph that is usually the
    // mark.
    while (err == 0) {
      Edr_Obj next = nullptr;
      int contiguous = 1;
      err = nearest(doc, 1, cur, &next, nullptr, &contiguous);
      if (err != 0 || next == nullptr) break;
      Edr_readLockDocument(doc);
      bool inBlock = Edr_Object_isAncestor(next, block);
      Edr_readUnlockDocument(doc);
      if (!contiguous || !inBlock) {
        Edr_Object_releaseReference(doc, next);
        break;
      }
      err = setLast(doc, d, next, 0);
      Edr_Object_releaseReference(doc, cur);
      cur = next;
    }
    Edr_Object_releaseReference(doc, cur);
    err = finish(doc, vt, err, out);
  }
  Edr_Object_releaseReference(doc, first);
  Edr_Object_releaseReference(doc, block);
  return err;
}

namespace {

int32_t parentStyle(Edr *doc, Edr_Obj obj) {
  Edr_Obj parent = nullptr;
  Edr_readLockDocument(doc);
  parent = obj->parent;
  Edr_readUnlockDocument(doc);
  int32_t id = 0;
  // 0 stands for a parent without a style as well as for a missing parent or a failed lookup, so
  // such objects match one another.
  if (parent != nullptr && Edr_Obj_getGroupStyleByIndex(doc, parent, 0, &id) != 0) id = 0;
  return id;
}

} // namespace

// Selects the stretch of neighbours around obj that share its paragraph and its parent's style.
// With A and B of one style and C of another, starting from B, the end goes to C at offset 0 and
// stops there, then the start goes back to A. The selection covers A and B.
int Edr_Sel_Internal_createAutoSelection(Edr *doc, Edr_Obj obj, Edr_Sel **out) {
  *out = nullptr;
  if (isSpreadsheet(doc)) return 0;
  Edr_Sel_VTable *vt = nullptr;
  int err = newSelection(doc, &vt);
  if (err != 0) return err;
  Edr_Sel_TextData *d = dataOf(vt);
  err = setSingle(doc, d, obj, 0, 0);
  int32_t reference = parentStyle(doc, obj);
  // Forward: each visited object becomes the end, the breaking one too.
  Edr_Obj cur = nullptr;
  if (err == 0) err = claimInto(doc, &cur, obj);
  bool reachedEnd = true;
  while (err == 0) {
    Edr_Obj next = nullptr;
    int depth = 0, contiguous = 1;
    err = nearest(doc, 1, cur, &next, &depth, &contiguous);
    if (err != 0 || next == nullptr) break;
    // Set before the test, because the end is exclusive: the object that breaks the run is exactly
    // where the selection has to end.
    err = setLast(doc, d, next, 0);
    bool continues = depth <= 2 && contiguous && !isParagraphMark(doc, next) && parentStyle(doc, next) == reference;
    int claimed = claimInto(doc, &cur, next);
    Edr_Object_releaseReference(doc, next);
    if (err == 0) err = claimed;
    // The walk can go on only while cur holds the new object. next has been released by now in
    // either case.
    if (claimed != 0) break;
    if (!continues) {
      reachedEnd = false;
      break;
    }
  }
  // At the end of the scope the run ends at its last object's end.
  if (err == 0 && reachedEnd && cur != nullptr) err = setLast(doc, d, cur, lengthOf(doc, cur));
  (void)claimInto(doc, &cur, nullptr); // clearing the slot cannot fail
  if (err == 0) err = claimInto(doc, &cur, obj);
  while (err == 0) {
    Edr_Obj prev = nullptr;
    int depth = 0, contiguous = 1;
    err = nearest(doc, 0, cur, &prev, &depth, &contiguous);
    if (err != 0 || prev == nullptr) break;
    bool continues = depth <= 2 && contiguous && !isParagraphMark(doc, prev) && parentStyle(doc, prev) == reference;
    // Unlike the end, the start is inclusive, so it moves only to objects that belong to the run.
    if (continues) err = setFirst(doc, d, prev, 0);
    int claimed = claimInto(doc, &cur, prev);
    Edr_Object_releaseReference(doc, prev);
    if (err == 0) err = claimed;
    if (claimed != 0 || !continues) break;
  }
  (void)claimInto(doc, &cur, nullptr); // clearing the slot cannot fail
  return finish(doc, vt, err, out);
}
