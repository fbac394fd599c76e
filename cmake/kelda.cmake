# Helpers shared by every directory's CMakeLists.txt.

# The engine's libraries and the host call each other (the engine calls the
# host's services, the host calls the engine's API), so every program links
# its static libraries as one group that the linker searches until nothing
# new is found.
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> -Wl,--start-group <LINK_LIBRARIES> -Wl,--end-group")
#
#   kelda_library(NAME [DIR dir] [HOST] [EXCLUDE file...] [DEPS lib...]
#                 [TEST_DEPS lib...] [TEST_ENV VAR=value...])
#     One static library per directory (DIR, by default the current one),
#     made of every .cpp/.c file below it except those under a tests/ folder
#     and those named in EXCLUDE. When DIR has a tests/ folder, its *.cpp
#     files become the program NAME_tests, linked with the library, TEST_DEPS
#     and GoogleTest, and registered with ctest as a few shards (run with the
#     TEST_ENV variables in their environment).
#     HOST marks platform code (the host layer), which may use exceptions and
#     RTTI through the standard library; engine code is built without them.

function(kelda_sources out dir)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  set(kept "")
  foreach(f ${all})
    file(RELATIVE_PATH rel ${dir} ${f})
    if(NOT rel MATCHES "(^|/)tests/")
      list(APPEND kept ${f})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# How the test programs are built and run.
#
# Test sources are compiled without optimisation, which halves their compile
# time; the engine code they test keeps the build's flags and sanitizers.
# (A precompiled header of GoogleTest and gmock was tried: with GCC most of a
# test file's time is template instantiation and code generation, and loading
# the large header cost more than parsing saved.)
#
# Each program runs as a few processes, not one per case: the cases are split
# by GoogleTest's own sharding into one shard per KELDA_TEST_FILES_PER_SHARD
# test files, so that start-up (engine bring-up, sanitizer runtime) is paid a
# few times per program while the shards of all programs keep the cores busy.
# A failing shard's output, printed by `ctest --output-on-failure`, names each
# failed case with its file, line and message.
set(KELDA_TEST_FILES_PER_SHARD 6 CACHE STRING
    "Test source files per ctest shard of a test program")
set(KELDA_TEST_TIMEOUT 1200 CACHE STRING
    "Seconds one shard of a test program may run")

function(kelda_tests name dir)
  cmake_parse_arguments(K "" "" "DEPS;ENV" ${ARGN})
  if(NOT KELDA_TESTS)
    return()
  endif()
  file(GLOB tsrcs CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
  if(NOT tsrcs)
    return()
  endif()
  add_executable(${name}_tests ${tsrcs})
  target_link_libraries(${name}_tests PRIVATE ${name} ${K_DEPS}
                        kelda_test_main kelda_test_support
                        GTest::gmock GTest::gtest Threads::Threads)
  target_compile_options(${name}_tests PRIVATE -O0)
  target_compile_definitions(${name}_tests PRIVATE
      KELDA_CORPUS_DIR="${KELDA_CORPUS_DIR}"
      KELDA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      KELDA_TEST_DATA_DIR="${dir}/tests/data")

  list(LENGTH tsrcs nfiles)
  math(EXPR shards "(${nfiles} + ${KELDA_TEST_FILES_PER_SHARD} - 1) / ${KELDA_TEST_FILES_PER_SHARD}")
  if(shards LESS 1)
    set(shards 1)
  endif()
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    if(shards EQUAL 1)
      set(tname ${name}_tests)
    else()
      math(EXPR n "${i} + 1")
      set(tname ${name}_tests.${n}of${shards})
    endif()
    add_test(NAME ${tname} COMMAND ${name}_tests
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${tname} PROPERTIES
        TIMEOUT ${KELDA_TEST_TIMEOUT}
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i};GTEST_COLOR=no;${K_ENV}")
  endforeach()
endfunction()

function(kelda_library name)
  cmake_parse_arguments(K "HOST" "DIR" "EXCLUDE;DEPS;TEST_DEPS;TEST_ENV" ${ARGN})
  if(NOT K_DIR)
    set(K_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  kelda_sources(srcs ${K_DIR})
  foreach(x ${K_EXCLUDE})
    list(REMOVE_ITEM srcs ${K_DIR}/${x})
  endforeach()
  if(NOT srcs)
    # A directory whose first sources have not landed yet.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${K_DEPS})
    kelda_tests(${name} ${K_DIR} DEPS ${K_TEST_DEPS} ENV ${K_TEST_ENV})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  set_property(GLOBAL APPEND PROPERTY KELDA_LIBRARIES ${name})
  target_link_libraries(${name} PUBLIC ${K_DEPS})
  if(NOT K_HOST)
    target_compile_options(${name} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
  endif()
  kelda_tests(${name} ${K_DIR} DEPS ${K_TEST_DEPS} ENV ${K_TEST_ENV})
endfunction()

# Every static library made by kelda_library so far, for the programs that
# link the whole system (benchmarks, fuzz targets).
function(kelda_all_libraries out)
  get_property(libs GLOBAL PROPERTY KELDA_LIBRARIES)
  set(${out} ${libs} PARENT_SCOPE)
endfunction()
