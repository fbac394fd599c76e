// List editing of .doc documents.
#include "libraries/word/word_list_edit.h"

#include "libraries/platform/error.h"
#include "libraries/word/word_records.h"

int readOrSetSprmVal(SprmInfo *sprm, int *stop, void *data) {
  MSWord_SprmProbe *probe = (MSWord_SprmProbe *)data;
  if (probe == nullptr || probe->found == nullptr || probe->value == nullptr) return Error_BadArgument;
  *probe->found = 0;
  if (sprm == nullptr || sprm->sprm != probe->sprm) return 0;
  if (stop != nullptr) *stop = 1;
  // Writing goes into the list's own bytes, which the walk reads.
  uint8_t *operand = (uint8_t *)sprm->operand;
  uint32_t size = sprm->size, at = 0, width = 2;
  switch (probe->sprm) {
  case 0x840F: case 0x8411: case 0x845E: case 0x4A4F: break;
  case 0x6870: width = 4; break;
  case 0xC60D: case 0xC615: {
    // The deletion list (itbdDelMax and its entries), then itbdAddMax and
    // the added tabs' positions.
    uint32_t entry = probe->sprm == 0xC60D ? 2 : 4;
    if (size < 1) return 0;
    uint64_t adds = 1 + (uint64_t)operand[0] * entry;
    if (adds + 1 > size || operand[adds] == 0) return 0;
    at = (uint32_t)adds + 1;
    break;
  }
  default: return 0;
  }
  if (operand == nullptr || (uint64_t)at + width > size) return 0;
  if (probe->mode == 1) {
    uint32_t v = (uint32_t)*probe->value;
    for (uint32_t i = 0; i < width; i++) operand[at + i] = (uint8_t)(v >> (8 * i));
  } else {
    *probe->value = width == 4 ? readInt32NoInc(operand + at) : readInt16NoInc(operand + at);
  }
  *probe->found = 1;
  return 0;
}
