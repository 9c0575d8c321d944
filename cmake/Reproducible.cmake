# Windows builds: the same sources give the same bytes whenever and wherever
# they are built, so that anyone can check a published TavrinUpgrade.exe
# against the commit it names (tools/release, tools/test-release).
#
# - The linker writes no build time into the PE header (its time stamp is 0).
# - No build path reaches the file: __FILE__, assertion texts and debug
#   information name the source folder "." and the build folder "build". The
#   build folder is mapped last, so it wins when it lies inside the sources.
add_compile_options(
    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.>"
    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=build>")
add_link_options(-Wl,--no-insert-timestamp)
