# The libraries of the Windows builds: zlib from the mingw-w64 packages, and libjpeg-turbo, mbed TLS
# and libzip, which tools/setup builds into the dependency prefix as static libraries.
#
# The three of the prefix install their headers into one include folder, so a target linking any
# of them would see the headers of all three: the window layer's JPEG decoder would hand <zip.h>
# to every layer above it. Each of their imported targets is given an include folder of its own
# instead, in the build tree, made of links to its headers in the prefix. Links rather than copies:
# tools/setup swaps a rebuilt prefix in whole, and the links then lead to the new headers. The
# prefix itself, which every build tree of the machine shares, is left as it is.

set(TESSA_DEPENDENCY_HEADERS_DIR ${CMAKE_BINARY_DIR}/dependency-headers)
# A rebuilt prefix may bring other headers: configure again, so that the folders are made anew.
if(EXISTS ${TESSA_DEPS_DIR}/.stamp)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TESSA_DEPS_DIR}/.stamp)
endif()

# tessa_dependency_headers(<imported target> <folder name> <header or folder>...)
# Replaces the target's include folder by one that holds only the named entries of it.
function(tessa_dependency_headers target name)
  get_target_property(found ${target} INTERFACE_INCLUDE_DIRECTORIES)
  list(REMOVE_DUPLICATES found)
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${target}: expected one include folder, found \"${found}\"")
  endif()
  set(own ${TESSA_DEPENDENCY_HEADERS_DIR}/${name})
  # Made anew each time, so that no link to a header the prefix no longer has stays behind.
  file(REMOVE_RECURSE ${own})
  file(MAKE_DIRECTORY ${own})
  foreach(entry ${ARGN})
    if(NOT EXISTS ${found}/${entry})
      message(FATAL_ERROR "${target}: ${found} has no ${entry}; tools/setup installs it")
    endif()
    file(CREATE_LINK ${found}/${entry} ${own}/${entry} SYMBOLIC)
  endforeach()
  set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${own})
endfunction()

# Linked statically, so the programs and tests run without DLLs beside them; libzip's zlib must be
# the static one too, or the programs would need zlib1.dll. zlib's header stays where the compiler
# finds its own system headers, visible to every target.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

# The window layer's picture decoder.
find_package(JPEG REQUIRED)
tessa_dependency_headers(JPEG::JPEG libjpeg-turbo jpeglib.h jconfig.h jmorecfg.h jerror.h)

# libzip's crypto backend and our own WinZip AES code. libzip's exported target names it
# MbedTLS::MbedTLS and leaves finding it to its user.
find_path(TESSA_MBEDTLS_INCLUDE_DIR NAMES mbedtls/aes.h REQUIRED)
find_library(TESSA_MBEDCRYPTO_LIBRARY NAMES libmbedcrypto.a mbedcrypto REQUIRED)
add_library(MbedTLS::MbedTLS STATIC IMPORTED)
# Its entropy source is CryptGenRandom.
set_target_properties(MbedTLS::MbedTLS PROPERTIES IMPORTED_LOCATION ${TESSA_MBEDCRYPTO_LIBRARY}
                      INTERFACE_INCLUDE_DIRECTORIES ${TESSA_MBEDTLS_INCLUDE_DIR} INTERFACE_LINK_LIBRARIES advapi32)
tessa_dependency_headers(MbedTLS::MbedTLS mbedtls mbedtls psa)

# The profile tool's zip engine.
find_package(libzip 1.7 CONFIG REQUIRED)
# Without ZIP_STATIC the header declares every function dllimport.
set_property(TARGET libzip::zip APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS ZIP_STATIC)
tessa_dependency_headers(libzip::zip libzip zip.h zipconf.h)
