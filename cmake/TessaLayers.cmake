# Checks that make the build, not habit, hold the layers: a target sees the headers of the
# libraries it uses and no others, and no source reaches another folder's header by a relative
# path, which would get past the include path that each layer's library is given.

# tessa_expect_headers(<target> [SEES <header>...] [HIDES <header>...])
# Compiles a probe with the usage requirements of the target, that is with what a module linking
# it sees; the build fails when a header of SEES cannot be found or one of HIDES can.
function(tessa_expect_headers target)
  cmake_parse_arguments(H "" "" "SEES;HIDES" ${ARGN})
  string(MAKE_C_IDENTIFIER ${target} name)
  set(text "// Made by tessa_expect_headers() for ${target}.\n")
  foreach(header ${H_SEES})
    string(APPEND text "#if !__has_include(<${header}>)\n#error \"${target} must show <${header}>\"\n#endif\n")
  endforeach()
  foreach(header ${H_HIDES})
    string(APPEND text "#if __has_include(<${header}>)\n#error \"${target} must not show <${header}>\"\n#endif\n")
  endforeach()
  set(probe ${CMAKE_BINARY_DIR}/header_probes/${name}.cpp)
  file(CONFIGURE OUTPUT ${probe} CONTENT "${text}")
  add_library(${name}_header_probe OBJECT ${probe})
  target_link_libraries(${name}_header_probe PRIVATE ${target})
endfunction()

# Runs tools/check-includes over the tree whenever a source changes, as a step of every build.
function(tessa_check_relative_includes)
  set(folders base framework registry-tool profile-tool backup-launcher testsupport fuzz)
  set(patterns)
  foreach(folder ${folders})
    list(APPEND patterns ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp
         ${PROJECT_SOURCE_DIR}/${folder}/*.c ${PROJECT_SOURCE_DIR}/${folder}/*.rc)
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
  set(script ${PROJECT_SOURCE_DIR}/tools/check-includes)
  set(stamp ${CMAKE_BINARY_DIR}/check-includes.stamp)
  add_custom_command(OUTPUT ${stamp}
                     COMMAND ${script} ${folders}
                     COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
                     WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                     DEPENDS ${script} ${sources}
                     COMMENT "Checking that no include leaves its folder by a relative path"
                     VERBATIM)
  add_custom_target(tessa_check_includes ALL DEPENDS ${stamp})
endfunction()
