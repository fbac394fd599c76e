// Transition-list handles: a container that shows one child at a time, the
// highlighted one, sliding to its neighbour when dragged along its axis or
// nudged. The handle is a container handle (UE2TransitionList,
// ue2_panel.h); identity, the shared members and handler setters are in
// ue2_members.h, the selector members (highlight, style, drag margins,
// settle animation, input settings) in ue2_selector.h.
//
// A new list wraps (the last child is followed by the first), is dragged
// horizontally (input axis 0) with factor 0x10000 (a drag across the whole
// list moves it by one child), has drag margins of a quarter child each,
// settles in 250 ms with easing code 12, and shows no highlight style.
//
// The highlight, style and input settings wait in an open cache for
// endPropertyCache; nudging, wrapping, margins and the settle members act
// at once.
#pragma once

#include <stdint.h>

#include "ui/ue2/panels/ue2_selector.h"

UE2Error *UE2TransitionList_endPropertyCache(UE2TransitionList *handle);
// Moves the highlight by step children (negative: back), wrapping past
// either end when the list wraps; null also when it cannot move. A null
// handle or one without interface gives 0x10000003.
UE2Error *UE2TransitionList_nudgeHighlight(UE2TransitionList *handle, int32_t step);
UE2Error *UE2TransitionList_setWrapping(UE2TransitionList *handle, int32_t wrapping);
UE2Error *UE2TransitionList_getWrapping(UE2TransitionList *handle, int32_t *out);
