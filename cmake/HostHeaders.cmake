# A cross build may use the host's header-only libraries, but not through their
# CMake packages: those add /usr/include, whose C headers belong to the host.
# The two libraries are linked into a folder of their own instead.
set(TARVO_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${TARVO_HOST_HEADERS})
foreach(dir CLI nlohmann)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: scripts/deps.sh --test installs it")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${TARVO_HOST_HEADERS}/${dir} SYMBOLIC)
endforeach()
foreach(target CLI11::CLI11 nlohmann_json::nlohmann_json)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${TARVO_HOST_HEADERS})
endforeach()
