# The still writers on the shared desktop picture: quantising and GIF encoding, JPEG, PNG and the
# other formats; bench/codecs-vs-peers.sh runs them beside ImageMagick, gifsicle and cjpeg.
add_executable(codecs_bench ${CMAKE_CURRENT_SOURCE_DIR}/CodecsBench.cpp)
target_link_libraries(codecs_bench PRIVATE corvanel_options app_core benchmark::benchmark)
# One save of one picture in one format, for measuring time and peak memory from outside.
add_executable(still_save ${CMAKE_CURRENT_SOURCE_DIR}/StillSave.cpp)
target_link_libraries(still_save PRIVATE corvanel_options app_core)
# The JPEG file writer alone (imaging library only, none of the program's window libraries), for
# a whole-program comparison with cjpeg. The C++ runtime is linked in, so that the harness starts
# as fast as the C program it is compared with: loading libstdc++ and its libraries costs a
# process about a millisecond, as much as a tenth of the whole save, and is not the writer's
# (the program loads it once, at its start). It links no other C++ library.
add_executable(jpeg_save ${CMAKE_CURRENT_SOURCE_DIR}/JpegSave.cpp)
target_link_libraries(jpeg_save PRIVATE corvanel_options imaging)
target_link_options(jpeg_save PRIVATE -static-libstdc++ -static-libgcc)
# Both whole-program harnesses keep only the code they reach and load only the shared libraries
# that code calls into, as a peer tool does: the static libraries' link interfaces name more
# (fonts, property lists, ...), reached only from code these programs never run. lld leaves out
# a library that only discarded sections refer to; GNU ld keeps it.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" CORVANEL_HAVE_LLD)
foreach(harness jpeg_save still_save)
  target_link_options(${harness} PRIVATE -Wl,--gc-sections -Wl,--as-needed
                      $<$<BOOL:${CORVANEL_HAVE_LLD}>:-fuse-ld=lld>)
endforeach()
