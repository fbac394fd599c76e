// The named steps of the display-manager host's bring-up and shutdown, and
// the switches through which tests watch them and make one fail.
#pragma once

#include <stdint.h>

// The number of bring-up steps (1 to DispmanApp_StepCount).
enum { DispmanApp_StepCount = 51 };

// The bring-up step n's name (its failure message where it has one), or
// null for a number out of range.
const char *DispmanApp_stepName(int n);
// Seams of one engine, set on its context before its bring-up runs (other
// engines of the process are not affected); each 0, Error_MissingArgument
// without an engine or Error_OutOfMemory.
// Step n (1-based; 0 none) fails with code instead of running; its
// failure path then runs as for a real failure.
struct Kelda_Context;
int DispmanApp_failStep(struct Kelda_Context *engine, int n, int code);
// Called with each bring-up step's number before it runs and, with the
// negated number, for each shutdown step (numbered from 1) as it runs.
typedef void (*DispmanApp_StepTraceFn)(int step, void *data);
int DispmanApp_setStepTrace(struct Kelda_Context *engine, DispmanApp_StepTraceFn fn, void *data);

// The shutdown sequence; the handler of slot 4 and the failure path.
struct Quarel_Context;
int shutdownEventFn(struct Quarel_Context *core, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
