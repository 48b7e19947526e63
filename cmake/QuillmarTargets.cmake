# Helpers that give every folder the same shape of target.

# quillmar_folder_library(<name> [DEPS ...]): a static library from every .cpp of the
# current folder (sub-folders are not included), named quillmar_<name>.
function(quillmar_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(quillmar_${name} STATIC ${sources} ${headers})
  target_include_directories(quillmar_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(quillmar_${name} PUBLIC ${ARG_DEPS})
endfunction()

# quillmar_test_folder(<name> [DEPS ...] [GUI] [LABELS ...]): one GoogleTest program from every
# test_*.cpp of the current folder; each test case becomes a CTest test, carrying the labels.
function(quillmar_test_folder name)
  cmake_parse_arguments(ARG "GUI" "" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(tests_${name} ${sources})
  target_link_libraries(tests_${name} PRIVATE ${ARG_DEPS} quillmar_test_support GTest::gtest GTest::gmock)
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  # Test programs sit in the bin folder beside libEtherNetIP.so and the simulator program.
  gtest_discover_tests(tests_${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()
