/* The program's texts and the names it carries, written once. The resource
   script builds its dialogs, string table and version record from these
   macros, and the Linux build serves the same table, so both show the same
   bytes. Preprocessor definitions only: the resource compiler reads this.

   The texts are kept to what both C and the resource compiler read the same
   way: "\n" (one line feed) is the only escape, and no text holds a quote or
   a backslash. Trailing blanks are part of the texts. */
/* clang-format off */
#ifndef TAVRIN_TEXTS_H
#define TAVRIN_TEXTS_H

#include "res/resource_ids.h"

/* Maker, product and executable. */
#define TAVRIN_COMPANY_NAME "Korvane"
#define TAVRIN_COPYRIGHT "Copyright (C) 2013 Korvane"
#define TAVRIN_PRODUCT_DESCRIPTION "Korvane Device Firmware Upgrade Application"
#define TAVRIN_EXE_BASE_NAME "TavrinUpgrade"
#define TAVRIN_EXE_FILE_NAME "TavrinUpgrade.EXE"
/* The read-only query shipped beside it (its version record only). */
#define TAVRIN_QUERY_DESCRIPTION "Korvane Device Firmware Query"
#define TAVRIN_QUERY_BASE_NAME "TavrinQuery"
#define TAVRIN_QUERY_FILE_NAME "TavrinQuery.exe"

/* About box. */
#define TAVRIN_TEXT_ABOUT_CAPTION "About Tavrin Firmware Upgrade"
#define TAVRIN_TEXT_ABOUT_VERSION "Tavrin Firmware Upgrade Version 1.00"
#define TAVRIN_TEXT_OK "OK"

/* Main dialog. */
#define TAVRIN_TEXT_MAIN_CAPTION "Tavrin USB Device Firmware Upgrade"
#define TAVRIN_TEXT_UPGRADE_BUTTON "Upgrade"
#define TAVRIN_TEXT_CLOSE_BUTTON "Close"
#define TAVRIN_TEXT_MAIN_INTRODUCTION "This program will upgrade the firmware of your Korvane Tavrin USB Device. Press Upgrade to begin."
/* Kept: the progress bar's window text, carried but never drawn. */
#define TAVRIN_TEXT_PROGRESS_BAR "Progress1"

/* The string table, loaded by number. Each row is ROW(number, text). */
/* Kept: IDS_DOWNLOADING and IDS_INTRODUCTION are carried but never shown (the
   main dialog shows TAVRIN_TEXT_MAIN_INTRODUCTION); the table keeps every row. */
#define TAVRIN_STRING_TABLE(ROW) \
    ROW(IDS_ABOUTBOX, "&About Tavrin USB Device Firmware Upgrade...") \
    ROW(IDS_ONLY_ONE_DEVICE, "Please make sure there is only 1 device connected") \
    ROW(IDS_CANNOT_START, "Cannot start firmware downloading process") \
    ROW(IDS_UPGRADING, "Upgrading in progress, please wait...") \
    ROW(IDS_DONE, "Done! ") \
    ROW(IDS_DEVICE_NEWER, "The firmware running in your device is newer than this version.\nDo you want to continue?") \
    ROW(IDS_DOWNLOADING, "Downloading firmware...") \
    ROW(IDS_CLOSE_LUMIVOX, "Please close the Lumivox before upgrading the firmware.") \
    ROW(IDS_UPGRADE_FAILED, "Firmware upgrading failed!") \
    ROW(IDS_NO_DEVICE, "Your Tavrin Device is not detected, please connect the device, install the software drivers (if not done), and restart the application.") \
    ROW(IDS_INTRODUCTION, "This program will upgrade the firmware of your Tavrin Device. Press Upgrade to begin.") \
    ROW(IDS_QUESTION_CAPTION, "Tavrin Firmware Upgrade") \
    ROW(IDS_CURRENT_VERSION, "Current Firmware Version: ") \
    ROW(IDS_UNKNOWN_VERSION, "Unknown.") \
    ROW(IDS_DOWNLOAD_FAILED, "Firmware downloading failed!") \
    ROW(IDS_NOT_ALLOWED, "The firmware running in your device has different version. \nFirmware Upgrade is not allowed!") \
    ROW(IDS_SAME_VERSION, "The firmware running in your device has the same version. \nDo you want to continue?") \
    ROW(IDS_RELOADING_DRIVER, "Reloading driver and updating current firmware version.....") \
    ROW(IDS_DRIVER_NOT_LOADED, "Driver not loaded after firmware upgrade.") \
    ROW(IDS_SECOND_COPY, "Another copy of the firmware upgrade is already running.")

#endif
