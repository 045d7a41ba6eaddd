# One static library per source folder. Sources are globbed so that adding a
# file needs no CMake edit; CONFIGURE_DEPENDS re-globs on every build.

set(QUARN_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 reports impossible overlaps inside std::string's inlined copies in
  # optimised builds (a known false positive of that release).
  list(APPEND QUARN_WARNINGS $<$<CONFIG:Release>:-Wno-restrict>)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_UNITY_BUILD)
  # GCC warns of a type whose member uses a source's anonymous namespace
  # unless the type is defined in the file being compiled; in a unity batch
  # every source is an included file, though none of them is a header.
  list(APPEND QUARN_WARNINGS -Wno-subobject-linkage)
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

# Release builds compile for size the sources an open runs but barely uses
# (cmake/cold_code.list, written by scripts/cold_code_list.py): their code is
# most of what a first open faults in, and runs a few instructions per byte.
option(QUARN_SIZE_COLD_CODE "Compile rarely run sources for size in Release builds" ON)
set(QUARN_COLD_CODE_LIST "${PROJECT_SOURCE_DIR}/cmake/cold_code.list")
set(QUARN_COLD_SOURCES "")
if(QUARN_SIZE_COLD_CODE AND EXISTS "${QUARN_COLD_CODE_LIST}")
  file(STRINGS "${QUARN_COLD_CODE_LIST}" QUARN_COLD_SOURCES REGEX "^[^#]")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QUARN_COLD_CODE_LIST}")
endif()

# The listed sources of `folder` among `sources_var`, taken out of that list.
# They are compiled as an object library of their own with -Os on the whole
# target, so that unity builds batch them with each other instead of
# compiling each alone (a source's own options keep it out of any batch).
function(quarn_take_cold_sources folder sources_var cold_var)
  set(_cold "")
  foreach(_source IN LISTS QUARN_COLD_SOURCES)
    set(_path "${PROJECT_SOURCE_DIR}/src/${_source}")
    if(_source MATCHES "^${folder}/" AND EXISTS "${_path}")
      list(APPEND _cold "${_path}")
    endif()
  endforeach()
  set(_rest ${${sources_var}})
  if(_cold)
    list(REMOVE_ITEM _rest ${_cold})
  endif()
  set(${sources_var} ${_rest} PARENT_SCOPE)
  set(${cold_var} ${_cold} PARENT_SCOPE)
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
  quarn_take_cold_sources(${folder} _sources _cold)
  add_library(${_target} STATIC ${_sources})
  add_library(quarn::${folder} ALIAS ${_target})
  # Headers are included as "xml/tokenizer.hh", "opc/package.hh", ...
  target_include_directories(${_target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${_target} PUBLIC ${ARG_DEPS} ${ARG_PACKAGES})
  quarn_warnings(${_target})
  if(_cold)
    add_library(${_target}_cold OBJECT ${_cold})
    target_compile_options(${_target}_cold PRIVATE $<$<CONFIG:Release>:-Os>)
    target_include_directories(${_target}_cold PRIVATE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${_target}_cold PRIVATE ${ARG_DEPS} ${ARG_PACKAGES})
    quarn_warnings(${_target}_cold)
    target_sources(${_target} PRIVATE $<TARGET_OBJECTS:${_target}_cold>)
  endif()
endfunction()

# Release builds lay the functions opening a deck runs side by side, so a
# first open faults in far fewer code pages (the kernel maps code in 64 KB
# runs around each page touched). The list is written by
# scripts/order_open_path.py; gold reads it.
option(QUARN_ORDER_CODE "Place the open path's code together in Release builds (needs ld.gold)" ON)
set(QUARN_CODE_ORDER "${PROJECT_SOURCE_DIR}/cmake/open_path.order")
set(QUARN_LINK_ORDERED OFF)
if(QUARN_ORDER_CODE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND EXISTS "${QUARN_CODE_ORDER}")
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=gold" QUARN_HAVE_GOLD)
  if(QUARN_HAVE_GOLD)
    set(QUARN_LINK_ORDERED ON)
    add_compile_options($<$<CONFIG:Release>:-ffunction-sections>)
  endif()
endif()

# Links `target` (a module or program) with the open path's order.
function(quarn_link_order target)
  if(QUARN_LINK_ORDERED)
    target_link_options(${target} PRIVATE
      "$<$<CONFIG:Release>:-fuse-ld=gold;LINKER:--section-ordering-file=${QUARN_CODE_ORDER}>")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${QUARN_CODE_ORDER}")
  endif()
endfunction()
