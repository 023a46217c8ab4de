# temberlo_unit_test(NAME SOURCES... LIBS ...): one GoogleTest executable registered with CTest.
function(temberlo_unit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main temberlo_warnings)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES LABELS unit)
endfunction()

# temberlo_module(NAME [PUBLIC deps...] [PRIVATE deps...]): the library of one source folder, made of
# every .cpp directly in it.
function(temberlo_module name)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A folder whose sources are added later (or not yet written) still makes a library.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${sources} "// This library has no sources of its own yet.\n")
  endif()
  add_library(${name} ${sources})
  target_link_libraries(${name} PUBLIC temberlo_base ${ARG_PUBLIC} PRIVATE temberlo_warnings ${ARG_PRIVATE})
endfunction()
