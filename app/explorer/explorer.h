// The file viewer's explorer screen, in its least form: the visual
// explorer made full-window over the document view, opening where the last
// visit left it ("file://last/", home on the first), and a chosen document
// handed to the application's open.
#pragma once

// The application record the explorer works on (the file viewer's).
struct UE2FileViewerApp;

// Makes the explorer's data side and, unless a document is about to open,
// shows it; 0 (a failure leaves the application without an explorer).
int UE2FileViewerExplorer_initialise(struct UE2FileViewerApp *app);
// Takes down what the explorer shows (its data stays for the next show);
// null allowed.
void UE2FileViewerExplorer_destroy(struct UE2FileViewerApp *app);
// Frees the explorer's state; null allowed.
void UE2FileViewerExplorer_finalise(struct UE2FileViewerApp *app);
// Shows the explorer (direction 1) or takes it off (0), at once; done is
// not called. 0: nothing is left moving, the caller goes on at once.
int UE2FileViewerExplorer_animate(struct UE2FileViewerApp *app, int direction, void (*done)(void *data), void *data);
// 1 while the explorer moves between folders or flashes a chosen entry.
int UE2FileViewerExplorer_busy(struct UE2FileViewerApp *app);
