# Checks that make the build, not habit, hold the layers: a target sees the headers of the
# libraries it uses and no others, a library links with the ones below it alone, and no source
# reaches another folder's header by a relative or an absolute path, which would get past the
# include path that each layer's library is given.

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

# tessa_expect_links_alone(<static library target>)
# Links every module of the library into a probe program with what the library itself links,
# the layers below it; the build fails when a module calls what none of those defines, as a
# function of a higher layer that its source declared by hand. Each module is taken, not only
# those that the probe's empty main would pull from the archive: a program takes from a library
# only the modules that it reaches, so a plain link would leave a call unchecked until one
# program happened to reach it. The lower libraries are searched as usual, for what the modules
# call.
function(tessa_expect_links_alone target)
  string(MAKE_C_IDENTIFIER ${target} name)
  set(probe ${CMAKE_BINARY_DIR}/link_probes/${name}.cpp)
  file(CONFIGURE OUTPUT ${probe} CONTENT "// Made by tessa_expect_links_alone() for ${target}.\nint main() { return 0; }\n")
  add_executable(${name}_link_probe ${probe})
  target_link_libraries(${name}_link_probe PRIVATE $<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>)
  set_target_properties(${name}_link_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/link_probes)
endfunction()

# tessa_source_check(<target> <tool> <comment> [ARGS <option>...] FOLDERS <folder>... SOURCES <file>...)
# Runs tools/<tool> with the options over the folders as a step of every build, again whenever one
# of the sources changes; the build fails when the tool does.
function(tessa_source_check target tool comment)
  cmake_parse_arguments(C "" "" "ARGS;FOLDERS;SOURCES" ${ARGN})
  set(script ${PROJECT_SOURCE_DIR}/tools/${tool})
  set(stamp ${CMAKE_BINARY_DIR}/${tool}.stamp)
  add_custom_command(OUTPUT ${stamp}
                     COMMAND ${script} ${C_ARGS} ${C_FOLDERS}
                     COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
                     WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                     DEPENDS ${script} ${C_SOURCES}
                     COMMENT "${comment}"
                     VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${stamp})
endfunction()

# Runs tools/check-includes over the tree whenever a source changes, as a step of every build.
function(tessa_check_include_paths)
  set(folders base framework registry-tool profile-tool backup-launcher testsupport fuzz)
  set(patterns)
  foreach(folder ${folders})
    list(APPEND patterns ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp
         ${PROJECT_SOURCE_DIR}/${folder}/*.c ${PROJECT_SOURCE_DIR}/${folder}/*.rc)
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
  tessa_source_check(tessa_check_includes check-includes
                     "Checking that no include leaves its folder by a relative or an absolute path"
                     FOLDERS ${folders} SOURCES ${sources})
endfunction()

# Runs tools/check-include-cycles over every folder of modules. The window folders of the programs
# and the framework still hold circles, whose pages and forms include each other: those of today
# are recorded in tools/known-include-circles.txt, which they may not outgrow, and every other
# folder holds none.
function(tessa_check_include_cycles)
  set(folders base framework backup-launcher fuzz testsupport profile-tool/platform profile-tool/model
              profile-tool/archive profile-tool/windows registry-tool/library registry-tool/app)
  set(known tools/known-include-circles.txt)
  set(patterns)
  foreach(folder ${folders})
    list(APPEND patterns ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp
         ${PROJECT_SOURCE_DIR}/${folder}/*.c)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  tessa_source_check(tessa_check_include_cycles check-include-cycles
                     "Checking that no modules of a layer include each other beyond the circles recorded"
                     ARGS --known ${known} FOLDERS ${folders} SOURCES ${PROJECT_SOURCE_DIR}/${known} ${sources})
endfunction()
