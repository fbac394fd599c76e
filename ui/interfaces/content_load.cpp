// The loader that turns a COLLADA model's scene into controls. Contracts
// are in content_load.h.
#include "ui/interfaces/content_load.h"

#include "libraries/files/url.h"
#include "libraries/gpu/collada/collada.h"
#include "libraries/gpu/gpu_scene.h"
#include "libraries/platform/error.h"
#include "ui/interfaces/control_interfaces.h"

namespace {

/* ---- the control tree ------------------------------------------------------------------ */

int buildControl(IUnknownBaseClass *manager, IUnknownBaseClass *parent, IUnknownBaseClass **place,
                 Scene3D_Node **holder) {
  // Builds the panel for one node and recurses through its children. Ownership travels through
  // holder: it stays non-null while this function must still free the node, and is null once the
  // panel has the node or the tree is destroyed. Past this check the caller has nothing left to
  // free.
  if (!manager || !place || !holder || !*holder) return Error_BadArgument;
  Scene3D_Node *node = *holder;
  int result = 0;
  IUnknownBaseClass *panel = IControlMgrClass_createControl(manager, nullptr, IControlPanelClass_ID, 0, nullptr, 0, 0);
  *place = panel;
  if (panel == nullptr) result = Error_OutOfMemory;
  if (!result) {
    IUnknownBaseClass *error = IControlPanelClass_set3dMode(panel, 1);
    if (error) {
      IUnknownBaseClass_release(error);
      result = Error_OutOfMemory;
    }
  }
  if (!result && node->object) {
    IUnknownBaseClass *mesh = IControlBaseClass_getMesh(panel);
    if (mesh == nullptr) {
      result = Error_OutOfMemory;
    } else {
      result = IMeshClass_setObject3D(mesh, node->object);
      // getMesh gave a new reference, so it is given back whether or not the mesh accepted the
      // object.
      IUnknownBaseClass_release(mesh);
    }
  }
  // The children are taken first: a control taking a node keeps none of
  // its children (they stay linked to one another).
  Scene3D_Node *child = node->firstChild;
  if (!result) result = IControlBaseClass_setScene3dNode(panel, node);
  if (!result) *holder = nullptr; // the panel owns the node from here
  while (child) {
    // Read before the child is handed on or destroyed, as its sibling link cannot be relied on
    // afterwards.
    Scene3D_Node *next = child->nextSibling;
    if (result) {
      // Once the panel has the node, the remaining children hang from nothing and are freed here
      // one by one. While *holder is still set they are linked under the node and go with it
      // below.
      if (!*holder) Scene3D_destroyNodeAndChildrenAndObjects(child);
    } else {
      IUnknownBaseClass *childControl = nullptr;
      Scene3D_Node *childHolder = child;
      int err = buildControl(manager, parent, &childControl, &childHolder);
      if (err) {
        // The failed call has already cleaned up its own subtree. With three children and the
        // second failing, the first belongs to the panel, the third is destroyed on the next pass,
        // and the panel is released at the end.
        result = err;
      } else {
        IUnknownBaseClass *error = IControlPanelClass_addControl(panel, childControl);
        IUnknownBaseClass_release(childControl);
        if (error) {
          IUnknownBaseClass_release(error);
          result = Error_OutOfMemory;
        }
      }
    }
    child = next;
  }
  if (result) {
    if (*holder) Scene3D_destroyNodeAndChildrenAndObjects(*holder);
    *holder = nullptr;
    IUnknownBaseClass_release(panel);
    *place = nullptr;
  }
  return result;
}

} // namespace

/* ---- loading ---------------------------------------------------------------------------------- */

int Content_load(IUnknownBaseClass *manager, IUnknownBaseClass *parent, const Url *url,
                 IUnknownBaseClass **outControl) {
  if (manager == nullptr || url == nullptr || outControl == nullptr) return Error_BadArgument;
  if (!Url_pathHasExtension(url, ".dae")) return 0;
  return Content_Collada_load(manager, parent, url, outControl);
}

int Content_Collada_load(IUnknownBaseClass *manager, IUnknownBaseClass *parent, const Url *url,
                         IUnknownBaseClass **outControl) {
  if (url == nullptr || outControl == nullptr || manager == nullptr) return Error_BadArgument;
  *outControl = nullptr;
  Collada_Parser *parser = nullptr;
  if (!Collada_Parser_create(nullptr, url, &parser)) return Error_OutOfMemory;
  Scene3D *scene = Collada_Parser_parse(parser);
  if (scene == nullptr) {
    Collada_Parser_destroy(parser);
    return Error_OutOfMemory;
  }
  // The scene is destroyed separately below, so the parser must give it up first or both would
  // free it.
  Collada_Parser_ownsScene(parser, 0);
  // buildControl clears only this local copy, so scene->root has to be cleared by hand before the
  // scene is destroyed.
  Scene3D_Node *holder = scene->root;
  int result = buildControl(manager, parent, outControl, &holder);
  scene->root = nullptr; // the node tree now belongs to the controls
  Scene3D_destroyScene(&scene);
  Collada_Parser_destroy(parser);
  return result;
}
