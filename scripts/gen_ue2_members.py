#!/usr/bin/env python3
"""Generates the members every typed control handle shares.

Each of the twelve handle types (button, label, check box, radio button,
page, text field; panel, window, grid, math path, transition list,
slider) exports the same family of members under its own prefix. The members are real
functions over the control handle's operations (ui/ue2/base/ue2_control.h) and
the container handle's (ui/ue2/panels/ue2_panel.h); this script writes them from
the tables below into ui/ue2/base/ue2_members.h and ui/ue2/base/ue2_members.cpp.
Run it from the repository root after changing a table; the output is
committed.
"""

import os
import sys

# Type name, interface id constant, event-class constructor, kind.
#   kind: 'control' (a control handle), 'panel' (the panel itself),
#         'window', 'container' (the other container types)
TYPES = [
    ('UE2Button', 'UE2Control_ButtonID', 'IControlButtonEventClass_new', 'control'),
    ('UE2Label', 'UE2Control_LabelID', 'IControlLabelEventClass_new', 'control'),
    ('UE2CheckBox', 'UE2Control_CheckBoxID', 'IControlCheckBoxEventClass_new', 'control'),
    ('UE2RadioButton', 'UE2Control_RadioButtonID', 'IControlRadioButtonEventClass_new', 'control'),
    ('UE2Page', 'UE2Control_PageID', 'IControlPageEventClass_new', 'control'),
    ('UE2Panel', 'UE2Control_PanelID', 'IControlPanelEventClass_new', 'panel'),
    ('UE2Window', 'UE2Control_WindowID', 'IControlPanelEventClass_new', 'window'),
    ('UE2Grid', 'UE2Control_GridID', 'IControlSelector2dEventClass_new', 'container'),
    ('UE2MathPath', 'UE2Control_MathPathID', 'IControlSelectorEventClass_new', 'container'),
    ('UE2TransitionList', 'UE2Control_TransitionListID', 'IControlSelectorEventClass_new', 'container'),
    ('UE2Slider', 'UE2Control_SliderID', 'IControlSliderBaseEventClass_new', 'container'),
    ('UE2TextField', 'UE2Control_TextFieldID', 'IControlTextFieldEventClass_new', 'control'),
]

CONTAINERS = {'panel', 'window', 'container'}

# The interaction members the page does not carry.
NOT_ON_PAGE = {'setInteractionStyle', 'getInteractionStyle', 'setDragSupport', 'getDragSupport',
               'addDragOverCandidate', 'removeDragOverCandidate'}

# Members a type writes itself beside its own (type, name).
OWN_MEMBERS = {
    # Under a text field's property cache a mesh is applied nowhere.
    ('UE2TextField', 'setMesh'),
}

# Shared control members: name, return, parameters after the handle; the
# body forwards to UE2Control_<name> unless a body is given ({h} is the
# control handle, {args} the argument names).
COMMON = [
    ('getID', 'UE2Error *', 'int32_t *out'),
    ('getName', 'UE2Error *', 'char **out'),
    ('setName', 'UE2Error *', 'const char *name'),
    ('setProperty', 'UE2Error *', 'uint32_t number, int32_t value'),
    ('getProperty', 'UE2Error *', 'uint32_t number, int32_t *out'),
    ('setPosition', 'UE2Error *', 'int32_t x, int32_t y'),
    ('getPosition', 'UE2Error *', 'int32_t *x, int32_t *y'),
    ('setDimensions', 'UE2Error *', 'int32_t width, int32_t height'),
    ('getDimensions', 'UE2Error *', 'int32_t *width, int32_t *height'),
    ('setScale', 'UE2Error *', 'int32_t xPercent, int32_t yPercent'),
    ('getScale', 'UE2Error *', 'int32_t *xPercent, int32_t *yPercent'),
    ('setRotation', 'UE2Error *', 'int32_t rotation'),
    ('getRotation', 'UE2Error *', 'uint16_t *out',
     '  int16_t v = 0;\n  if (out != nullptr) *out = 0;\n'
     '  UE2Error *e = UE2Control_getRotation({h}, out != nullptr ? &v : nullptr);\n'
     '  if (e == nullptr && out != nullptr) *out = (uint16_t)v;\n  return e;'),
    ('setAlpha', 'UE2Error *', 'int32_t alpha'),
    ('getAlpha', 'UE2Error *', 'uint8_t *out'),
    ('setPropertyMatrix3d', 'UE2Error *', 'uint32_t number, const int32_t *matrix'),
    ('getPropertyMatrix3d', 'UE2Error *', 'uint32_t number, int32_t *matrix'),
    ('setOrigin', 'UE2Error *', 'int32_t x, int32_t y'),
    ('getOrigin', 'UE2Error *', 'int32_t *x, int32_t *y'),
    ('setVisible', 'UE2Error *', 'int32_t visible'),
    ('getVisible', 'UE2Error *', 'int32_t *out'),
    ('setEnabled', 'UE2Error *', 'int32_t enabled'),
    ('getEnabled', 'UE2Error *', 'int32_t *out'),
    ('setData', 'UE2Error *', 'intptr_t data'),
    ('getData', 'UE2Error *', 'intptr_t *out'),
    ('setAcceleratorKey', 'UE2Error *', 'int32_t key'),
    ('getAcceleratorKey', 'UE2Error *', 'int32_t *out'),
    ('setFocusIndex', 'UE2Error *', 'int32_t index'),
    ('getFocusIndex', 'UE2Error *', 'int32_t *out'),
    ('setDragSupport', 'UE2Error *', 'int32_t support'),
    ('getDragSupport', 'UE2Error *', 'int32_t *out'),
    ('getDisplayed', 'UE2Error *', 'int32_t *out'),
    ('setFocus', 'UE2Error *', ''),
    ('getFocus', 'UE2Error *', 'int32_t *out'),
    ('setInteractionStyle', 'UE2Error *', 'int32_t style'),
    ('getInteractionStyle', 'UE2Error *', 'int32_t *out'),
    ('setStyle', 'UE2Error *', 'const char *name'),
    ('applyStyle', 'UE2Error *', 'const char *name'),
    ('addConstraint', 'UE2Error *', 'int32_t constraint, int32_t value'),
    ('addPercentageConstraint', 'UE2Error *', 'int32_t constraint, int32_t percent'),
    ('removeConstraints', 'UE2Error *', 'int32_t constraint'),
    ('applyEffect', 'UE2Error *', 'void *effect'),
    ('positionBelow', 'UE2Error *', 'UE2Control *other'),
    ('positionAbove', 'UE2Error *', 'UE2Control *other'),
    ('getRenderBounds', 'UE2Error *', 'int32_t *x, int32_t *y, int32_t *width, int32_t *height'),
    ('getImageSnapshot', 'UE2Error *', 'int32_t x, int32_t y, int32_t width, int32_t height, UE2Bitmap **out'),
    ('setFlag', 'UE2Error *', 'int32_t index, int32_t on'),
    ('getFlag', 'UE2Error *', 'int32_t index, int32_t *out'),
    ('addDragOverCandidate', 'UE2Error *', 'UE2Control *candidate'),
    ('removeDragOverCandidate', 'UE2Error *', 'UE2Control *candidate'),
    ('setBackground', 'UE2Error *', 'UE2Background *background'),
    ('getBackground', 'UE2Error *', 'UE2Background **out'),
    ('setBorder', 'UE2Error *', 'UE2Border *border'),
    ('getBorder', 'UE2Error *', 'UE2Border **out'),
    ('setMesh', 'UE2Error *', 'UE2Mesh *mesh'),
    ('getMesh', 'UE2Error *', 'UE2Mesh **out'),
    ('setBackgroundProperties', 'UE2Error *', '...',
     '  va_list tags;\n  va_start(tags, handle);\n'
     '  UE2Error *e = UE2Control_setBackgroundPropertiesList({h}, &tags);\n  va_end(tags);\n  return e;'),
    ('setBorderProperties', 'UE2Error *', '...',
     '  va_list tags;\n  va_start(tags, handle);\n'
     '  UE2Error *e = UE2Control_setBorderPropertiesList({h}, &tags);\n  va_end(tags);\n  return e;'),
]

# Handler setters every type carries: name, handler type, record, mask
# (low, high) or the kinds' mask function.
HANDLERS = [
    ('setOnFocusHandler', 'UE2Control_FocusHandler', 'ControlEvent_Focus', '0x1800', '0', None),
    ('setOnMouseHandler', 'UE2Control_MouseHandler', 'ControlEvent_Mouse', None, '0', 'UE2Control_mouseMask'),
    ('setOnGestureHandler', 'UE2Control_GestureHandler', 'ControlEvent_Gesture', '0x2000', '0', None),
    ('setOnKeyHandler', 'UE2Control_KeyHandler', 'ControlEvent_Key', '0x3', '0', None),
    ('setOnRolloverHandler', 'UE2Control_RolloverHandler', 'ControlEvent_Rollover', '0x4000', '0', None),
    ('setOnRolloutHandler', 'UE2Control_RolloutHandler', 'ControlEvent_Rollout', '0x8000', '0', None),
    ('setOnDragHandler', 'UE2Control_DragHandler', 'ControlEvent_Drag', None, '0', 'UE2Control_dragMask'),
    ('setOnDragOverHandler', 'UE2Control_DragOverHandler', 'ControlEvent_DragOver', None, '0',
     'UE2Control_dragOverMask'),
]

# Type-specific handler setters: name, handler typedef (declared here),
# its arity, record, high mask or kinds table, the event classes allowed,
# the types that carry it.
SEL = ['IControlSelectorEventClass_ID', 'IControlSelector2dEventClass_ID']
CONTAINER_CLASSES = ['IControlPanelEventClass_ID', 'IControlSliderBaseEventClass_ID'] + SEL
OWN_HANDLERS = [
    ('setOnCheckStateChangedHandler', 'UE2Control_CheckStateHandler', 3, 'ControlEvent_Own1', '0x2', None,
     ['IControlCheckBoxEventClass_ID', 'IControlRadioButtonEventClass_ID'], ['UE2CheckBox', 'UE2RadioButton']),
    ('setOnSelectHandler', 'UE2Control_SelectHandler', 2, 'ControlEvent_Own1', '0x1', None,
     ['IControlButtonEventClass_ID'], ['UE2Button']),
    ('setOnLoadingHandler', 'UE2Control_LoadingHandler', 3, 'ControlEvent_Own1', None, [(1, 1), (2, 2)],
     ['IControlPageEventClass_ID'], ['UE2Page']),
    ('setOnShowHandler', 'UE2Panel_ShowHandler', None, 'ControlEvent_Show', '0x1', None, CONTAINER_CLASSES,
     ['UE2Grid', 'UE2MathPath', 'UE2TransitionList', 'UE2Slider']),
    ('setOnHideHandler', 'UE2Panel_HideHandler', None, 'ControlEvent_Hide', '0x2', None, CONTAINER_CLASSES,
     ['UE2Grid', 'UE2MathPath', 'UE2TransitionList', 'UE2Slider']),
    ('setOnDragChildHandler', 'UE2Panel_DragChildHandler', None, 'ControlEvent_Own1', None,
     [(1, 0x8), (2, 0x10), (4, 0x20), (8, 0x200)], CONTAINER_CLASSES,
     ['UE2Grid', 'UE2MathPath', 'UE2TransitionList', 'UE2Slider']),
    ('setOnDragOverChildHandler', 'UE2Panel_DragOverChildHandler', None, 'ControlEvent_Own2', None,
     [(1, 0x40), (2, 0x80), (4, 0x100)], CONTAINER_CLASSES,
     ['UE2Grid', 'UE2MathPath', 'UE2TransitionList', 'UE2Slider']),
    ('setOnSelectHandler', 'UE2Control_ItemHandler', 4, 'ControlEvent_Own3', '0x400', None, SEL,
     ['UE2Grid', 'UE2MathPath', 'UE2TransitionList']),
    ('setOnHighlightedHandler', 'UE2Control_ItemHandler', 4, 'ControlEvent_Own4', '0x800', None, SEL,
     ['UE2Grid', 'UE2MathPath', 'UE2TransitionList']),
    ('setOnVisibleRangeChangeHandler', 'UE2Control_RangeHandler', 5, 'ControlEvent_Own5', '0x1000', None, SEL,
     ['UE2MathPath', 'UE2TransitionList']),
    ('setOnScrollHandler', 'UE2Control_ScrollHandler', 3, 'ControlEvent_Own6', '0x2000', None, SEL,
     ['UE2MathPath', 'UE2TransitionList']),
    # The 2-D selector keeps its own records after select and highlighted.
    ('setOnSelect2dHandler', 'UE2Control_Item2dHandler', 5, 'ControlEvent_Own5', '0x4000', None,
     ['IControlSelector2dEventClass_ID'], ['UE2Grid']),
    ('setOnHighlighted2dHandler', 'UE2Control_Item2dHandler', 5, 'ControlEvent_Own6', '0x8000', None,
     ['IControlSelector2dEventClass_ID'], ['UE2Grid']),
    ('setOnVisibleRangeChangeHandler', 'UE2Control_RangeHandler', 5, 'ControlEvent_Own7', '0x1000', None,
     ['IControlSelector2dEventClass_ID'], ['UE2Grid']),
    ('setOnScrollHandler', 'UE2Control_ScrollHandler', 3, 'ControlEvent_Own8', '0x2000', None,
     ['IControlSelector2dEventClass_ID'], ['UE2Grid']),
    ('setOnScroll2dHandler', 'UE2Control_Scroll2dHandler', 7, 'ControlEvent_Own9', '0x10000', None,
     ['IControlSelector2dEventClass_ID'], ['UE2Grid']),
    ('setOnValueChangedHandler', 'UE2Control_ValueChangedHandler', 4, 'ControlEvent_Own3', '0x40000', None,
     ['IControlSliderBaseEventClass_ID'], ['UE2Slider']),
    ('setOnEditingStartHandler', 'UE2Control_EditingHandler', 2, 'ControlEvent_Own1', '0x1', None,
     ['IControlTextFieldEventClass_ID'], ['UE2TextField']),
    ('setOnEditingFinishHandler', 'UE2Control_EditingHandler', 2, 'ControlEvent_Own2', '0x2', None,
     ['IControlTextFieldEventClass_ID'], ['UE2TextField']),
]

# Container members (all but the panel, which has them itself): name,
# return, parameters; 'own' on the type's own handle, 'via' converted with
# UE2Panel_fromControl first; the types that carry it.
ALL_C = ['UE2Window', 'UE2Grid', 'UE2MathPath', 'UE2TransitionList', 'UE2Slider']
SEL_C = ['UE2Grid', 'UE2MathPath', 'UE2TransitionList']
CONTAINER = [
    ('set3dMode', 'int32_t on', ALL_C), ('get3dMode', 'int32_t *out', ALL_C),
    ('setCaching', 'int32_t mode', ALL_C), ('getCaching', 'int32_t *out', ALL_C),
    ('setClipping', 'int32_t on', ALL_C), ('getClipping', 'int32_t *out', ALL_C),
    ('setFocusMode', 'int32_t mode', ALL_C), ('getFocusMode', 'int32_t *out', ALL_C),
    ('setZBuffer', 'int32_t on', ALL_C), ('getZBuffer', 'int32_t *out', ALL_C),
    ('update', '', ALL_C),
    ('get2dEquivCameraViewMatrix', 'int32_t fieldOfView, int32_t size, int32_t *matrix', ALL_C),
    ('setPassThroughWindowExtent', 'int32_t value', SEL_C),
    ('setScrollOffset', 'int32_t x, int32_t y', ['UE2Window']),
    ('getScrollOffset', 'int32_t *x, int32_t *y', ['UE2Window']),
    ('getCombinedChildExtent', 'int32_t *x0, int32_t *y0, int32_t *x1, int32_t *y1', ['UE2Window']),
    ('setDefaultFocus', 'UE2Control *child', ['UE2Window']),
    ('setChildProperty', 'int32_t number, intptr_t value', SEL_C),
    ('setDefaultControlResource', 'const char *resourceName, intptr_t value', SEL_C),
    # The selectors open caches of their own size (ue2_selector.cpp).
    ('beginPropertyCache', '', ['UE2Window', 'UE2Slider']),
    # Grids and transition lists flush their own fields.
    ('endPropertyCache', '', ['UE2Window', 'UE2MathPath', 'UE2Slider']),
    # Children, through the panel's members.
    ('addControl', 'UE2Control *child', ALL_C),
    ('removeControl', 'UE2Control *child', ALL_C),
    ('getControl', 'int32_t controlId, UE2Control **out', ALL_C),
    ('getControlByIndex', 'int32_t index, UE2Control **out', ALL_C),
    ('getControlCount', 'int32_t *out', ALL_C),
    ('getControls', 'UE2ControlCollection **out', ALL_C),
    ('enumerateControls', 'struct UE2Enumerator **out', ALL_C),
]
# Types whose property cache is their own (declared beside the type).
OWN_CACHE = {'UE2Slider', 'UE2MathPath'}
# The window's handler setters and child members go through the panel's.
WINDOW_VIA = {'setDefaultFocus', 'addControl', 'removeControl', 'getControl', 'getControlByIndex',
              'getControlCount', 'getControls', 'enumerateControls'}
WINDOW_HANDLERS = [('setOnShowHandler', 'UE2Panel_ShowHandler', ''),
                   ('setOnHideHandler', 'UE2Panel_HideHandler', ''),
                   ('setOnDragChildHandler', 'UE2Panel_DragChildHandler', 'kinds'),
                   ('setOnDragOverChildHandler', 'UE2Panel_DragOverChildHandler', 'kinds')]

HANDLER_TYPEDEFS = [
    ('UE2Control_CheckStateHandler', 'UE2Event_Handler3', 'new check state'),
    ('UE2Control_SelectHandler', 'UE2Event_Handler2', 'no values'),
    ('UE2Control_LoadingHandler', 'UE2Event_Handler3', 'loading kind (1 or 2)'),
    ('UE2Control_ItemHandler', 'UE2Event_Handler4', 'item handle, item index'),
    ('UE2Control_Item2dHandler', 'UE2Event_Handler5', 'item handle, column, row'),
    ('UE2Control_RangeHandler', 'UE2Event_Handler5', 'the three values of the visible range'),
    ('UE2Control_ScrollHandler', 'UE2Event_Handler3', 'the scroll value'),
    ('UE2Control_Scroll2dHandler', 'UE2Event_Handler7', 'the five values of the 2-D scroll'),
    ('UE2Control_ValueChangedHandler', 'UE2Event_Handler4', 'the two values the slider reports'),
    ('UE2Control_EditingHandler', 'UE2Event_Handler2', 'no values (editing start or finish)'),
]


def names(params):
    out = []
    for p in [x.strip() for x in params.split(',') if x.strip()]:
        if p == '...':
            continue
        out.append(p.replace('*', ' ').split()[-1])
    return out


def sig(t, name, ret, params):
    ps = f'{t} *handle' + (', ' + params if params else '')
    sep = '' if ret.endswith('*') else ' '
    return f'{ret}{sep}{t}_{name}({ps})'


def gen():
    h, c = [], []
    h.append('// Generated by scripts/gen_ue2_members.py from its tables; do not edit.\n//\n'
             '// The members every typed control handle shares, under each type\'s\n'
             '// prefix: identity, properties, flags, elements, handler setters and\n'
             '// key filters; on the container types also the shared container members\n'
             '// and, through the panel\'s, the child members. Each forwards to the\n'
             '// control handle\'s (ue2_control.h) or the panel\'s (ue2_panel.h)\n'
             '// operation of the same name and behaves as that operation does.\n'
             '#pragma once\n\n#include <stdarg.h>\n#include <stdint.h>\n\n'
             '#include "ui/ue2/panels/ue2_panel.h"\n#include "ui/ue2/panels/ue2_selector.h"\n#include "ui/ue2/base/ue2_typed.h"\n\n'
             'struct UE2Enumerator;\n\n')
    h.append('// Handlers of the types\' own events: (application, handle, values…, user data).\n')
    for name, base, what in HANDLER_TYPEDEFS:
        h.append(f'typedef {base} {name}; // {what}\n')
    h.append('\n')
    c.append('// Generated by scripts/gen_ue2_members.py from its tables; do not edit.\n'
             '#include "ui/ue2/base/ue2_members.h"\n\n'
             '#include "ui/component/event_classes.h"\n'
             '#include "ui/ue2/base/ue2_collection.h"\n\n')

    for t, iid, events, kind in TYPES:
        h.append(f'/* ---- {t} ---- */\n\n')
        c.append(f'/* ---- {t} ---- */\n\n')
        hc = 'UE2Control_from(handle)'
        # Identity: the panel and the window have theirs in ue2_panel.cpp.
        if kind in ('control', 'container'):
            creator = 'UE2Panel_createInternal' if kind == 'container' else 'UE2Control_createInternal'
            outT = 'UE2Panel' if kind == 'container' else 'UE2Control'
            size = 'sizeof(UE2Panel)' if kind == 'container' else f'sizeof({t})'
            c.append(f'static void {t}_destroyFn(UE2Control *h) {{ {t}_destroy(({t} *)h); }}\n')
            c.append(f'static IUnknownBaseClass *{t}_getInterfaceFn(UE2Control *h) {{ '
                     f'return {t}_getInterface(({t} *)h); }}\n')
            h.append(f'UE2Error *{t}_create(struct UE2Application *application, const char *resourceName, '
                     f'int32_t controlId, int32_t x,\n                       int32_t y, {t} **out);\n')
            c.append(f'UE2Error *{t}_create(struct UE2Application *application, const char *resourceName, '
                     f'int32_t controlId, int32_t x,\n                       int32_t y, {t} **out) {{\n'
                     f'  if (out != nullptr) *out = nullptr;\n'
                     f'  return {creator}(application, resourceName, controlId, x, y, {iid}, {size}, '
                     f'{t}_getInterfaceFn, {t}_destroyFn,\n      {events}, ({outT} **)out);\n}}\n')
            h.append(f'void {t}_destroy({t} *handle);\n')
            if kind == 'container':
                c.append(f'void {t}_destroy({t} *handle) {{ UE2Panel_destroy((UE2Panel *)handle); }}\n')
            else:
                c.append(f'void {t}_destroy({t} *handle) {{ UE2Control_destroyGeneric({hc}); }}\n')
            if kind == 'control':
                h.append(f'{t} *{t}_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);\n')
                c.append(f'{t} *{t}_fromInterface(struct UE2Application *application, IUnknownBaseClass *object) {{\n'
                         f'  return ({t} *)UE2Control_wrapInterface(application, object, sizeof({t}), '
                         f'{t}_getInterfaceFn, {t}_destroyFn,\n      {events});\n}}\n')
            h.append(f'{t} *{t}_fromControl(UE2Control *handle, int addReference);\n')
            c.append(f'{t} *{t}_fromControl(UE2Control *handle, int addReference) {{\n'
                     f'  return ({t} *)UE2Control_fromControlOfType(handle, {iid}, addReference);\n}}\n')
            h.append(f'IUnknownBaseClass *{t}_getInterface({t} *handle);\n')
            c.append(f'IUnknownBaseClass *{t}_getInterface({t} *handle) {{ '
                     f'return UE2Control_getInterfaceLocked({hc}); }}\n')
        # Shared control members.
        for entry in COMMON:
            name, ret, params = entry[:3]
            if t == 'UE2Page' and name in NOT_ON_PAGE:
                continue
            if t == 'UE2Panel' and name in ('getID', 'getName', 'setName'):
                continue  # the panel's own, in ue2_panel.cpp
            if (t, name) in OWN_MEMBERS:
                continue
            h.append(sig(t, name, ret, params) + ';\n')
            if len(entry) > 3:
                body = entry[3].replace('{h}', hc)
            else:
                args = ', '.join([hc] + names(params))
                body = f'  return UE2Control_{name}({args});'
            c.append(sig(t, name, ret, params) + ' {\n' + body + '\n}\n')
        # Handler setters (the window's on the handle converted to a panel).
        conv = hc if kind != 'window' else 'UE2Control_from(UE2Panel_fromControl(UE2Control_from(handle), 0))'
        for name, htype, record, low, high, maskfn in HANDLERS:
            params = f'{htype} handler, void *userData' + (', uint32_t kinds' if maskfn else '')
            h.append(sig(t, name, 'UE2Error *', params) + ';\n')
            lowx = f'{maskfn}(kinds)' if maskfn else low
            c.append(sig(t, name, 'UE2Error *', params) + ' {\n'
                     f'  return UE2Control_setHandler({conv}, {record}, (UE2Event_Fn)handler, userData, {lowx}, {high});\n}}\n')
        h.append(f'UE2Error *{t}_setKeyFilters({t} *handle, ...);\n')
        c.append(f'UE2Error *{t}_setKeyFilters({t} *handle, ...) {{\n  va_list list;\n  va_start(list, handle);\n'
                 f'  UE2Error *e = UE2Control_setKeyFiltersInternal({conv}, &list);\n  va_end(list);\n  return e;\n}}\n')
        for name, htype, arity, record, high, kinds, classes, carriers in OWN_HANDLERS:
            if t not in carriers:
                continue
            params = f'{htype} handler, void *userData' + (', uint32_t kinds' if kinds else '')
            h.append(sig(t, name, 'UE2Error *', params) + ';\n')
            if kinds:
                expr = ' | '.join(f'(kinds & 0x{k:x} ? 0x{v:x}u : 0u)' for k, v in kinds)
            else:
                expr = high
            cls = ', '.join(classes)
            c.append(sig(t, name, 'UE2Error *', params) + ' {\n'
                     f'  static const InterfaceID classes[] = {{{cls}}};\n'
                     f'  return UE2Control_setTypedHandler({hc}, {record}, (UE2Event_Fn)handler, userData, 0, {expr}, classes,\n'
                     f'                                    {len(classes)});\n}}\n')
        # Container members.
        if kind in ('window', 'container'):
            for name, params, carriers in CONTAINER:
                if t not in carriers:
                    continue
                if t in OWN_CACHE and name in ('beginPropertyCache', 'endPropertyCache'):
                    continue
                h.append(sig(t, name, 'UE2Error *', params) + ';\n')
                via = name in WINDOW_VIA
                conv_p = ('UE2Panel_fromControl(UE2Control_from(handle), 0)' if via else '(UE2Panel *)handle')
                args = ', '.join([conv_p] + names(params))
                c.append(sig(t, name, 'UE2Error *', params) + f' {{\n  return UE2Panel_{name}({args});\n}}\n')
            if t == 'UE2Window':
                for name, htype, kinds in WINDOW_HANDLERS:
                    params = f'{htype} handler, void *userData' + (', uint32_t kinds' if kinds else '')
                    h.append(sig(t, name, 'UE2Error *', params) + ';\n')
                    args = 'UE2Panel_fromControl(UE2Control_from(handle), 0), handler, userData' + \
                        (', kinds' if kinds else '')
                    c.append(sig(t, name, 'UE2Error *', params) + f' {{\n  return UE2Panel_{name}({args});\n}}\n')
        h.append('\n')
        c.append('\n')
    return ''.join(h), ''.join(c)


def main():
    root = os.getcwd()
    if len(sys.argv) > 1:
        root = sys.argv[1]
    hdr, src = gen()
    with open(os.path.join(root, 'ui/ue2/base/ue2_members.h'), 'w') as f:
        f.write(hdr)
    with open(os.path.join(root, 'ui/ue2/base/ue2_members.cpp'), 'w') as f:
        f.write(src)


if __name__ == '__main__':
    main()
