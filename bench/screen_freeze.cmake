# The screen freeze against the raw shared-memory grab, on a private Xvfb.
pkg_check_modules(XCB_BENCH REQUIRED IMPORTED_TARGET xcb)
add_executable(screen_freeze_bench
  ${CMAKE_CURRENT_SOURCE_DIR}/ScreenFreezeBench.cpp)
target_link_libraries(screen_freeze_bench PRIVATE corvanel_options x_server_fixture capture Qt6::Widgets
  PkgConfig::XCB_BENCH benchmark::benchmark)
