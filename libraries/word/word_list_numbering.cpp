// List editing of .doc documents: the members of a list, their numbering,
// the number and bullet texts the paragraphs show, and the list edits
// (levels, indents, styles, restarts, removal) behind the edit context's
// list slots. See word_list_edit.h.
#include "libraries/word/word_list_edit.h"

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_clone.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/edr_edit_calls.h"
#include "libraries/word/word_edit.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/word/word_lists.h"
#include "libraries/word/word_privdata.h"
#include "libraries/word/word_records.h"
#include "libraries/word/word_style.h"

namespace {

enum { Type_Paragraph = 16, Type_Run = 25 };
enum { Nfc_Bullet = 23 };

void release(Edr *doc, Edr_Obj obj) {
  if (obj != nullptr) Edr_Obj_releaseHandle(doc, obj);
}

// The -1 for null and for objects that are no group matches none of the type codes, so callers can
// compare the result without a test of their own.
int32_t typeOf(Edr *doc, Edr_Obj obj) {
  int32_t t = -1;
  if (obj != nullptr && Edr_Obj_isGroup(doc, obj)) Edr_Obj_getGroupType(doc, obj, &t);
  return t;
}

// Running state of one walk over the members, indexed by level from 0. The level pointers are
// borrowed from the members' own lists and hold for the length of the walk.
struct NumberingState {
  Export_Lvl *levels[9]; // the level object last seen at each level
  int32_t current[9];
  int32_t start[9];
  int seen[9];
};

// A result other than 0 ends the walk and becomes the result of calculateNumbering.
typedef int (*NumberingFn)(Edr *doc, Edr_Obj member, NumberingState *state, const Word_ListMembers *members,
                           void *out);

// A one-value read of a modifier in a level's property list.
bool readSprm(const uint8_t *grpprl, uint8_t length, uint16_t sprm, int32_t *value) {
  if (grpprl == nullptr || length == 0) return false;
  // Has to start at 0, since the handler clears it itself but is not called for a list without
  // modifiers. The handler stops the walk at a match, so no later modifier resets it.
  int found = 0;
  MSWord_SprmProbe probe = {sprm, value, 0, &found};
  MSWord_Sprm_traverseSprmInfo(grpprl, length, Word_Ident8, readOrSetSprmVal, &probe);
  return found != 0;
}

// Overwrites the operand in place, so the property list keeps its length. A modifier that is not
// there is not added, and the result is then false.
bool writeSprm(uint8_t *grpprl, uint8_t length, uint16_t sprm, int32_t value) {
  if (grpprl == nullptr || length == 0) return false;
  int found = 0;
  MSWord_SprmProbe probe = {sprm, &value, 1, &found};
  MSWord_Sprm_traverseSprmInfo(grpprl, length, Word_Ident8, readOrSetSprmVal, &probe);
  return found != 0;
}

// Calls fn for the paragraph and every member after it, with the numbers
// each has; members of other lists are passed over unless allLists.
int calculateNumbering(Edr *doc, Edr_Obj paragraph, const Word_ListMembers *members, int allLists, int stopAfterFirst,
                       NumberingFn fn, void *out) {
  // The walk starts at the first member even when a later paragraph is asked for, because its
  // number depends on the members before it. For levels 0, 0, 1, 1, 0, each starting at 1, the
  // numbers are 1, 2, 1, 2, 3.
  Export_Lst *list = nullptr;
  Export_Lvl *level = nullptr;
  int number = 0;
  getLstLvlAndLevel(doc, paragraph, &list, &level, &number);
  if (list == nullptr) return Error_BadArgument;
  Export_Lst *entry = getLevelList(doc, list->lsid);
  NumberingState state = {};
  for (int l = 0; l < 9; l++) {
    state.start[l] = entry != nullptr && entry->levels[l] != nullptr ? entry->levels[l]->iStartAt : 1;
    state.current[l] = state.start[l];
  }
  // The first member counted sets this to its own level, so it is not taken for a step deeper.
  int previous = -1;
  bool reached = false;
  for (int i = 0; i < members->handles.count; i++) {
    Edr_Obj member = members->handles.items[i];
    Export_Lst *ml = nullptr;
    Export_Lvl *lv = nullptr;
    int n = 0;
    getLstLvlAndLevel(doc, member, &ml, &lv, &n);
    if (ml == nullptr || lv == nullptr || (ml->lsid != list->lsid && !allLists)) continue;
    int l = n - 1;
    if (previous < 0) previous = l;
    state.levels[l] = lv;
    bool count;
    // A deeper level than the member before, or another start value, begins the level afresh. The
    // member then shows the start itself, except on the way back up, where it is counted one on.
    if (state.start[l] != lv->iStartAt || l > previous) {
      state.start[l] = lv->iStartAt;
      state.current[l] = lv->iStartAt;
      state.seen[l] = 0;
      count = l < previous;
    } else {
      count = state.seen[l] || l < previous;
    }
    if (count) {
      // Counting at a level sends the deeper ones back to their starts, so the sub-items under the
      // next item begin again.
      for (int d = l + 1; d < 9; d++) state.current[d] = state.start[d];
      state.current[l]++;
    }
    if (member == paragraph) reached = true;
    if (reached) {
      int err = fn(doc, member, &state, members, out);
      if (err != 0) return err;
      if (stopAfterFirst) return 0;
    }
    // From now on another member at the same level counts up instead of repeating the start value.
    for (int d = 0; d < 9; d++) state.seen[d] = 1;
    previous = l;
  }
  return 0;
}

// Used with stopAfterFirst to fetch the number of a single paragraph; out must point to an
// int32_t.
int getNumberCallback(Edr *doc, Edr_Obj member, NumberingState *state, const Word_ListMembers *, void *out) {
  Export_Lst *list = nullptr;
  Export_Lvl *level = nullptr;
  int n = 0;
  getLstLvlAndLevel(doc, member, &list, &level, &n);
  if (level == nullptr) return Error_BadArgument;
  *(int32_t *)out = state->current[n - 1];
  return 0;
}

// Sets or removes properties of the group's own rule through the hooks.
int ownProperties(Edr *doc, Edr_Obj group, Edr_Style_Property *p, int count, int remove) {
  int err = Edr_Hooks_selUpdateGroupStyleProp(doc, p, count, group, remove);
  // The properties are used up whether the update worked or not, so a caller must initialise the
  // array again before its next call, as updateTxtGroup does.
  for (int i = 0; i < count; i++) Edr_Style_destroyProperty(&p[i]);
  return err;
}

// Puts text (taken; may be null) into the paragraph's number text group,
// making, restyling or removing the group as the paragraph's old list type
// asks.
int updateTxtGroup(Edr *doc, Edr_Obj paragraph, int32_t listType, uint16_t *text, const char *font,
                   const uint8_t *colour) {
  Edr_Obj group = nullptr, target = nullptr;
  // The first run of the paragraph serves as the number text for a listed paragraph and as the
  // pattern for a new one. Without a run nothing is shown, and the text still has to be freed
  // here.
  int err = Word_EditUtils_getSuccessorOfType(doc, paragraph, Type_Run, 0, &group);
  if (err != 0 || group == nullptr) {
    Pal_Mem_free(text);
    return err;
  }
  // Above 1 the paragraph was in no list and its first run is real content. That run is therefore
  // copied, and the copy goes in front to carry the number.
  if (listType > 1) {
    if (text != nullptr) {
      Edr_Obj copy = nullptr;
      err = Edr_Obj_cloneCreate(doc, group, 0, doc, &copy);
      if (err == 0) err = Edr_insertObject(doc, paragraph, Edr_InsertPosition_FirstChild, copy, &target);
      release(doc, copy);
    }
  } else if (text == nullptr) {
    // The variable is cleared before the object is destroyed, so that the release at the end
    // passes over it.
    Edr_Obj doomed = group;
    group = nullptr;
    err = Edr_Obj_destroy(doc, doomed);
  } else {
    Export_Lst *list = nullptr;
    Export_Lvl *level = nullptr;
    int n = 0;
    getLstLvlAndLevel(doc, paragraph, &list, &level, &n);
    bool numbered = level != nullptr && level->nfc != Nfc_Bullet;
    // When a bullet becomes a number, or a bullet has no font of its own, the group takes over the
    // looks of the run behind it, so the old bullet's font does not stay on the new text.
    if ((listType == 0 && numbered) || (!numbered && font == nullptr)) {
      Edr_Obj next = nullptr;
      (void)Edr_Obj_getNextSibling(doc, group, &next); // null when there is none
      if (typeOf(doc, next) == Type_Run) err = Edr_Obj_copyGroupTypeAndStyles(doc, group, next);
      release(doc, next);
    }
    // The old text goes first, because the new one is inserted as first child and would otherwise
    // stand beside it.
    Edr_Obj old = nullptr;
    if (err == 0) err = Edr_Obj_getFirstChild(doc, group, &old);
    if (err == 0 && old != nullptr) {
      err = Edr_Obj_destroy(doc, old);
      old = nullptr;
    }
    release(doc, old);
    // A second handle on the same group, since target and group are both released at the end.
    if (err == 0) Edr_Obj_claimHandle(doc, group, &target);
  }
  if (err == 0 && target != nullptr) {
    Edr_Style_Property p[2];
    Edr_Style_initialiseProperty(&p[0]);
    Edr_Style_setPropertyType(&p[0], Edr_StyleP_Visibility, Edr_StyleV_Visible);
    // The first entry removes the group's own visibility. Its own colour goes too when none is
    // given, so a colour left by an earlier bullet does not remain.
    int removals = 1;
    if (colour == nullptr) {
      Edr_Style_initialiseProperty(&p[1]);
      Edr_Style_setPropertyType(&p[1], Edr_StyleP_Color, Edr_StyleV_None);
      removals = 2;
    }
    err = ownProperties(doc, target, p, removals, 1);
    int adds = 0;
    if (err == 0 && font != nullptr) {
      uint16_t *family = ustrdupchar(font);
      if (family == nullptr) err = Error_OutOfMemory;
      Edr_Style_initialiseProperty(&p[adds]);
      if (family != nullptr) Edr_Style_setPropertyString(&p[adds++], Edr_StyleP_FontFamily, family, (int32_t)ustrlen(family));
    }
    if (err == 0 && colour != nullptr) {
      Edr_Style_initialiseProperty(&p[adds]);
      Edr_Style_setPropertyColor(&p[adds++], Edr_StyleP_Color, colour);
    }
    if (err == 0 && adds > 0) err = ownProperties(doc, target, p, adds, 0);
    if (err == 0) err = Edr_Primitive_text(doc, target, Edr_InsertPosition_FirstChild, nullptr, text, (int)ustrlen(text));
  }
  // The text is freed here, and on the early return above, whatever the outcome; callers must not
  // touch it after the call.
  Pal_Mem_free(text);
  release(doc, target);
  release(doc, group);
  return err;
}

// Appends the follow character (tab, space or nothing) to text (taken);
// the longer text or null when memory fails.
uint16_t *withFollow(uint16_t *text, size_t length, uint8_t follow) {
  // Room for one follow character and the closing zero: "1." has length 2 and gets 4 units. The
  // old text is freed on failure, so the caller can assign the result straight over its pointer.
  uint16_t *out = (uint16_t *)Pal_Mem_realloc(text, (length + 2) * sizeof *out);
  if (out == nullptr) {
    Pal_Mem_free(text);
    return nullptr;
  }
  if (follow == 0) out[length++] = 9;
  else if (follow == 1) out[length++] = ' ';
  out[length] = 0;
  return out;
}

// Builds the shown number from the level's text. With the text 0 . 1 . and rgbxchNums 1 and 3,
// current numbers 2 and 3 in decimal give "2.3.", then the follow character.
int updateEdrNumberingText(Edr *doc, Edr_Obj member, NumberingState *state, const Word_ListMembers *members, void *) {
  if (getListType(doc, member) != 1) return 0;
  Export_Lst *list = nullptr;
  Export_Lvl *lv = nullptr;
  int n = 0;
  getLstLvlAndLevel(doc, member, &list, &lv, &n);
  if (lv == nullptr || lv->xst == nullptr || lv->cch == 0) return 0;
  Export_Lst *entry = getLevelList(doc, list->lsid);
  uint16_t *text = nullptr;
  size_t length = 0;
  for (uint16_t u = 0; u < lv->cch; u++) {
    bool placeholder = false;
    // rgbxchNums counts places from 1 and uses 0 for none, so u + 1 is compared and zeros are
    // passed over.
    for (int k = 0; k < 9 && !placeholder; k++) placeholder = lv->rgbxchNums[k] != 0 && lv->rgbxchNums[k] == u + 1;
    uint16_t *piece = nullptr;
    uint16_t single[2] = {lv->xst[u], 0};
    // The character itself is the level index; the limit of 9 keeps it inside the arrays of the
    // state.
    if (placeholder && lv->xst[u] < 9) {
      int level = lv->xst[u];
      // The format of another level comes from the last member seen there, then from the
      // document's definition, and is decimal when neither has it.
      int nfc = level == n - 1                  ? lv->nfc
                : state->levels[level] != nullptr ? state->levels[level]->nfc
                : entry != nullptr && entry->levels[level] != nullptr ? entry->levels[level]->nfc
                                                                    : 0;
      int err = getListLevelNumberText(state->current[level], nfc, &piece);
      if (err != 0) {
        Pal_Mem_free(text);
        return err;
      }
    }
    const uint16_t *add = piece != nullptr ? piece : single;
    size_t addLength = (size_t)ustrlen(add);
    uint16_t *grown = (uint16_t *)Pal_Mem_realloc(text, (length + addLength + 1) * sizeof *grown);
    if (grown == nullptr) {
      Pal_Mem_free(piece);
      Pal_Mem_free(text);
      return Error_OutOfMemory;
    }
    text = grown;
    for (size_t i = 0; i < addLength; i++) text[length++] = add[i];
    text[length] = 0;
    Pal_Mem_free(piece);
  }
  text = withFollow(text, length, lv->ixchFollow);
  if (text == nullptr) return Error_OutOfMemory;
  // The type stored in members was taken when they were collected, before this text was made. It
  // tells updateTxtGroup whether a number group is already there, which the paragraph's present
  // list cannot.
  return updateTxtGroup(doc, member, Word_ListMembers_getType(members, member), text, nullptr, nullptr);
}

// Rewrites the bullet of a bulleted paragraph in its font and colour.
int updateEdrBullet(Edr *doc, Edr_Obj paragraph, int32_t listType) {
  // listType is the type before the edit and goes on to updateTxtGroup, while this test looks at
  // the list the paragraph has now.
  if (getListType(doc, paragraph) != 0) return 0;
  Export_Lst *list = nullptr;
  Export_Lvl *lv = nullptr;
  int n = 0;
  getLstLvlAndLevel(doc, paragraph, &list, &lv, &n);
  if (lv == nullptr || lv->xst == nullptr || lv->cch != 1) return 0;
  Export_PrivData *d = MSWord_Edr_Document_getPrivData(doc);
  const char *font = nullptr;
  char *fontOwned = nullptr;
  int32_t index = 0, colour = 0;
  uint8_t rgba[4];
  bool hasColour = readSprm(lv->grpprlChpx, lv->cbGrpprlChpx, 0x6870, &colour);
  if (hasColour)
    for (int i = 0; i < 4; i++) rgba[i] = (uint8_t)((uint32_t)colour >> (8 * i));
  // The operand is read with its sign, so the mask brings back the unsigned index. When the index
  // is outside the font table or has no name, the bullet character decides the font below.
  if (readSprm(lv->grpprlChpx, lv->cbGrpprlChpx, 0x4A4F, &index) && d != nullptr && (index & 0xFFFF) < d->fontCount &&
      d->fonts[index & 0xFFFF].name != nullptr) {
    fontOwned = Ustring_dupUnicodeToLatin1(d->fonts[index & 0xFFFF].name);
    if (fontOwned == nullptr) return Error_OutOfMemory;
    font = fontOwned;
  }
  uint16_t c = lv->xst[0];
  if (font == nullptr) font = getFontNameBySymbol(c);
  uint16_t *text = (uint16_t *)Pal_Mem_malloc(2 * sizeof *text);
  int err = text == nullptr ? (int)Error_OutOfMemory : 0;
  if (err == 0) {
    text[0] = c;
    text[1] = 0;
  }
  // Symbol and Wingdings characters become their Unicode forms.
  if (err == 0 && font != nullptr) {
    // The filter takes the font from a style rule, so a temporary rule holding nothing but the
    // family is made. It changes the text in place, which must happen before the follow character
    // is added.
    Edr_StyleRule *rule = nullptr;
    err = Edr_StyleRule_create(&rule);
    uint16_t *family = err == 0 ? ustrdupchar(font) : nullptr;
    if (err == 0 && family == nullptr) err = Error_OutOfMemory;
    if (err == 0) {
      Edr_Style_Property p;
      Edr_Style_initialiseProperty(&p);
      Edr_Style_setPropertyString(&p, Edr_StyleP_FontFamily, family, (int32_t)ustrlen(family));
      err = Edr_StyleRule_addProperty(rule, &p);
      Edr_Style_destroyProperty(&p);
    }
    if (err == 0) err = Word_Style_filterTextByFont(rule, text);
    Edr_StyleRule_destroy(rule);
  }
  if (err == 0) {
    text = withFollow(text, 1, lv->ixchFollow);
    if (text == nullptr) err = Error_OutOfMemory;
  }
  if (err == 0) {
    err = updateTxtGroup(doc, paragraph, listType, text, font, hasColour ? rgba : nullptr);
    // updateTxtGroup has freed the text, so the pointer is cleared before the common cleanup.
    text = nullptr;
  }
  Pal_Mem_free(text);
  Pal_Mem_free(fontOwned);
  return err;
}

/* ---- members --------------------------------------------------------------------------- */

int isParagraph(Edr *, Edr_Obj obj, int *, int *, void *, int *include) {
  *include = Edr_getObjectType(obj) == Edr_ObjectType_Group && Edr_getGroupData(obj)->type == Type_Paragraph;
  return 0;
}

struct MemberWalk {
  int32_t lsid;
  Word_ListMembers *members;
};

// The list type is recorded at the moment of collecting. An edit made later does not change it,
// and updateEdrNumbering and updateTxtGroup rely on the old value.
int addIfMember(Edr *doc, Edr_Obj paragraph, void *data) {
  MemberWalk *w = (MemberWalk *)data;
  Export_Lst *list = nullptr;
  EdrParser_Paragraph_getList(doc, paragraph, &list);
  if (list == nullptr || list->lsid != w->lsid) return 0;
  return Word_ListMembers_add(doc, w->members, paragraph, getListType(doc, paragraph));
}

// The members are initialised before anything can fail, so callers may finalise them after an
// error as well.
int membersOf(Edr *doc, Edr_Obj paragraph, Word_ListMembers *members, int32_t *lsid) {
  Word_ListMembers_initialise(members);
  Export_Lst *list = nullptr;
  EdrParser_Paragraph_getList(doc, paragraph, &list);
  if (list == nullptr) return Error_BadArgument;
  if (lsid != nullptr) *lsid = list->lsid;
  return getListMembersById(doc, list->lsid, members);
}

int renumberList(Edr *doc, int32_t lsid) {
  Word_ListMembers members;
  Word_ListMembers_initialise(&members);
  int err = getListMembersById(doc, lsid, &members);
  if (err == 0) err = updateEdrNumbering(doc, &members);
  Word_ListMembers_finalise(doc, &members);
  return err;
}

/* ---- levels and indents ---------------------------------------------------------------- */

int32_t ownLength(Edr *doc, Edr_Obj group, int32_t type, bool *found) {
  *found = false;
  Edr_StyleRule *rule = nullptr;
  Edr_Obj_getStyleRule(doc, group, &rule);
  const Edr_Style_Property *p = rule != nullptr ? Edr_StyleRule_getProperty(rule, type) : nullptr;
  int32_t v = 0;
  // A property of another kind, or none, leaves found false, which lets the caller tell a missing
  // length from a length of 0. The value is taken before the rule is destroyed.
  if (p != nullptr && Edr_Style_getPropertyValue(p) == Edr_StyleV__Length) {
    v = Edr_Style_getPropertyLength(p);
    *found = true;
  }
  Edr_StyleRule_destroy(rule);
  return v;
}

void setTabstop(Edr_Style_Property *p, int32_t position) {
  Edr_Style_Tabstops *tabs = nullptr;
  // Initialised before the tab stops are created, so the caller can still pass on and destroy the
  // property when that fails.
  Edr_Style_initialiseProperty(p);
  if (Edr_Style_Tabstops_create(&tabs, 1) != 0) return;
  Edr_Style_Tabstop stop = {position, 5, {0, 0, 0}};
  Edr_Style_Tabstops_fill(tabs, 0, &stop);
  Edr_Style_setPropertyTabstops(p, tabs);
}

// The paragraph's indents from its level's property list: left, first
// line and one tab stop, as far as the list gives them.
int applyLevelIndents(Edr *doc, Edr_Obj paragraph, const Export_Lvl *level) {
  // The values found are packed to the front of p, so a level without a left indent still sets the
  // others and count says how many to apply. A left indent of 720 twips becomes 0x8000.
  Edr_Style_Property p[3];
  int count = 0;
  int32_t left = 0, first = 0, tab = 0;
  if (readSprm(level->grpprlPapx, level->cbGrpprlPapx, 0x840F, &left)) {
    Edr_Style_initialiseProperty(&p[count]);
    Edr_Style_setPropertyLength(&p[count++], Edr_StyleP_MarginLeft, MSWord_twipsToInches((int16_t)left, 1));
  }
  if (readSprm(level->grpprlPapx, level->cbGrpprlPapx, 0x8411, &first)) {
    Edr_Style_initialiseProperty(&p[count]);
    Edr_Style_setPropertyLength(&p[count++], Edr_StyleP_TextIndent, MSWord_twipsToInches((int16_t)first, 1));
  }
  // 0xC615 is tried first, and 0xC60D is read just when the former gives no added tab.
  if (readSprm(level->grpprlPapx, level->cbGrpprlPapx, 0xC615, &tab) ||
      readSprm(level->grpprlPapx, level->cbGrpprlPapx, 0xC60D, &tab))
    setTabstop(&p[count++], MSWord_twipsToInches((int16_t)tab, 1));
  return count > 0 ? ownProperties(doc, paragraph, p, count, 0) : 0;
}

// Counts on registerNewList appending at the end, so it must be called before another list is
// added.
Export_Lst *newestEntry(Edr *doc) {
  Export_PrivData *d = MSWord_Edr_Document_getPrivData(doc);
  return d != nullptr && d->listCount > 0 ? d->lists[d->listCount - 1] : nullptr;
}

// Replaces the paragraph's list by a copy of list (none removes it).
int setListToObj(Edr *doc, const Export_Lst *list, Edr_Obj paragraph) {
  MSWord_ParagraphPrivData *p = MSWord_Edr_Paragraph_getPrivData(doc, paragraph);
  Export_Lst *copy = nullptr;
  if (list != nullptr) {
    // The copy is made before the old list is destroyed, so a failed copy leaves the paragraph
    // unchanged and the caller keeps its own list.
    int err = Export_Lst_copy(list, &copy);
    if (err != 0) return err;
  }
  if (p == nullptr) {
    if (copy == nullptr) return 0;
    p = (MSWord_ParagraphPrivData *)Pal_Mem_calloc(1, sizeof *p);
    if (p == nullptr) {
      Export_Lst_destroy(copy);
      return Error_OutOfMemory;
    }
    p->sti = 4094;
    p->pcHorz = p->pcVert = 3;
    p->list = copy;
    return MSWord_Edr_Paragraph_setPrivData(doc, paragraph, p);
  }
  Export_Lst_destroy(p->list);
  p->list = copy;
  p->ilfo = 0;
  return 0;
}

// The index of a font named name in the document's font table, added when
// missing.
int fontIndex(Export_PrivData *d, const char *name, int32_t *index) {
  for (int32_t i = 0; i < d->fontCount; i++)
    if (d->fonts[i].name != nullptr && ustrcmpchar(d->fonts[i].name, name) == 0) {
      *index = i;
      return 0;
    }
  Export_PrivDataFont *grown = (Export_PrivDataFont *)Pal_Mem_realloc(d->fonts, ((size_t)d->fontCount + 1) * sizeof *grown);
  if (grown == nullptr) return Error_OutOfMemory;
  // Stored at once, since the old block may have moved. The count goes up after the name exists,
  // so a failure there leaves no nameless entry in the table.
  d->fonts = grown;
  Export_PrivDataFont *f = &d->fonts[d->fontCount];
  *f = Export_PrivDataFont{};
  f->wWeight = 400;
  f->name = ustrdupchar(name);
  if (f->name == nullptr) return Error_OutOfMemory;
  *index = d->fontCount++;
  return 0;
}

// A bullet level definition: format 23, one bullet character, and the
// bullet's font at 12 points.
int setupBulletLvlf(Export_Lvl *definition, const Export_Lvl *object, Export_PrivData *d, int i) {
  static const uint16_t cycle[3] = {0xF0B7, 'o', 0xF0A7};
  definition->nfc = Nfc_Bullet;
  uint16_t bullet = 0;
  // The first level repeats the paragraph's own bullet, alignment and follow character. The deeper
  // ones go round the cycle: level 1 gets 'o', level 2 0xF0A7, level 3 0xF0B7 again.
  if (i == 0) {
    if (object->xst != nullptr && object->cch > 0) bullet = object->xst[0];
    definition->flags = (uint8_t)((definition->flags & ~3) | (object->flags & 3));
    definition->ixchFollow = object->ixchFollow;
  } else {
    bullet = cycle[i % 3];
  }
  for (int k = 0; k < 9; k++) definition->rgbxchNums[k] = object->rgbxchNums[k];
  int err = bullet != 0 ? Export_Lvl_setXst(definition, &bullet, 1) : Export_Lvl_setXst(definition, nullptr, 0);
  const char *font = getFontNameBySymbol(bullet);
  int32_t index = 0;
  if (err == 0 && font != nullptr) err = fontIndex(d, font, &index);
  if (err == 0 && font != nullptr) {
    // Three modifiers of four bytes, low byte first. The size 24 is in half points, and 0x4A4F is
    // the font that updateEdrBullet reads back.
    const uint8_t chpx[12] = {0x43, 0x4A, 24, 0, 0x4F, 0x4A, (uint8_t)index, (uint8_t)(index >> 8),
                              0x51, 0x4A, (uint8_t)index, (uint8_t)(index >> 8)};
    err = Export_Lvl_setGrpprlChpx(definition, chpx, sizeof chpx);
  }
  return err;
}

uint8_t nfcOfStyle(int32_t style) {
  switch (style) {
  case Edr_StyleV_LowerAlpha: return 4;
  case Edr_StyleV_LowerRoman: return 2;
  case Edr_StyleV_UpperAlpha: return 3;
  case Edr_StyleV_UpperRoman: return 1;
  default: return 0;
  }
}

// Applies a list style to the paragraph's level: on every member at that
// level, or (without members) on the paragraph's new list and its entry.
int updateObjLvl(Edr *doc, const Word_ListMembers *members, Edr_Obj paragraph, const ListProperty *style) {
  // Works in two ways. With members it changes the level objects of an existing list; with null it
  // expects the paragraph's list to be freshly registered, and also fills the document's
  // definition.
  Export_Lst *list = nullptr;
  Export_Lvl *level = nullptr;
  int n = 0;
  getLstLvlAndLevel(doc, paragraph, &list, &level, &n);
  if (level == nullptr) return Error_BadArgument;
  int err = 0;
  if (members != nullptr) {
    for (int i = 0; err == 0 && i < members->handles.count; i++) {
      Export_Lst *ml = nullptr;
      Export_Lvl *lv = nullptr;
      int mn = 0;
      getLstLvlAndLevel(doc, members->handles.items[i], &ml, &lv, &mn);
      // The level number has to match as well as the lsid, so items at other depths keep their
      // format.
      if (ml != nullptr && lv != nullptr && ml->lsid == list->lsid && mn == n) err = updateLvl(lv, n - 1, style);
    }
    return err;
  }
  err = updateLvl(level, n - 1, style);
  Export_PrivData *d = MSWord_Edr_Document_getPrivData(doc);
  Export_Lst *newest = newestEntry(doc);
  if (err != 0 || d == nullptr || newest == nullptr) return err;
  for (int i = 0; err == 0 && i < 9; i++) {
    Export_Lvl *def = newest->levels[i];
    if (def == nullptr) continue;
    // Bullets set up the nine definitions one by one. For numbers the first copies the paragraph's
    // level and the deeper ones take formats 4, 2, 0 in turn.
    if (style->kind == 1) {
      err = setupBulletLvlf(def, level, d, i);
    } else if (i == 0) {
      def->iStartAt = level->iStartAt;
      def->nfc = level->nfc;
      def->flags = (uint8_t)((def->flags & ~3) | (level->flags & 3));
      def->ixchFollow = level->ixchFollow;
    } else {
      static const uint8_t cycle[3] = {0, 4, 2};
      def->nfc = cycle[i % 3];
    }
  }
  // Runs after the loop so that the level the paragraph is on ends with the format asked for,
  // whatever the cycle gave it.
  Export_Lst *own = getLevelList(doc, list->lsid);
  Export_Lvl *def = own != nullptr ? own->levels[n - 1] : nullptr;
  if (err == 0 && def != nullptr) {
    def->nfc = style->kind == 1 ? (uint8_t)Nfc_Bullet : nfcOfStyle(style->style);
    if (style->startGiven == 1) def->iStartAt = level->iStartAt;
  }
  return err;
}

// A new list (registered) on the paragraph in the given style.
int setNewListToObj(Word_Edit *context, Edr_Obj paragraph, const ListProperty *style) {
  Edr *doc = context->document;
  int32_t lsid = 0;
  // Two lists share the new lsid: the definition registered in the document with nine levels, and
  // a small one with a single level for the paragraph. setListToObj copies the small one, so the
  // local list is destroyed on success too.
  int err = registerNewList(context, paragraph, &lsid);
  Export_Lst *list = nullptr;
  Export_Lvl *level = nullptr;
  if (err == 0) err = Export_Lst_create(&list);
  if (err == 0) err = Export_Lvl_create(&level);
  if (err == 0) {
    list->lsid = lsid;
    Export_Lst_setFSimpleList(list, 0);
    level->iStartAt = 1;
    level->dxaSpace = 360;
    Export_Lst_setLvl(list, 1, level);
    // The list owns the level now; clearing the pointer keeps the cleanup below from destroying it
    // twice.
    level = nullptr;
    err = setListToObj(doc, list, paragraph);
  }
  Export_Lvl_destroy(level);
  Export_Lst_destroy(list);
  if (err == 0) err = updateObjLvl(doc, nullptr, paragraph, style);
  return err;
}

// A newly listed paragraph moves half an inch in when there is room, with
// a quarter-inch hanging first line and a tab at the indent.
int setListIndent(Word_Edit *context, Edr_Obj paragraph) {
  Edr *doc = context->document;
  bool found = false;
  int32_t left = ownLength(doc, paragraph, Edr_StyleP_MarginLeft, &found);
  int32_t maximum = 0;
  int err = Word_Edit_getMaxIndentLevel(context, &maximum);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  // The maximum counts steps of half an inch (0x8000). With left 0 and a maximum of 1, 0x7FFF is
  // below 0x8000 and the paragraph moves; with left already 0x8000 it stays.
  if ((int64_t)left + 0x7FFF < (int64_t)maximum * 0x8000) left += 0x8000;
  Edr_Style_Property p[3];
  Edr_Style_initialiseProperty(&p[0]);
  Edr_Style_setPropertyLength(&p[0], Edr_StyleP_MarginLeft, left);
  Edr_Style_initialiseProperty(&p[1]);
  Edr_Style_setPropertyLength(&p[1], Edr_StyleP_TextIndent, -0x4000);
  setTabstop(&p[2], left);
  return ownProperties(doc, paragraph, p, 3, 0);
}

// Writes the current numbers into the newest entry's starts and into the
// level objects of the paragraph and the members after it.
int updateDefaultStartAtVal(Edr *doc, Edr_Obj member, NumberingState *state, const Word_ListMembers *, void *data) {
  Export_Lst *entry = (Export_Lst *)data;
  for (int l = 0; l < 9; l++)
    if (entry->levels[l] != nullptr) entry->levels[l]->iStartAt = state->current[l];
  Export_Lst *list = nullptr;
  Export_Lvl *level = nullptr;
  int n = 0;
  getLstLvlAndLevel(doc, member, &list, &level, &n);
  if (level != nullptr) level->iStartAt = state->current[n - 1];
  return 0;
}

// Moves the paragraph and every later member to a new list copying the
// old one's definition, numbered on from where they stood.
int restartList(Word_Edit *context, Edr_Obj paragraph, const Word_ListMembers *members, int32_t oldLsid) {
  Edr *doc = context->document;
  // Fetched before the new list is registered, which may move the document's array. The pointer
  // stays good, as the array holds pointers and the list itself does not move.
  Export_Lst *old = getLevelList(doc, oldLsid);
  int32_t lsid = 0;
  int err = old != nullptr ? registerNewList(context, paragraph, &lsid) : (int)Error_BadArgument;
  Export_Lst *fresh = err == 0 ? newestEntry(doc) : nullptr;
  if (err == 0 && fresh == nullptr) err = Error_BadArgument;
  if (err == 0) {
    fresh->tplc = old->tplc;
    Export_Lst_setFSimpleList(fresh, Export_Lst_getFSimpleList(old));
    Export_Lst_setFRestartHdn(fresh, Export_Lst_getFRestartHdn(old));
    for (int i = 0; i < 9; i++) fresh->rgistd[i] = old->rgistd[i];
    for (int i = 0; err == 0 && i < 9; i++) {
      if (old->levels[i] == nullptr) continue;
      Export_Lvl *copy = nullptr;
      // Deep copies, so later edits of the new list's definition leave the old one alone. A level
      // the old list lacks keeps what registerNewList put there.
      err = Export_Lvl_copy(old->levels[i], &copy);
      if (err == 0) Export_Lst_setLvl(fresh, i + 1, copy);
    }
  }
  bool moving = false;
  for (int i = 0; err == 0 && i < members->handles.count; i++) {
    Edr_Obj member = members->handles.items[i];
    // Members come in document order, so everything from the paragraph on is moved and the items
    // before it keep the old lsid.
    if (member == paragraph) moving = true;
    Export_Lst *ml = nullptr;
    EdrParser_Paragraph_getList(doc, member, &ml);
    if (moving && ml != nullptr) ml->lsid = lsid;
  }
  // allLists is 1 because the earlier members carry the old lsid by now, yet they must still be
  // counted for the numbers to go on from where they stood.
  if (err == 0) err = calculateNumbering(doc, paragraph, members, 1, 0, updateDefaultStartAtVal, fresh);
  return err;
}

} // namespace

// Either way the result is a handle of its own, which the caller has to release; null when the
// object is in no paragraph.
Edr_Obj Word_Edit_paragraphOf(Edr *doc, Edr_Obj object) {
  Edr_Obj out = nullptr;
  if (object == nullptr) return nullptr;
  if (typeOf(doc, object) == Type_Paragraph) Edr_Obj_claimHandle(doc, object, &out);
  else Edr_Obj_getAncestorOfType(doc, object, Type_Paragraph, &out);
  return out;
}

/* ---- the operations ---------------------------------------------------------------------- */

const char *getFontNameBySymbol(uint16_t character) {
  // The names are constants and must not be freed, unlike the font name that updateEdrBullet
  // copies from the font table.
  switch (character) {
  case 0xF0A7: return "Wingdings";
  case 0xF0B7: return "Symbol";
  case 0x6F: return "Courier New";
  default: return nullptr;
  }
}

int getListType(Edr *document, Edr_Obj paragraph) {
  Export_Lst *list = nullptr;
  Export_Lvl *level = nullptr;
  int n = 0;
  getLstLvlAndLevel(document, paragraph, &list, &level, &n);
  // A list without a level object counts as no list, so a type of 2 does not prove that the list
  // is null.
  if (level == nullptr) return 2;
  return level->nfc == Nfc_Bullet ? 0 : 1;
}

int getListMembersById(Edr *document, int32_t lsid, Word_ListMembers *members) {
  if (document == nullptr || members == nullptr) return Error_MissingArgument;
  Edr_Obj root = nullptr;
  int err = Edr_getRoot(document, &root);
  if (err != 0 || root == nullptr) return err;
  // The walk adds to members without clearing them, so the caller must have initialised them
  // first. Order matters to the users: numbering counts in the order of this walk.
  MemberWalk w = {lsid, members};
  err = Edr_traverseHandleWriteable(document, isParagraph, addIfMember, &w, 1, root);
  Edr_Obj_releaseHandle(document, root);
  return err;
}

int updateEdrNumbering(Edr *document, const Word_ListMembers *members) {
  int32_t last = -1;
  for (int i = 0; i < members->handles.count; i++) {
    if (members->types[i] == 0) continue;
    Export_Lst *list = nullptr;
    EdrParser_Paragraph_getList(document, members->handles.items[i], &list);
    if (list == nullptr) return 0;
    // One walk renumbers its list from this member to the end, so further members of the same list
    // need none. Members with lsids 5, 5, 7 start two walks.
    if (list->lsid == last) continue;
    last = list->lsid;
    int err = calculateNumbering(document, members->handles.items[i], members, 0, 0, updateEdrNumberingText, nullptr);
    if (err != 0) return err;
  }
  return 0;
}

int isFirstItem(Word_Edit *context, Edr_Obj paragraph, int *flag) {
  if (flag == nullptr) return Error_MissingArgument;
  *flag = 0;
  if (context == nullptr) return Error_MissingArgument;
  Word_ListMembers members;
  int err = membersOf(context->document, paragraph, &members, nullptr);
  // Compares the handles themselves. A paragraph whose list has no members found leaves the flag
  // at 0.
  if (err == 0) *flag = members.handles.count > 0 && members.handles.items[0] == paragraph;
  Word_ListMembers_finalise(context->document, &members);
  return err;
}

int refreshList(Word_Edit *context, Edr_Obj paragraph) {
  if (context == nullptr) return Error_MissingArgument;
  Export_Lst *list = nullptr;
  EdrParser_Paragraph_getList(context->document, paragraph, &list);
  // Bullets do not depend on the order of the items, so there is nothing to refresh for them.
  if (list == nullptr || getListType(context->document, paragraph) != 1) return 0;
  return renumberList(context->document, list->lsid);
}

int getListProp(Word_Edit *context, Edr_Obj object, ListProperty *style) {
  if (context == nullptr || style == nullptr) return Error_MissingArgument;
  Edr *doc = context->document;
  Edr_Obj paragraph = Word_Edit_paragraphOf(doc, object);
  if (paragraph == nullptr) return 0;
  Export_Lst *list = nullptr;
  EdrParser_Paragraph_getList(doc, paragraph, &list);
  int err = 0;
  Export_Lvl *level = list != nullptr ? Export_Lst_getLvl(list, Export_Lst_findFirstValidLevel(list)) : nullptr;
  if (list == nullptr) {
    style->kind = 0;
  } else if (level != nullptr && level->nfc != Nfc_Bullet) {
    style->kind = 2;
    static const int32_t byNfc[5] = {Edr_StyleV_Decimal, Edr_StyleV_UpperRoman, Edr_StyleV_LowerRoman,
                                     Edr_StyleV_UpperAlpha, Edr_StyleV_LowerAlpha};
    // A second number in the text, or a format above 4, has no matching keyword and is reported as
    // Auto. The test also keeps the format inside the table of five.
    style->style = level->rgbxchNums[1] != 0 || level->nfc > 4 ? (int32_t)Edr_StyleV_Auto : byNfc[level->nfc];
    style->startGiven = 0;
    Word_ListMembers members;
    err = membersOf(doc, paragraph, &members, nullptr);
    int32_t number = 0;
    // Stops at the paragraph itself, so start is the number it shows now and not the start value
    // of its list.
    if (err == 0) err = calculateNumbering(doc, paragraph, &members, 0, 1, getNumberCallback, &number);
    if (err == 0) style->start = number;
    Word_ListMembers_finalise(doc, &members);
  } else if (level != nullptr && level->xst != nullptr && level->cch == 1) {
    style->kind = 1;
    uint16_t c = level->xst[0];
    style->style = c == 0xF0A7 ? Edr_StyleV_Square : c == 0xF0B7 ? Edr_StyleV_Disc : c == '-' ? Edr_StyleV_Dashed
                                                                                            : Edr_StyleV_Auto;
  } else if (level != nullptr) {
    style->kind = 1;
  }
  // Gives back the handle from Word_Edit_paragraphOf; the paths after that call all come through
  // here.
  release(doc, paragraph);
  return err;
}

int indentListLevel(Word_Edit *context, Edr_Obj paragraph, int from, int to) {
  if (context == nullptr) return Error_MissingArgument;
  if (from < 1 || from > 9 || to < 1 || to > 9) return Error_BadArgument;
  Edr *doc = context->document;
  Export_Lst *list = nullptr;
  EdrParser_Paragraph_getList(doc, paragraph, &list);
  Export_Lst *entry = list != nullptr ? getLevelList(doc, list->lsid) : nullptr;
  if (entry == nullptr) return Error_BadArgument;
  // Equal levels are allowed: setIndent uses them to refill a level from a changed definition
  // without moving the paragraph.
  if (from != to) {
    if (Export_Lst_getLvl(list, from) == nullptr) return Error_BadArgument;
    Export_Lst_moveLvl(list, from, to);
  }
  Word_ListMembers members;
  int err = membersOf(doc, paragraph, &members, nullptr);
  const Export_Lvl *definition = entry->levels[to - 1];
  if (err == 0 && definition != nullptr) {
    Export_Lvl *copy = nullptr;
    // The paragraph gets its own copy, which takes the place of the level object just moved.
    // Without a definition for the new level the moved one stays.
    err = Export_Lvl_copy(definition, &copy);
    if (err == 0) Export_Lst_setLvl(list, to, copy);
  }
  // A bullet concerns this paragraph alone, but a number that changes level shifts those after it,
  // so the members are renumbered.
  if (err == 0) err = getListType(doc, paragraph) == 0 ? updateEdrBullet(doc, paragraph, 0) : updateEdrNumbering(doc, &members);
  if (err == 0 && from != to) {
    // The paragraph takes the looks of a member already at its new level.
    for (int i = 0; err == 0 && i < members.handles.count; i++) {
      Edr_Obj other = members.handles.items[i];
      if (other == paragraph) continue;
      Export_Lst *ol = nullptr;
      Export_Lvl *lv = nullptr;
      int n = 0;
      getLstLvlAndLevel(doc, other, &ol, &lv, &n);
      // The first other member at the new level serves as the model and ends the search; with
      // none, the paragraph keeps its looks.
      if (n != to) continue;
      err = Edr_Obj_copyGroupTypeAndStyles(doc, paragraph, other);
      Edr_Obj mine = nullptr, theirs = nullptr;
      if (err == 0) (void)Edr_Obj_getFirstChild(doc, paragraph, &mine); // null when there is none
      if (err == 0) (void)Edr_Obj_getFirstChild(doc, other, &theirs); // null when there is none
      if (err == 0 && Edr_Obj_isGroup(doc, mine) && Edr_Obj_isGroup(doc, theirs))
        err = Edr_Obj_copyGroupTypeAndStyles(doc, mine, theirs);
      release(doc, mine);
      release(doc, theirs);
      break;
    }
  }
  // Fetched again because the level object may have been replaced above. The indents come last, so
  // that the styles copied from the other member do not override them.
  Export_Lvl *level = Export_Lst_getLvl(list, to);
  if (err == 0 && level != nullptr) err = applyLevelIndents(doc, paragraph, level);
  Word_ListMembers_finalise(doc, &members);
  return err;
}

int setIndent(Word_Edit *context, Edr_Obj paragraph, int current, int level) {
  if (context == nullptr) return Error_MissingArgument;
  if (level < 0) return Error_BadArgument;
  Edr *doc = context->document;
  Export_Lst *list = nullptr;
  Export_Lvl *lv = nullptr;
  int n = 0;
  getLstLvlAndLevel(doc, paragraph, &list, &lv, &n);
  if (list == nullptr) return Error_BadArgument;
  int first = 0;
  int err = isFirstItem(context, paragraph, &first);
  if (err != 0) return err;
  // Levels count from 0 here and from 1 in indentListLevel, hence the two additions.
  if (!(first && n == 1)) return indentListLevel(context, paragraph, current + 1, level + 1);
  // The first item at the first level moves the whole list.
  bool found = false;
  int32_t left = ownLength(doc, paragraph, Edr_StyleP_MarginLeft, &found);
  // The first item should end up level half inches in, and delta is the way there. For level 2 and
  // a left margin of 0x8000 the difference is half an inch, 720 twips after rounding.
  int64_t delta = ((int64_t)level * 0x8000 - left) * 1440;
  int32_t twips = (int32_t)(delta >= 0 ? (delta + 32768) / 65536 : -((-delta + 32768) / 65536));
  Export_Lst *entry = getLevelList(doc, list->lsid);
  // The levels are shifted by the same amount, so the steps between them stay the same. The loop
  // ends at the first level without a property list.
  for (int i = 0; entry != nullptr && i < 9; i++) {
    Export_Lvl *def = entry->levels[i];
    if (def == nullptr || def->grpprlPapx == nullptr) break;
    int32_t value = 0;
    if (readSprm(def->grpprlPapx, def->cbGrpprlPapx, 0x840F, &value)) {
      writeSprm(def->grpprlPapx, def->cbGrpprlPapx, 0x840F, (int16_t)value + twips);
      // Written from the 0x840F value, so the two left indents agree where the list has both;
      // writeSprm does nothing when 0x845E is missing.
      writeSprm(def->grpprlPapx, def->cbGrpprlPapx, 0x845E, (int16_t)value + twips);
    }
    if (readSprm(def->grpprlPapx, def->cbGrpprlPapx, 0xC615, &value))
      writeSprm(def->grpprlPapx, def->cbGrpprlPapx, 0xC615, (int16_t)value + twips);
    else if (readSprm(def->grpprlPapx, def->cbGrpprlPapx, 0xC60D, &value))
      writeSprm(def->grpprlPapx, def->cbGrpprlPapx, 0xC60D, (int16_t)value + twips);
  }
  Word_ListMembers members;
  err = membersOf(doc, paragraph, &members, nullptr);
  for (int i = 0; err == 0 && i < members.handles.count; i++) {
    Export_Lst *ml = nullptr;
    Export_Lvl *mv = nullptr;
    int mn = 0;
    getLstLvlAndLevel(doc, members.handles.items[i], &ml, &mv, &mn);
    // Moving from a level to itself copies the shifted definition into the member and applies its
    // new indents.
    if (mn > 0) err = indentListLevel(context, members.handles.items[i], mn, mn);
  }
  Word_ListMembers_finalise(doc, &members);
  return err;
}

int setListProp(Word_Edit *context, Edr_Obj object, ListProperty *requested) {
  if (context == nullptr || requested == nullptr) return Error_MissingArgument;
  Edr *doc = context->document;
  Edr_Obj paragraph = Word_Edit_paragraphOf(doc, object);
  if (paragraph == nullptr) return 0;
  // A copy, because Word_EditList_ResetStyle is given this record to change and the caller's
  // request must stay as it was.
  ListProperty style = *requested;
  Export_Lst *list = nullptr;
  EdrParser_Paragraph_getList(doc, paragraph, &list);
  // Taken before the edit, since the list is replaced below and updateTxtGroup needs the old type
  // to know whether a number text exists.
  int32_t type = getListType(doc, paragraph);
  int err = 0;
  if (list == nullptr) {
    if (style.kind == 1 || style.kind == 2) {
      if (style.style == Edr_StyleV_Auto) Word_EditList_ResetStyle(&style);
      err = setNewListToObj(context, paragraph, &style);
      if (err == 0 && style.kind == 1) {
        err = updateEdrBullet(doc, paragraph, 2);
      } else if (err == 0) {
        // The new list has this paragraph as its single member, so no search of the document is
        // needed. Type 2 makes updateTxtGroup insert a new text instead of reusing the first run.
        Word_ListMembers self;
        Word_ListMembers_initialise(&self);
        err = Word_ListMembers_add(doc, &self, paragraph, 2);
        if (err == 0) err = updateEdrNumbering(doc, &self);
        Word_ListMembers_finalise(doc, &self);
      }
      if (err == 0) err = setListIndent(context, paragraph);
    }
  } else if (style.kind == 1) {
    ListProperty current = {};
    err = getListProp(context, paragraph, &current);
    // Saved now because setNewListToObj destroys the list that this pointer refers to.
    int32_t oldLsid = list->lsid;
    bool numbered = type == 1;
    // Auto asks for no particular bullet, so a paragraph that already has one is left alone.
    bool keep = !numbered && style.style == Edr_StyleV_Auto;
    if (err == 0 && !Word_EditList_isEqual(&current, &style) && !keep) {
      if (numbered && style.style == Edr_StyleV_Auto) Word_EditList_ResetStyle(&style);
      err = setNewListToObj(context, paragraph, &style);
      if (err == 0) err = updateEdrBullet(doc, paragraph, type);
      // The old numbered list has lost an item, so the numbers after the gap are written again; a
      // bulleted list needs no such step.
      if (err == 0 && numbered) err = renumberList(doc, oldLsid);
    }
  } else if (style.kind == 2 && type != 0) {
    Word_ListMembers members;
    int32_t lsid = 0;
    err = membersOf(doc, paragraph, &members, &lsid);
    if (err == 0 && style.startGiven == 1) {
      err = restartList(context, paragraph, &members, lsid);
      // After the restart these members are a mix of the old and the new list, so they are
      // released and collected again under the paragraph's new lsid.
      Word_ListMembers_finalise(doc, &members);
      if (err == 0) err = membersOf(doc, paragraph, &members, &lsid);
    }
    // The members are passed here, so the new style reaches the items of this list at the
    // paragraph's level and not just this one.
    if (err == 0) err = updateObjLvl(doc, &members, paragraph, &style);
    if (err == 0) err = updateEdrNumbering(doc, &members);
    Word_ListMembers_finalise(doc, &members);
  } else if (style.kind == 2) {
    if (style.style == Edr_StyleV_Auto) Word_EditList_ResetStyle(&style);
    // A bulleted paragraph leaves its list alone for a new numbered one. The old type 0 is
    // recorded, so its bullet group is reused for the number.
    err = setNewListToObj(context, paragraph, &style);
    Word_ListMembers self;
    Word_ListMembers_initialise(&self);
    if (err == 0) err = Word_ListMembers_add(doc, &self, paragraph, type);
    if (err == 0) err = updateEdrNumbering(doc, &self);
    Word_ListMembers_finalise(doc, &self);
  } else {
    int32_t oldLsid = list->lsid;
    // The list goes first, then its text, and the old list is renumbered after that, when this
    // paragraph is no longer found among its members.
    err = setListToObj(doc, nullptr, paragraph);
    if (err == 0) err = updateTxtGroup(doc, paragraph, type, nullptr, nullptr, nullptr);
    if (err == 0 && type == 1) err = renumberList(doc, oldLsid);
    bool found = false;
    int32_t left = ownLength(doc, paragraph, Edr_StyleP_MarginLeft, &found);
    Edr_Style_Property p[2];
    Edr_Style_initialiseProperty(&p[0]);
    // Takes back the half inch a list adds: 0xC000 becomes 0x4000. A margin below half an inch, or
    // none of its own, becomes 0.
    Edr_Style_setPropertyLength(&p[0], Edr_StyleP_MarginLeft, found && left > 0x7FFF ? left - 0x8000 : 0);
    if (err == 0) err = ownProperties(doc, paragraph, p, 1, 0);
    Edr_Style_initialiseProperty(&p[0]);
    Edr_Style_setPropertyLength(&p[0], Edr_StyleP_TextIndent, 0);
    setTabstop(&p[1], 0);
    // Called with remove set to 1, so the two entries name the properties to drop, the first-line
    // indent and the tab stops.
    if (err == 0) err = ownProperties(doc, paragraph, p, 2, 1);
  }
  release(doc, paragraph);
  return err;
}

// The edit context reaches list editing through these slots, so a changed signature here must be
// changed in Word_Edit as well.
void MsWord_Edit_registerListHandler(Word_Edit *context) {
  if (context == nullptr) return;
  context->getListProp = getListProp;
  context->setListProp = setListProp;
  context->refresh = refreshList;
  context->setIndent = setIndent;
  context->getIndent = getIndent;
  context->getMaxIndent = getMaxIndent;
  context->isFirstItem = isFirstItem;
  context->isList = isList;
}
