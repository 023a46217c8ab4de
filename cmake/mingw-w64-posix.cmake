# Cross-building the Windows program on Debian with mingw-w64 (the POSIX thread model, which has
# std::thread and std::mutex), linked statically so that temberlo.exe needs no DLL beside it.
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-posix.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TEMBERLO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TEMBERLO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TEMBERLO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TEMBERLO_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TEMBERLO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config must not hand out the Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${TEMBERLO_MINGW_TRIPLE}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Windows 10 is the oldest system the program asks for; the headers then offer everything it calls.
# mingw offers gmtime_r and localtime_r (on the CRT's _s functions) when asked for them.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_POSIX_THREAD_SAFE_FUNCTIONS=200112L")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT}")

# Debian's Boost headers are portable, but /usr/include as a whole would put glibc's headers in front of
# mingw's: a folder that holds only the boost folder is offered instead.
set(TEMBERLO_BOOST_ONLY ${CMAKE_BINARY_DIR}/boost-only)
if(NOT EXISTS ${TEMBERLO_BOOST_ONLY}/boost AND EXISTS /usr/include/boost)
  file(MAKE_DIRECTORY ${TEMBERLO_BOOST_ONLY})
  file(CREATE_LINK /usr/include/boost ${TEMBERLO_BOOST_ONLY}/boost SYMBOLIC)
endif()
set(Boost_NO_BOOST_CMAKE ON)
set(Boost_INCLUDE_DIR ${TEMBERLO_BOOST_ONLY} CACHE PATH "Boost headers (only the boost folder)")

# Tests run the Windows programs under wine; the launcher is used by CTest.
find_program(TEMBERLO_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT TEMBERLO_WINE64)
  find_program(TEMBERLO_WINE64 NAMES wine64 wine)
endif()
if(TEMBERLO_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TEMBERLO_WINE64})
endif()
# Static libraries, not the import libraries of DLLs.
set(ZLIB_LIBRARY /usr/${TEMBERLO_MINGW_TRIPLE}/lib/libz.a CACHE FILEPATH "zlib, static")
