# Checks that make the build, not habit, hold the layers: a target sees the headers of the
# libraries it uses and no others.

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
