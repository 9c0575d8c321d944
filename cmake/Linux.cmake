# Linux: the POSIX pieces of the platform, the console program, benchmarks.
file(GLOB TAVRIN_POSIX_SOURCES CONFIGURE_DEPENDS platform/posix/*.cpp)
add_library(tavrin_posix STATIC ${TAVRIN_POSIX_SOURCES})
target_link_libraries(tavrin_posix PUBLIC tavrin_core)

file(GLOB TAVRIN_CONSOLE_SOURCES CONFIGURE_DEPENDS platform/console/*.cpp)
if(TAVRIN_CONSOLE_SOURCES)
    add_executable(tavrin-upgrade ${TAVRIN_CONSOLE_SOURCES})
    target_link_libraries(tavrin-upgrade PRIVATE tavrin_posix tavrin_emu)
endif()

option(TAVRIN_BENCHMARKS "Build the benchmarks" ON)
if(TAVRIN_BENCHMARKS)
    add_subdirectory(bench)
endif()
