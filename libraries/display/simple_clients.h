// Four small clients built from the default records: the alpha-clear client
// punches a fully transparent hole, the colour client paints a solid
// background, the null client is an invisible reference in a stacking order
// and the box client is a sized, scalable, rotatable rectangle of one colour.
// Colours are rasteriser colour words: red in bits 0-7, alpha in 24-31.
#pragma once

#include <stdint.h>

#include "libraries/display/client.h"

int UnidispClientAlphaClear_create(Kelda_Context *engine, UnidispClient *manager,
                                   UnidispClient **client);
int UnidispClientColour_create(Kelda_Context *engine, UnidispClient *manager, uint32_t colour,
                               UnidispClient **client);
int UnidispClientNull_create(UnidispClient *manager, UnidispClient **client);
// Opaque (a plane fill, isTransparent 0) when the colour's alpha byte is
// 0xff and transparent is 0; otherwise a blend at the alpha byte.
int UnidispClientBox_create(Kelda_Context *engine, UnidispClient *manager, int width, int height,
                            uint32_t colour, int transparent, UnidispClient **client);
