// The update queue's own steps: appending an entry, undoing a frame change
// and starting an image load. Only edr_updateq.cpp uses them.
#pragma once

#include "libraries/edr/edr.h"

typedef struct Edr_UpdateQ_Entry Edr_UpdateQ_Entry;

// Links entry at the end of doc's queue; mode 0 then tells the manager and
// runs the pending pass, 1 only tells it, 2 neither. A frozen queue disposes
// of the entry (its references given back) instead.
void Edr_UpdateQ_append(Edr *doc, Edr_UpdateQ_Entry *entry, int mode);
// Gives back what a frame-change entry holds: the frame's and the target
// object's handles, the target document, and the load data and URL when
// they were not handed over.
void Edr_UpdateQ_destroyFrameChange(Edr_UpdateQ_Entry *entry);
// Loads an image object now, or queues it for the manager (when the caller
// holds the lock, or while flow mode holds back small images); 0, 0x627
// when the queue is frozen, 1 or the image framework's error.
int Edr_UpdateQ_doImage(Edr *doc, Edr_Obj image, int lockHeld);
