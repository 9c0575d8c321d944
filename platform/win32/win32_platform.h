// The real Windows platform: one Win32 implementation of each role, owned
// together and handed out as a Platform.
#pragma once

#include "platform/platform.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_device_database.h"
#include "platform/win32/win32_dialog_host.h"
#include "platform/win32/win32_kernel_io.h"
#include "platform/win32/win32_log_file_system.h"
#include "platform/win32/win32_process_host.h"
#include "platform/win32/win32_process_list.h"
#include "platform/win32/win32_resources.h"

namespace tavrin {

// The role objects are plain members, so building this one object builds them, and they live
// exactly as long as it does.
class Win32Platform {
  public:
    Win32Platform() = default;
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    // The reference points into this object and must not be used after it is destroyed.
    Platform& Get() { return platform_; }

  private:
    Win32Clock clock_;
    Win32LogFileSystem logFiles_;
    Win32ProcessHost process_;
    Win32ProcessList processes_;
    Win32Resources resources_;
    Win32KernelIo io_;
    Win32DeviceDatabase devices_;
    Win32Desktop desktop_;
    Win32DialogHost dialogs_;
    // Declared last because members are built in declaration order: the roles above exist before
    // they are passed in here, and are destroyed after it.
    Platform platform_{clock_, logFiles_, process_, processes_, resources_,
                       io_,    devices_,  desktop_, dialogs_};
};

}  // namespace tavrin
