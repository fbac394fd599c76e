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
