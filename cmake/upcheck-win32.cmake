# The Windows builds of the update-check library, driven from the Linux configure:
# the same upcheck sources, configured with the mingw-w64 toolchain into
# build/win32-i686 (the deliverable, copied to build/bin/Upcheck.dll) and
# build/win32-x86_64 (run under Wine by the tests). TinyXML comes from Debian's source
# package, unpacked into build/win32-src.
set(VELOCORE_BUILD_WIN32 AUTO CACHE STRING
  "Build Upcheck.dll with mingw-w64: AUTO (when the tools are there), ON or OFF")
set_property(CACHE VELOCORE_BUILD_WIN32 PROPERTY STRINGS AUTO ON OFF)

macro(upcheck_win32_skip why)
  if(VELOCORE_BUILD_WIN32 STREQUAL "ON")
    message(FATAL_ERROR "Windows build of the update-check library: ${why}")
  endif()
  message(WARNING "Windows build of the update-check library skipped: ${why} "
                  "(scripts/setup.sh installs what it needs)")
  return()
endmacro()

if(VELOCORE_BUILD_WIN32 STREQUAL "OFF")
  message(STATUS "Windows build of the update-check library: off")
  return()
endif()

find_program(UPCHECK_MINGW_I686 NAMES i686-w64-mingw32-g++-win32 i686-w64-mingw32-g++)
find_program(UPCHECK_MINGW_X86_64 NAMES x86_64-w64-mingw32-g++-win32 x86_64-w64-mingw32-g++)
if(NOT UPCHECK_MINGW_I686 OR NOT UPCHECK_MINGW_X86_64)
  upcheck_win32_skip("no mingw-w64 C++ compilers for i686 and x86_64")
endif()

# Debian's TinyXML source package: fetched by scripts/setup.sh, or here when a deb-src
# entry exists. Of Debian's patches, the parser fixes and the STL switch are applied
# (the library is compiled as Debian compiles it); the output-only one is not needed.
set(UPCHECK_WIN32_SRC ${CMAKE_BINARY_DIR}/win32-src)
file(MAKE_DIRECTORY ${UPCHECK_WIN32_SRC})
file(GLOB UPCHECK_TINYXML_DSC ${UPCHECK_WIN32_SRC}/tinyxml_*.dsc)
if(NOT UPCHECK_TINYXML_DSC)
  message(STATUS "Fetching Debian's TinyXML source package")
  execute_process(COMMAND apt-get source --download-only tinyxml
    WORKING_DIRECTORY ${UPCHECK_WIN32_SRC} OUTPUT_QUIET ERROR_QUIET)
  file(GLOB UPCHECK_TINYXML_DSC ${UPCHECK_WIN32_SRC}/tinyxml_*.dsc)
  if(NOT UPCHECK_TINYXML_DSC)
    upcheck_win32_skip("no TinyXML source package in ${UPCHECK_WIN32_SRC}")
  endif()
endif()
list(GET UPCHECK_TINYXML_DSC 0 UPCHECK_TINYXML_DSC)
set(UPCHECK_TINYXML_PATCHES enforce-use-stl CVE-2021-42260 CVE-2023-34194)
set(tinyxml_dir ${UPCHECK_WIN32_SRC}/tinyxml)
set(tinyxml_stamp "${UPCHECK_TINYXML_DSC};${UPCHECK_TINYXML_PATCHES}")
set(tinyxml_done "")
if(EXISTS ${tinyxml_dir}/.unpacked)
  file(READ ${tinyxml_dir}/.unpacked tinyxml_done)
endif()
if(NOT tinyxml_done STREQUAL tinyxml_stamp)
  file(REMOVE_RECURSE ${tinyxml_dir})
  execute_process(COMMAND dpkg-source -x --skip-patches ${UPCHECK_TINYXML_DSC} ${tinyxml_dir}
    OUTPUT_QUIET ERROR_VARIABLE unpack_errors RESULT_VARIABLE failed)
  if(failed)
    upcheck_win32_skip("cannot unpack ${UPCHECK_TINYXML_DSC}: ${unpack_errors}")
  endif()
  foreach(patch IN LISTS UPCHECK_TINYXML_PATCHES)
    execute_process(COMMAND patch -p1 -N -s -i debian/patches/${patch}.patch
      WORKING_DIRECTORY ${tinyxml_dir} RESULT_VARIABLE failed)
    if(failed)
      upcheck_win32_skip("Debian's ${patch} patch does not apply")
    endif()
  endforeach()
  file(WRITE ${tinyxml_dir}/.unpacked "${tinyxml_stamp}")
endif()

include(ExternalProject)
foreach(arch i686 x86_64)
  set(dir ${CMAKE_BINARY_DIR}/win32-${arch})
  ExternalProject_Add(upcheck_win32_${arch}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/upcheck
    BINARY_DIR ${dir}
    PREFIX ${CMAKE_BINARY_DIR}/win32-stamps/${arch}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchain-mingw.cmake
      -DMINGW_ARCH=${arch}
      -DCMAKE_BUILD_TYPE=Release
      -DUPCHECK_TINYXML_DIR=${tinyxml_dir}
      -DVELOCORE_BUILD_TESTS=${VELOCORE_BUILD_TESTS}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${dir}/Upcheck.dll)
  set(UPCHECK_WIN32_${arch}_DIR ${dir})
endforeach()

# The deliverable sits in the program folder beside the other programs.
add_custom_command(TARGET upcheck_win32_i686 POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
    ${UPCHECK_WIN32_i686_DIR}/Upcheck.dll ${VELOCORE_PROGRAM_DIR}/Upcheck.dll)
set(UPCHECK_WIN32 ON)
