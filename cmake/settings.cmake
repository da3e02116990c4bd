# Values that differ between the shipped build and a test build. The shipped
# defaults live here and nowhere else; test builds override them on the
# cmake command line with loopback values.
set(ZOLVI_SERVER_URL "https://platform.zolvi.al"
    CACHE STRING "Origin of the platform server (scheme and host, no trailing slash)")
set(ZOLVI_UPDATE_ENDPOINT "https://updates.zolvi.al/api/updates/{{target}}/{{arch}}/{{current_version}}"
    CACHE STRING "Update endpoint template")
set(ZOLVI_UPDATER_PUBKEY "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IEYyRkM3RDM2OTcwMDJFMDQKUldRRUxnQ1hObjM4OGdPenpXVjVVaVBualNJaE54THJUVVFGTWFHQ0Rla051aXQ2bzU2KzB6Vk4K"
    CACHE STRING "Base64 of the minisign public-key file that release signatures are checked against")
set(ZOLVI_LOCAL_HOST "zolvi.localhost"
    CACHE STRING "Host name of the local origin (must stay in the localhost domain and never change)")

if(NOT ZOLVI_LOCAL_HOST MATCHES "^[a-z0-9-]+\\.localhost$")
  message(FATAL_ERROR "ZOLVI_LOCAL_HOST must be a name in the localhost domain")
endif()
if(ZOLVI_SERVER_URL MATCHES "/$")
  message(FATAL_ERROR "ZOLVI_SERVER_URL must not end with a slash")
endif()

# The same values for the browser tests and the demo, which start the servers
# this build talks to.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/build-settings.json CONTENT [[{
  "serverUrl": "@ZOLVI_SERVER_URL@",
  "updateEndpoint": "@ZOLVI_UPDATE_ENDPOINT@",
  "localHost": "@ZOLVI_LOCAL_HOST@"
}
]] @ONLY)
