// The table of preset shape definitions a document's drawing information
// keeps, in its least form: nothing is ever loaded into it, so freeing it
// only frees the table block.
#pragma once

#include <stdint.h>

// Frees a definitions table of count entries; null accepted.
void Edr_ShapeDefinitions_destroy(void *definitions, uint32_t count);
