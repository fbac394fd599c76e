// Slide transitions: the effect with which a slideshow changes to a slide,
// kept as the section group's "transition" attribute in the form
// "type:T; direction:D; speed:S;". Readers store it from their transition
// records; the slideshow's page control reads it back.
#pragma once

#include <stdint.h>

struct Edr;
struct Edr_Object;

// Stores the names of the three indexes (0 or below: the first name) on the
// section group: 8 for an index past its table (nothing stored), 1 when the
// text cannot be made, else the attribute store's result.
int Edr_Section_setTransition(struct Edr *doc, struct Edr_Object *section, int type, int direction, int speed);
// A new copy of section n's "transition" attribute (null when it has none):
// 8 for a null out or a missing section.
int Edr_Section_getTransition(struct Edr *doc, int section, uint16_t **text);
