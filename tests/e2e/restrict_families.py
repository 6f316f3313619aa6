#!/usr/bin/env python3
"""Runs a command with only some socket address families allowed, as systemd's
RestrictAddressFamilies= does: socket() of any other family fails with
EAFNOSUPPORT (a seccomp filter; x86-64 only).

    restrict_families.py UNIT_FILE -- COMMAND ARGS...

takes the families from the unit file's RestrictAddressFamilies= line.
Exits 77 where the filter cannot be made (another architecture).
"""
import ctypes
import os
import platform
import re
import socket
import struct
import sys

PR_SET_NO_NEW_PRIVS = 38
PR_SET_SECCOMP = 22
SECCOMP_MODE_FILTER = 2
AUDIT_ARCH_X86_64 = 0xC000003E
SYS_SOCKET_X86_64 = 41
RET_ALLOW = 0x7FFF0000
RET_ERRNO = 0x00050000
EAFNOSUPPORT = 97
LD_W_ABS, JEQ_K, RET_K = 0x20, 0x15, 0x06


def families(unit_file):
    for line in open(unit_file):
        m = re.match(r"\s*RestrictAddressFamilies=(.*)", line)
        if m:
            return [getattr(socket, name) for name in m.group(1).split()]
    sys.exit(f"{unit_file}: no RestrictAddressFamilies=")


def filter_program(allowed):
    # arch check, then: socket(family) with a family not allowed fails.
    prog = [(LD_W_ABS, 0, 0, 4), (JEQ_K, 1, 0, AUDIT_ARCH_X86_64), (RET_K, 0, 0, RET_ALLOW),
            (LD_W_ABS, 0, 0, 0), (JEQ_K, 1, 0, SYS_SOCKET_X86_64), (RET_K, 0, 0, RET_ALLOW),
            (LD_W_ABS, 0, 0, 16)]
    for i, family in enumerate(allowed):
        # jump to the final ALLOW, which sits past the remaining checks and the ERRNO
        prog.append((JEQ_K, len(allowed) - i, 0, int(family)))
    prog += [(RET_K, 0, 0, RET_ERRNO | EAFNOSUPPORT), (RET_K, 0, 0, RET_ALLOW)]
    return b"".join(struct.pack("HBBI", *op) for op in prog), len(prog)


def main():
    if platform.machine() != "x86_64":
        print("SKIP: the filter is made for x86-64 only")
        sys.exit(77)
    sep = sys.argv.index("--")
    allowed = families(sys.argv[1])
    code, count = filter_program(allowed)
    buf = ctypes.create_string_buffer(code, len(code))
    fprog = struct.pack("HxxxxxxQ", count, ctypes.addressof(buf))
    fbuf = ctypes.create_string_buffer(fprog, len(fprog))
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl.argtypes = [ctypes.c_int] + [ctypes.c_ulong] * 4
    if libc.prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 or \
            libc.prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, ctypes.addressof(fbuf), 0, 0) != 0:
        sys.exit(f"seccomp: {os.strerror(ctypes.get_errno())}")
    os.execvp(sys.argv[sep + 1], sys.argv[sep + 1:])


if __name__ == "__main__":
    main()
