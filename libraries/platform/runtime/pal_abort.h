// The engine's one abort. Fatal errors, deadlocks found by the mutexes and a
// lost event all end here: the core is marked aborted and control returns to
// where the host's call entered the engine. Without a thread model the host's
// fatal-error report is made and the process ends.
#pragma once

[[noreturn]] void Pal_abort(void);
