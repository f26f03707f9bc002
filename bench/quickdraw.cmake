# QuickDraw's copies on the shared desktop picture: the screen freeze's blend and the colour-depth
# reductions; bench/quickdraw-vs-imagemagick.sh runs them beside ImageMagick doing the same.
pkg_check_modules(QD_BENCH_PNG REQUIRED IMPORTED_TARGET libpng)
add_executable(quickdraw_bench ${CMAKE_CURRENT_SOURCE_DIR}/QuickDrawBench.cpp)
target_link_libraries(quickdraw_bench PRIVATE corvanel_options platform_quickdraw
  PkgConfig::QD_BENCH_PNG benchmark::benchmark)
