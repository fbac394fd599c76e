// Least form of the DOM-based presentation reader: it answers that it does
// not read the kind (30210), so that the direct reader is the one in use.
// The entry points are declared in ooxml_agent.h.
#pragma once

#include "libraries/presentationml/ooxml_agent.h"
