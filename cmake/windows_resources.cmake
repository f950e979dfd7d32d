# Windows resources of the programs: version information, icon and application
# manifest, compiled in with the mingw-w64 resource compiler.
#
#   velmaro_windows_resources(<target> DESCRIPTION "<Hungarian file description>")
#
# adds to the executable <target> a generated resource file holding
#   - the version information: FILEVERSION and PRODUCTVERSION from the four parts
#     of PROJECT_VERSION (missing parts are 0), with a Hungarian (040E, Unicode)
#     string table: CompanyName "Velmaro", FileDescription, FileVersion,
#     InternalName, LegalCopyright, OriginalFilename, ProductName
#     "Velmaro Survey Report" and ProductVersion;
#   - the program icon packaging/windows/velmaro.ico as icon group 1, which
#     LoadIconW(instance, MAKEINTRESOURCEW(1)) finds and Explorer shows;
#   - the application manifest as RT_MANIFEST 1: Common Controls 6, per-monitor
#     DPI awareness (v2), UTF-8 as the process code page, long paths, Windows
#     10/11 as supported systems, no elevation.
# Elsewhere than Windows it does nothing, so callers need no condition.
#
# Include this file from the top-level CMakeLists.txt: it enables the RC language
# there, for every directory below.
include_guard(GLOBAL)

set(VELMARO_WINDOWS_PACKAGING_DIR "${CMAKE_CURRENT_LIST_DIR}/../packaging/windows")
cmake_path(NORMAL_PATH VELMARO_WINDOWS_PACKAGING_DIR)

# The four numbers of the project's version, 0 for the parts it leaves out:
# "1.0.0.0" for the version resource, the manifest and the tests that read them.
set(_velmaro_parts)
foreach(_part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${_part}}" STREQUAL "")
    list(APPEND _velmaro_parts 0)
  else()
    list(APPEND _velmaro_parts "${PROJECT_VERSION_${_part}}")
  endif()
endforeach()
list(JOIN _velmaro_parts "." VELMARO_VERSION_FOUR_PARTS)
unset(_velmaro_parts)

if(WIN32)
  enable_language(RC)
  # mingw-w64's GCC links default-manifest.o when the toolchain ships one (its
  # specs say %:if-exists(default-manifest.o)): a second RT_MANIFEST 1 beside
  # ours, which GNU ld merges with the warning ".rsrc merge failure: multiple
  # non-default manifests". Debian's toolchain ships none; should another one,
  # say so here. The resource tests check that velmaro-report.exe holds exactly
  # one manifest, ours.
  execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=default-manifest.o
                  OUTPUT_VARIABLE _velmaro_default_manifest OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
  if(IS_ABSOLUTE "${_velmaro_default_manifest}" AND EXISTS "${_velmaro_default_manifest}")
    message(WARNING "The toolchain links a default manifest (${_velmaro_default_manifest}) "
                    "beside the programs' own; check that the linker kept only ours.")
  endif()
  unset(_velmaro_default_manifest)
endif()

function(velmaro_windows_resources target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "DESCRIPTION" "")
  if(NOT ARG_DESCRIPTION)
    message(FATAL_ERROR "velmaro_windows_resources(${target}): DESCRIPTION is required")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "velmaro_windows_resources(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  get_target_property(_type ${target} TYPE)
  if(NOT _type STREQUAL "EXECUTABLE")
    message(FATAL_ERROR "velmaro_windows_resources(${target}): not an executable")
  endif()

  string(REPLACE "." "," VELMARO_RC_VERSION_COMMAS "${VELMARO_VERSION_FOUR_PARTS}")
  set(VELMARO_RC_VERSION_DOTS "${VELMARO_VERSION_FOUR_PARTS}")

  get_target_property(_output_name ${target} OUTPUT_NAME)
  if(NOT _output_name)
    set(_output_name ${target})
  endif()
  set(VELMARO_RC_INTERNAL_NAME ${_output_name})
  set(VELMARO_RC_ORIGINAL_FILENAME "${_output_name}${CMAKE_EXECUTABLE_SUFFIX}")
  # A double quote inside an RC string is written twice.
  string(REPLACE "\"" "\"\"" VELMARO_RC_DESCRIPTION "${ARG_DESCRIPTION}")
  set(VELMARO_RC_COPYRIGHT "© 2026 Velmaro")
  set(VELMARO_RC_ICON "${VELMARO_WINDOWS_PACKAGING_DIR}/velmaro.ico")

  set(_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources")
  set(VELMARO_RC_MANIFEST "${_dir}/${_output_name}.manifest")
  configure_file("${VELMARO_WINDOWS_PACKAGING_DIR}/program.manifest.in" "${VELMARO_RC_MANIFEST}" @ONLY)
  configure_file("${VELMARO_WINDOWS_PACKAGING_DIR}/program.rc.in" "${_dir}/${_output_name}.rc" @ONLY)
  target_sources(${target} PRIVATE "${_dir}/${_output_name}.rc")
  # The resource compiler does not report the files an .rc pulls in.
  set_property(SOURCE "${_dir}/${_output_name}.rc" APPEND PROPERTY OBJECT_DEPENDS
               "${VELMARO_RC_ICON}" "${VELMARO_RC_MANIFEST}")
endfunction()
