// Child views of a document page: every layout container of a page that
// shows another document (a view container) gets an embedded document
// display client of its own, a child of the page's client, kept at the
// container's box and the page's scale. The page's client owns one
// UnidispEdrViews; it rescans the page after layout updates, passes scale
// changes and high-quality suspension on, and resets the views when its
// document is replaced. All calls run with the posted-work lock held.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

struct Edr;
struct Edr_Object;
struct Kelda_Context;
struct Layout_Container;
struct Locking_Callback;
struct UnidispClient;

typedef struct UnidispEdrView {
  struct Edr_Object *object; // the view object, one reference in the parent's document
  struct Edr *document;      // the embedded document, one reference
  struct UnidispClient *client;
  BoundingBox box; // the container's box (document space, y up)
  struct UnidispEdrView *next;
} UnidispEdrView;

typedef struct UnidispEdrViews {
  struct Kelda_Context *engine;
  struct Locking_Callback *lock;
  struct UnidispClient *manager;
  struct UnidispClient *parent; // the page's client, manager of the children
  struct Edr *document;         // one reference, or null
  int32_t resolution;
  int32_t scale; // 16.16
  UnidispEdrView *views;
  int renderMode, stereo;
  int creche; // the parent has been made a container of children
} UnidispEdrViews;

// 0 or 1 (*views null).
int UnidispEdrViews_create(struct Kelda_Context *engine, struct UnidispClient *manager,
                           struct Edr *document, struct UnidispClient *parent,
                           struct Locking_Callback *lock, int renderMode, int stereo,
                           UnidispEdrViews **views);
// Null allowed: destroys every child, drops the document.
void UnidispEdrViews_destroy(UnidispEdrViews *views);
// Looks for view containers from first on (a claimed page's chain): new
// ones get a child client, changed boxes and documents are followed.
void UnidispEdrViews_scanContainer(UnidispEdrViews *views, struct Layout_Container *first,
                                   int32_t scaleX, int32_t scaleY);
// Every child destroyed; the views follow document (null allowed).
void UnidispEdrViews_reset(UnidispEdrViews *views, struct Edr *document);
void UnidispEdrViews_setScale(UnidispEdrViews *views, int32_t scaleX, int32_t scaleY);
void UnidispEdrViews_suspendHq(UnidispEdrViews *views);
void UnidispEdrViews_resumeHq(UnidispEdrViews *views);
