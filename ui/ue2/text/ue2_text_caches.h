// The property cache records of the text-bearing control handles: the
// common record, then the pending text and the text-parameter and font
// element caches, then the type's own values. Code reaches the fields by
// name, never by position.
#pragma once

#include <stdint.h>

#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/base/ue2_element.h"

// Dirty flags of the types' own values (beside the common ones and text 0x80).
enum {
  UE2PropertyCache_AutoSize = 0x100,
  UE2PropertyCache_CheckAlignment = 0x200,
  UE2PropertyCache_CheckState = 0x400
};

// The text field's (0x1000 is not used).
enum {
  UE2PropertyCache_Multiline = 0x100,
  UE2PropertyCache_Wrapping = 0x200,
  UE2PropertyCache_CursorPosition = 0x400,
  UE2PropertyCache_LineNumber = 0x800,
  UE2PropertyCache_EditMode = 0x2000
};

typedef struct UE2ButtonPropertyCache {
  UE2PropertyCache common;
  char *text;                          // owned copy (0x80)
  UE2TextParamsCache *textParamsCache; // owned, its own dirty word
  UE2FontCache *fontCache;             // owned, its own dirty word
  int32_t autoSize;                    // 0x100
} UE2ButtonPropertyCache;

typedef struct UE2LabelPropertyCache {
  UE2PropertyCache common;
  char *text;
  UE2TextParamsCache *textParamsCache;
  UE2FontCache *fontCache;
  int32_t autoSize;
} UE2LabelPropertyCache;

typedef struct UE2CheckBoxPropertyCache {
  UE2PropertyCache common;
  char *text;
  UE2TextParamsCache *textParamsCache;
  UE2FontCache *fontCache;
  int32_t checkState;     // 0x400
  int32_t checkAlignment; // 0x200
} UE2CheckBoxPropertyCache;

typedef struct UE2RadioButtonPropertyCache {
  UE2PropertyCache common;
  char *text;
  UE2TextParamsCache *textParamsCache;
  UE2FontCache *fontCache;
  int32_t checkState;
  int32_t checkAlignment;
} UE2RadioButtonPropertyCache;

typedef struct UE2TextFieldPropertyCache {
  UE2PropertyCache common;
  char *text;                          // owned copy (0x80)
  int32_t multiline;                   // 0x100
  int32_t wrapping;                    // 0x200
  int32_t cursorPosition;              // 0x400, in characters
  int32_t lineNumber;                  // 0x800, the first visible line
  int32_t reserved;                    // never written
  UE2TextParamsCache *textParamsCache; // owned, its own dirty word
  UE2FontCache *fontCache;             // owned, its own dirty word
  int32_t editMode;                    // 0x2000
} UE2TextFieldPropertyCache;
