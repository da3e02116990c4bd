# Checks that each subsystem includes only what it may:
#   base      nothing of ours
#   platform  base; a neutral file (platform/*) no per-system file, and a
#             system's files (platform/linux/, platform/windows/) not the
#             other system's
#   bridge    base and the neutral platform headers
#   content   base and the neutral platform headers
#   tools     base
#   a plug-in base, bridge, itself and the neutral platform headers
#   app       anything; nothing includes app
# The neutral platform headers are platform/*.h and the test helpers
# platform/testing/*.h: no system type shows in either. Anywhere, an include
# of ours is written "folder/file.h" (not <folder/...>, not "../..."), and
# only app names a plug-in's namespace outside that plug-in (comments aside).
# Product code (not bench, tests, release, a test file or a testing/ helper)
# makes its threads through platform::start_thread, which keeps signals away
# from them; only platform/thread.h and platform/<system>/thread_<system>.cc
# make one themselves.
# A top-level folder holding C++ that is none of these, nor app, bench,
# tests or release, is a fault too: a new subsystem states its rules here,
# a new plug-in registers itself with zolvi_add_plugin.
#   cmake -DROOT=<source folder> "-DPLUGINS=<plug-in folders>" -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)

set(kernel base platform bridge content tools)
set(allowed_base "base")
set(allowed_platform "base;platform")
set(allowed_bridge "base;bridge;platform-neutral")
set(allowed_content "base;content;platform-neutral")
set(allowed_tools "base;tools")
foreach(plugin IN LISTS PLUGINS)
  set(allowed_${plugin} "base;bridge;${plugin};platform-neutral")
endforeach()
# Folders whose C++ may include anything of ours.
set(unchecked app bench tests release)
set(our_folders ${kernel} ${PLUGINS} ${unchecked})
# Folders whose C++ may make threads as it likes, and what making one looks
# like: a std::thread or std::jthread made in place or named with its
# function, or the systems' own calls.
set(threads_unchecked bench tests release)
set(thread_start "std::j?thread[ \t]*[({]|std::j?thread[ \t]+[A-Za-z_][A-Za-z_0-9]*[ \t]*[({]|pthread_create|_beginthread|CreateThread")

set(faults "")

# Which part of platform/ a path is in: linux, windows, neutral (platform/*
# and the test helpers platform/testing/*) or internal (anything else).
function(platform_part path out)
  if(path MATCHES "^platform/(linux|windows)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(path MATCHES "^platform/(testing/)?[^/]+$")
    set(${out} "neutral" PARENT_SCOPE)
  else()
    set(${out} "internal" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB top_entries LIST_DIRECTORIES true RELATIVE "${ROOT}" "${ROOT}/*")
foreach(folder IN LISTS top_entries)
  if(NOT IS_DIRECTORY "${ROOT}/${folder}" OR folder MATCHES "^\\." OR EXISTS "${ROOT}/${folder}/CMakeCache.txt"
     OR folder STREQUAL "node_modules")
    continue()  # not a folder of sources, or a build tree
  endif()
  file(GLOB_RECURSE sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cc")
  list(FILTER sources EXCLUDE REGEX "/node_modules/")
  if(NOT sources)
    continue()
  endif()
  if(NOT folder IN_LIST our_folders)
    string(APPEND faults "  ${folder}/: a folder of C++ that is no known subsystem and no registered plug-in\n")
    continue()
  endif()

  foreach(source IN LISTS sources)
    file(RELATIVE_PATH shown "${ROOT}" "${source}")
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" included "${line}")
      string(REGEX MATCH "^[^/]+" first "${included}")
      if(included MATCHES "^\\.\\./" OR included MATCHES "/\\.\\./")
        string(APPEND faults "  ${shown}: #include \"${included}\" (write our includes from the top: folder/file.h)\n")
        continue()
      endif()
      if(NOT first IN_LIST our_folders OR NOT included MATCHES "/")
        continue()  # a system or generated header, or one beside the file
      endif()
      if(line MATCHES "#[ \t]*include[ \t]*<")
        string(APPEND faults "  ${shown}: #include <${included}> (our headers are included with quotes)\n")
        continue()
      endif()
      if(first STREQUAL "app" AND NOT folder STREQUAL "app")
        string(APPEND faults "  ${shown}: #include \"${included}\" (nothing includes app)\n")
        continue()
      endif()
      if(folder IN_LIST unchecked)
        continue()
      endif()

      set(kind "${first}")
      if(first STREQUAL "platform")
        platform_part("${included}" to)
        if(folder STREQUAL "platform")
          platform_part("${shown}" from)
          if(NOT to STREQUAL "neutral" AND NOT to STREQUAL from)
            string(APPEND faults "  ${shown}: #include \"${included}\" (${from} platform code includes ${to} code)\n")
            continue()
          endif()
        else()
          set(kind "platform-${to}")
          if(NOT to STREQUAL "neutral")
            set(kind "platform-internal")
          endif()
        endif()
      endif()
      if(NOT kind IN_LIST allowed_${folder})
        string(APPEND faults "  ${shown}: #include \"${included}\" (${folder} may include: ${allowed_${folder}})\n")
      endif()
    endforeach()

    # A thread made other than by platform/thread.h; what follows // is a
    # comment and does not count.
    if(NOT folder IN_LIST threads_unchecked AND NOT shown MATCHES "(_test\\.cc|/testing/.*)$"
       AND NOT shown MATCHES "^platform/(thread\\.h|linux/thread_linux\\.cc|windows/thread_windows\\.cc)$")
      file(STRINGS "${source}" starts REGEX "${thread_start}")
      foreach(line IN LISTS starts)
        string(REGEX REPLACE "//.*$" "" code "${line}")
        # A function type that returns a thread makes none.
        string(REGEX REPLACE "std::j?thread[ \t]*\\([ \t]*std::function" "" code "${code}")
        if(code MATCHES "${thread_start}")
          string(APPEND faults "  ${shown}: makes a thread of its own (start it with platform::start_thread)\n")
        endif()
      endforeach()
    endif()

    if(folder IN_LIST unchecked OR NOT PLUGINS)
      continue()
    endif()
    # A plug-in's namespace named anywhere but in that plug-in and app; what
    # follows // is a comment and does not count.
    list(JOIN PLUGINS "|" plugin_alternatives)
    file(STRINGS "${source}" named REGEX "(^|[^a-z_])(${plugin_alternatives})::")
    foreach(line IN LISTS named)
      string(REGEX REPLACE "//.*$" "" code "${line}")
      string(REGEX MATCHALL "(^|[^a-z_])(${plugin_alternatives})::" found "${code}")
      foreach(match IN LISTS found)
        string(REGEX REPLACE "^[^a-z_]?([a-z_]+)::$" "\\1" which "${match}")
        if(NOT which STREQUAL folder)
          string(APPEND faults "  ${shown}: names ${which}:: (only app/ names a plug-in)\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes and threads that break the layering:\n${faults}")
endif()
