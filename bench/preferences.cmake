# The settings' save and load through the preferences file, beside Python's plistlib.
add_executable(preferences_bench ${CMAKE_CURRENT_SOURCE_DIR}/PreferencesBench.cpp)
target_link_libraries(preferences_bench PRIVATE corvanel_options app_core benchmark::benchmark)
