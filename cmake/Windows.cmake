# Windows: the Win32 back end and the product, TavrinUpgrade.exe.
file(GLOB TAVRIN_WIN32_SOURCES CONFIGURE_DEPENDS platform/win32/*.cpp)
list(FILTER TAVRIN_WIN32_SOURCES EXCLUDE REGEX "(winmain|recorder_main)\\.cpp$")
add_library(tavrin_win32 STATIC ${TAVRIN_WIN32_SOURCES})
target_link_libraries(tavrin_win32 PUBLIC tavrin_core setupapi version comctl32 user32 gdi32)

# Everything linked in: no MinGW DLLs beside the executable.
set(TAVRIN_STATIC_LINK -static -static-libgcc -static-libstdc++)

add_executable(TavrinUpgrade WIN32 platform/win32/winmain.cpp ${TAVRIN_RESOURCE_SCRIPT})
target_link_libraries(TavrinUpgrade PRIVATE tavrin_win32)
target_link_options(TavrinUpgrade PRIVATE ${TAVRIN_STATIC_LINK})

# TavrinUpgradeRecorder.exe: the product that also records its device calls
# when TAVRIN_RECORD is set. A maintainer's tool, never shipped.
add_executable(TavrinUpgradeRecorder WIN32 platform/win32/recorder_main.cpp ${TAVRIN_RESOURCE_SCRIPT})
target_link_libraries(TavrinUpgradeRecorder PRIVATE tavrin_win32 tavrin_record)
target_link_options(TavrinUpgradeRecorder PRIVATE ${TAVRIN_STATIC_LINK})
