# The real executable: GUI subsystem, static, stripped, with its resources.
enable_language(RC)
set(_res ${CMAKE_SOURCE_DIR}/res)
add_executable(Pointrix WIN32 ${CMAKE_SOURCE_DIR}/src/app/main.cpp ${_res}/pointrix.rc)
target_link_libraries(Pointrix PRIVATE pointrix_app)
# The resource script is UTF-8 (the version record has Japanese text); the
# icon and manifest it names are found beside it.
target_compile_options(Pointrix PRIVATE $<$<COMPILE_LANGUAGE:RC>:-c 65001 -I${_res}>)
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
  add_subdirectory(tests/wine)
endif()
