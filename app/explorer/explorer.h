// The file viewer's explorer, in its least form: the calls the application
// makes while it starts and ends, accepted and doing nothing yet.
#pragma once

// The application record the explorer works on (the file viewer's).
struct UE2FileViewerApp;

// Prepares the explorer's state in the record; 0.
int UE2FileViewerExplorer_initialise(struct UE2FileViewerApp *app);
// Takes down what the explorer shows; null allowed.
void UE2FileViewerExplorer_destroy(struct UE2FileViewerApp *app);
// Frees the explorer's state; null allowed.
void UE2FileViewerExplorer_finalise(struct UE2FileViewerApp *app);
// Slides the explorer in (direction 1) or off (0); done is called with
// data once it has arrived. 0 when there was nothing to move (done is not
// called: the caller goes on at once), 1 when the move runs.
int UE2FileViewerExplorer_animate(struct UE2FileViewerApp *app, int direction, void (*done)(void *data), void *data);
