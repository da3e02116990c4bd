# Checks that each subsystem includes only what it may:
#   base      nothing of ours
#   platform  base
#   bridge    base and the neutral platform headers (platform/*.h)
#   content   base and the neutral platform headers
#   updater   base, bridge and the neutral platform headers
#   opener    base, bridge and the neutral platform headers
#   tools     base
#   app       anything; nothing includes app
# and that only app names the plug-ins' namespaces.
#   cmake -DROOT=<source folder> -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)
set(allowed_base "base")
set(allowed_platform "base;platform")
set(allowed_bridge "base;bridge;platform-neutral")
set(allowed_content "base;content;platform-neutral")
set(allowed_updater "base;bridge;updater;platform-neutral")
set(allowed_opener "base;bridge;opener;platform-neutral")
set(allowed_tools "base;tools")
set(our_folders "base;platform;bridge;content;updater;opener;app;tools;tests")

set(faults "")
foreach(subsystem base platform bridge content updater opener tools)
  file(GLOB_RECURSE sources "${ROOT}/${subsystem}/*.h" "${ROOT}/${subsystem}/*.cc")
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH shown "${ROOT}" "${source}")
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]*)\".*" "\\1" included "${line}")
      string(REGEX MATCH "^[^/]+" folder "${included}")
      if(NOT folder IN_LIST our_folders OR NOT included MATCHES "/")
        continue()  # a system or generated header, or one beside the file
      endif()
      set(kind "${folder}")
      if(folder STREQUAL "platform" AND NOT subsystem STREQUAL "platform")
        if(included MATCHES "^platform/(testing/)?[^/]+\\.h$")
          set(kind "platform-neutral")
        else()
          set(kind "platform-internal")
        endif()
      endif()
      if(NOT kind IN_LIST allowed_${subsystem})
        string(APPEND faults "  ${shown}: #include \"${included}\" (${subsystem} may include: ${allowed_${subsystem}})\n")
      endif()
    endforeach()
    file(STRINGS "${source}" named REGEX "(^|[^a-z_:])(updater|opener)::")
    foreach(line IN LISTS named)
      string(REGEX MATCH "(updater|opener)::" which "${line}")
      string(REGEX REPLACE "::$" "" which "${which}")
      if(NOT which STREQUAL subsystem)
        string(APPEND faults "  ${shown}: names ${which}:: (only app/ names a plug-in)\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes that break the layering:\n${faults}")
endif()
