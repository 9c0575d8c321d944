#!/usr/bin/env python3
"""Writes a Tavrin firmware image in this project's image layout.

    make_image.py OUTPUT SIZE VERSION

SIZE is the total length in bytes, header included; VERSION the firmware
version word (major<<24 | minor<<16 | packed date), e.g. 0x01001B59. The
payload is pseudo-random but fixed by SIZE and VERSION, so the same arguments
always give the same file. Layout (all words little-endian):

    offset 0   magic "TVFW"
    offset 4   version word
    offset 8   total length
    offset 12  CRC-32 (zlib) of the payload
    offset 16  payload
"""
import argparse
import struct
import sys
import zlib

HEADER_SIZE = 16
MAGIC = b"TVFW"


def payload_bytes(length, version):
    """xorshift32 stream seeded from the version word; never seeded with zero."""
    state = (version ^ 0x9E3779B9) & 0xFFFFFFFF or 0x9E3779B9
    out = bytearray(length)
    for i in range(length):
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        out[i] = state >> 24
    return bytes(out)


def build_image(size, version):
    if size < HEADER_SIZE:
        raise ValueError(f"size {size} is smaller than the {HEADER_SIZE}-byte header")
    if size > 0xFFFFFFFF:
        raise ValueError("size does not fit the 32-bit length field")
    payload = payload_bytes(size - HEADER_SIZE, version)
    header = MAGIC + struct.pack("<III", version, size, zlib.crc32(payload) & 0xFFFFFFFF)
    return header + payload


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("size", type=lambda s: int(s, 0))
    parser.add_argument("version", type=lambda s: int(s, 0))
    args = parser.parse_args(argv)
    if not 0 <= args.version <= 0xFFFFFFFF:
        parser.error("version must fit in 32 bits")
    try:
        image = build_image(args.size, args.version)
    except ValueError as error:
        parser.error(str(error))
    with open(args.output, "wb") as f:
        f.write(image)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
