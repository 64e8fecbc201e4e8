# Installation (`cmake --install build`) and the Debian package (`cpack --config build/CPackConfig.cmake`):
# the three programs in bin, and for the window program a desktop entry and its icon in share.
include(GNUInstallDirs)

set(_vorlix_programs vorlix-cli)
foreach(_program vorlix-sample vorlix-utility)
    if(TARGET ${_program})
        list(APPEND _vorlix_programs ${_program})
    endif()
endforeach()
install(TARGETS ${_vorlix_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET vorlix-utility)
    install(FILES ${PROJECT_SOURCE_DIR}/qt/vorlix-utility.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_SOURCE_DIR}/qt/vorlix-utility.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# The Debian package that ships a Qt library (the library's file `location` belongs to it), as dpkg names it on
# this machine; `fallback` when dpkg does not know the file.
function(vorlix_deb_package var location fallback)
    set(_package ${fallback})
    if(location)
        file(REAL_PATH ${location} _real)
        execute_process(COMMAND dpkg-query -S ${_real} OUTPUT_VARIABLE _owner ERROR_QUIET RESULT_VARIABLE _rc)
        if(_rc EQUAL 0 AND _owner MATCHES "^([^:, ]+)")
            set(_package ${CMAKE_MATCH_1})
        endif()
    endif()
    set(${var} ${_package} PARENT_SCOPE)
endfunction()

# The package depends on the Qt 6 runtime packages alone (they bring the C and C++ runtimes with them); a build
# without the window program depends on nothing.
set(_vorlix_depends "")
if(TARGET vorlix-utility)
    set(_qt_min "${Qt6_VERSION_MAJOR}.${Qt6_VERSION_MINOR}")
    foreach(_pair "Core;libqt6core6" "Gui;libqt6gui6" "Widgets;libqt6widgets6")
        list(GET _pair 0 _module)
        list(GET _pair 1 _fallback)
        get_target_property(_location Qt6::${_module} LOCATION)
        vorlix_deb_package(_package "${_location}" ${_fallback})
        list(APPEND _vorlix_depends "${_package} (>= ${_qt_min})")
    endforeach()
    # The platform plugins (xcb, wayland) the window needs to show at all.
    set(_plugin "")
    if(TARGET Qt6::QXcbIntegrationPlugin)
        get_target_property(_plugin Qt6::QXcbIntegrationPlugin LOCATION)
    endif()
    vorlix_deb_package(_package "${_plugin}" qt6-qpa-plugins)
    list(APPEND _vorlix_depends "${_package} (>= ${_qt_min})")
endif()
list(JOIN _vorlix_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlix-utility)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vorlix Utility")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Maintenance of the Jet archives of a bookshop management program")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Checks, repairs, imports and carry-overs for the shop archives, from a Qt window (vorlix-utility) or the "
       "command line (vorlix-cli), with a sample installation generator (vorlix-sample).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vorlix Utility maintainers <vorlix@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
include(CPack)
