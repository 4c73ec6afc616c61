# The real executable: GUI subsystem, static, stripped, with its resources.
enable_language(RC)
set(_res ${CMAKE_SOURCE_DIR}/res)
# The version header and the manifest carry the version from VERSION. Every
# exe here that takes pointrix.rc finds them through the folder's includes.
set(_gen ${CMAKE_BINARY_DIR}/generated)
configure_file(${_res}/pointrix_version.h.in ${_gen}/pointrix_version.h @ONLY)
configure_file(${_res}/pointrix.manifest.in ${_gen}/pointrix.manifest @ONLY)
include_directories(${_gen})
add_executable(Pointrix WIN32 ${CMAKE_SOURCE_DIR}/src/app/main.cpp
  ${CMAKE_SOURCE_DIR}/src/os/win32/exe/lean_cxxrt.cpp ${CMAKE_SOURCE_DIR}/src/os/win32/exe/lean_pthread.cpp
  ${CMAKE_SOURCE_DIR}/src/os/win32/exe/lean_crt.cpp
  ${_res}/pointrix.rc)
target_link_libraries(Pointrix PRIVATE pointrix_app)
# The icon the script names is found beside it. (The script sets its own
# code page: CMake passes windres only -D and -I options.)
target_compile_options(Pointrix PRIVATE $<$<COMPILE_LANGUAGE:RC>:-I${_res}>)
set_source_files_properties(${_res}/pointrix.rc PROPERTIES
  OBJECT_DEPENDS "${_res}/pointrix.ico;${_gen}/pointrix.manifest;${_gen}/pointrix_version.h")
# No runtime DLLs beside the exe: libgcc and libstdc++ go in (the pthread
# calls they make are src/os/win32/exe/lean_pthread.cpp's, not winpthread's).
# No link time in the header: the same source gives the same exe, so anyone
# can rebuild a release and compare it byte for byte.
# Data from a DLL only through an explicit import: an auto-imported
# variable would need MinGW's pseudo-relocator, which the exe leaves out
# (src/os/win32/exe/lean_crt.cpp); it fails the link instead.
target_link_options(Pointrix PRIVATE -static -static-libgcc -static-libstdc++ -s -Wl,--gc-sections
  -Wl,--no-insert-timestamp -Wl,--disable-auto-import,--disable-runtime-pseudo-reloc)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_dist win64)
else()
  set(_dist win32)
endif()
# Another folder keeps a trial build from replacing the exe under test.
set(POINTRIX_EXE_DIR ${CMAKE_SOURCE_DIR}/dist/${_dist} CACHE PATH "Where Pointrix.exe lands")
set_target_properties(Pointrix PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${POINTRIX_EXE_DIR})

if(EXISTS ${CMAKE_SOURCE_DIR}/tests/wine/CMakeLists.txt AND POINTRIX_WINE_TESTS)
  # At the top of the build tree, where ctest looks for the tests.
  enable_testing()
  add_subdirectory(tests/wine)
endif()

if(EXISTS ${CMAKE_SOURCE_DIR}/tests/e2e/probe/CMakeLists.txt AND (POINTRIX_WINE_TESTS OR POINTRIX_WINE_BENCH))
  # The end-to-end tests' probe (scripts/test runs them, not ctest) and the
  # meter the Wine benchmarks read.
  add_subdirectory(tests/e2e/probe)
endif()

# The benchmarks run under Wine; bench/wine-*.sh configure a folder of their own with this on.
option(POINTRIX_WINE_BENCH "Build the Wine benchmark exes" OFF)
if(POINTRIX_WINE_BENCH)
  add_subdirectory(bench/wine)
endif()
