// A document's update queue: deferred work that the manager runs before its
// next pass. In this form the queue holds nothing.
#pragma once

#include "libraries/edr/edr.h"

int Edr_UpdateQ_create(Edr *doc);
void Edr_UpdateQ_freeze(Edr *doc);
// Runs the queued work for target (null: discards it).
void Edr_UpdateQ_walk(Edr *doc, Edr_Obj target);
void Edr_UpdateQ_destroy(Edr *doc);
