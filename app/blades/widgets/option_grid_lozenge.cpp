// The option grid's caption lozenge on the small-screen layout.
#include "app/blades/widgets/option_grid.h"

UE2Error *OptionGrid_showLozenge(OptionGrid *grid, GridOption *option) {
  (void)grid;
  (void)option;
  return nullptr;
}

void OptionGrid_hideLozenge(OptionGrid *grid) { (void)grid; }

UE2Error *OptionGrid_recentreLozenge(OptionGrid *grid) {
  (void)grid;
  return nullptr;
}

void OptionGrid_destroyLozenge(OptionGrid *grid) {
  if (grid != nullptr) grid->lozenge = nullptr;
}
