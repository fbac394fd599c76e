// What the populator's two source files share: error helpers, the kinds'
// margins and the highlight label's moves.
#pragma once

#include <stdint.h>

#include "app/blades/widgets/page_selector_populator.h"


namespace pageselector {

// An error 0x10000003 with that text.
UE2Error *invalid(PageSelectorPopulator *p, const char *text);
// kept when set (next destroyed), else next.
UE2Error *first(UE2Error *kept, UE2Error *next);
// Kinds 2 to 4 fill a math path, the others a grid.
bool isPath(const PageSelectorPopulator *p);
// Items kept beyond each edge of the visible range.
int32_t margin(int32_t type);
UE2Error *updateContainer(PageSelectorPopulator *p);
// The highlight label's parent with a reference the caller drops, or null.
UE2Control *highlightParent(PageSelectorPopulator *p);
// Takes the highlight label out of item when parent (its parent) is item.
void takeHighlightOut(PageSelectorPopulator *p, UE2Control *parent, UE2Control *item);
// The page an item shows (its control data), -1 when it cannot tell.
intptr_t pageOf(UE2Control *item);
// The page an item shows, or fallback when it cannot tell.
inline int32_t shownPage(UE2Control *item, int32_t fallback) {
  intptr_t page = pageOf(item);
  return page >= 0 ? (int32_t)page : fallback;
}

} // namespace pageselector
