// The viewer starts on the dashboard: a whole-system script reaches the
// explorer's home the way a person does, by the my-documents "Folders"
// tile, which slides the dashboard away and shows the explorer on home.
// On the default 1024 × 768 screen the dashboard stacks its sections: the
// shortcuts' row runs along the bottom (its cells a third of the width
// each, under the section's sub-header), Folders in the first cell.
#pragma once

#include <string>

const int DashboardRoad_FoldersX = 170, DashboardRoad_FoldersY = 660;

// The script's lines from step *t on: a wait for the dashboard, the tap on
// Folders; the next wait for idle finds the explorer on home.
inline std::string DashboardRoad_toExplorer(int *t) {
  std::string s = std::to_string(++*t) + " wait idle 60000\n";
  std::string at = " 0 " + std::to_string(DashboardRoad_FoldersX) + " " + std::to_string(DashboardRoad_FoldersY) + "\n";
  s += std::to_string(++*t) + " touch down" + at;
  s += std::to_string(++*t) + " touch up" + at;
  return s;
}

// A document chosen in the explorer shows its information view first; on
// the default screen its page stands in the middle, and a tap on it opens
// the document.
const int DashboardRoad_InfoPageX = 512, DashboardRoad_InfoPageY = 457;
