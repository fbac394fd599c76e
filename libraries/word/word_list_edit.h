// List editing of .doc documents: reading and rewriting single property
// values inside a list level's property lists (the left indent, the first
// tab stop, the bullet's font and colour) as a modifier walk handler.
#pragma once

#include <stdint.h>

#include "libraries/word/word_sprm.h"

// What readOrSetSprmVal looks for and where the value goes: the modifier
// code sought, the value (16-bit operands as their low 16 bits), mode 0
// reads and 1 writes it into the list's bytes, *found tells whether it was
// met. 16-bit values: 0x840F, 0x8411, 0x845E, 0x4A4F; 32-bit: 0x6870; the
// first added tab of 0xC60D and 0xC615.
typedef struct MSWord_SprmProbe {
  uint16_t sprm;
  int32_t *value;
  int mode;
  int *found;
} MSWord_SprmProbe;

// The modifier walk handler (MSWord_SprmHandler): stops at the sought
// modifier and reads or writes its value. Every access to the operand is
// checked against its size first; a tab operand too short for its deletion
// list, or with no added tab, marks nothing found. 8 for a null probe.
int readOrSetSprmVal(SprmInfo *sprm, int *stop, void *probe);
