/* Kernel glue of the test driver that plays the Tavrin under wine.
 *
 * TEST CODE, NEVER SHIPPED. It loads only under wine, where a driver runs in
 * a user-space host process (winedevice.exe) and may call the C and C++
 * runtimes; on Windows it would not even load.
 *
 * What it offers, all answered by the emulator (emulator/) through
 * test_driver_api.h:
 *  - the legacy device "\\.\oxusb" (METHOD_BUFFERED requests), named only
 *    while the emulated legacy driver is loaded: wine 8 hands out a handle
 *    even when a driver fails IRP_MJ_CREATE, so a device that must not open
 *    must not be found at all;
 *  - the Tavrin's USB device nodes as children of its root-enumerated bus
 *    device, raw (no INF), with the hardware IDs of the emulator's walk;
 *  - on the audio interface's node, a KSCATEGORY_RENDER interface whose
 *    files take IOCTL_KS_PROPERTY (METHOD_NEITHER); it is disabled while the
 *    emulated driver reloads after an upgrade, and stays so when it never
 *    comes back or comes back with a problem;
 *  - "\\.\TavrinTestControl" for the test's helpers (test_driver_control.h).
 * The scenario is read at load from the file named by the service key's
 * ScenarioFile value. Written in C because MinGW's wdm.h is not C++. */
#include <ntddk.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "tests/wine/driver/test_driver_api.h"
#include "tests/wine/driver/test_driver_control.h"

enum device_kind { KIND_BUS, KIND_NODE, KIND_LEGACY, KIND_CONTROL };

struct device_extension {
    enum device_kind kind;
    DEVICE_OBJECT* lower; /* the bus: the device below it */
    DEVICE_OBJECT* pdo;   /* the bus: its own PDO */
    struct tavrin_node node;
    UNICODE_STRING link; /* the node's render interface, once registered */
    BOOLEAN registered;
    BOOLEAN enabled;
    BOOLEAN started;
};

/* KSCATEGORY_RENDER */
static const GUID render_category = {
    0x65E8773E, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

static int model_ok;
static char model_error[400];
static DEVICE_OBJECT* nodes[TAVRIN_MAX_NODES];
static size_t node_count;
static volatile LONG stopping;
static BOOLEAN legacy_linked;

/* What the C runtime's start-up would do before anything else: apply the
 * pseudo-relocations of data imported from DLLs, run the C++ part's static
 * constructors. The driver's entry point is not the runtime's, so nothing
 * else does. */
extern void _pei386_runtime_relocator(void);
extern void (*__CTOR_LIST__[])(void);
static void run_static_constructors(void) {
    size_t count = (size_t)__CTOR_LIST__[0];
    if (count == (size_t)-1)
        for (count = 0; __CTOR_LIST__[count + 1] != 0; ++count) {
        }
    for (size_t i = count; i >= 1; --i) __CTOR_LIST__[i]();
}

/* The runtime's own atexit comes with its start-up files, which a driver
 * does not link; without this one the C++ part would reach msvcrt's through
 * a 32-bit pseudo-relocation that cannot span the distance to where wine maps
 * msvcrt. The driver is never unloaded (its host ends with the wineserver),
 * so static destructors have nothing to do. */
int atexit(void (*function)(void)) {
    (void)function;
    return 0;
}

static struct device_extension* ext_of(DEVICE_OBJECT* device) {
    return (struct device_extension*)device->DeviceExtension;
}

static NTSTATUS complete(IRP* irp, NTSTATUS status, ULONG_PTR information) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

/* The status whose Win32 error is `error`, as the program will read it back. */
static NTSTATUS status_of_error(uint32_t error) {
    switch (error) {
        case 1:
            return STATUS_INVALID_DEVICE_REQUEST; /* ERROR_INVALID_FUNCTION */
        case 6:
            return STATUS_INVALID_HANDLE; /* ERROR_INVALID_HANDLE */
        case 87:
            return STATUS_INVALID_PARAMETER; /* ERROR_INVALID_PARAMETER */
        case 122:
            return STATUS_BUFFER_TOO_SMALL; /* ERROR_INSUFFICIENT_BUFFER */
        case 1167:
            return STATUS_DEVICE_NOT_CONNECTED; /* ERROR_DEVICE_NOT_CONNECTED */
        default:
            return STATUS_UNSUCCESSFUL; /* ERROR_GEN_FAILURE */
    }
}

static WCHAR* pool_string(const char* text, size_t length) {
    WCHAR* copy = ExAllocatePool(PagedPool, (length + 1) * sizeof(WCHAR));
    if (copy == NULL) return NULL;
    for (size_t i = 0; i < length; ++i) copy[i] = (unsigned char)text[i];
    copy[length] = 0;
    return copy;
}

static size_t multi_string_length(const char* list) {
    const char* p = list;
    while (*p) p += strlen(p) + 1;
    return (size_t)(p - list) + 1;
}

static int same_text_ignoring_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = (*a >= 'a' && *a <= 'z') ? (char)(*a - 32) : *a;
        char y = (*b >= 'a' && *b <= 'z') ? (char)(*b - 32) : *b;
        if (x != y) return 0;
    }
    return *a == *b;
}

static NTSTATUS create_named(DRIVER_OBJECT* driver, const WCHAR* name, const WCHAR* link,
                             enum device_kind kind, DEVICE_OBJECT** out) {
    UNICODE_STRING device_name, link_name;
    DEVICE_OBJECT* device;
    RtlInitUnicodeString(&device_name, name);
    NTSTATUS status = IoCreateDevice(driver, sizeof(struct device_extension), &device_name,
                                     FILE_DEVICE_UNKNOWN, 0, FALSE, &device);
    if (!NT_SUCCESS(status)) return status;
    RtlZeroMemory(device->DeviceExtension, sizeof(struct device_extension));
    ext_of(device)->kind = kind;
    if (link != NULL) {
        RtlInitUnicodeString(&link_name, link);
        status = IoCreateSymbolicLink(&link_name, &device_name);
        if (!NT_SUCCESS(status)) return status;
    }
    device->Flags &= ~DO_DEVICE_INITIALIZING;
    if (out != NULL) *out = device;
    return STATUS_SUCCESS;
}

/* ---- the names follow the emulated driver's state ----
 * Only the state thread changes them. */

static BOOLEAN driver_loaded(void) {
    return tavrin_model_state() == TAVRIN_LOADED;
}

static void sync_interface(struct device_extension* ext) {
    if (!ext->registered) return;
    const BOOLEAN want = driver_loaded();
    if (want == ext->enabled) return;
    if (NT_SUCCESS(IoSetDeviceInterfaceState(&ext->link, want))) ext->enabled = want;
}

static BOOLEAN legacy_wanted(void) {
    return tavrin_model_has_legacy() && driver_loaded();
}

static void sync_legacy(void) {
    const BOOLEAN want = legacy_wanted();
    if (want == legacy_linked) return;
    UNICODE_STRING link, device;
    RtlInitUnicodeString(&link, L"\\??\\oxusb");
    RtlInitUnicodeString(&device, L"\\Device\\TavrinTestOxusb");
    const NTSTATUS status =
        want ? IoCreateSymbolicLink(&link, &device) : IoDeleteSymbolicLink(&link);
    if (NT_SUCCESS(status)) legacy_linked = want;
}

static void NTAPI state_thread(void* context) {
    (void)context;
    LARGE_INTEGER interval;
    interval.QuadPart = -50 * 10000; /* 50 ms */
    while (!stopping) {
        sync_legacy();
        for (size_t i = 0; i < node_count; ++i) sync_interface(ext_of(nodes[i]));
        KeDelayExecutionThread(KernelMode, FALSE, &interval);
    }
    PsTerminateSystemThread(STATUS_SUCCESS);
}

/* ---- plug and play ---- */

static NTSTATUS node_query_id(struct device_extension* ext, IRP* irp, IO_STACK_LOCATION* stack) {
    const struct tavrin_node* node = &ext->node;
    WCHAR* id = NULL;
    switch (stack->Parameters.QueryId.IdType) {
        case BusQueryDeviceID:
            id = pool_string(node->device_id, strlen(node->device_id));
            break;
        case BusQueryInstanceID:
            id = pool_string(node->instance_id, strlen(node->instance_id));
            break;
        case BusQueryHardwareIDs:
            id = pool_string(node->hardware_ids, multi_string_length(node->hardware_ids));
            break;
        case BusQueryCompatibleIDs:
            id = pool_string("\0", 1); /* an empty list, which must exist */
            break;
        default:
            return complete(irp, irp->IoStatus.Status, irp->IoStatus.Information);
    }
    if (id == NULL) return complete(irp, STATUS_NO_MEMORY, 0);
    return complete(irp, STATUS_SUCCESS, (ULONG_PTR)id);
}

static NTSTATUS node_start(DEVICE_OBJECT* device, IRP* irp) {
    struct device_extension* ext = ext_of(device);
    char reference[64];
    /* Registered without the emulator's reference string ("speaker"): wine 8
     * cannot make the symbolic link of a path with one. The file opened on
     * the interface is still the emulator's filter (see dispatch_create). */
    if (ext->node.has_interfaces && !ext->registered &&
        tavrin_model_filter_reference(reference, sizeof reference)) {
        /* enabled by the state thread alone: two enables at once would
         * race in wine, and the loser takes the interface's link away */
        if (NT_SUCCESS(IoRegisterDeviceInterface(device, &render_category, NULL, &ext->link)))
            ext->registered = TRUE;
    }
    ext->started = TRUE;
    return complete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS node_pnp(DEVICE_OBJECT* device, IRP* irp) {
    IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    struct device_extension* ext = ext_of(device);
    switch (stack->MinorFunction) {
        case IRP_MN_QUERY_ID:
            return node_query_id(ext, irp, stack);
        case IRP_MN_QUERY_CAPABILITIES: {
            DEVICE_CAPABILITIES* caps = stack->Parameters.DeviceCapabilities.Capabilities;
            caps->RawDeviceOK = 1; /* no function driver, no INF */
            caps->UniqueID = 1;    /* the instance ID is used as it is */
            caps->Removable = 1;
            return complete(irp, STATUS_SUCCESS, 0);
        }
        case IRP_MN_START_DEVICE:
            return node_start(device, irp);
        case IRP_MN_SURPRISE_REMOVAL:
        case IRP_MN_REMOVE_DEVICE:
            /* only when the whole bus goes, as the wineserver ends */
            InterlockedExchange(&stopping, 1);
            return complete(irp, STATUS_SUCCESS, 0);
        default:
            return complete(irp, irp->IoStatus.Status, irp->IoStatus.Information);
    }
}

static NTSTATUS bus_relations(IRP* irp) {
    DEVICE_RELATIONS* relations =
        ExAllocatePool(PagedPool, sizeof(DEVICE_RELATIONS) + node_count * sizeof(DEVICE_OBJECT*));
    if (relations == NULL) return complete(irp, STATUS_NO_MEMORY, 0);
    relations->Count = (ULONG)node_count;
    for (size_t i = 0; i < node_count; ++i) {
        ObReferenceObject(nodes[i]);
        relations->Objects[i] = nodes[i];
    }
    return complete(irp, STATUS_SUCCESS, (ULONG_PTR)relations);
}

static NTSTATUS bus_pnp(DEVICE_OBJECT* device, IRP* irp) {
    IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    struct device_extension* ext = ext_of(device);
    switch (stack->MinorFunction) {
        case IRP_MN_START_DEVICE: {
            IoSkipCurrentIrpStackLocation(irp);
            irp->IoStatus.Status = STATUS_SUCCESS;
            NTSTATUS status = IoCallDriver(ext->lower, irp);
            IoInvalidateDeviceRelations(ext->pdo, BusRelations);
            return status;
        }
        case IRP_MN_QUERY_DEVICE_RELATIONS:
            if (stack->Parameters.QueryDeviceRelations.Type == BusRelations)
                return bus_relations(irp);
            break;
        case IRP_MN_REMOVE_DEVICE: {
            InterlockedExchange(&stopping, 1);
            IoSkipCurrentIrpStackLocation(irp);
            irp->IoStatus.Status = STATUS_SUCCESS;
            NTSTATUS status = IoCallDriver(ext->lower, irp);
            IoDetachDevice(ext->lower);
            IoDeleteDevice(device);
            return status;
        }
        default:
            break;
    }
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(ext->lower, irp);
}

static NTSTATUS NTAPI dispatch_pnp(DEVICE_OBJECT* device, IRP* irp) {
    switch (ext_of(device)->kind) {
        case KIND_BUS:
            return bus_pnp(device, irp);
        case KIND_NODE:
            return node_pnp(device, irp);
        default:
            return complete(irp, irp->IoStatus.Status, irp->IoStatus.Information);
    }
}

static NTSTATUS NTAPI add_device(DRIVER_OBJECT* driver, DEVICE_OBJECT* pdo) {
    DEVICE_OBJECT* bus;
    NTSTATUS status = IoCreateDevice(driver, sizeof(struct device_extension), NULL,
                                     FILE_DEVICE_BUS_EXTENDER, 0, FALSE, &bus);
    if (!NT_SUCCESS(status)) return status;
    RtlZeroMemory(bus->DeviceExtension, sizeof(struct device_extension));
    ext_of(bus)->kind = KIND_BUS;
    ext_of(bus)->pdo = pdo;
    ext_of(bus)->lower = IoAttachDeviceToDeviceStack(bus, pdo);

    if (model_ok) {
        struct tavrin_node found[TAVRIN_MAX_NODES];
        size_t count = tavrin_model_nodes(found, TAVRIN_MAX_NODES);
        for (size_t i = 0; i < count; ++i) {
            WCHAR name[64];
            swprintf(name, 64, L"\\Device\\TavrinTestNode%u", (unsigned)i);
            if (!NT_SUCCESS(create_named(driver, name, NULL, KIND_NODE, &nodes[node_count])))
                continue;
            ext_of(nodes[node_count])->node = found[i];
            ++node_count;
        }
    }
    bus->Flags &= ~DO_DEVICE_INITIALIZING;
    return STATUS_SUCCESS;
}

/* ---- files and requests ---- */

static NTSTATUS NTAPI dispatch_create(DEVICE_OBJECT* device, IRP* irp) {
    IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    struct device_extension* ext = ext_of(device);
    intptr_t handle = 0;
    switch (ext->kind) {
        case KIND_CONTROL:
            return complete(irp, STATUS_SUCCESS, 0);
        case KIND_LEGACY:
            if (!model_ok) return complete(irp, STATUS_OBJECT_NAME_NOT_FOUND, 0);
            handle = tavrin_model_open(TAVRIN_TARGET_LEGACY);
            break;
        case KIND_NODE:
            if (!ext->node.has_interfaces) return complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
            handle = tavrin_model_open(TAVRIN_TARGET_FILTER);
            break;
        default:
            return complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
    }
    if (handle == 0) return complete(irp, STATUS_OBJECT_NAME_NOT_FOUND, 0);
    stack->FileObject->FsContext = (void*)handle;
    return complete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS NTAPI dispatch_close(DEVICE_OBJECT* device, IRP* irp) {
    IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    (void)device;
    if (stack->FileObject != NULL && stack->FileObject->FsContext != NULL)
        tavrin_model_close((intptr_t)stack->FileObject->FsContext);
    return complete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS control_request(IRP* irp, IO_STACK_LOCATION* stack) {
    const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
    const ULONG in_size = stack->Parameters.DeviceIoControl.InputBufferLength;
    const ULONG out_size = stack->Parameters.DeviceIoControl.OutputBufferLength;
    void* buffer = irp->AssociatedIrp.SystemBuffer;

    if (code == TAVRIN_TEST_IOCTL_READY && out_size >= sizeof(struct tavrin_test_ready)) {
        struct tavrin_test_ready* reply = buffer;
        RtlZeroMemory(reply, sizeof *reply);
        reply->state = TAVRIN_TEST_READY;
        if (!model_ok) {
            reply->state = TAVRIN_TEST_FAILED;
            strncpy(reply->message, model_error, sizeof reply->message - 1);
        }
        if (model_ok && legacy_linked != legacy_wanted()) reply->state = TAVRIN_TEST_STARTING;
        for (size_t i = 0; i < node_count; ++i) {
            struct device_extension* node = ext_of(nodes[i]);
            if (!node->started || (node->node.has_interfaces &&
                                   (!node->registered || node->enabled != driver_loaded())))
                reply->state = TAVRIN_TEST_STARTING;
        }
        return complete(irp, STATUS_SUCCESS, sizeof *reply);
    }
    if (code == TAVRIN_TEST_IOCTL_NODE_STATUS && in_size >= sizeof(struct tavrin_test_node_query) &&
        out_size >= sizeof(struct tavrin_test_node_status)) {
        struct tavrin_test_node_query query = *(struct tavrin_test_node_query*)buffer;
        struct tavrin_test_node_status* reply = buffer;
        query.instance_path[sizeof query.instance_path - 1] = 0;
        RtlZeroMemory(reply, sizeof *reply);
        for (size_t i = 0; i < node_count; ++i) {
            const struct tavrin_node* node = &ext_of(nodes[i])->node;
            char path[sizeof node->device_id + sizeof node->instance_id + 1];
            snprintf(path, sizeof path, "%s\\%s", node->device_id, node->instance_id);
            if (!same_text_ignoring_case(path, query.instance_path)) continue;
            uint32_t status = 0, problem = 0;
            if (tavrin_model_node_status(node->emulator_devinst, &status, &problem)) {
                reply->known = 1;
                reply->status = status;
                reply->problem = problem;
            }
        }
        return complete(irp, STATUS_SUCCESS, sizeof *reply);
    }
    return complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
}

static NTSTATUS NTAPI dispatch_control(DEVICE_OBJECT* device, IRP* irp) {
    IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    struct device_extension* ext = ext_of(device);
    if (ext->kind == KIND_CONTROL) return control_request(irp, stack);
    if (stack->FileObject == NULL || stack->FileObject->FsContext == NULL)
        return complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);

    const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
    const ULONG in_size = stack->Parameters.DeviceIoControl.InputBufferLength;
    const ULONG out_size = stack->Parameters.DeviceIoControl.OutputBufferLength;
    const void* input;
    void* output;
    if ((code & 3) == METHOD_NEITHER) {
        /* the kernel-streaming property request */
        input = stack->Parameters.DeviceIoControl.Type3InputBuffer;
        output = irp->UserBuffer;
    } else {
        input = irp->AssociatedIrp.SystemBuffer;
        output = irp->AssociatedIrp.SystemBuffer;
    }
    uint32_t returned = 0, error = 0;
    if (tavrin_model_control((intptr_t)stack->FileObject->FsContext, code,
                             in_size != 0 ? input : NULL, in_size, out_size != 0 ? output : NULL,
                             out_size, &returned, &error))
        return complete(irp, STATUS_SUCCESS, returned);
    return complete(irp, status_of_error(error), 0);
}

/* ---- loading ---- */

/* The ScenarioFile value of the service key, as a narrow path. */
static int read_scenario_path(UNICODE_STRING* registry, char* path, size_t size) {
    OBJECT_ATTRIBUTES attributes;
    HANDLE key;
    UNICODE_STRING value_name;
    UCHAR buffer[sizeof(KEY_VALUE_PARTIAL_INFORMATION) + 1024];
    ULONG length = 0;
    InitializeObjectAttributes(&attributes, registry, OBJ_CASE_INSENSITIVE, NULL, NULL);
    if (!NT_SUCCESS(ZwOpenKey(&key, KEY_READ, &attributes))) return 0;
    RtlInitUnicodeString(&value_name, L"ScenarioFile");
    NTSTATUS status = ZwQueryValueKey(key, &value_name, KeyValuePartialInformation, buffer,
                                      sizeof buffer, &length);
    ZwClose(key);
    if (!NT_SUCCESS(status)) return 0;
    KEY_VALUE_PARTIAL_INFORMATION* info = (KEY_VALUE_PARTIAL_INFORMATION*)buffer;
    const WCHAR* text = (const WCHAR*)info->Data;
    size_t count = info->DataLength / sizeof(WCHAR);
    size_t i = 0;
    for (; i < count && i + 1 < size && text[i] != 0; ++i) path[i] = (char)text[i];
    path[i] = 0;
    return i != 0;
}

NTSTATUS NTAPI DriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING* registry) {
    /* wine also calls the entry point as DllMain (module, reason, reserved)
     * when the driver imports from user-mode DLLs: nothing to do then. */
    if ((ULONG_PTR)registry < 0x10000) return TRUE;

    _pei386_runtime_relocator();
    run_static_constructors();

    char path[512];
    if (!read_scenario_path(registry, path, sizeof path)) {
        strcpy(model_error, "the service key has no ScenarioFile value");
    } else {
        model_ok = tavrin_model_start(path, model_error, sizeof model_error) == 0;
    }

    driver->MajorFunction[IRP_MJ_CREATE] = dispatch_create;
    driver->MajorFunction[IRP_MJ_CLOSE] = dispatch_close;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = dispatch_control;
    driver->MajorFunction[IRP_MJ_PNP] = dispatch_pnp;
    driver->DriverExtension->AddDevice = add_device;

    NTSTATUS status = create_named(driver, L"\\Device\\TavrinTestControl",
                                   L"\\??\\TavrinTestControl", KIND_CONTROL, NULL);
    if (!NT_SUCCESS(status)) return status;
    status = create_named(driver, L"\\Device\\TavrinTestOxusb", NULL, KIND_LEGACY, NULL);
    if (!NT_SUCCESS(status)) return status;
    if (model_ok) {
        HANDLE thread;
        status =
            PsCreateSystemThread(&thread, THREAD_ALL_ACCESS, NULL, NULL, NULL, state_thread, NULL);
        if (!NT_SUCCESS(status)) return status;
        ZwClose(thread);
    }
    return STATUS_SUCCESS;
}
