/*
 * Runs the benchmarks linked into this program, but only once the engine has started; a failed
 * start returns 1 before any measuring.
 */
#include <benchmark/benchmark.h>
#include <stdio.h>

#include "libraries/core/tests/support/test_support.h"

int main(int argc, char **argv) {
  if (KeldaTest_startEngine() != 0) {
    fprintf(stderr, "engine could not start\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
