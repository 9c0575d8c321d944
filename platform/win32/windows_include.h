// <windows.h> as every Win32 file of the program includes it: without the
// rarely used parts and without the min/max macros that break <algorithm>.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// <windows.h> maps MessageBox to MessageBoxA or MessageBoxW, which would
// rename any member of that name wherever both are in sight. The program
// calls MessageBoxA by name.
#undef MessageBox
