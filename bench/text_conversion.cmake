# Text conversion (MacRoman, UTF-8, UTF-32 to and from UTF-16) beside glibc's iconv.
add_executable(text_conversion_bench ${CMAKE_CURRENT_SOURCE_DIR}/TextConversionBench.cpp)
target_link_libraries(text_conversion_bench PRIVATE corvanel_options foundation benchmark::benchmark)
