include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

# bonzette_library(<target> <sources...>)
# A library of cmake/Layers.cmake, of the sources listed (one per line,
# sorted), in the folder its row names; it links what its row names.
function(bonzette_library target)
  if(NOT target IN_LIST BONZETTE_LAYERS)
    message(FATAL_ERROR "${target} has no row in cmake/Layers.cmake")
  endif()
  set(folder ${PROJECT_SOURCE_DIR}/${BONZETTE_LAYER_${target}_FOLDER})
  if(NOT CMAKE_CURRENT_SOURCE_DIR STREQUAL folder)
    message(FATAL_ERROR "${target} is built in ${CMAKE_CURRENT_SOURCE_DIR}, but its row in cmake/Layers.cmake names ${folder}")
  endif()
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  list(TRANSFORM BONZETTE_LAYER_${target}_QT PREPEND Qt6:: OUTPUT_VARIABLE qt)
  target_link_libraries(${target} PUBLIC
    ${BONZETTE_LAYER_${target}_USES} ${qt} ${BONZETTE_LAYER_${target}_LINKS})
endfunction()

# Every source of a layer's folder is built by a target of that folder, and
# every folder with a CMakeLists.txt is added: a file or folder added beside
# the others but not listed fails here, not at the link or never.
function(bonzette_check_source_lists)
  get_property(top DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  foreach(dir IN LISTS top)
    bonzette_check_subdirectories(${dir})
  endforeach()
  foreach(target IN LISTS BONZETTE_LAYERS)
    if(NOT TARGET ${target})
      continue() # test_support without the tests
    endif()
    set(folder ${PROJECT_SOURCE_DIR}/${BONZETTE_LAYER_${target}_FOLDER})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    set(listed)
    foreach(t IN LISTS targets)
      get_target_property(sources ${t} SOURCES)
      list(TRANSFORM sources PREPEND ${folder}/ REGEX "^[^/]")
      list(APPEND listed ${sources})
    endforeach()
    file(GLOB present ${folder}/*.h ${folder}/*.cpp)
    list(REMOVE_ITEM present ${listed})
    foreach(f IN LISTS present)
      file(RELATIVE_PATH f ${PROJECT_SOURCE_DIR} ${f})
      message(SEND_ERROR "${f} is not in the source list of any target of ${BONZETTE_LAYER_${target}_FOLDER}/CMakeLists.txt")
    endforeach()
  endforeach()
endfunction()

# Below the top folder, which adds tests and benchmarks by its options.
function(bonzette_check_subdirectories dir)
  get_property(added DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  file(GLOB lists ${dir}/*/CMakeLists.txt)
  foreach(list IN LISTS lists)
    get_filename_component(sub ${list} DIRECTORY)
    if(NOT sub IN_LIST added)
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${sub})
      message(SEND_ERROR "${rel} has a CMakeLists.txt, but its parent folder does not add it")
    endif()
  endforeach()
  foreach(sub IN LISTS added)
    bonzette_check_subdirectories(${sub})
  endforeach()
endfunction()

# bonzette_test(<name> SOURCES <files...> LIBS <targets...> [TIMEOUT s])
# One GoogleTest executable, run offscreen with a timeout so that a window
# left waiting fails one test instead of stalling the run.
function(bonzette_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support GTest::gtest)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
