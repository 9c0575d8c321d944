# Linux: the POSIX pieces of the platform, the console program, benchmarks.
file(GLOB TAVRIN_POSIX_SOURCES CONFIGURE_DEPENDS platform/posix/*.cpp)
add_library(tavrin_posix STATIC ${TAVRIN_POSIX_SOURCES})
target_link_libraries(tavrin_posix PUBLIC tavrin_core)

file(GLOB TAVRIN_CONSOLE_SOURCES CONFIGURE_DEPENDS platform/console/*.cpp)
set(TAVRIN_CONSOLE_MAIN "${CMAKE_SOURCE_DIR}/programs/linux/main.cpp")
if(TAVRIN_CONSOLE_SOURCES)
    # The terminal's user interface, apart from the program's entry point so
    # that the tests can drive it too.
    add_library(tavrin_console STATIC ${TAVRIN_CONSOLE_SOURCES})
    target_link_libraries(tavrin_console PUBLIC tavrin_core)
endif()
if(EXISTS "${TAVRIN_CONSOLE_MAIN}")
    # The panel drawn on a terminal goes through ncurses (Debian's
    # libncurses-dev, wide-character build), linked into this program alone.
    set(CURSES_NEED_NCURSES TRUE)
    set(CURSES_NEED_WIDE TRUE)
    find_package(Curses REQUIRED)
    file(GLOB TAVRIN_PANEL_SOURCES CONFIGURE_DEPENDS platform/console/curses/*.cpp)
    add_executable(tavrin-upgrade "${TAVRIN_CONSOLE_MAIN}"
                   "${CMAKE_SOURCE_DIR}/programs/linux/terminal_host.cpp" ${TAVRIN_PANEL_SOURCES})
    target_include_directories(tavrin-upgrade SYSTEM PRIVATE ${CURSES_INCLUDE_DIRS})
    target_compile_options(tavrin-upgrade PRIVATE ${CURSES_CFLAGS})
    target_link_libraries(tavrin-upgrade PRIVATE tavrin_programs tavrin_console tavrin_posix
                          ${CURSES_LIBRARIES})
endif()

# tavrin-query: the read-only query against the emulated Tavrin.
add_executable(tavrin-query programs/linux/query_main.cpp)
target_link_libraries(tavrin-query PRIVATE tavrin_programs tavrin_console tavrin_posix)

option(TAVRIN_BENCHMARKS "Build the benchmarks" ON)
if(TAVRIN_BENCHMARKS)
    add_subdirectory(bench)
endif()
