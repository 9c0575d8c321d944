/*
 * Works out positions from rectangles and sizes; CentreWindow also applies its result, moving the
 * window without resizing, restacking or activating it.
 */
#include "platform/win32/win32_window_layout.h"

namespace tavrin {

void CentreWindow(HWND hwnd) {
    RECT window;
    if (!GetWindowRect(hwnd, &window)) return;
    MONITORINFO monitor;
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoA(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
    const RECT& area = monitor.rcWork;
    RECT centre = area;
    HWND owner = GetWindow(hwnd, GW_OWNER);
    if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner)) {
        GetWindowRect(owner, &centre);
    }
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    int x = centre.left + (centre.right - centre.left - width) / 2;
    int y = centre.top + (centre.bottom - centre.top - height) / 2;
    if (x + width > area.right) x = area.right - width;
    if (y + height > area.bottom) y = area.bottom - height;
    // Left and top are checked last, so a window larger than the work area keeps its top-left
    // corner inside and overflows at the right and bottom.
    if (x < area.left) x = area.left;
    if (y < area.top) y = area.top;
    SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

POINT MinimisedIconOrigin(int clientWidth, int clientHeight, int iconWidth, int iconHeight) {
    POINT origin;
    // Adding 1 gives the spare pixel of an odd gap to the left: 37 - 32 yields 3, and 36 - 32
    // yields 2.
    origin.x = (clientWidth - iconWidth + 1) / 2;
    origin.y = (clientHeight - iconHeight + 1) / 2;
    return origin;
}

}  // namespace tavrin
