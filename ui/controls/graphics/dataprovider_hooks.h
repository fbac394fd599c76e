// The bitmap control and its data blobs as the data providers' image
// columns reach them (libraries/dataproviders/dataprovider.h): the control
// context installs this table in its engine context while it lives.
#pragma once

#include "libraries/dataproviders/dataprovider.h"

extern const DataProvider_ControlHooks UIControl_DataProviderHooks;
