# CLI11 for the mingw-w64 cross build: the host's header-only copy, staged alone into the build folder so that the
# host's other headers stay out of the Windows compile.
if(TARGET CLI11::CLI11)
    return()
endif()
find_path(VORLIX_HOST_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include /usr/local/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT VORLIX_HOST_CLI11_INCLUDE)
    set(CLI11_FOUND FALSE)
    set(CLI11_NOT_FOUND_MESSAGE "CLI11 headers not found (Debian package libcli11-dev)")
    return()
endif()
set(_stage ${CMAKE_BINARY_DIR}/cli11-include)
file(COPY ${VORLIX_HOST_CLI11_INCLUDE}/CLI DESTINATION ${_stage})
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_stage})
set(CLI11_FOUND TRUE)
