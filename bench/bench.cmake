find_package(GIF REQUIRED)

# What the benchmarks share, and the floor under the whole-run figures.
file(GLOB bench_support_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/support/*.cpp)
add_library(bench_support STATIC ${bench_support_sources})
target_include_directories(bench_support PUBLIC ${CMAKE_SOURCE_DIR}/bench)
target_link_libraries(bench_support PUBLIC benchmark::benchmark)
target_compile_definitions(bench_support PRIVATE BENCH_DIR="${CMAKE_SOURCE_DIR}/bench"
  NOTHING_BIN="$<TARGET_FILE:bench_nothing>" COPY_BIN="$<TARGET_FILE:bench_copy>")
# Plain and static whatever the build: a sanitizer runtime cannot be linked statically.
add_executable(bench_nothing ${CMAKE_SOURCE_DIR}/bench/support/nothing.c)
set_target_properties(bench_nothing PROPERTIES COMPILE_OPTIONS "" LINK_OPTIONS "-static")
# Plain and linked as the programs are, whatever the build.
add_executable(bench_copy ${CMAKE_SOURCE_DIR}/bench/support/copy.c)
set_target_properties(bench_copy PROPERTIES COMPILE_OPTIONS "" LINK_OPTIONS "")

file(GLOB bench_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
foreach(source IN LISTS bench_sources)
  get_filename_component(name ${source} NAME_WE)
  add_executable(bench_${name} ${source})
  target_link_libraries(bench_${name} PRIVATE bench_support rastova_core dad_core GIF::GIF)
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(bench_${name} PRIVATE
    RASTOVA_BIN="$<TARGET_FILE:rastova>" DAD_BIN="$<TARGET_FILE:dad>"
    NOTHING_BIN="$<TARGET_FILE:bench_nothing>" SAMPLES_DIR="${CMAKE_SOURCE_DIR}/samples")
  add_dependencies(bench_${name} rastova dad bench_nothing bench_copy)
endforeach()

# The colour benchmark reads the outputs with the tests' oracles and runs
# the 12-bit reduction as the tests do.
if(TARGET bench_dad_colours AND TARGET test_support)
  target_sources(bench_dad_colours PRIVATE ${CMAKE_SOURCE_DIR}/tests/ham/ham_fixtures.cpp
    ${CMAKE_SOURCE_DIR}/tests/ham/row_palette_fixtures.cpp)
  target_link_libraries(bench_dad_colours PRIVATE test_support)
elseif(TARGET bench_dad_colours)
  set_target_properties(bench_dad_colours PROPERTIES EXCLUDE_FROM_ALL ON)
endif()

# The soak runs the real programs; it shares the tests' picture makers.
if(TARGET bench_soak AND TARGET test_support)
  target_link_libraries(bench_soak PRIVATE test_support)
elseif(TARGET bench_soak)
  set_target_properties(bench_soak PROPERTIES EXCLUDE_FROM_ALL ON)
endif()

# The animation benchmark makes its animation with the tests' builder.
if(TARGET bench_dad_anim AND TARGET test_support)
  target_link_libraries(bench_dad_anim PRIVATE test_support)
elseif(TARGET bench_dad_anim)
  set_target_properties(bench_dad_anim PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
