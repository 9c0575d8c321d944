# Windows: the Win32 back end and the programs, TavrinUpgrade.exe first.
file(GLOB TAVRIN_WIN32_SOURCES CONFIGURE_DEPENDS platform/win32/*.cpp)
add_library(tavrin_win32 STATIC ${TAVRIN_WIN32_SOURCES})
target_link_libraries(tavrin_win32 PUBLIC tavrin_core setupapi version comctl32 user32 gdi32)

# Everything linked in: no MinGW DLLs beside the executable.
set(TAVRIN_STATIC_LINK -static -static-libgcc -static-libstdc++)

# The host, the real device side and the command line of every Windows program.
set(TAVRIN_WINDOWS_PROGRAM programs/windows/windows_program.cpp)

add_executable(TavrinUpgrade WIN32 programs/windows/product_main.cpp ${TAVRIN_WINDOWS_PROGRAM}
               ${TAVRIN_RESOURCE_SCRIPT})
target_link_libraries(TavrinUpgrade PRIVATE tavrin_programs tavrin_win32)
target_link_options(TavrinUpgrade PRIVATE ${TAVRIN_STATIC_LINK})

# TavrinQuery.exe: the read-only query for deployment detection rules,
# shipped beside the product. A console program (no window of its own), as
# static as the product.
add_executable(TavrinQuery programs/windows/query_main.cpp ${TAVRIN_QUERY_RESOURCE_SCRIPT})
target_link_libraries(TavrinQuery PRIVATE tavrin_core tavrin_win32 shell32)
target_link_options(TavrinQuery PRIVATE ${TAVRIN_STATIC_LINK})

# TavrinUpgradeEmu.exe: the same program with the emulated Tavrin as its
# device side, for tests and demonstrations. Never shipped.
add_executable(TavrinUpgradeEmu WIN32 programs/windows/emulator_main.cpp
               ${TAVRIN_WINDOWS_PROGRAM} ${TAVRIN_RESOURCE_SCRIPT})
target_link_libraries(TavrinUpgradeEmu PRIVATE tavrin_programs tavrin_win32)
target_link_options(TavrinUpgradeEmu PRIVATE ${TAVRIN_STATIC_LINK})

# Without the maker's vendor ID the product can never find the device again
# after an upgrade: every good silent upgrade would end with -1.
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND TAVRIN_VENDOR_ID STREQUAL "FFFF")
    message(WARNING "TAVRIN_VENDOR_ID is the placeholder FFFF: this TavrinUpgrade.exe cannot "
                    "find the Tavrin again after an upgrade (a silent upgrade would end with -1). "
                    "Configure with -DTAVRIN_VENDOR_ID=<the maker's 4 hex digits> for a real build.")
endif()

# TavrinUpgradeRecorder.exe: the product that also records its device calls
# when TAVRIN_RECORD is set. A maintainer's tool, never shipped.
add_executable(TavrinUpgradeRecorder WIN32 programs/windows/recorder_main.cpp
               ${TAVRIN_WINDOWS_PROGRAM} ${TAVRIN_RESOURCE_SCRIPT})
target_link_libraries(TavrinUpgradeRecorder PRIVATE tavrin_programs tavrin_win32)
target_link_options(TavrinUpgradeRecorder PRIVATE ${TAVRIN_STATIC_LINK})
