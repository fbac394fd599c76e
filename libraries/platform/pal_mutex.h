// Soft-thread mutexes as the containers and maps use them: the scheduler's
// own record and calls.
#pragma once

#include "libraries/platform/thread/pal_thread.h"
