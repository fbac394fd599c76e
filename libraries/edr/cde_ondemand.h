// Page-on-demand loading of a document. In this form it keeps no state and
// no document loads on demand.
#pragma once

#include "libraries/edr/edr.h"

int Cde_onDemandCreate(Edr *doc);
void Cde_onDemandShutdownCallbacks(Edr *doc);
void Cde_onDemandDestroy(Edr *doc);
// Serves page requests of an on-demand document until it is shut down;
// in this form there are none to serve: 0.
int Cde_onDemandProcess(Edr *doc);
