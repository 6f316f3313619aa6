#!/usr/bin/env python3
"""Takes back the ASLR claim of a Windows program that cannot be moved.

NSIS's prebuilt stubs ask for ASLR (DYNAMIC_BASE, HIGH_ENTROPY_VA) but carry
no relocation data, so Windows loads them at their fixed base all the same.
A file with relocation data keeps its flags. The PE checksum, where one is
set, is made right again for the changed file.

Usage: pe-no-aslr.py FILE   (changes FILE in place)
"""
import struct
import sys

DYNAMIC_BASE = 0x0040
HIGH_ENTROPY_VA = 0x0020
RELOCATION_DIRECTORY = 5


def fail(path, why):
    sys.exit(f"pe-no-aslr: {path}: {why}")


def checksum(data, at):
    """The PE checksum of DATA, whose own checksum field is at AT."""
    total = 0
    padded = data + b"\0" * (len(data) % 2)
    for i in range(0, len(padded), 2):
        if at <= i < at + 4:
            continue
        total += padded[i] | padded[i + 1] << 8
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    path = sys.argv[1]
    with open(path, "rb") as f:
        data = bytearray(f.read())
    if len(data) < 0x40 or data[:2] != b"MZ":
        fail(path, "not a Windows program (no MZ header)")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    optional = pe + 24
    if len(data) < optional + 2 or data[pe : pe + 4] != b"PE\0\0":
        fail(path, "no PE header")
    magic = struct.unpack_from("<H", data, optional)[0]
    if magic == 0x20B:  # PE32+
        directories = optional + 112
    elif magic == 0x10B:  # PE32
        directories = optional + 96
    else:
        fail(path, f"unknown optional header 0x{magic:x}")
    count = struct.unpack_from("<I", data, directories - 4)[0]
    if len(data) < directories + 8 * count:
        fail(path, "header cut short")
    relocations = 0
    if count > RELOCATION_DIRECTORY:
        relocations = struct.unpack_from("<I", data, directories + 8 * RELOCATION_DIRECTORY + 4)[0]
    flags_at = optional + 70
    flags = struct.unpack_from("<H", data, flags_at)[0]
    if relocations != 0 or not flags & (DYNAMIC_BASE | HIGH_ENTROPY_VA):
        return
    struct.pack_into("<H", data, flags_at, flags & ~(DYNAMIC_BASE | HIGH_ENTROPY_VA))
    checksum_at = optional + 64
    if struct.unpack_from("<I", data, checksum_at)[0] != 0:
        struct.pack_into("<I", data, checksum_at, checksum(bytes(data), checksum_at))
    with open(path, "wb") as f:
        f.write(data)


main()
