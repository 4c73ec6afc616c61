# The real executable: GUI subsystem, static, stripped, with its resources.
enable_language(RC)
set(_res ${CMAKE_SOURCE_DIR}/res)
add_executable(Pointrix WIN32 ${CMAKE_SOURCE_DIR}/src/app/main.cpp ${_res}/pointrix.rc)
target_link_libraries(Pointrix PRIVATE pointrix_app)
# The icon and manifest the script names are found beside it. (The script
# sets its own code page: CMake passes windres only -D and -I options.)
target_compile_options(Pointrix PRIVATE $<$<COMPILE_LANGUAGE:RC>:-I${_res}>)
set_source_files_properties(${_res}/pointrix.rc PROPERTIES
  OBJECT_DEPENDS "${_res}/pointrix.ico;${_res}/pointrix.manifest")
# No runtime DLLs beside the exe: libgcc, libstdc++ and winpthread go in.
target_link_options(Pointrix PRIVATE -static -static-libgcc -static-libstdc++ -s -Wl,--gc-sections)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_dist win64)
else()
  set(_dist win32)
endif()
set_target_properties(Pointrix PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_SOURCE_DIR}/dist/${_dist})

if(EXISTS ${CMAKE_SOURCE_DIR}/tests/wine/CMakeLists.txt AND POINTRIX_WINE_TESTS)
  # At the top of the build tree, where ctest looks for the tests.
  enable_testing()
  add_subdirectory(tests/wine)
endif()
