# Values that differ between the shipped build and a test build. The shipped
# defaults live here and nowhere else; test builds override them on the
# cmake command line with loopback values.
set(ZOLVI_SERVER_URL "https://platform.zolvi.al"
    CACHE STRING "Origin of the platform server (scheme and host, no trailing slash)")
set(ZOLVI_UPDATE_ENDPOINT "https://updates.zolvi.al/api/updates/{{target}}/{{arch}}/{{current_version}}"
    CACHE STRING "Update endpoint template")
set(ZOLVI_UPDATER_PUBKEY "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IEYyRkM3RDM2OTcwMDJFMDQKUldRRUxnQ1hObjM4OGdPenpXVjVVaVBualNJaE54THJUVVFGTWFHQ0Rla051aXQ2bzU2KzB6Vk4K"
    CACHE STRING "Base64 of the minisign public-key file that release signatures are checked against")
# Every release of this client is made by scripts/release, which signs the
# release's version into the signature's trusted comment; the client refuses
# a signature that names none. Off only for a build that must install
# packages signed with minisign's default comment.
option(ZOLVI_REQUIRE_SIGNED_VERSION "Refuse a release whose signature does not name its version" ON)
if(ZOLVI_REQUIRE_SIGNED_VERSION)
  set(ZOLVI_REQUIRE_SIGNED_VERSION_CXX true)
else()
  set(ZOLVI_REQUIRE_SIGNED_VERSION_CXX false)
endif()
# The client's version is project()'s in CMakeLists.txt; a release of another
# version (a pre-release, say) names it here, and it then feeds everything the
# project's would: the client's version fact, the updater's product token, the
# Windows version resource. Empty keeps the project's, so that bumping
# project() is enough for every build folder.
set(ZOLVI_VERSION "" CACHE STRING "Release version (a semantic version); empty: the project's version")
set(ZOLVI_LOCAL_HOST "zolvi.localhost"
    CACHE STRING "Host name of the local origin (must stay in the localhost domain and never change)")

if(NOT ZOLVI_LOCAL_HOST MATCHES "^[a-z0-9-]+\\.localhost$")
  message(FATAL_ERROR "ZOLVI_LOCAL_HOST must be a name in the localhost domain")
endif()
if(ZOLVI_SERVER_URL MATCHES "/$")
  message(FATAL_ERROR "ZOLVI_SERVER_URL must not end with a slash")
endif()

if(ZOLVI_VERSION)
  set(ZOLVI_CLIENT_VERSION "${ZOLVI_VERSION}")
else()
  set(ZOLVI_CLIENT_VERSION "${PROJECT_VERSION}")
endif()
# The client parses it again at start; a build of a version it would refuse
# must not get that far. The Windows version resource holds 16-bit numbers.
if(NOT ZOLVI_CLIENT_VERSION MATCHES "^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)([-+][0-9A-Za-z.+-]*)?$")
  message(FATAL_ERROR "ZOLVI_VERSION ${ZOLVI_CLIENT_VERSION} is not a semantic version")
endif()
set(ZOLVI_VERSION_MAJOR ${CMAKE_MATCH_1})
set(ZOLVI_VERSION_MINOR ${CMAKE_MATCH_2})
set(ZOLVI_VERSION_PATCH ${CMAKE_MATCH_3})
foreach(part ${ZOLVI_VERSION_MAJOR} ${ZOLVI_VERSION_MINOR} ${ZOLVI_VERSION_PATCH})
  string(LENGTH "${part}" digits)
  if(digits GREATER 5 OR part GREATER 65535)
    message(FATAL_ERROR "ZOLVI_VERSION ${ZOLVI_CLIENT_VERSION}: the Windows version resource holds numbers up to 65535")
  endif()
endforeach()

# The same values for the browser tests and the demo, which start the servers
# this build talks to.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/build-settings.json CONTENT [[{
  "serverUrl": "@ZOLVI_SERVER_URL@",
  "updateEndpoint": "@ZOLVI_UPDATE_ENDPOINT@",
  "localHost": "@ZOLVI_LOCAL_HOST@"
}
]] @ONLY)
