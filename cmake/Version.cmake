# The programs' version comes from project(VERSION ...) alone: a generated header, vorlix/Version.h, for every
# target that links vorlix_version.
configure_file(${CMAKE_CURRENT_LIST_DIR}/Version.h.in ${PROJECT_BINARY_DIR}/generated/vorlix/Version.h @ONLY)
add_library(vorlix_version INTERFACE)
target_include_directories(vorlix_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
