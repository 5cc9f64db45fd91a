find_package(GIF REQUIRED)
file(GLOB fuzz_support_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
add_library(fuzz_support STATIC ${fuzz_support_sources})
target_include_directories(fuzz_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(fuzz_support PUBLIC rastova_core GIF::GIF)

# The converter's targets check their GIFs with giflib too, without the main
# program's code.
add_library(fuzz_oracles STATIC ${CMAKE_SOURCE_DIR}/tests/support/gif_reader.cpp
                                ${CMAKE_SOURCE_DIR}/tests/support/temp_dir.cpp)
target_include_directories(fuzz_oracles PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(fuzz_oracles PUBLIC GIF::GIF)

file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
foreach(source IN LISTS fuzz_sources)
  get_filename_component(name ${source} NAME_WE)
  add_executable(fuzz_${name} ${source})
  # The converter's targets link only its own code, as the program does.
  if(name MATCHES "^dad_")
    target_link_libraries(fuzz_${name} PRIVATE dad_core fuzz_oracles)
  else()
    target_link_libraries(fuzz_${name} PRIVATE fuzz_support rastova_core)
  endif()
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endforeach()
