# Packs page-side script files into a C++ source as byte arrays, so the
# scripts ship inside the executable and stay plain .js files in the tree.
#   cmake -DOUTPUT=<file.cc> -DNAMESPACE=<ns> -DNAMES=<n1;n2> -DFILES=<f1;f2> -P pack_scripts.cmake
# Each name becomes `std::string_view <ns>::<name>()`.
set(body "")
list(LENGTH NAMES count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET NAMES ${i} name)
  list(GET FILES ${i} file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  if(hex_length EQUAL 0)
    message(FATAL_ERROR "${file} is empty")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "(([^,]*,){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND body "namespace {\nconstexpr char k_${name}[] = {\n    ${bytes}};\n}  // namespace\n"
         "std::string_view ${name}() { return {k_${name}, sizeof k_${name}}; }\n\n")
endforeach()
set(content "// Packed from page-side script files at build time; do not edit.\n#include <string_view>\n\nnamespace ${NAMESPACE} {\n\n${body}}  // namespace ${NAMESPACE}\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" existing)
  if(existing STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
