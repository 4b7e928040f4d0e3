# One static library per layer of src/ (kov_core, kov_base, ... kov_cli),
# each linking the layer below it, and a link check that refuses a call up
# the layers.
#
# The layers and their packages come from scripts/check_layers.py (--list),
# the same list the include check uses. Every .cpp under a package's folder
# lands in its layer's library; a new file or folder needs no edit here (a
# new folder needs its layer in check_layers.py, as the include check
# already asks).
#
# Static libraries alone do not refuse an upward call: the final link of the
# program resolves it from the higher library. So, with the tests, each
# layer is also linked on its own into a small program (layer_check_<layer>)
# that takes every object of the layer (--whole-archive) and only the
# layers below it: a reference of the layer to a symbol defined higher up is
# an undefined reference there, and the build stops.
#
# Sets KOV_LAYER_LIBRARIES (lowest first) and defines kov_program (every
# layer) for the program and the tests.

execute_process(
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check_layers.py --list
  OUTPUT_VARIABLE _kov_layer_lines
  RESULT_VARIABLE _kov_layer_status)
if(NOT _kov_layer_status EQUAL 0)
  message(FATAL_ERROR "scripts/check_layers.py --list failed")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scripts/check_layers.py)
string(STRIP "${_kov_layer_lines}" _kov_layer_lines)
string(REPLACE "\n" ";" _kov_layer_lines "${_kov_layer_lines}")

set(KOV_LAYER_NAMES "")
foreach(line IN LISTS _kov_layer_lines)
  separate_arguments(words UNIX_COMMAND "${line}")
  list(POP_FRONT words name)
  list(APPEND KOV_LAYER_NAMES ${name})
  set(_kov_layer_patterns_${name} ${words})
endforeach()

# The layer of a package (a folder under src/, "adapter/github"), by the
# checker's rule: an exact name wins; otherwise the last "name/*" pattern
# that covers it.
function(kov_layer_of package out)
  set(best "")
  foreach(name IN LISTS KOV_LAYER_NAMES)
    foreach(pattern IN LISTS _kov_layer_patterns_${name})
      if(pattern STREQUAL package)
        set(${out} ${name} PARENT_SCOPE)
        return()
      endif()
      if(pattern MATCHES "^(.*/)\\*$")
        string(LENGTH "${CMAKE_MATCH_1}" n)
        string(SUBSTRING "${package}" 0 ${n} head)
        if(head STREQUAL CMAKE_MATCH_1)
          set(best ${name})
        endif()
      endif()
    endforeach()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE _kov_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
foreach(file IN LISTS _kov_sources)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${file})
  get_filename_component(package ${rel} DIRECTORY)
  kov_layer_of("${package}" layer)
  if(layer STREQUAL "")
    message(FATAL_ERROR "src/${rel}: the package ${package} has no layer; add it to LAYERS in scripts/check_layers.py")
  endif()
  list(APPEND _kov_layer_sources_${layer} ${file})
endforeach()

# What every layer and its users compile and link with.
add_library(kov_usage INTERFACE)
target_include_directories(kov_usage INTERFACE ${CMAKE_SOURCE_DIR}/src)
target_include_directories(kov_usage SYSTEM INTERFACE
  ${CURL_INCLUDE_DIRS} ${OPENSSL_INCLUDE_DIR} ${LIBSECRET_INCLUDE_DIRS})
target_compile_definitions(kov_usage INTERFACE UTF8PROC_STATIC)
target_link_libraries(kov_usage INTERFACE
  nlohmann_json::nlohmann_json
  ${YAML_STATIC} ${UTF8PROC_STATIC} Threads::Threads ${CMAKE_DL_LIBS})

# The build's identity, for the program's own files only.
add_library(kov_identity INTERFACE)
target_compile_definitions(kov_identity INTERFACE
  KOV_VERSION="${PROJECT_VERSION}"
  KOV_COMPILER="${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}"
  KOV_TARGET="${CMAKE_SYSTEM_NAME}/${CMAKE_SYSTEM_PROCESSOR}"
  KOV_DEFAULT_GITHUB_OAUTH_CLIENT_ID="${KOV_GITHUB_OAUTH_CLIENT_ID}")

# The standard headers nearly every file includes are parsed once, for
# every layer: the layers reuse the precompiled header of kovlib. (kovlib
# was the one library the whole program used to be; keeping its name for
# the header keeps the compile commands, and so compiler caches, as they
# were.)
add_library(kovlib OBJECT ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
target_link_libraries(kovlib PRIVATE kov_usage kov_identity)
target_precompile_headers(kovlib PRIVATE ${CMAKE_SOURCE_DIR}/src/core/pch.hpp)

# The layers most of whose files read JSON (the REST adapters and the
# tools' wrappers) get a precompiled header of their own that holds
# nlohmann-json beside the standard headers.
set(KOV_JSON_LAYERS adapters)

set(KOV_LAYER_LIBRARIES "")
set(_kov_below "")
foreach(name IN LISTS KOV_LAYER_NAMES)
  # The entry layer (src/cmd) is the program itself; a layer without
  # sources yet has no library.
  if(name STREQUAL "entry" OR NOT _kov_layer_sources_${name})
    continue()
  endif()
  set(target kov_${name})
  add_library(${target} STATIC ${_kov_layer_sources_${name}})
  if(name IN_LIST KOV_JSON_LAYERS)
    target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src/core/pch.hpp <nlohmann/json.hpp>)
  else()
    target_precompile_headers(${target} REUSE_FROM kovlib)
  endif()
  target_link_libraries(${target} PRIVATE kov_identity)
  if(_kov_below)
    target_link_libraries(${target} PUBLIC ${_kov_below})
  else()
    target_link_libraries(${target} PUBLIC kov_usage)
  endif()
  list(APPEND KOV_LAYER_LIBRARIES ${target})
  set(_kov_below ${target})
endforeach()
add_library(kov_program INTERFACE)
target_link_libraries(kov_program INTERFACE ${_kov_below})

# The link check (built with the tests): each layer whole, on the layers
# below it only.
function(kov_add_layer_link_checks)
  foreach(target IN LISTS KOV_LAYER_LIBRARIES)
    string(REGEX REPLACE "^kov_" "" name ${target})
    # The layer's own library names the layers below it (and nothing
    # higher) for the rest of the link line.
    add_executable(layer_check_${name} ${CMAKE_SOURCE_DIR}/cmake/layer_check_main.cpp)
    target_link_libraries(layer_check_${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
    set_target_properties(layer_check_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer_check)
  endforeach()
endfunction()
