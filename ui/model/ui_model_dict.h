// The two name dictionaries that number the whole UI layer.
//
// The type dictionary (case-sensitive) numbers control, element, effect,
// animation and trigger names and interns every selector part of a model
// file; the property dictionary (case-insensitive) numbers property names.
// Both are seeded so that the names below always get the numbers below:
// controls and effects elsewhere use these numbers as constants.
#pragma once

#include "libraries/strings/text/ustrdict.h"

// The seed blocks: NUL-terminated names ended by an empty name, sorted in
// the order of their dictionary's comparison.
extern const char UiModel_typeSeeds[];
extern const char UiModel_propertySeeds[];

// New seeded dictionaries; null when memory fails.
Ustrdict *UiModel_createTypeDictionary(void);
Ustrdict *UiModel_createPropertyDictionary(void);

// Type numbers (type dictionary); 21 to 38 are triggers.
enum {
  UiType_InputRequest = 1, UiType_Background = 2, UiType_Bitmap = 3, UiType_Blur = 4,
  UiType_Border = 5, UiType_Button = 6, UiType_Canvas = 7, UiType_Checkbox = 8,
  UiType_Colourise = 9, UiType_Fade = 10, UiType_FileViewer = 11, UiType_Flux = 12,
  UiType_Font = 13, UiType_Grid = 14, UiType_Image = 15, UiType_Label = 16, UiType_List = 17,
  UiType_MathPath = 18, UiType_Morph = 19, UiType_Move = 20,
  UiType_OnCheckStateChanged = 21, UiType_OnEditingFinish = 22, UiType_OnEditingStart = 23,
  UiType_OnFocusGain = 24, UiType_OnFocusLost = 25, UiType_OnHide = 26, UiType_OnKeyDown = 27,
  UiType_OnKeyUp = 28, UiType_OnMouseDown = 29, UiType_OnMouseDrag = 30,
  UiType_OnMouseDragEnd = 31, UiType_OnMouseDragStart = 32, UiType_OnMouseUp = 33,
  UiType_OnRollout = 34, UiType_OnRollover = 35, UiType_OnSelect = 36, UiType_OnShow = 37,
  UiType_OnValueChanged = 38, UiType_Page = 39, UiType_PropertyAnim = 40,
  UiType_RadioButton = 41, UiType_Reflection = 42, UiType_Scrollbar = 43, UiType_Shadow = 44,
  UiType_Slider = 45, UiType_SliderBase = 46, UiType_Text = 47, UiType_TextField = 48,
  UiType_TransitionList = 49, UiType_Window = 50, UiType_Zoom = 51,
  UiType_SeedCount = 51
};

// Property numbers (property dictionary).
enum {
  UiProp_Accelerator = 1, UiProp_Alignment = 2, UiProp_Alpha = 3, UiProp_AnchorType = 4,
  UiProp_Author = 8, UiProp_Background = 11, UiProp_Border = 13, UiProp_CheckImage = 17,
  UiProp_CheckState = 18, UiProp_ColourAlpha = 21, UiProp_Description = 24,
  UiProp_DisplayRange = 25, UiProp_EditMode = 28, UiProp_Effect = 29, UiProp_EffectStyle = 30,
  UiProp_FocusType = 36, UiProp_FontMode = 38, UiProp_FontStyle = 39, UiProp_FontWeight = 40,
  UiProp_HighlightStyle = 46, UiProp_Image = 49, UiProp_ImageStyle = 50,
  UiProp_IndeterminateImage = 51, UiProp_InteractionStyle = 53, UiProp_MathPathType = 54,
  UiProp_Name = 57, UiProp_Orientation = 59, UiProp_Profile = 65, UiProp_SelectionMode = 79,
  UiProp_Text = 89, UiProp_Thickness = 91, UiProp_Transition = 94, UiProp_Truncation = 95,
  UiProp_UncheckImage = 97, UiProp_Version = 98, UiProp_ZoomType = 105,
  UiProp_SeedCount = 105
};
