// The creche layer: installed in place into a client, it makes the client a
// container of child clients without changing the client's identity. The
// client's own content becomes the bottom (base) client of an inner manager
// made through a manager constructor; children added to the client go into
// that manager; the client keeps its place in its own (outer) manager.
// Children draw inside the container's area, in the container's
// coordinates, and hit tests name the container, never its inner content
// record. A sheltered container hit-tests only its own content.
#pragma once

#include "libraries/display/client.h"

struct UnidispLayerCreche {
  UnidispClient *client;
  IUnidispDisplayable displayable;
  IUnidispManageable manageable;
  IUnidispManClient manClient;
  IUnidispRefMan refMan; // the outer manager
  IUnidispChangeMan changeMan;
  IUnidispCreche creche;
  IUnidispHitTestDisable hitTestDisable;
  IUnidispGpu gpu;
  Kelda_Context *engine;
  UnidispClient content; // the client's former self word, queryInterface and destroy
  UnidispClient *inner;
  int sheltered;
  int hitTestDisabled;
  int passThrough;
  BoundingBox windowExtent; // last told to the client
};

// constructor offers "unidisp.create-man" and is not kept. 0, 1 or the
// inner manager's creation error (the client then unchanged).
int UnidispLayerCreche_addCreche(Kelda_Context *engine, UnidispClient *constructor,
                                 UnidispClient *client);
int UnidispLayerCreche_addCrecheSheltered(Kelda_Context *engine, UnidispClient *constructor,
                                          UnidispClient *client);
