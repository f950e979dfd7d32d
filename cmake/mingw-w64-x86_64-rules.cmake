# Loaded by mingw-w64-x86_64.cmake after CMake's Windows platform settings, which would
# otherwise prefer import libraries (.dll.a) to static archives. System libraries
# (-lws2_32 and the like) are import libraries named .a, so they are still found.
set(CMAKE_FIND_LIBRARY_PREFIXES lib "")
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
