# The fonts the tests give the engine and the peers: one folder per font
# package that scripts/setup installs, holding that package's own files
# (links to them), so that which face a name matches, and so where text
# falls, does not follow the other fonts a machine has. A folder of the
# system (/usr/share/fonts/truetype/dejavu, say) may hold another package's
# files too: fonts-dejavu-extra adds its faces beside the core ones.
#
# KELDA_TEST_FONTS_DIR is the folder; fonts.conf in it is a fontconfig file
# naming it alone, for the peers that find fonts through fontconfig.
set(KELDA_TEST_FONTS_DIR ${CMAKE_BINARY_DIR}/test-fonts)

function(kelda_test_fonts)
  set(sets
      "liberation2|fonts-liberation2|/usr/share/fonts/truetype/liberation2"
      "dejavu|fonts-dejavu-core|/usr/share/fonts/truetype/dejavu"
      "droid|fonts-droid-fallback|/usr/share/fonts/truetype/droid"
      "nanum|fonts-nanum|/usr/share/fonts/truetype/nanum")
  set(dirs "")
  foreach(set ${sets})
    string(REPLACE "|" ";" parts "${set}")
    list(GET parts 0 name)
    list(GET parts 1 package)
    list(GET parts 2 folder)
    # The package's own files in its folder; where dpkg cannot say (not a
    # Debian machine), what the folder holds.
    execute_process(COMMAND dpkg-query -L ${package} OUTPUT_VARIABLE listed RESULT_VARIABLE rc
                    ERROR_QUIET)
    set(files "")
    if(rc EQUAL 0)
      string(REPLACE "\n" ";" listed "${listed}")
      foreach(f ${listed})
        get_filename_component(parent ${f} DIRECTORY)
        if(parent STREQUAL folder AND f MATCHES "\\.(ttf|otf|ttc)$")
          list(APPEND files ${f})
        endif()
      endforeach()
    else()
      file(GLOB files ${folder}/*.ttf ${folder}/*.otf ${folder}/*.ttc)
    endif()
    # Made in place (a link already there is replaced), and what the set no
    # longer holds taken out: a test running meanwhile never finds the
    # folder gone.
    set(target ${KELDA_TEST_FONTS_DIR}/${name})
    file(MAKE_DIRECTORY ${target})
    set(wanted "")
    foreach(f ${files})
      if(EXISTS ${f})
        get_filename_component(leaf ${f} NAME)
        file(CREATE_LINK ${f} ${target}/${leaf} SYMBOLIC)
        list(APPEND wanted ${target}/${leaf})
      endif()
    endforeach()
    file(GLOB present LIST_DIRECTORIES true ${target}/*)
    foreach(p ${present})
      if(NOT p IN_LIST wanted)
        file(REMOVE_RECURSE ${p})
      endif()
    endforeach()
    string(APPEND dirs "  <dir>${KELDA_TEST_FONTS_DIR}/${name}</dir>\n")
  endforeach()
  file(WRITE ${KELDA_TEST_FONTS_DIR}/fonts.conf
       "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n${dirs}"
       "  <cachedir>${KELDA_TEST_FONTS_DIR}/cache</cachedir>\n</fontconfig>\n")
endfunction()

if(KELDA_TESTS OR KELDA_BENCH OR KELDA_FUZZ)
  kelda_test_fonts()
endif()
