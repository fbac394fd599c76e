#include "app/explorer/explorer.h"

int UE2FileViewerExplorer_initialise(UE2FileViewerApp *) { return 0; }

void UE2FileViewerExplorer_destroy(UE2FileViewerApp *) {}

void UE2FileViewerExplorer_finalise(UE2FileViewerApp *) {}

// The explorer shows no controls yet: nothing moves.
int UE2FileViewerExplorer_animate(UE2FileViewerApp *, int, void (*)(void *), void *) { return 0; }
