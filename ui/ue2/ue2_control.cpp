#include "ui/ue2/ue2_control.h"

// Every control and container handle begins with the generic fields.
UE2Control *UE2Control_from(void *handle) { return (UE2Control *)handle; }

IUnknownBaseClass *UE2Control_getInterface(UE2Control *handle) {
  return handle != nullptr ? handle->interface : nullptr;
}
