/* The test driver's emulated Tavrin as the kernel glue sees it: plain C
 * calls over the emulator (emulator/), so that the glue, which must be C
 * (MinGW's wdm.h is not C++), never touches a C++ type. Test code only. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What a file opened on one of the driver's devices is. */
enum tavrin_target { TAVRIN_TARGET_LEGACY = 0, TAVRIN_TARGET_FILTER = 1 };

/* The driver's state as the interfaces and node status follow it. */
enum tavrin_driver_state { TAVRIN_LOADED = 0, TAVRIN_AWAY = 1, TAVRIN_PROBLEM = 2 };

/* One device node the driver reports as a child of its bus: the Tavrin's
 * USB device and its two interfaces, as the emulator's device walk has them. */
struct tavrin_node {
    char device_id[64];     /* e.g. USB\VID_1234&PID_7A02&MI_00 */
    char instance_id[32];   /* e.g. 7&2F1C3A5B&0&0000 */
    char hardware_ids[256]; /* multi-string ended by an empty string */
    uint32_t emulator_devinst;
    int has_interfaces; /* the audio interface carries the render filter */
};

#define TAVRIN_MAX_NODES 4

/* Builds the emulated Tavrin from the scenario text (TAVRIN_EMU's syntax) in
 * the file at `scenario_file`. 0 on success; otherwise nonzero with `error`
 * saying what is wrong (the key it cannot honour, the file it cannot read). */
int tavrin_model_start(const char* scenario_file, char* error, size_t error_size);

/* The device nodes of the scenario (none without a Tavrin). */
size_t tavrin_model_nodes(struct tavrin_node* nodes, size_t capacity);

/* Whether the scenario has the legacy driver's device. */
int tavrin_model_has_legacy(void);

/* The reference strings of the Tavrin's render filters, 0 or 1 of them. */
size_t tavrin_model_filter_reference(char* reference, size_t size);

/* Opens a file on `target`; 0 when the emulated driver refuses it. */
intptr_t tavrin_model_open(enum tavrin_target target);
void tavrin_model_close(intptr_t handle);

/* One request; returns 1 with *returned bytes in `output`, or 0 with the
 * Win32 error in *error. */
int tavrin_model_control(intptr_t handle, uint32_t code, const void* input, uint32_t input_size,
                         void* output, uint32_t output_size, uint32_t* returned, uint32_t* error);

enum tavrin_driver_state tavrin_model_state(void);

/* CM_Get_DevNode_Status of the node with `emulator_devinst`. */
int tavrin_model_node_status(uint32_t emulator_devinst, uint32_t* status, uint32_t* problem);

#ifdef __cplusplus
}
#endif
