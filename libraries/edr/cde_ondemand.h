// Page-on-demand loading of a document. In this form it keeps no state.
#pragma once

#include "libraries/edr/edr.h"

int Cde_onDemandCreate(Edr *doc);
void Cde_onDemandShutdownCallbacks(Edr *doc);
void Cde_onDemandDestroy(Edr *doc);
