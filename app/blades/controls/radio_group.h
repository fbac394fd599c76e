// Radio groups: a row (or block) of mutually exclusive image options, each
// two images (unselected, selected) under an invisible button that takes
// the touches; in the blade look, separator images between them and an
// end image after them. A touch that selects an option calls the owner's
// handler with the option's id before the images change. The group has no
// panel of its own: the owner adds its controls to one of its panels.
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Panel;
struct UE2Button;
struct UE2Image;
struct UE2Error;

typedef struct RadioGroup RadioGroup;

// (group, option id, user data).
typedef void (*RadioGroup_Handler)(RadioGroup *group, int32_t optionId, void *userData);

typedef struct RadioGroupOption {
  struct UE2Button *button; // "button.radioGroup"
  struct UE2Image *separator;
  struct UE2Image *unselected;
  struct UE2Image *selected;
  int32_t optionId;
} RadioGroupOption;

struct RadioGroup {
  struct UE2Application *application;
  RadioGroup_Handler handler;
  RadioGroupOption *options;
  int32_t count;
  int32_t capacity;
  int32_t unused;
  struct UE2Image *end; // "blade-radio-right", with separators only
  int32_t selectedIndex; // -1: none
  int32_t columnCount;   // 0: one row
  int32_t enabled;
  int32_t separators;
  void *userData;
};

struct UE2Error *RadioGroup_create(struct UE2Application *application, int32_t separators,
                                   RadioGroup_Handler handler, void *userData, RadioGroup **out);
struct UE2Error *RadioGroup_addOption(RadioGroup *group, const char *unselectedImage, const char *selectedImage,
                                      int32_t optionId);
// Shows the option as selected without calling the handler.
struct UE2Error *RadioGroup_selectOption(RadioGroup *group, int32_t optionId);
struct UE2Error *RadioGroup_enable(RadioGroup *group, int32_t enable);
struct UE2Error *RadioGroup_setColumnCount(RadioGroup *group, int32_t count);
struct UE2Error *RadioGroup_getDimensions(RadioGroup *group, int32_t *width, int32_t *height);
struct UE2Error *RadioGroup_setPosition(RadioGroup *group, int32_t x, int32_t y);
struct UE2Error *RadioGroup_addToPanel(struct UE2Panel *panel, RadioGroup *group);
struct UE2Error *RadioGroup_removeFromPanel(struct UE2Panel *panel, RadioGroup *group);
// Null accepted. Everything is destroyed even when redraw cannot be held.
struct UE2Error *RadioGroup_destroy(RadioGroup *group);

// The options' buttons' mouse handler (user data: the group): kinds 4
// (press) and 8 (release); the event is a ControlEvent_Pointer.
void RadioGroup_onMouse(uintptr_t application, uintptr_t control, uintptr_t kind, uintptr_t event, void *group);
