#!/usr/bin/env python3
"""Names what each line of a device trace asked of the Tavrin.

    trace_requests.py TRACE [FIRST]

TRACE is a trace of the emulated drivers (TAVRIN_EMU's trace key, or the
test driver's): one JSON object a line. Prints one word a call, from line
FIRST (1-based, default 1) on: open, close, info (the information request,
on either transport), start, data, stop, abort, or other (a request that is
none of these, which a read-only program must not send either). The words
are read from the request's code and, for a kernel-streaming property, its
set and id, the way the emulated drivers tell them apart
(emulator/driver_codes.h); never from the line's text.

A missing trace prints nothing; a line that is not JSON ends with status 1.
"""
import json
import struct
import sys

# The legacy driver's control codes.
LEGACY = {0x2220A0: "info", 0x222050: "start", 0x222058: "data", 0x222054: "stop",
          0x22205C: "abort"}
KS_PROPERTY = 0x2F0003
KS_GET = 1
# Property sets in their wire layout (Data1..3 little-endian, then Data4).
DEVICE_INFO_SET = bytes.fromhex("1105bdc4a0c37c40a08beb2cfb843e9f")
UPGRADE_SETS = (bytes.fromhex("5248d428e1bb73449bb9017e97c35f41"),
                bytes.fromhex("edcf274b70c3354c9e6d2ec337a40834"))
UPGRADE_IDS = {0: "start", 1: "stop", 2: "data"}


def request_word(call):
    code = call.get("code")
    if isinstance(code, str):
        code = int(code, 0)
    if code in LEGACY:
        return LEGACY[code]
    if code != KS_PROPERTY:
        return "other"
    request = bytes.fromhex(call.get("in", ""))
    if len(request) < 24:
        return "other"
    property_set = request[:16]
    property_id, flags = struct.unpack_from("<II", request, 16)
    if property_set == DEVICE_INFO_SET and flags == KS_GET:
        return "info"
    if property_set in UPGRADE_SETS:
        return UPGRADE_IDS.get(property_id, "other")
    return "other"


def main(argv):
    if len(argv) not in (1, 2):
        sys.exit(__doc__.splitlines()[2].strip())
    first = int(argv[1]) if len(argv) == 2 else 1
    try:
        with open(argv[0], "rb") as trace:
            lines = trace.read().split(b"\n")
    except FileNotFoundError:
        return 0
    for number, text in enumerate(lines, 1):
        if number < first or not text:
            continue
        try:
            call = json.loads(text)
            op = call["op"]
            print(request_word(call) if op == "ioctl" else op)
        except (ValueError, KeyError, TypeError, struct.error) as fault:
            print(f"trace_requests.py: {argv[0]} line {number}: {fault}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
