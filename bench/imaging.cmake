# The still output's resize with sharpening and its drop-shadow border on the shared desktop
# picture; bench/imaging-vs-imagemagick.sh runs it beside ImageMagick doing the same work.
add_executable(imaging_bench
  ${CMAKE_CURRENT_SOURCE_DIR}/ImagingBench.cpp
  ${CMAKE_SOURCE_DIR}/app/StillOutput.cpp)
target_link_libraries(imaging_bench PRIVATE corvanel_options imaging platform_quicktime
  benchmark::benchmark)
