# The hot key to the overlay on screen, seen from outside the program (bench/capture-start-steps.sh).
pkg_check_modules(XCB_PROBE REQUIRED IMPORTED_TARGET xcb xcb-xtest)
add_executable(overlay_latency_probe
  ${CMAKE_CURRENT_SOURCE_DIR}/OverlayLatencyProbe.cpp
  ${CMAKE_SOURCE_DIR}/tests/e2e/ProgramRunner.cpp)
target_link_libraries(overlay_latency_probe PRIVATE corvanel_options PkgConfig::XCB_PROBE)
# The probe uses the tests' X helpers only; their program runner is compiled in with them.
target_compile_definitions(overlay_latency_probe PRIVATE
  CORVANEL_BINARY_DIR="${CMAKE_BINARY_DIR}" CORVANEL_TEST_BUNDLE_DIR="${CORVANEL_BUNDLE_DIR}")
