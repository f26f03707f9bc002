# The hot key to the overlay on screen, seen from outside the program (bench/capture-road-steps.sh).
pkg_check_modules(XCB_PROBE REQUIRED IMPORTED_TARGET xcb xcb-xtest)
add_executable(road_probe ${CMAKE_CURRENT_SOURCE_DIR}/RoadProbe.cpp)
target_link_libraries(road_probe PRIVATE corvanel_options PkgConfig::XCB_PROBE)
