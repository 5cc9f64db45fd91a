find_package(GIF REQUIRED)
file(GLOB bench_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
foreach(source IN LISTS bench_sources)
  get_filename_component(name ${source} NAME_WE)
  add_executable(bench_${name} ${source})
  target_link_libraries(bench_${name} PRIVATE rastova_core dad_core benchmark::benchmark GIF::GIF)
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(bench_${name} PRIVATE
    RASTOVA_BIN="$<TARGET_FILE:rastova>" DAD_BIN="$<TARGET_FILE:dad>"
    SAMPLES_DIR="${CMAKE_SOURCE_DIR}/samples")
  add_dependencies(bench_${name} rastova dad)
endforeach()
