// A control's animatee: the one place where animations, layout managers and
// the interface layer change a control's properties by message. Each
// control gets one on first use, with a filter chain in front of it; a set
// is stored in the animatee and marked pending, and the pending changes
// reach the control together when a message without the batch flag
// arrives, in a fixed order (3D operations, position, size, scale, Z,
// origin, scroll, alpha, shape alphas, rotation, transforms, camera).
// Messages the control does not understand go on to the animation layer
// of its display client.
#pragma once

#include <stdint.h>

#include "libraries/gpu/gpu_maths.h"
#include "libraries/display/animatee.h"
#include "ui/animation/animatee_filter.h"

struct UIControl_Control;

// Pending-change bits.
enum {
  UIControl_Pending_Position = 0x1,
  UIControl_Pending_Size = 0x2,
  UIControl_Pending_Rotation = 0x4,
  UIControl_Pending_Scale = 0x8,
  UIControl_Pending_Alpha = 0x10,
  UIControl_Pending_Z = 0x20,
  UIControl_Pending_Scroll = 0x40,
  UIControl_Pending_CameraFov = 0x80,
  UIControl_Pending_BackgroundAlpha = 0x100,
  UIControl_Pending_BgColourAlpha = 0x200,
  UIControl_Pending_BorderAlpha = 0x400,
  UIControl_Pending_OpStack = 0x800,
  UIControl_Pending_Origin = 0x1000
};

// Property numbers a control understands beyond the animation engine's own.
enum {
  UIControl_Property_Z = 48,
  UIControl_Property_LocalTransform = 50,
  UIControl_Property_WorldTransform = 51,
  UIControl_Property_ScrollX = 52,
  UIControl_Property_ScrollY = 53,
  UIControl_Property_CameraView = 54,
  UIControl_Property_CameraFov = 55,
  UIControl_Property_BackgroundAlpha = 56,
  UIControl_Property_BgColourAlpha = 57,
  UIControl_Property_BorderAlpha = 58,
  UIControl_Property_OriginX = 59,
  UIControl_Property_OriginY = 60,
  UIControl_Property_OpKind = 28,  // to 37: the kind of operation 0 to 9
  UIControl_Property_OpValue = 38, // to 47: the value of operation 0 to 9
  UIControl_Property_AnimationNotice = 95,
  UIControl_Property_StopLayoutAnimation = 96
};

// A control's 3D operation stack: up to ten translations and rotations
// whose product becomes the local matrix of the control's 3D node.
struct UIControl_OpStack3D {
  FlipOp op;
  int32_t distance; // 100.0
};

// The value of message 95: six pointer-sized words handed on as the data of
// a panel event (a morph's request: the control to take over, profile,
// duration, delay, completion callback and its data).
struct UIControl_AnimationNotice {
  intptr_t words[6];
};

// A transform request: progress and the two matrices, copied in so that
// they outlive the sender's memory.
struct UIControl_TransformRequest {
  int32_t progress;
  Matrix start;
  Matrix end;
};

struct UIControl_ControlAnimatee {
  Animatee base;
  UIControl_Control *control;
  uint32_t pending;
  int32_t x, y;
  int32_t width, height;
  uint32_t rotation;
  int32_t scaleX, scaleY;
  uint8_t alpha, backgroundAlpha, bgColourAlpha, borderAlpha;
  int32_t z;
  UIControl_TransformRequest local;
  UIControl_TransformRequest world;
  UIControl_TransformRequest camera;
  int32_t cameraFov;
  int forwardedBatch;
  int32_t scrollX, scrollY;
  int32_t originX, originY;
};

// The control's animatee (its filter chain) with a reference for the
// caller (release with Animatee_destroy), made on first use. 0, 1 when
// memory is exhausted; *out is cleared first.
int UIControl_Control_Animation_getAnimatee(void *control, Animatee **out);
// Reloads the animatee from the control when it exists; pending cleared. 0.
int UIControl_Control_Animation_resetAnimatee(void *control);
int UIControl_Control_Animation_addAnimateeFilter(UIControl_Control *control,
                                                  AnimateeFilter *filter);
void UIControl_Control_Animation_removeAnimateeFilter(UIControl_Control *control,
                                                      AnimateeFilter *filter);
void UIControl_Control_Animation_clearFilterChain(UIControl_Control *control);
void UIControl_Control_Animation_destroyAnimatee(Animatee *animatee);
// The controls' onMessage entry: 1 when handled, 0 when not.
int UIControl_Control_Animation_Internal_onMessage(Animatee *animatee, uint32_t message,
                                                   intptr_t value, int32_t size);
