// UE2 sliders: the application's handle to a slider, a container that holds
// a 32-bit value between a minimum and a maximum and shows it by placing its
// second child (the thumb) along a track. The track is the slider's centre
// line along its longer side, or the segment between two profile points
// (16.16 fractions of the slider's width and height); with any other number
// of points the thumb stays where it is. A profile type (0 linear, 1 square,
// 2 cube, 3 fourth power) and option (0 from the minimum end, 1 from both
// ends, 2 from the maximum end) bend the mapping from value to track.
//
// The value rules, applied by the control: setMin raises a lower max to
// min + step, setMax lowers a higher min to max - step, and a value left
// outside the range becomes the minimum; setValue does nothing while min
// equals max, otherwise snaps (when snap is on) to
// step × floor((value + step / 2) / step) and clamps to the range. A step of
// 0 is kept as 1. Sums saturate at the int32 ends.
//
// The shared control, container and child members are in ue2_members.h.
// Between beginPropertyCache and endPropertyCache the seven value setters
// only record; the getters read a recorded value back as given (a value 500
// above max reads 500, a step of 0 reads 0). The flush applies the control
// and container values, then min, max, value, step, profile type, profile
// option and last snap, so min and max are in place before the value. The
// value is applied before step and snap: a batch {step 10, value 15} on a
// slider with step 1 stores 15. Profile points are never cached.
//
// The value-changed handler gets (application, slider, value, phase): phase
// 1 for an arrow key or a tap, 2 when a thumb drag starts, 4 while it moves
// (reported only when the value changed), 8 when it ends or is cancelled
// (always; the value is then snapped and clamped).
#pragma once

#include <stdint.h>

#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

// Dirty bits of the slider's values (beside the control's and container's).
enum {
  UE2SliderCache_Min = 0x4000,
  UE2SliderCache_Max = 0x8000,
  UE2SliderCache_Value = 0x10000,
  UE2SliderCache_Step = 0x20000,
  UE2SliderCache_ProfileOption = 0x40000,
  UE2SliderCache_ProfileType = 0x80000,
  UE2SliderCache_Snap = 0x100000
};

// The slider's cache: the container cache, then its own values. The record
// order and the bit order differ (profileType has the higher bit); code
// names the fields, never their places.
typedef struct UE2SliderPropertyCache {
  UE2PanelCache container;
  int32_t sliderMin;
  int32_t sliderMax;
  int32_t sliderValue;
  int32_t sliderStep;
  int32_t sliderSnap;
  int32_t profileType;
  int32_t profileOption;
} UE2SliderPropertyCache;

// Opens a slider cache (nothing when one is open); 0x10000002 for a handle
// whose object is no slider.
UE2Error *UE2Slider_beginPropertyCache(UE2Slider *handle);
// Flushes the batch through the control's slider update in one locked pass
// and closes the cache; null without an open cache. A failing background
// or border step leaves the cache open; any later failure closes it, the
// values not yet applied lost.
UE2Error *UE2Slider_endPropertyCache(UE2Slider *handle);

// Value members. Getters write the default first (min 0, max 1, value 0,
// step 1, snap 0, profile type 0, option 0), so a failed call leaves it;
// a null out gives 0x10000003.
UE2Error *UE2Slider_setMin(UE2Slider *handle, int32_t min);
UE2Error *UE2Slider_getMin(UE2Slider *handle, int32_t *out);
UE2Error *UE2Slider_setMax(UE2Slider *handle, int32_t max);
UE2Error *UE2Slider_getMax(UE2Slider *handle, int32_t *out);
UE2Error *UE2Slider_setValue(UE2Slider *handle, int32_t value);
UE2Error *UE2Slider_getValue(UE2Slider *handle, int32_t *out);
UE2Error *UE2Slider_setStep(UE2Slider *handle, int32_t step);
UE2Error *UE2Slider_getStep(UE2Slider *handle, int32_t *out);
UE2Error *UE2Slider_setSnap(UE2Slider *handle, int32_t snap);
UE2Error *UE2Slider_getSnap(UE2Slider *handle, int32_t *out);
UE2Error *UE2Slider_setProfileType(UE2Slider *handle, int32_t type);
UE2Error *UE2Slider_getProfileType(UE2Slider *handle, int32_t *out);
UE2Error *UE2Slider_setProfileOption(UE2Slider *handle, int32_t option);
UE2Error *UE2Slider_getProfileOption(UE2Slider *handle, int32_t *out);

// Appends a profile point (x, y: 16.16 fractions), at once even in a batch.
UE2Error *UE2Slider_addPoint(UE2Slider *handle, int32_t x, int32_t y);
// Removes every profile point, at once even in a batch.
UE2Error *UE2Slider_removePoints(UE2Slider *handle);
