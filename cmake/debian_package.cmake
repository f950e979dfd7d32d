# The Debian package of the Linux build: after the target velmaro_debian_files,
# `cpack -G DEB` in the build folder (scripts/package-debian) writes
# velmaro-survey-report_<version>_<arch>.deb.
#
# The package lays the programs out as the system expects, unlike the
# portable folder that a plain `cmake --install` makes:
#   /usr/bin/velmaro-survey-report, /usr/bin/velmaro-report
#   /usr/share/velmaro-survey-report/{Templates/,PointTypes.txt}
#   /usr/share/applications/velmaro-survey-report.desktop
#   /usr/share/icons/hicolor/<size>/apps/velmaro-survey-report.png
#   /usr/share/man/man1/velmaro-report.1.gz, velmaro-survey-report.1.gz
#   /usr/share/doc/velmaro-survey-report/{copyright,changelog.gz}
# The programs find that layout themselves (platform/program_folder.hpp): a
# program in <prefix>/bin without templates beside it, next to
# <prefix>/share/velmaro-survey-report, reads its data there and keeps its
# settings in ~/.config/velmaro-survey-report.
#
# These install rules belong to the component "debian" and are left out of a
# plain installation (EXCLUDE_FROM_ALL); the files they take that are not
# built anyway (the compressed manual pages and changelog, the icons) are made
# by the target velmaro_debian_files, which nothing builds unless asked.
include_guard(GLOBAL)

if(WIN32)
  return()
endif()

set(VELMARO_DEB_MAINTAINER "Velmaro <support@velmaro.invalid>" CACHE STRING "Maintainer of the Debian package")

set(_deb_name velmaro-survey-report)
set(_deb_source ${CMAKE_SOURCE_DIR}/packaging/linux)
set(_deb_out ${CMAKE_BINARY_DIR}/debian-files)

# The changelog's newest entry names the version the package is made of, as
# Debian's tools expect; a version bump without an entry stops the packaging
# (not the build).
file(STRINGS ${_deb_source}/changelog _deb_first_line LIMIT_COUNT 1)
set(_deb_version_check)
string(REPLACE "." "\\." _deb_version_pattern "${PROJECT_VERSION}")
if(NOT _deb_first_line MATCHES "^${_deb_name} \\(${_deb_version_pattern}\\) ")
  set(_deb_problem "packaging/linux/changelog: the newest entry is not for ${PROJECT_VERSION}: ${_deb_first_line}")
  message(WARNING "${_deb_problem}")
  set(_deb_version_check COMMAND ${CMAKE_COMMAND} -E echo "${_deb_problem}" COMMAND ${CMAKE_COMMAND} -E false)
endif()

find_program(VELMARO_GZIP gzip REQUIRED)
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(_deb_icon_sizes 16 24 32 48 256)
set(_deb_generated ${_deb_out}/velmaro-report.1.gz ${_deb_out}/velmaro-survey-report.1.gz ${_deb_out}/changelog.gz)
foreach(_size ${_deb_icon_sizes})
  list(APPEND _deb_generated ${_deb_out}/icons/velmaro-${_size}.png)
endforeach()
# gzip -n leaves out the name and time, so the same text gives the same bytes.
set(_deb_commands)
foreach(_file velmaro-report.1 velmaro-survey-report.1 changelog)
  list(APPEND _deb_commands COMMAND sh -c "'${VELMARO_GZIP}' -9n -c '${_deb_source}/${_file}' > '${_deb_out}/${_file}.gz'")
endforeach()
add_custom_command(
  OUTPUT ${_deb_generated}
  ${_deb_version_check}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_deb_out}/icons
  ${_deb_commands}
  # The icon's sizes as PNG, drawn by the same script as the Windows icon.
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/packaging/windows/make_icon.py ${_deb_out}/icons/velmaro.ico
          --png ${_deb_out}/icons
  DEPENDS ${_deb_source}/velmaro-report.1 ${_deb_source}/velmaro-survey-report.1 ${_deb_source}/changelog
          ${CMAKE_SOURCE_DIR}/packaging/windows/make_icon.py ${CMAKE_SOURCE_DIR}/CMakeLists.txt
  COMMENT "Compressing the manual pages and drawing the icons of the Debian package"
  VERBATIM)
set(_deb_programs velmaro-report)
if(TARGET velmaro-survey-report)
  list(APPEND _deb_programs velmaro-survey-report)
endif()
# Everything the package takes: `cmake --build <build> --target velmaro_debian_files`.
add_custom_target(velmaro_debian_files DEPENDS ${_deb_generated})
add_dependencies(velmaro_debian_files ${_deb_programs})
install(TARGETS ${_deb_programs} RUNTIME DESTINATION bin COMPONENT debian EXCLUDE_FROM_ALL)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION share/${_deb_name} COMPONENT debian EXCLUDE_FROM_ALL
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(FILES ${_deb_out}/velmaro-report.1.gz DESTINATION share/man/man1 COMPONENT debian EXCLUDE_FROM_ALL)
if(TARGET velmaro-survey-report)
  install(FILES ${_deb_out}/velmaro-survey-report.1.gz DESTINATION share/man/man1 COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES ${_deb_source}/velmaro-survey-report.desktop DESTINATION share/applications COMPONENT debian
          EXCLUDE_FROM_ALL)
  foreach(_size ${_deb_icon_sizes})
    install(FILES ${_deb_out}/icons/velmaro-${_size}.png DESTINATION share/icons/hicolor/${_size}x${_size}/apps
            RENAME ${_deb_name}.png COMPONENT debian EXCLUDE_FROM_ALL)
  endforeach()
endif()
install(FILES ${_deb_source}/copyright ${_deb_out}/changelog.gz DESTINATION share/doc/${_deb_name} COMPONENT debian
        EXCLUDE_FROM_ALL)

# --- CPack ----------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${_deb_name})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Velmaro)
set(CPACK_PACKAGE_CONTACT "${VELMARO_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "report generator for GNSS field surveys")
set(CPACK_PACKAGE_DESCRIPTION
    "Velmaro Survey Report makes the field book and the coordinate list of a GNSS\n"
    "field survey from the projects of the field controller application (raw\n"
    "observation files, the project database, photos), from a local folder, a\n"
    "phone on USB or the phone's sharing app over Wi-Fi, through editable\n"
    "templates, and exports them with DXF drawings, ESRI Shapefiles, KMZ files\n"
    "and ZIP archives of the projects. The user interface is Hungarian.\n"
    "\n"
    "The package holds the window (velmaro-survey-report) and the command line\n"
    "(velmaro-report).")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_COMPONENTS_ALL debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_NAME ${_deb_name})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELMARO_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Phones on USB are reached through GIO's MTP backend; the PDF copies of the
# HTML templates are printed by a Chromium build when one is installed.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gvfs-backends")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "chromium-headless-shell | chromium")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
