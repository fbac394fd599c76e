// Shared by the file-viewer control's source files: calls into the simple
// library through its table (16 when the slot or the handle is missing), the update bracket and the search callback.
#pragma once

#include "ui/controls/document/fileviewer.h"

struct Edr;
struct CdeSearch;

const SimpleLib_Functions *FvSimple_lib(UIControl_FvSimple *c);
struct Kelda_Context *FvSimple_engine(UIControl_FvSimple *c);

#define LIBCALL(c, slot, ...)                                                                      \
  (FvSimple_lib(c)->slot != nullptr && (c)->lib != nullptr                                         \
       ? FvSimple_lib(c)->slot((c)->lib, __VA_ARGS__)                                              \
       : 16)
#define LIBCALL0(c, slot)                                                                          \
  (FvSimple_lib(c)->slot != nullptr && (c)->lib != nullptr ? FvSimple_lib(c)->slot((c)->lib) : 16)

// The document held between begin and end (a counted reference).
typedef struct FvSimple_Bracket {
  struct Edr *document;
} FvSimple_Bracket;

// 0, or the reserve's error (nothing held then).
int FvSimple_beginUpdate(UIControl_FvSimple *c, FvSimple_Bracket *b);
void FvSimple_endUpdate(UIControl_FvSimple *c, FvSimple_Bracket *b);
// Stops the transaction text composition opened.
void FvSimple_endComposingText(UIControl_FvSimple *c);
void FvSimple_searchCallback(void *user, struct CdeSearch *search, int status, int kind,
                             int32_t result, int direction);
// Key and text events (0: go on to the panel, 1: handled).
int FvSimple_processKey(UIControl_FvSimple *c, const UIControl_UIEvent *event);
void FvSimple_processText(UIControl_FvSimple *c, const UIControl_UIEvent *event);
