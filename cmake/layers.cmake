# One static library per layer folder, linked in layer order. Each library
# compiles against a view of the source tree that holds only its own folder
# and the folders below it, so an include of a higher layer does not build.
set(TIDEMARK_LAYERS dos host core msgbase commands run)
set(TIDEMARK_LAYER_VIEWS ${CMAKE_BINARY_DIR}/layer_views)

set(_below "")
set(_previous "")
foreach(layer ${TIDEMARK_LAYERS})
  set(view ${TIDEMARK_LAYER_VIEWS}/${layer})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  foreach(folder ${_below} ${layer})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
  endforeach()

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${layer}/*.cc)
  list(FILTER sources EXCLUDE REGEX "/run/main\\.cc$")
  add_library(tidemark_${layer} STATIC ${sources})
  target_include_directories(tidemark_${layer} PRIVATE ${view})
  if(_previous)
    target_link_libraries(tidemark_${layer} PUBLIC tidemark_${_previous})
  endif()

  if(layer STREQUAL "host")
    # The POSIX host starts the write-out of written bytes on a thread of its own.
    find_package(Threads REQUIRED)
    target_link_libraries(tidemark_host PUBLIC Threads::Threads)
  endif()
  list(APPEND _below ${layer})
  set(_previous ${layer})
endforeach()

# Everything the program is made of, for the program, the tests and the tools.
add_library(tidemark_lib INTERFACE)
target_link_libraries(tidemark_lib INTERFACE tidemark_run)
target_include_directories(tidemark_lib INTERFACE ${CMAKE_SOURCE_DIR})
