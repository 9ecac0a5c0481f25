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

# Every folder with a CMakeLists.txt is added, and every source in it is
# built by one of its targets (in a layer's folder every header too): a file
# or folder added beside the others but not listed fails here, not at the
# link or never.
function(bonzette_check_source_lists)
  set(layer_folders)
  foreach(target IN LISTS BONZETTE_LAYERS)
    list(APPEND layer_folders ${PROJECT_SOURCE_DIR}/${BONZETTE_LAYER_${target}_FOLDER})
  endforeach()
  # Below the top folder, which adds tests and benchmarks by its options.
  get_property(top DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  foreach(dir IN LISTS top)
    bonzette_check_directory(${dir} "${layer_folders}")
  endforeach()
endfunction()

function(bonzette_check_directory dir layer_folders)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(listed)
  foreach(t IN LISTS targets)
    get_target_property(sources ${t} SOURCES)
    if(sources)
      list(TRANSFORM sources PREPEND ${dir}/ REGEX "^[^/]")
      list(APPEND listed ${sources})
    endif()
  endforeach()
  if(dir IN_LIST layer_folders)
    file(GLOB present ${dir}/*.cpp ${dir}/*.h)
  else()
    file(GLOB present ${dir}/*.cpp)
  endif()
  if(listed)
    list(REMOVE_ITEM present ${listed})
  endif()
  foreach(f IN LISTS present)
    get_filename_component(name ${f} NAME)
    message(SEND_ERROR "${rel}/${name} is not in the source list of any target of ${rel}/CMakeLists.txt")
  endforeach()

  get_property(added DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  file(GLOB lists ${dir}/*/CMakeLists.txt)
  foreach(list IN LISTS lists)
    get_filename_component(sub ${list} DIRECTORY)
    if(NOT sub IN_LIST added)
      file(RELATIVE_PATH sub ${PROJECT_SOURCE_DIR} ${sub})
      message(SEND_ERROR "${sub}/CMakeLists.txt is not added by ${rel}/CMakeLists.txt")
    endif()
  endforeach()
  foreach(sub IN LISTS added)
    bonzette_check_directory(${sub} "${layer_folders}")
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
