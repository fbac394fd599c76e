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
#     and GoogleTest, and every case is registered with ctest (run with the
#     TEST_ENV variables in its environment).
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
  target_compile_definitions(${name}_tests PRIVATE
      KELDA_CORPUS_DIR="${KELDA_CORPUS_DIR}"
      KELDA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      KELDA_TEST_DATA_DIR="${dir}/tests/data")
  gtest_discover_tests(${name}_tests
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 120
      PROPERTIES TIMEOUT 600 ENVIRONMENT "${K_ENV}")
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
