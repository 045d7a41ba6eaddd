# One static library per source folder. Sources are globbed so that adding a
# file needs no CMake edit; CONFIGURE_DEPENDS re-globs on every build.

set(QUARN_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 reports impossible overlaps inside std::string's inlined copies at
  # -O3 (a known false positive of that release); release wheels build at -O3.
  list(APPEND QUARN_WARNINGS $<$<CONFIG:Release>:-Wno-restrict>)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Clang has no -Wshadow=local; its -Wshadow is a different, wider check.
  list(REMOVE_ITEM QUARN_WARNINGS -Wshadow=local)
endif()

function(quarn_warnings target)
  target_compile_options(${target} PRIVATE ${QUARN_WARNINGS})
  # Colour and geometry arithmetic must round the same on every machine.
  target_compile_options(${target} PRIVATE -ffp-contract=off)
endfunction()

# quarn_library(<folder> [DEPS <targets>...] [PACKAGES <imported targets>...])
function(quarn_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;PACKAGES" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cc" "${CMAKE_CURRENT_SOURCE_DIR}/*/*.cc")
  set(_target quarn_${folder})
  if(NOT _sources)
    # A folder whose layer has only headers so far.
    add_library(${_target} INTERFACE)
    target_include_directories(${_target} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${_target} INTERFACE ${ARG_DEPS} ${ARG_PACKAGES})
    add_library(quarn::${folder} ALIAS ${_target})
    return()
  endif()
  add_library(${_target} STATIC ${_sources})
  add_library(quarn::${folder} ALIAS ${_target})
  # Headers are included as "xml/tokenizer.hh", "opc/package.hh", ...
  target_include_directories(${_target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${_target} PUBLIC ${ARG_DEPS} ${ARG_PACKAGES})
  quarn_warnings(${_target})
endfunction()
