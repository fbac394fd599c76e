// Loading 3D content into controls: a ".dae" model becomes a tree of 3D
// panel controls, each holding a scene node and, where the model has
// geometry, a mesh object. The model is read by the GPU layer's COLLADA
// reader (libraries/gpu/collada/collada.h); the controls are the user
// interface's (control_interfaces.h).
#pragma once

#include "ui/component/iunknown.h"

struct Url;

// For a ".dae" URL, Content_Collada_load; for any other 0, the output
// untouched. 8 for null arguments.
int Content_load(IUnknownBaseClass *manager, IUnknownBaseClass *parent, const Url *url,
                 IUnknownBaseClass **outControl);
// Builds the document's control tree into *outControl: 0; 8 for null
// arguments; 1 for no memory, an unreadable file or a document without a
// scene; or a control's error.
int Content_Collada_load(IUnknownBaseClass *manager, IUnknownBaseClass *parent, const Url *url,
                         IUnknownBaseClass **outControl);
