find_package(GTest REQUIRED)
include(GoogleTest)
find_package(GIF REQUIRED)

# The helpers every test program shares, built once; they need only the
# platform layer, so the DAD converter's tests stay free of RASTOVA's code.
file(GLOB support_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
add_library(test_support STATIC ${support_sources})
target_include_directories(test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(test_support PUBLIC platform GIF::GIF)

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
  file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT test_sources)
    continue()
  endif()
  add_executable(test_${name} ${test_sources})
  if(name STREQUAL "ham")
    target_link_libraries(test_${name} PRIVATE dad_core)
  else()
    target_link_libraries(test_${name} PRIVATE rastova_core)
  endif()
  target_link_libraries(test_${name} PRIVATE test_support GTest::gtest_main)
  target_compile_definitions(test_${name} PRIVATE
    RASTOVA_BIN="$<TARGET_FILE:rastova>"
    DAD_BIN="$<TARGET_FILE:dad>"
    # The converter's bytes, for copies of it in the tests' own folders.
    DAD_OVL="$<TARGET_FILE:dad>"
    RASTOVA_CONVERTER_DIR="${RASTOVA_CONVERTER_DIR}"
    SAMPLES_DIR="${CMAKE_SOURCE_DIR}/samples"
    TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  add_dependencies(test_${name} rastova dad)
  if(name STREQUAL "install")
    target_compile_definitions(test_${name} PRIVATE
      CMAKE_COMMAND="${CMAKE_COMMAND}" BUILD_DIR="${CMAKE_BINARY_DIR}"
      INSTALL_BINDIR="${CMAKE_INSTALL_BINDIR}" INSTALL_LIBDIR="${CMAKE_INSTALL_LIBDIR}"
      INSTALL_LIBEXECDIR="${CMAKE_INSTALL_LIBEXECDIR}" INSTALL_MANDIR="${CMAKE_INSTALL_MANDIR}")
  endif()
  # Cases are named by what they test; their values, printed, would only
  # make ctest's lines longer than a screen.
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
endforeach()

# Includes run only down the layers; the checker's own test shows that it
# catches an include against them.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME IncludeLayers.EveryIncludeRunsDown
         COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/check-layers ${CMAKE_SOURCE_DIR})
add_test(NAME IncludeLayers.AnUpwardIncludeIsReported
         COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/check-layers --self-test)

# The tree keeps the house style of .clang-format.
add_test(NAME Style.EveryFileFollowsClangFormat COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-format ${CMAKE_SOURCE_DIR})

# The lint's checks are alive: each group of .clang-tidy reports a fault
# planted for it (scripts/test runs the lint itself over the whole tree).
add_test(NAME Lint.EachGroupOfChecksCatchesAPlantedFault
         COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/lint --self-test)

# Every test's name fits on a screen and says what the test tests.
add_test(NAME Style.EveryTestNameFitsOnAScreen
         COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/check-test-names ${CMAKE_BINARY_DIR})
