/* A test-only cfgmgr32.dll, put beside the product's copy and chosen with
 * WINEDLLOVERRIDES=cfgmgr32=n,b: wine 8's CM_Get_DevNode_Status is a stub
 * that writes neither the status nor the problem number, so the product's
 * driver status probe could never see the Tavrin's driver come back. This
 * one asks the test driver for the status of its own device nodes, which it
 * takes from the emulated device; every other node reads as a started
 * device with its driver loaded. wine 8's CM_Get_DevNode_Registry_PropertyA
 * is a stub as well (CR_FAILURE for every node), so the hardware IDs are read
 * here through SetupAPI, where wine keeps them. Everything else is forwarded
 * to wine's own (cfgmgr32.def). Test code, never shipped. */
#define _CFGMGR32_ /* these are the definitions, not imports */
#include <windows.h>
/* clang-format off: the SDK headers need windows.h first */
#include <cfgmgr32.h>
#include <setupapi.h>
/* clang-format on */
#include <string.h>

#include "tests/wine/driver/test_driver_control.h"

static CONFIGRET node_status(DEVINST devinst, ULONG* status, ULONG* problem) {
    struct tavrin_test_node_query query;
    struct tavrin_test_node_status reply;
    memset(&query, 0, sizeof query);
    if (CM_Get_Device_IDA(devinst, query.instance_path, sizeof query.instance_path - 1, 0) !=
        CR_SUCCESS)
        return CR_NO_SUCH_DEVNODE;

    HANDLE control = CreateFileA(TAVRIN_TEST_CONTROL_PATH, GENERIC_READ | GENERIC_WRITE, 0, NULL,
                                 OPEN_EXISTING, 0, NULL);
    if (control == INVALID_HANDLE_VALUE) return CR_FAILURE;
    DWORD returned = 0;
    memset(&reply, 0, sizeof reply);
    /* one buffer for both ways, as METHOD_BUFFERED has it */
    union {
        struct tavrin_test_node_query query;
        struct tavrin_test_node_status reply;
    } buffer;
    buffer.query = query;
    const BOOL ok =
        DeviceIoControl(control, TAVRIN_TEST_IOCTL_NODE_STATUS, &buffer, sizeof buffer.query,
                        &buffer, sizeof buffer.reply, &returned, NULL);
    CloseHandle(control);
    if (!ok || returned < sizeof reply) return CR_FAILURE;
    reply = buffer.reply;
    if (reply.known) {
        *status = reply.status;
        *problem = reply.problem;
    } else {
        *status = DN_DRIVER_LOADED | DN_STARTED;
        *problem = 0;
    }
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_DevNode_Status_Ex(PULONG status, PULONG problem, DEVINST devinst,
                                          ULONG flags, HMACHINE machine) {
    (void)flags;
    if (status == NULL || problem == NULL) return CR_INVALID_POINTER;
    if (machine != NULL) return CR_REMOTE_COMM_FAILURE;
    return node_status(devinst, status, problem);
}

CONFIGRET WINAPI CM_Get_DevNode_Status(PULONG status, PULONG problem, DEVINST devinst,
                                       ULONG flags) {
    return CM_Get_DevNode_Status_Ex(status, problem, devinst, flags, NULL);
}

CONFIGRET WINAPI CM_Get_DevNode_Registry_Property_ExA(DEVINST devinst, ULONG property, PULONG type,
                                                      PVOID buffer, PULONG length, ULONG flags,
                                                      HMACHINE machine) {
    char id[MAX_DEVICE_ID_LEN];
    SP_DEVINFO_DATA device;
    DWORD needed = 0;
    (void)flags;
    if (length == NULL || (buffer == NULL && *length != 0)) return CR_INVALID_POINTER;
    if (machine != NULL) return CR_REMOTE_COMM_FAILURE;
    if (property < CM_DRP_MIN || property > CM_DRP_MAX) return CR_INVALID_PROPERTY;
    if (CM_Get_Device_IDA(devinst, id, sizeof id, 0) != CR_SUCCESS) return CR_NO_SUCH_DEVNODE;

    HDEVINFO set = SetupDiCreateDeviceInfoList(NULL, NULL);
    if (set == INVALID_HANDLE_VALUE) return CR_FAILURE;
    device.cbSize = sizeof device;
    CONFIGRET result = CR_NO_SUCH_DEVNODE;
    if (SetupDiOpenDeviceInfoA(set, id, NULL, 0, &device)) {
        /* CM_DRP_x is SPDRP_x + 1 */
        if (SetupDiGetDeviceRegistryPropertyA(set, &device, property - 1, type, buffer, *length,
                                              &needed)) {
            result = CR_SUCCESS;
        } else {
            result =
                GetLastError() == ERROR_INSUFFICIENT_BUFFER ? CR_BUFFER_SMALL : CR_NO_SUCH_VALUE;
        }
        *length = needed;
    }
    SetupDiDestroyDeviceInfoList(set);
    return result;
}

CONFIGRET WINAPI CM_Get_DevNode_Registry_PropertyA(DEVINST devinst, ULONG property, PULONG type,
                                                   PVOID buffer, PULONG length, ULONG flags) {
    return CM_Get_DevNode_Registry_Property_ExA(devinst, property, type, buffer, length, flags,
                                                NULL);
}
