# The capture's start, memory and save rows beside a plain Qt 6 overlay (bench/road-vs-peer.sh):
# the measuring hand bench/road_vs_peer, through the e2e tests' X helpers, and the peer
# bench/qt_overlay_peer.
pkg_check_modules(XCB_PEER REQUIRED IMPORTED_TARGET xcb xcb-shm)
add_executable(road_vs_peer ${CMAKE_CURRENT_SOURCE_DIR}/RoadVsPeer.cpp)
target_link_libraries(road_vs_peer PRIVATE corvanel_options program_runner)
add_executable(qt_overlay_peer ${CMAKE_CURRENT_SOURCE_DIR}/QtOverlayPeer.cpp)
target_link_libraries(qt_overlay_peer PRIVATE corvanel_options Qt6::Widgets PkgConfig::XCB_PEER)
