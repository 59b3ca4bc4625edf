# The Debian package of the suite: `cpack -G DEB` in the build folder packs what cmake --install
# installs, below /usr (scripts/package makes it from a clean clone, as a Release build). Its
# dependencies are the Debian packages whose libraries the programs and the suite's libraries
# load, found by dpkg-shlibdeps; only what it cannot see is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veririd)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Veririd developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "administration suite for office multifunction printers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The staged tree is stripped and its dependencies found by PackageStage.cmake, not by CPack:
# CPack's own dependency run would add maintainer scripts the package does not need.
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_SUITE_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageStage.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Veririd developers <developers@veririd.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The long description below the summary line; CPack indents its lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The setup tool finds the printers of the network and of the USB ports, shows
their status and starts the tool for the chosen printer: the device manager
(address books, scan-to-server profiles, PIN job accounts, with CSV import and
export), the colour adjust tool and the menu-setting program. The printers are
reached over PJL on TCP port 9100, over USB and through spooler queues.")
# The spooler layer loads the CUPS client library by name at its first call (no program links
# it), so dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcups2 (>= 2.3)")
# The help pages open in the desktop's browser.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups")
include(CPack)
