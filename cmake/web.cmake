# The WebAssembly build, configured with emcmake (Debian's emscripten): for
# now the renderer core and the device, and their tests, run by Node.
#
# Every unit is compiled for threads (the renderer's workers are pthreads)
# and, with OXU_WEB_SIMD, for WebAssembly SIMD, to which the compiler takes
# the SSE2 intrinsics. Exceptions are caught (the renderer fails a call whose
# memory cannot be had by catching std::bad_alloc). A program's main runs on
# a thread of its own, so that the page's thread stays free to start the
# workers and to show frames.
option(OXU_WEB_SIMD "WebAssembly SIMD: the SSE2 shaders and kernels" ON)
add_compile_options(-pthread -fexceptions)
if(OXU_WEB_SIMD)
  add_compile_options(-msimd128 -msse2)
endif()
#
# The runtime's exit runs the static destructors on the page's thread, which
# is also the thread that loads a new thread's worker: a pool whose threads
# were asked for just before the end would wait there for threads that can
# never load. So the workers for 16 threads are loaded before main. The heap
# grows as a frame needs; the compiler's warning that JavaScript then reads
# it more slowly is silenced, as the JavaScript side reads little of it.
add_link_options(-pthread -fexceptions -sPROXY_TO_PTHREAD -sEXIT_RUNTIME -sPTHREAD_POOL_SIZE=16
                 -sALLOW_MEMORY_GROWTH -sINITIAL_MEMORY=134217728 -Wno-pthreads-mem-growth)
# Node 20's built-in fetch stops this emscripten's Node runner from loading
# the module; the tests are run with it off.
set(CMAKE_CROSSCOMPILING_EMULATOR node --no-experimental-fetch)

add_subdirectory(platform/raster)
add_subdirectory(platform/d3d9)

option(OXU_TESTS "Build the tests" OFF)
if(OXU_TESTS)
  enable_testing()
  # GoogleTest from Debian's sources, built for WebAssembly with the rest.
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  include(GoogleTest)
  add_subdirectory(tests/support)
  add_subdirectory(tests/raster)
  add_subdirectory(tests/d3d9)
endif()
