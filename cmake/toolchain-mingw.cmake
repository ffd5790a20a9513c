# Cross-compilation to Windows with mingw-w64's -posix compilers (std::thread, std::mutex), for
# either architecture: TESSA_TARGET_ARCH is x86_64 (the default, tested under Wine) or i686.
# The compilers are named by their -posix names, so the system's default alternatives stay as
# they are.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT TESSA_TARGET_ARCH)
  set(TESSA_TARGET_ARCH x86_64)
endif()
if(NOT TESSA_TARGET_ARCH MATCHES "^(x86_64|i686)$")
  message(FATAL_ERROR "TESSA_TARGET_ARCH is ${TESSA_TARGET_ARCH}; x86_64 or i686 are built")
endif()
set(TESSA_TARGET_ARCH ${TESSA_TARGET_ARCH} CACHE STRING "Windows architecture: x86_64 or i686")
set(CMAKE_SYSTEM_PROCESSOR ${TESSA_TARGET_ARCH})
set(TESSA_TRIPLE ${TESSA_TARGET_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${TESSA_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSA_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSA_TRIPLE}-windres)
# The dependency prefix: -DTESSA_DEPS_DIR, else the environment's TESSA_DEPS_DIR, else the default
# of tools/setup. A build tree keeps the prefix of its first configure, so that a later configure
# (one that the build itself starts after a change of a CMakeLists.txt, say) in a shell without the
# variable does not switch to another prefix under the libraries found in the first. A tree asked
# for another prefix stops instead of mixing the two.
if(NOT TESSA_DEPS_DIR)
  set(TESSA_DEPS_DIR "$ENV{TESSA_DEPS_DIR}")
endif()
if(NOT TESSA_DEPS_DIR)
  set(TESSA_DEPS_DIR /opt/tessaline-deps)
endif()
if(NOT "$ENV{TESSA_DEPS_DIR}" STREQUAL "" AND NOT "$ENV{TESSA_DEPS_DIR}" STREQUAL TESSA_DEPS_DIR)
  set(TESSA_DEPS_DIR_ASKED "$ENV{TESSA_DEPS_DIR}")
else()
  set(TESSA_DEPS_DIR_ASKED "${TESSA_DEPS_DIR}")
endif()
if(TESSA_DEPS_DIR_OF_TREE AND NOT TESSA_DEPS_DIR_OF_TREE STREQUAL TESSA_DEPS_DIR_ASKED)
  message(FATAL_ERROR "This build tree uses the dependencies in ${TESSA_DEPS_DIR_OF_TREE}, and "
                      "${TESSA_DEPS_DIR_ASKED} is asked for. Remove the build tree to build it with those, "
                      "or leave TESSA_DEPS_DIR as it was.")
endif()
set(TESSA_DEPS_DIR_OF_TREE "${TESSA_DEPS_DIR}" CACHE INTERNAL "The dependency prefix of this build tree")
set(TESSA_DEPS_DIR "${TESSA_DEPS_DIR}" CACHE PATH "The dependency prefix that tools/setup fills")
# The compiler checks run in projects of their own, which see only these variables.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSA_TARGET_ARCH TESSA_DEPS_DIR)
set(CMAKE_FIND_ROOT_PATH /usr/${TESSA_TRIPLE} ${TESSA_DEPS_DIR}/${TESSA_TARGET_ARCH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Tests run under Wine: the one on the PATH, else where Debian puts it.
find_program(TESSA_WINE NAMES wine PATHS /usr/bin /usr/lib/wine DOC "Wine, which runs the x86_64 tests")
if(NOT TESSA_WINE)
  set(TESSA_WINE /usr/bin/wine)
endif()
# Through a wrapper that makes a second start when Wine could not start the program at all.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run ${TESSA_WINE})
