# The SWF still writer in each bitmap form, on the shared desktop picture.
add_executable(swf_still_bench
  ${CMAKE_CURRENT_SOURCE_DIR}/SwfStillBench.cpp
  ${CMAKE_SOURCE_DIR}/app/SwfStillWriter.cpp
  ${CMAKE_SOURCE_DIR}/app/StillOutput.cpp
  ${CMAKE_SOURCE_DIR}/app/StillOutputFiles.cpp)
target_link_libraries(swf_still_bench PRIVATE corvanel_options swf imaging benchmark::benchmark)
