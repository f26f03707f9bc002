# The hot key to the overlay on screen, seen from outside the program (bench/capture-start-steps.sh),
# through the e2e tests' X helpers.
add_executable(overlay_latency_probe ${CMAKE_CURRENT_SOURCE_DIR}/OverlayLatencyProbe.cpp)
target_link_libraries(overlay_latency_probe PRIVATE corvanel_options program_runner)
