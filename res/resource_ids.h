/* Numbers of the program's resources. Included by the resource script and
   the C++ code, so it holds preprocessor definitions only. */
#ifndef TAVRIN_RESOURCE_IDS_H
#define TAVRIN_RESOURCE_IDS_H

#define IDD_ABOUTBOX 100
#define IDD_FLASH_DIALOG 102
#define IDD_PROGRESS_STRIP 135
#define IDI_APP_ICON 133
#define IDI_ABOUT_ICON 128 /* named by the About box, not carried */

#define IDC_UPGRADE 1 /* IDOK */
#define IDC_CLOSE 2   /* IDCANCEL */
#define IDC_STATUS_TEXT 1000
#define IDC_PROGRESS 1001
#define IDC_FIRMWARE_VERSION 1003

#define IDS_ABOUTBOX 101
#define IDS_ONLY_ONE_DEVICE 102
#define IDS_CANNOT_START 103
#define IDS_UPGRADING 104
#define IDS_DONE 105
#define IDS_DEVICE_NEWER 106
#define IDS_DOWNLOADING 107
#define IDS_CLOSE_LUMIVOX 108
#define IDS_UPGRADE_FAILED 109
#define IDS_NO_DEVICE 110
#define IDS_INTRODUCTION 111
#define IDS_QUESTION_CAPTION 113
#define IDS_CURRENT_VERSION 114
#define IDS_UNKNOWN_VERSION 115
#define IDS_DOWNLOAD_FAILED 116
#define IDS_NOT_ALLOWED 117
#define IDS_SAME_VERSION 118
#define IDS_RELOADING_DRIVER 119
#define IDS_DRIVER_NOT_LOADED 120
#define IDS_SECOND_COPY 121

#define IDR_HDIMAGE "RC_HDIMAGE"
#define IDR_HDIMAGE_SHA256 "RC_HDIMAGE_SHA256"

#endif
