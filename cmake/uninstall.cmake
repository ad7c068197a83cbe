# SPDX-License-Identifier: GPL-3.0-or-later
# Removes what `make install` installed, as the list it saved names it:
#   cmake -DMANIFEST=FILE -DEXAMPLE=dist/cwstation.conf -DBUILD_DIR=build -P cmake/uninstall.cmake
# The beacon's configuration file goes only while it is still the example as
# installed; an edited one stays, and this says so. DESTDIR, when set, is the
# root that the manifest's paths were installed under (systemd is left alone
# then).
if(NOT DEFINED MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing (make install writes it)")
endif()
# The configuration file lies where the build that installed was told.
load_cache("${BUILD_DIR}" READ_WITH_PREFIX "" CWSTATION_CONFIG_FILE)
set(conf "$ENV{DESTDIR}${CWSTATION_CONFIG_FILE}")
file(STRINGS "${MANIFEST}" files)

# A beacon still running would key on from a deleted program.
set(systemd OFF)
if("$ENV{DESTDIR}" STREQUAL "" AND IS_DIRECTORY /run/systemd/system)
  foreach(f ${files})
    if(f MATCHES "/cwstation\\.service$")
      set(systemd ON)
    endif()
  endforeach()
endif()
if(systemd)
  execute_process(COMMAND systemctl disable --now cwstation.service OUTPUT_QUIET ERROR_QUIET)
endif()

set(removed 0)
set(dirs)
foreach(f ${files})
  if(f STREQUAL CWSTATION_CONFIG_FILE)
    continue()
  endif()
  set(f "$ENV{DESTDIR}${f}")
  if(EXISTS "${f}" OR IS_SYMLINK "${f}")
    file(REMOVE "${f}")
    math(EXPR removed "${removed} + 1")
    get_filename_component(dir "${f}" DIRECTORY)
    if(dir MATCHES "/cwstation$")
      list(APPEND dirs "${dir}")
    endif()
  endif()
endforeach()
# The program's own directories go when empty; the shared ones stay.
list(REMOVE_DUPLICATES dirs)
foreach(dir ${dirs})
  file(GLOB left "${dir}/*")
  if(NOT left)
    file(REMOVE_RECURSE "${dir}")
  endif()
endforeach()
message(STATUS "Removed ${removed} files")

if(EXISTS "${conf}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${conf}" "${EXAMPLE}" RESULT_VARIABLE differs)
  if(differs EQUAL 0)
    file(REMOVE "${conf}")
    message(STATUS "Removed ${conf} (the example, unedited)")
  else()
    message(STATUS "Kept ${conf}: it was edited; remove it by hand when the station no longer needs it")
  endif()
endif()
if(systemd)
  execute_process(COMMAND systemctl daemon-reload OUTPUT_QUIET ERROR_QUIET)
endif()
