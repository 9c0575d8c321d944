/* The test driver's own control device, for the test's helpers (the
 * launcher that waits for the driver, the test cfgmgr32.dll that reads a
 * node's status). Never opened by the product; its requests are not part of
 * the device trace. Test code only. */
#pragma once

#include <stdint.h>

#define TAVRIN_TEST_CONTROL_PATH "\\\\.\\TavrinTestControl"

/* CTL_CODE(FILE_DEVICE_UNKNOWN, 0xA00 / 0xA01, METHOD_BUFFERED, FILE_ANY_ACCESS) */
#define TAVRIN_TEST_IOCTL_READY 0x00222800u
#define TAVRIN_TEST_IOCTL_NODE_STATUS 0x00222804u

/* Reply to TAVRIN_TEST_IOCTL_READY. */
struct tavrin_test_ready {
    uint32_t state;    /* TAVRIN_TEST_* below */
    char message[500]; /* what is wrong with the scenario, for TAVRIN_TEST_FAILED */
};
#define TAVRIN_TEST_STARTING 0 /* the device nodes are not all started yet */
#define TAVRIN_TEST_READY 1
#define TAVRIN_TEST_FAILED 2

/* Request and reply of TAVRIN_TEST_IOCTL_NODE_STATUS. */
struct tavrin_test_node_query {
    char instance_path[200]; /* device instance ID, e.g. USB\VID_...&MI_00\7&2F1C3A5B&0&0000 */
};
struct tavrin_test_node_status {
    uint32_t known; /* 0: not one of the driver's nodes */
    uint32_t status;
    uint32_t problem;
};
