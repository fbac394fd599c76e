// Slide transitions as a section attribute.
#include "libraries/drawing/edr_transition.h"

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Each table: names one after another, ended by an empty name.
const char TransitionTypes[] = "none\0random\0blinds\0checker\0cover\0dissolve\0fade\0pull\0randombars\0strips\0"
                               "wipe\0zoom\0split\0circle\0comb\0cut\0diamond\0alphafade\0newsflash\0plus\0push\0"
                               "wedge\0wheel\0";
const char TransitionDirections[] = "any\0l\0u\0r\0d\0lu\0ru\0ld\0rd\0ul\0ur\0dl\0dr\0out\0in\0horz\0vert\0noblk\0"
                                    "toblk\0cut\0horzout\0horzin\0vertout\0vertin\0fast\0medium\0slow\0onespoke\0"
                                    "twospoke\0threespoke\0fourspoke\0eightspoke\0thrublk\0";
const char TransitionSpeeds[] = "slow\0medium\0fast\0veryfast\0fastest\0veryslow\0";

// The name at index (0 or below: the first), null past the table's end.
const char *transitionName(const char *table, int index) {
  const char *p = table;
  for (int i = 0; i < index; i++) {
    while (*p != 0) p++;
    p++;
    if (*p == 0) return nullptr;
  }
  return p;
}

void append(uint16_t *out, size_t *at, const char *text) {
  while (*text != 0) out[(*at)++] = (unsigned char)*text++;
}

const uint16_t TransitionAttribute[] = {'t', 'r', 'a', 'n', 's', 'i', 't', 'i', 'o', 'n', 0};

} // namespace

int Edr_Section_setTransition(Edr *doc, Edr_Obj section, int type, int direction, int speed) {
  const char *t = transitionName(TransitionTypes, type);
  const char *d = transitionName(TransitionDirections, direction);
  const char *s = transitionName(TransitionSpeeds, speed);
  if (t == nullptr || d == nullptr || s == nullptr) return Error_BadArgument;
  // The longest names make well under 96 characters.
  uint16_t *text = (uint16_t *)Pal_Mem_malloc(96 * sizeof(uint16_t));
  if (text == nullptr) return Error_OutOfMemory;
  size_t at = 0;
  append(text, &at, "type:");
  append(text, &at, t);
  append(text, &at, "; direction:");
  append(text, &at, d);
  append(text, &at, "; speed:");
  append(text, &at, s);
  append(text, &at, ";");
  text[at] = 0;
  int err = Edr_Obj_setW3CPropertyString(doc, section, TransitionAttribute, text);
  Pal_Mem_free(text);
  return err;
}

int Edr_Section_getTransition(Edr *doc, int section, uint16_t **text) {
  if (text == nullptr) return Error_BadArgument;
  *text = nullptr;
  Edr_Obj group = Edr_getSectionGroup(doc, section);
  if (group == nullptr) return Error_BadArgument;
  int err = Edr_Obj_getW3CPropertyString(doc, group, TransitionAttribute, text);
  Edr_Obj_releaseHandle(doc, group);
  // A section that declares no transition (no attributes at all, or none
  // of that name) has none: no text, no error.
  if (err == Error_Edr_NoAttributes || err == Error_Edr_NoSuchAttribute) err = 0;
  return err;
}
