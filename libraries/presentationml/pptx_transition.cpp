// Slide transitions: p:transition of a slide, layout or master becomes the
// section's transition (type, direction and speed codes, see
// edr_transition.h). The last effect element read wins; a transition
// without a known effect stores nothing.
#include <string.h>

#include "libraries/drawing/edr_transition.h"
#include "libraries/edr/edr.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/presentationml/pptx.h"
#include "libraries/presentationml/pptx_internal.h"

namespace {

// Codes handed to Edr_Section_setTransition as the section's transition type. Zero is not among
// them because transitionStart stores 0 for "no effect read yet" and transitionEnd then leaves the
// section alone. A new code must therefore not be 0.
enum {
  Type_Random = 1, Type_Blinds = 2, Type_Checker = 3, Type_Cover = 4, Type_Dissolve = 5, Type_Fade = 6,
  Type_Pull = 7, Type_RandomBars = 8, Type_Strips = 9, Type_Wipe = 10, Type_Zoom = 11, Type_Split = 12,
  Type_Circle = 13, Type_Comb = 14, Type_Cut = 15, Type_Diamond = 16, Type_AlphaFade = 17, Type_Newsflash = 18,
  Type_Plus = 19, Type_Push = 20, Type_Wedge = 21, Type_Wheel = 22
};

// Direction codes, kept in one number space for all effects. Codes 28 and 29 have no name here but
// are in use: wheelStart reaches them as Dir_OneSpoke + 1 and + 2, so the values from 27 to 31
// must stay consecutive. Effects without a direction store 0.
enum {
  Dir_Left = 1, Dir_Up = 2, Dir_Right = 3, Dir_Down = 4, Dir_LeftUp = 5, Dir_RightUp = 6, Dir_LeftDown = 7,
  Dir_RightDown = 8, Dir_Out = 13, Dir_In = 14, Dir_Horizontal = 15, Dir_Vertical = 16, Dir_HorizontalOut = 20,
  Dir_HorizontalIn = 21, Dir_VerticalOut = 22, Dir_VerticalIn = 23, Dir_OneSpoke = 27, Dir_FourSpokes = 30,
  Dir_EightSpokes = 31, Dir_ThroughBlack = 32
};

// Pairs the text of a "dir" attribute with its direction code, for the lookup in directions().
struct Name {
  const char *name;
  int32_t code;
};

// Effect handlers run on elements inside p:transition, so they look for the transition's record
// from their own node, while transitionStart and transitionEnd take it straight from their node's
// user data.
Ppml_TransitionContext *record(Drml_Parser_Node *node) {
  return (Ppml_TransitionContext *)Drml_Parser_findRecord(node, Drml_Record_Transition);
}

// Sets the type and default direction; the caller reads its attributes.
Ppml_TransitionContext *begin(Drml_Parser_Node *node, int32_t type, int32_t direction) {
  Ppml_TransitionContext *t = record(node);
  // A null result covers both a missing record and a parse that has already failed; callers that
  // go on to read attributes must test for it.
  if (t == nullptr || Drml_Parser_checkError(node, 0)) return nullptr;
  // Both fields are overwritten together, so when a second effect element follows a first, no
  // direction of the earlier one survives into it.
  t->type = type;
  t->direction = direction;
  return t;
}

// "dir" looked up in names; other attributes and values are reported.
void directions(Drml_Parser_Node *node, const char **attributes, int32_t type, int32_t fallback, const Name *names,
                int count) {
  // The fallback is stored before the attributes are read, so it stands when "dir" is absent or
  // its value is not in names.
  Ppml_TransitionContext *t = begin(node, type, fallback);
  if (t == nullptr) return;
  // Attributes come as name and value pairs ended by a null name, hence the step of two. A null
  // list counts as empty.
  for (const char **a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
    if (strcmp(a[0], "dir") != 0) {
      Debug_printf("unexpected attribute %s = %s\n", a[0], a[1]);
      continue;
    }
    // Serves both to stop the search at the first match and to tell an unknown value, which leaves
    // the direction as it was.
    int found = 0;
    for (int i = 0; i < count && !found; i++)
      if (strcmp(a[1], names[i].name) == 0) t->direction = names[i].code, found = 1;
    if (!found) Debug_printf("unexpected value %s = %s\n", a[0], a[1]);
  }
}

// The lengths of these tables are passed to directions() as plain numbers, so adding or removing
// an entry means changing the count in the matching call too.
const Name Two[] = {{"horz", Dir_Horizontal}, {"vert", Dir_Vertical}};
const Name Four[] = {{"l", Dir_Left}, {"r", Dir_Right}, {"u", Dir_Up}, {"d", Dir_Down}};
const Name Eight[] = {{"l", Dir_Left},     {"r", Dir_Right},    {"u", Dir_Up},       {"d", Dir_Down},
                      {"lu", Dir_LeftUp}, {"ld", Dir_LeftDown}, {"ru", Dir_RightUp}, {"rd", Dir_RightDown}};
// Strips run only along diagonals, so "l", "r", "u" and "d" are reported as unexpected for them.
const Name Corners[] = {{"lu", Dir_LeftUp}, {"ld", Dir_LeftDown}, {"ru", Dir_RightUp}, {"rd", Dir_RightDown}};
const Name InOut[] = {{"in", Dir_In}, {"out", Dir_Out}};

} // namespace

// The result of begin can be ignored here since nothing is done with the record afterwards.
void noSpecifiedAttributes(Drml_Parser_Node *node, int32_t type) { begin(node, type, 0); }
void twoDirections(Drml_Parser_Node *node, const char **attributes, int32_t type) {
  directions(node, attributes, type, Dir_Horizontal, Two, 2);
}
void fourDirections(Drml_Parser_Node *node, const char **attributes, int32_t type) {
  directions(node, attributes, type, Dir_Left, Four, 4);
}
void eightDirections(Drml_Parser_Node *node, const char **attributes, int32_t type) {
  directions(node, attributes, type, Dir_Left, Eight, 8);
}

namespace {

void randomStart(Drml_Parser_Node *n, const char **) { noSpecifiedAttributes(n, Type_Random); }
void dissolveStart(Drml_Parser_Node *n, const char **) { noSpecifiedAttributes(n, Type_Dissolve); }
void circleStart(Drml_Parser_Node *n, const char **) { noSpecifiedAttributes(n, Type_Circle); }
void diamondStart(Drml_Parser_Node *n, const char **) { noSpecifiedAttributes(n, Type_Diamond); }
void newsflashStart(Drml_Parser_Node *n, const char **) { noSpecifiedAttributes(n, Type_Newsflash); }
void plusStart(Drml_Parser_Node *n, const char **) { noSpecifiedAttributes(n, Type_Plus); }
void wedgeStart(Drml_Parser_Node *n, const char **) { noSpecifiedAttributes(n, Type_Wedge); }
void blindsStart(Drml_Parser_Node *n, const char **a) { twoDirections(n, a, Type_Blinds); }
void checkerStart(Drml_Parser_Node *n, const char **a) { twoDirections(n, a, Type_Checker); }
void randomBarStart(Drml_Parser_Node *n, const char **a) { twoDirections(n, a, Type_RandomBars); }
void combStart(Drml_Parser_Node *n, const char **a) { twoDirections(n, a, Type_Comb); }
void wipeStart(Drml_Parser_Node *n, const char **a) { fourDirections(n, a, Type_Wipe); }
void pushStart(Drml_Parser_Node *n, const char **a) { fourDirections(n, a, Type_Push); }
void coverStart(Drml_Parser_Node *n, const char **a) { eightDirections(n, a, Type_Cover); }
void pullStart(Drml_Parser_Node *n, const char **a) { eightDirections(n, a, Type_Pull); }
void stripsStart(Drml_Parser_Node *n, const char **a) { directions(n, a, Type_Strips, Dir_LeftUp, Corners, 4); }
void zoomStart(Drml_Parser_Node *n, const char **a) { directions(n, a, Type_Zoom, Dir_Out, InOut, 2); }

// The direction code joins two attributes that may come in either order or be missing, so they are
// gathered as flags and turned into one code after the loop.
void splitStart(Drml_Parser_Node *node, const char **attributes) {
  Ppml_TransitionContext *t = begin(node, Type_Split, Dir_HorizontalOut);
  if (t == nullptr) return;
  int vertical = 0, in = 0;
  for (const char **a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
    // A flag changes only for a recognised value. A known name with a bad value falls through to
    // the third branch, which reports it and keeps the flag.
    if (strcmp(a[0], "orient") == 0 && (strcmp(a[1], "horz") == 0 || strcmp(a[1], "vert") == 0))
      vertical = strcmp(a[1], "vert") == 0;
    else if (strcmp(a[0], "dir") == 0 && (strcmp(a[1], "in") == 0 || strcmp(a[1], "out") == 0))
      in = strcmp(a[1], "in") == 0;
    else if (strcmp(a[0], "orient") == 0 || strcmp(a[0], "dir") == 0)
      Debug_printf("unexpected value %s = %s\n", a[0], a[1]);
    else
      Debug_printf("unexpected attribute %s = %s\n", a[0], a[1]);
  }
  // With orient="vert" and dir="in" this gives Dir_VerticalIn, 23. With orient="vert" alone, in
  // stays 0 and the result is Dir_VerticalOut, 22. With neither it is Dir_HorizontalOut, the same
  // as the default given to begin.
  t->direction = vertical ? (in ? Dir_VerticalIn : Dir_VerticalOut) : (in ? Dir_HorizontalIn : Dir_HorizontalOut);
}

void wheelStart(Drml_Parser_Node *node, const char **attributes) {
  Ppml_TransitionContext *t = begin(node, Type_Wheel, Dir_FourSpokes);
  if (t == nullptr) return;
  for (const char **a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
    if (strcmp(a[0], "spokes") != 0) {
      Debug_printf("unexpected attribute %s = %s\n", a[0], a[1]);
      continue;
    }
    int32_t n = Pal_atoi(a[1]);
    // Spokes 1, 2 and 3 give 27, 28 and 29, and 8 gives 31. Any other count, 4 included, gives
    // Dir_FourSpokes, so spokes="5" is stored as 30.
    t->direction = n == 1 ? Dir_OneSpoke : n == 2 ? Dir_OneSpoke + 1 : n == 3 ? Dir_OneSpoke + 2
                   : n == 8 ? Dir_EightSpokes : Dir_FourSpokes;
  }
}

// p:fade and p:cut: any "thruBlk" makes them go through black.
void fadeStart(Drml_Parser_Node *node, const char **attributes) {
  // A plain fade and one through black are different types, so "thruBlk" replaces the type as well
  // as the direction. In cutStart the type stays Type_Cut and only the direction changes.
  Ppml_TransitionContext *t = begin(node, Type_AlphaFade, 0);
  if (t != nullptr && Drml_attr(attributes, "thruBlk") != nullptr) t->type = Type_Fade, t->direction = Dir_ThroughBlack;
}

void cutStart(Drml_Parser_Node *node, const char **attributes) {
  Ppml_TransitionContext *t = begin(node, Type_Cut, 0);
  if (t != nullptr && Drml_attr(attributes, "thruBlk") != nullptr) t->direction = Dir_ThroughBlack;
}

} // namespace

void transitionStart(Drml_Parser_Node *node, const char **attributes) {
  Ppml_TransitionContext *t = (Ppml_TransitionContext *)Drml_Parser_userData(node);
  if (t == nullptr || Drml_Parser_checkError(node, 0)) return;
  // Clearing the type lets transitionEnd tell whether an effect element was read. The direction
  // needs no reset, because begin sets it whenever it sets a type.
  t->type = 0;
  // Speed codes are 0 for slow, 1 for medium and 2 for fast; fast holds when "spd" is missing or
  // unknown.
  t->speed = 2;
  for (const char **a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
    // The advance settings are only logged and never reach the section.
    if (strcmp(a[0], "advClick") == 0 || strcmp(a[0], "advTm") == 0) {
      Debug_printf("transition %s = %s -- ignored\n", a[0], a[1]);
    } else if (strcmp(a[0], "spd") == 0) {
      if (strcmp(a[1], "slow") == 0) t->speed = 0;
      else if (strcmp(a[1], "med") == 0) t->speed = 1;
      else if (strcmp(a[1], "fast") == 0) t->speed = 2;
      else Debug_printf("unexpected value: %s = %s\n", a[0], a[1]);
    } else {
      Debug_printf("transition unexpected attribute: %s = %s\n", a[0], a[1]);
    }
  }
}

// Runs once the child elements have filled in the record, and is the only place where the
// transition reaches the document. An error returned by the section is passed on to the parser
// through Drml_Parser_checkError.
void transitionEnd(Drml_Parser_Node *node) {
  Ppml_TransitionContext *t = (Ppml_TransitionContext *)Drml_Parser_userData(node);
  Pptx_Shared *shared = Drml_shared(node);
  if (t == nullptr || shared == nullptr || t->type == 0 || Drml_Parser_checkError(node, 0)) return;
  Edr_Obj section = Pptx_sectionOf(node);
  if (section != nullptr)
    Drml_Parser_checkError(node, Edr_Section_setTransition(shared->doc, section, t->type, t->direction, t->speed));
}

// Fills a block of the shared row array starting at nextRow and returns the first free index after
// it, for the next table to start from, or -1 if the block does not fit. With its 23 rows, a
// nextRow of 10 returns 33.
int Ppml_Parser_Tables_transition_create(Ppml_Parser_Tables *set, int nextRow) {
  struct Row {
    const char *name;
    Drml_Parser_StartFn start;
  };
  // extLst and sndAc are listed without a start handler, so they leave the type and direction of
  // the record untouched.
  static const Row rows[] = {{"blinds", blindsStart},     {"checker", checkerStart}, {"circle", circleStart},
                             {"comb", combStart},         {"cover", coverStart},     {"cut", cutStart},
                             {"diamond", diamondStart},   {"dissolve", dissolveStart}, {"extLst", nullptr},
                             {"fade", fadeStart},         {"newsflash", newsflashStart}, {"plus", plusStart},
                             {"pull", pullStart},         {"push", pushStart},       {"random", randomStart},
                             {"randomBar", randomBarStart}, {"sndAc", nullptr},      {"split", splitStart},
                             {"strips", stripsStart},     {"wedge", wedgeStart},     {"wheel", wheelStart},
                             {"wipe", wipeStart},         {"zoom", zoomStart}};
  const int count = (int)(sizeof rows / sizeof rows[0]);
  // Checked before anything is written, so a failed call leaves the set unchanged.
  if (nextRow < 0 || nextRow + count > (int)(sizeof set->rows / sizeof set->rows[0])) return -1;
  // The table points into the set's own row array, so a plain copy of the set would still refer to
  // the rows of the original.
  Drml_Parser_Table *t = &set->transition;
  *t = {Drml_Record_Transition, sizeof(Ppml_TransitionContext), nullptr, count, &set->rows[nextRow]};
  for (int i = 0; i < count; i++) set->rows[nextRow + i] = {Drml_P(rows[i].name), rows[i].start, nullptr, nullptr, 0};
  return nextRow + count;
}
