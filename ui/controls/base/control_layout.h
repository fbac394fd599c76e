// Controls as layout elements and panels as layout containers.
//
// Each control owns a layout object: the element side of the layout-manager
// interface (ui/model/layout/layout_manager.h) over the control's geometry,
// visibility, alpha, Z, highlight and 3D attributes, with the control's set
// of layout properties (its constraints). A panel's layout object is also
// the container side: it holds the panel's layout manager (a constrained
// one at first), runs it without re-entry, reports visible-range changes
// and carries out the dragging of children through the manager.
//
// The controls reach this code only through the context's feature table;
// UIControl_Layout_fillFeatures fills the layout words of one.
#pragma once

#include <stdint.h>

#include "ui/controls/uicontrol_object.h"

struct LayoutContainer;
struct LayoutElement;
struct LayoutManager;
struct LayoutProperties;

// A control's layout object; its first word is the operation table.
struct UIControl_ControlLayout {
  const void *methods;            // LayoutContainer_Methods (panels) or LayoutElement_Methods
  UIControl_Control *owner;
  LayoutProperties *properties;
};

// A panel's layout object.
struct UIControl_PanelLayout {
  UIControl_ControlLayout base;
  LayoutManager *manager;
  UIControl_Panel *panel;
  int32_t direction;
  int32_t depth; // 1 while a layout runs
};

// Fills the layout, constraint and panel-layout words of a feature table.
void UIControl_Layout_fillFeatures(UIControlContext_Features *features);

/* ---- controls ---------------------------------------------------------------------------- */

// 0; 1 when memory is exhausted; else the error of a step (nothing is left).
int UIControl_Control_Layout_Internal_create(UIControl_Control *control);
void UIControl_Control_Layout_Internal_destroy(void *layout);
// Fills the element table when needed, links object and control. 0.
int UIControl_Control_Layout_Internal_init(UIControl_ControlLayout *layout,
                                           UIControl_Control *control);
// The control's layout object as a layout element (null without one).
LayoutElement *UIControl_Control_getLayoutElement(UIControl_Control *control);

int UIControl_Control_addConstraint(UIControl_Control *control, int kind, int32_t value);
// percent becomes (percent × 65536) / 100 of its low 16 bits as a signed value.
int UIControl_Control_addPercentageConstraint(UIControl_Control *control, int kind,
                                              int32_t percent);
int UIControl_Control_Layout_Internal_addNumberConstraint(UIControl_Control *control, int kind,
                                                          int32_t value);
int UIControl_Control_Layout_Internal_addScaleConstraint(UIControl_Control *control, int kind,
                                                         int32_t scale);
// 1 when a property of the kind (or group) is present; 0 otherwise.
int UIControl_Control_queryConstraints(UIControl_Control *control, int kind);
int UIControl_Control_enableConstraints(UIControl_Control *control, int kind);
int UIControl_Control_disableConstraints(UIControl_Control *control, int kind);
int UIControl_Control_removeConstraints(UIControl_Control *control, int kind);
// Slot 23: sends (message, value) to the control's animatee.
int ControlLayout_setAnimationProperty(LayoutElement *element, int property, int32_t value);

/* ---- panels ------------------------------------------------------------------------------ */

int UIControl_Panel_Layout_Internal_create(UIControl_Control *panel);
void UIControl_Panel_Layout_Internal_destroy(void *layout);
int UIControl_Panel_Layout_Internal_setDimensions(UIControl_Control *panel, int32_t width,
                                                  int32_t height);
int UIControl_Panel_Internal_adjustSuggestedProperties(UIControl_Control *panel);
int UIControl_Panel_Internal_updateChild(UIControl_Control *panel, UIControl_Control *child);
int UIControl_Panel_onLayout(UIControl_Panel *panel);
int UIControl_Panel_Internal_allowDragChildStart(UIControl_Control *panel, int flag);
int UIControl_Panel_Internal_doDragChild(UIControl_Panel *panel, int index, intptr_t x,
                                         intptr_t y, uint32_t type, uint32_t sub);
int UIControl_Panel_Internal_doDragOverChild(UIControl_Panel *panel, int index, intptr_t x,
                                             intptr_t y, uint32_t type, uint32_t sub);
int UIControl_Panel_Internal_updateDraggedControlIndex(UIControl_Panel *panel);
// The panel's layout object as a layout container (null without one).
LayoutContainer *UIControl_Panel_getLayoutContainer(UIControl_Panel *panel);

int PanelLayout_layout(LayoutContainer *container);
int PanelLayout_layoutElement(LayoutContainer *container, LayoutElement *element);
int PanelLayout_getLayoutManager(LayoutContainer *container, LayoutManager **out);
int PanelLayout_setLayoutManager(LayoutContainer *container, LayoutManager *manager);
int PanelLayout_getNumElements(LayoutContainer *container);
// fn(element, data) for each child's layout object in child order (null
// for a missing child); a zero result stops the walk. 0.
int PanelLayout_foreach(LayoutContainer *container, int (*fn)(LayoutElement *, void *),
                        void *data);
int PanelLayout_getEnumerator(LayoutContainer *container, struct Enumerator **out);

// A panel laid out by a border layout manager (regions as constraints).
int UIControl_Panel_Border_create(UIControlContext *context, UIControl_Panel **out);
int UIControl_Panel_Border_Internal_init(UIControl_Control *panel, UIControlContext *context);
void UIControl_Panel_Border_Internal_destroy(UIControl_Object *panel);
