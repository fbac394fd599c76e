/*
 * Creates, links and frees the layout states of a section, and runs the block stack and the
 * counter stack they share. The first state brings the shared record with one reference; a child
 * copies a template state and adds a reference, and the record is freed when the last holder lets
 * go. Two pairs of calls must balance: pushBlock and popBlock around a nested block, redirectFlow
 * and restoreFlow around content sent to another list. Counter frames are linked through one head
 * word in the first state, so a push through one state shows in its copies.
 */
#include "libraries/layout/layout_state.h"


#include "libraries/edr/tree/edr_document.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_utils.h"
#include "libraries/layout/number.h"
#include "libraries/layout/packer.h"
#include "libraries/layout/static_object.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style_ids.h"

// The state is the first member of the allocation, so Layout_State_destroy on it also frees the
// counter frame and flag words behind it. Child states point at those words, so this state must
// outlive them. Null means out of memory, with nothing left allocated.
Layout_State *Layout_State_createFirstState(Edr *doc) {
  Layout_StateFirst *f = (Layout_StateFirst *)Pal_Mem_calloc(1, sizeof(Layout_StateFirst));
  if (f == nullptr) return nullptr;
  Layout_StateShared *sh = (Layout_StateShared *)Pal_Mem_calloc(1, sizeof(Layout_StateShared));
  if (sh == nullptr) {
    Pal_Mem_free(f);
    return nullptr;
  }
  sh->refCount = 1;
  Layout_State *s = &f->state;
  s->shared = sh;
  Layout_Box_invalidate(&s->blockBox);
  // The head pointer must be in place before the push, which writes through it. The head is still
  // null from calloc, so the first frame ends the chain.
  s->counterHead = &f->counterHead;
  Layout_Counter_push(&f->firstFrame, s);
  s->insideTable = &f->insideTable;
  s->tablePass = &f->tablePass;
  s->pageSequence = &sh->pageSequence;
  s->tableData = sh->tableData;
  s->colData = sh->colData;
  s->doc = doc;
  // A null document is allowed and leaves ctx and layoutContext null.
  if (doc != nullptr) {
    s->ctx = doc->context;
    if (doc->visualRecord != nullptr) s->layoutContext = doc->visualRecord->layout;
  }
  s->flags = Layout_Flag_Wrap;
  s->mode = 0;
  return s;
}

Layout_State *Layout_State_create(void) {
  return (Layout_State *)Pal_Mem_calloc(1, sizeof(Layout_State));
}

// A shallow copy: sibling, parent and children links come along and still belong to src. Any
// reference dst held before is overwritten, not released, so dst must not hold one.
void Layout_State_copy(Layout_State *dst, const Layout_State *src) {
  *dst = *src;
  if (dst->shared != nullptr) Layout_StateShared_addRef(dst->shared);
}

int Layout_StateList_create(Layout_StateList **list, Layout_State *first) {
  *list = (Layout_StateList *)Pal_Mem_calloc(1, sizeof(Layout_StateList));
  if (*list == nullptr) return 1;
  if (first != nullptr) Layout_StateList_add(*list, first);
  return 0;
}

// Both allocations come before the copy, so a failure frees a child that holds no shared reference
// yet. The template need not be the parent.
int Layout_State_newChild(Layout_State *parent, Layout_State **child, const Layout_State *tmpl) {
  *child = nullptr;
  Layout_State *c = Layout_State_create();
  if (c == nullptr) return 1;
  if (parent->children == nullptr) {
    if (Layout_StateList_create(&parent->children, nullptr) != 0) {
      Pal_Mem_free(c);
      return 1;
    }
  }
  Layout_State_copy(c, tmpl);
  // The copied links are the template's. Left in place, its children would hang under two states
  // and be destroyed twice.
  c->nextSibling = c->prevSibling = nullptr;
  c->children = nullptr;
  c->parent = parent;
  Layout_StateList_add(parent->children, c);
  *child = c;
  return 0;
}

// Clearing the pointer makes a second call harmless: finalise followed by destroy gives up one
// reference, not two.
void Layout_State_finalise(Layout_State *state) {
  if (state->shared != nullptr) Layout_StateShared_deleteRef(state->shared);
  state->shared = nullptr;
}

void Layout_State_destroy(Layout_State *state) {
  if (state == nullptr) return;
  Layout_State_finalise(state);
  Pal_Mem_free(state);
}

void Layout_StateShared_addRef(Layout_StateShared *shared) { shared->refCount++; }

void Layout_StateShared_deleteRef(Layout_StateShared *shared) {
  if (shared == nullptr || --shared->refCount > 0) return;
  // The walk starts at the bottom, not the top, because popped records stay linked above the top
  // for reuse.
  Layout_BlockRecord *r = shared->bottom;
  while (r != nullptr) {
    Layout_BlockRecord *n = r->newer;
    Pal_Mem_free(r);
    r = n;
  }
  Layout_InlineGroup_rewindList(&shared->groups[0], nullptr);
  Layout_InlineGroup_rewindList(&shared->groups[1], nullptr);
  Pal_Mem_free(shared->lineage);
  if (shared->marker != nullptr) Edr_Layout_StaticObject_destroy(shared->marker);
  if (shared->markerBorder != nullptr) Edr_Layout_StaticObject_destroy(shared->markerBorder);
  Pal_Mem_free(shared->chartTypes); // the chart code's type cache: one plain block
  Pal_Mem_free(shared);
}

// Records are kept after a pop: with three made and one still in use, the next push takes the
// second without allocating. On failure it returns 1 before the state or the stack top has
// changed.
int Layout_State_pushBlock(Layout_State *s) {
  Layout_StateShared *sh = s->shared;
  Layout_BlockRecord *r;
  if (sh->top != nullptr) {
    r = sh->top->newer;
    if (r == nullptr) {
      r = (Layout_BlockRecord *)Pal_Mem_calloc(1, sizeof(Layout_BlockRecord));
      if (r == nullptr) return 1;
      r->older = sh->top;
      sh->top->newer = r;
    }
  } else {
    r = sh->bottom;
    if (r == nullptr) {
      r = (Layout_BlockRecord *)Pal_Mem_calloc(1, sizeof(Layout_BlockRecord));
      if (r == nullptr) return 1;
      sh->bottom = r;
    }
  }
  r->flags = s->flags;
  r->containingWidth = s->containingWidth;
  r->positionedBox = s->positionedBox;
  r->blockBox = s->blockBox;
  r->rightmostX = s->rightmostX;
  r->lowestY = s->lowestY;
  r->lineList = s->lineList;
  r->block = s->block;
  // The nested block gathers its own extent from here. The block fields keep the outer values
  // until Layout_State_CurrentBlock_init overwrites them.
  Layout_Box_invalidate(&s->blockBox);
  sh->top = r;
  return 0;
}

// The nested block's clearance and margins are used first, since restoring the record's block
// overwrites them. An empty stack changes nothing.
void Layout_State_popBlock(Layout_State *s) {
  Layout_StateShared *sh = s->shared;
  Layout_BlockRecord *r = sh->top;
  if (r == nullptr) return;
  if (s->block.savedClearance != Layout_Unset && s->packer != nullptr)
    Packer_setClearance(s->packer, s->block.savedClearance);
  BoundingBox box = s->blockBox;
  // The outer block's extent takes in the nested side margins: a box from 100 to 500 with margins
  // 20 and 30 joins as 80 to 530. A large negative right margin stops at zero width.
  if (Layout_Box_valid(&box)) {
    box.x0 = Layout_sat((int64_t)box.x0 - s->block.margins.left);
    int32_t x1 = Layout_sat((int64_t)box.x1 + s->block.margins.right);
    box.x1 = x1 > box.x0 ? x1 : box.x0;
  }
  BoundingBox saved = r->blockBox;
  Layout_Box_join(&saved, &box);
  s->blockBox = saved;
  s->flags = r->flags;
  s->containingWidth = r->containingWidth;
  s->positionedBox = r->positionedBox;
  s->lineList = r->lineList;
  // These two are merged, not restored, so the outer block still knows how far nested content
  // reached. y grows upward, hence the smaller value is lower.
  if (r->rightmostX > s->rightmostX) s->rightmostX = r->rightmostX;
  if (r->lowestY < s->lowestY) s->lowestY = r->lowestY;
  s->block = r->block;
  sh->top = r->older;
}

// Reads flags and display set by Layout_State_CurrentBlock_init, so call it after that. A table
// needs a packer only while the shared table-pass word is nonzero.
int Layout_State_blockNeedsPacker(const Layout_State *s) {
  if (s->flags & (Layout_Flag_Floated | Layout_Flag_Marquee | Layout_Flag_OverflowHidden |
                  Layout_Flag_Absolute | Layout_Flag_Overflow))
    return 1;
  if (s->block.display == Edr_StyleV_KeldaNewContextBlock) return 1;
  return s->block.display == Edr_StyleV_Table && s->tablePass != nullptr && *s->tablePass != 0;
}

/* ---- state lists ----------------------------------------------------------------- */

void Layout_StateList_add(Layout_StateList *list, Layout_State *state) {
  // The state's old links are overwritten, so take it out of another list first.
  state->nextSibling = nullptr;
  state->prevSibling = list->last;
  if (list->last != nullptr)
    list->last->nextSibling = state;
  else
    list->first = state;
  list->last = state;
}

// List ends are compared with the state itself, so a state with null links that is not in the list
// leaves it unchanged.
void Layout_StateList_remove(Layout_StateList *list, Layout_State *state) {
  if (state->prevSibling != nullptr)
    state->prevSibling->nextSibling = state->nextSibling;
  else if (list->first == state)
    list->first = state->nextSibling;
  if (state->nextSibling != nullptr)
    state->nextSibling->prevSibling = state->prevSibling;
  else if (list->last == state)
    list->last = state->prevSibling;
  state->nextSibling = state->prevSibling = nullptr;
}

// Frees the list head alone; its states live on.
void Layout_StateList_destroy(Layout_StateList *list) { Pal_Mem_free(list); }

// Children go before their parent, so the words in a section's first state stay valid while states
// below it are torn down.
void Layout_StateList_recDestroy(Layout_StateList *list) {
  if (list == nullptr) return;
  Layout_State *s = list->first;
  while (s != nullptr) {
    Layout_State *next = s->nextSibling;
    Layout_StateList_recDestroy(s->children);
    Layout_State_destroy(s);
    s = next;
  }
  Layout_StateList_destroy(list);
}

void Layout_StateList_finish(Layout_StateList *list) {
  Layout_State *s = list->first;
  while (s != nullptr) {
    // Read before the callback, so the walk does not touch the state afterwards. The callback gets
    // a local pointer and may replace it.
    Layout_State *next = s->nextSibling;
    if (s->finishFn != nullptr) {
      Layout_State *p = s;
      s->finishFn(&p, 0);
    }
    s = next;
  }
}

/* ---- counters -------------------------------------------------------------------- */

void Layout_Counter_push(Layout_CounterFrame *frame, Layout_State *state) {
  // The frame is the caller's storage and is linked in place, so it must stay alive until popped.
  frame->value = 0;
  frame->next = *state->counterHead;
  *state->counterHead = frame;
}

void Layout_Counter_pop(Layout_State *state) {
  Layout_CounterFrame *head = *state->counterHead;
  if (head != nullptr) *state->counterHead = head->next;
}

void Layout_Counter_increment(Layout_State *state) {
  Layout_CounterFrame *head = *state->counterHead;
  if (head != nullptr && head->value < 0x7FFFFFFF) head->value++;
}

int32_t Layout_Counter_getCounter(const Layout_State *state) {
  Layout_CounterFrame *head = *state->counterHead;
  return head != nullptr ? head->value : 0;
}

// With open counters 2 (outer) and 3 (inner) in Arabic numbers, a paginated section gives "2.3. "
// and another gives "3. ". With no counter above 0 the text is a single space.
uint16_t *Layout_Counter_getText(Layout_State *state, int32_t style) {
  int paginated = state->pageSequence != nullptr && state->pageSequence->paginated == 1;
  // The numbers, innermost first, bounded by the frames on the stack.
  int32_t count = 0;
  for (Layout_CounterFrame *f = *state->counterHead; f != nullptr; f = f->next)
    if (f->value > 0) count++;
  if (!paginated && count > 1) count = 1;
  int32_t *values = nullptr;
  if (count > 0) {
    values = (int32_t *)Pal_Mem_malloc(sizeof(int32_t) * (size_t)count);
    if (values == nullptr) return nullptr;
    int32_t i = 0;
    for (Layout_CounterFrame *f = *state->counterHead; f != nullptr && i < count; f = f->next)
      if (f->value > 0) values[i++] = f->value;
  }
  uint16_t sep = '.';
  switch (style) {
  case Edr_StyleV_AlphaLcParenR: case Edr_StyleV_AlphaUcParenR: case Edr_StyleV_ArabicParenR:
  case Edr_StyleV_RomanLcParenR: case Edr_StyleV_RomanUcParenR:
    sep = ')';
    break;
  default:
    break;
  }
  // Two units for the final space and the terminator, then each number's length plus its
  // separator. For 12 and 3 that is 2 + 3 + 2 = 7, which "12.3. " and its zero fill exactly.
  size_t length = 2;
  for (int32_t i = 0; i < count; i++) length += (size_t)Number_num2string(values[i], style, nullptr) + 1;
  uint16_t *text = (uint16_t *)Pal_Mem_malloc(sizeof(uint16_t) * length);
  if (text == nullptr) {
    Pal_Mem_free(values);
    return nullptr;
  }
  size_t n = 0;
  for (int32_t i = count - 1; i >= 0; i--) {
    n += (size_t)Number_num2string(values[i], style, text + n);
    text[n++] = sep;
  }
  text[n++] = ' ';
  text[n] = 0;
  Pal_Mem_free(values);
  return text;
}

// Six fields are saved; flags, the line list and the current block are not, and stay as the
// redirected content leaves them.
void Layout_State_redirectFlow(Layout_State *state, Edr_Layout_List *list, Packer *packer, const BoundingBox *box,
                               Layout_FlowTarget *saved) {
  *saved = {state->list, state->packer, state->containingWidth, state->positionedBox, state->blockBox,
            state->breakFn};
  state->list = list;
  state->packer = packer;
  state->containingWidth = box->x1 - box->x0;
  state->positionedBox = *box;
  state->breakFn = Layout_Page_neverBreak;
  Layout_Box_invalidate(&state->blockBox);
}

// The block box measured during the redirect is lost here, so read it first.
void Layout_State_restoreFlow(Layout_State *state, const Layout_FlowTarget *saved) {
  state->list = saved->list;
  state->packer = saved->packer;
  state->containingWidth = saved->containingWidth;
  state->positionedBox = saved->positionedBox;
  state->blockBox = saved->blockBox;
  state->breakFn = saved->breakFn;
}
