// Timed redirection of a document to another address. In this form nothing
// is ever scheduled.
#pragma once

#include "libraries/edr/edr.h"

int Edr_Redirection_initialise(Edr *doc);
void Edr_Redirection_finalise(Edr *doc);
