find_package(GTest REQUIRED)
include(GoogleTest)
find_package(GIF REQUIRED)

# One test program per folder under tests/; the DAD converter's tests link
# only its own code, as the program does.
file(GLOB test_dirs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/*)
foreach(dir IN LISTS test_dirs)
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  get_filename_component(name ${dir} NAME)
  if(name STREQUAL "support")
    continue()
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/*.cpp ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  if(NOT test_sources)
    continue()
  endif()
  add_executable(test_${name} ${test_sources})
  if(name STREQUAL "ham")
    target_link_libraries(test_${name} PRIVATE dad_core)
  else()
    target_link_libraries(test_${name} PRIVATE rastova_core)
  endif()
  target_link_libraries(test_${name} PRIVATE GTest::gtest_main GIF::GIF)
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(test_${name} PRIVATE
    RASTOVA_BIN="$<TARGET_FILE:rastova>"
    DAD_BIN="$<TARGET_FILE:dad>"
    DAD_OVL="${CMAKE_BINARY_DIR}/DAD.OVL"
    SAMPLES_DIR="${CMAKE_SOURCE_DIR}/samples"
    TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  add_dependencies(test_${name} rastova dad)
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60)
endforeach()
