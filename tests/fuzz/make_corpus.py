#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (tests/fuzz/corpus/<target>/).

The targets read their inputs with FuzzedDataProvider: whole numbers and flags
come from the end of the input, most significant byte first, and byte runs from
the front. Input builds both halves in the order the target reads them.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


class Input:
    def __init__(self):
        self.front = bytearray()
        self.back = bytearray()  # in reading order, most significant byte first

    def data(self, raw):
        self.front += raw
        return self

    def uint(self, value, width):
        self.back += value.to_bytes(width, "big")
        return self

    def flag(self, value):
        return self.uint(1 if value else 0, 1)

    def bytes(self):
        return bytes(self.front) + bytes(reversed(self.back))


def reply(kind, version, mac, revision=0x0100, magic=b"REPLY"):
    return magic + struct.pack(">HBH", revision, kind, version) + mac.to_bytes(6, "big")


REQUEST_33 = b"REPLY" + bytes([1, 0, 0, 1, 0]) + b"\xff" * 6


def reply_seed(datagram, target, bound, last_kind=128):
    # Read order: target, bound, last kind, then the datagram is what remains.
    return Input().uint(target, 4).uint(bound, 2).uint(last_kind, 4).data(datagram).bytes()


def ip(text):
    return bytes(int(p) for p in text.split("."))


def addr_table_seed(rows, claimed=None, calls=b""):
    # rows: (address, index, mask); a loopback row takes the flag and only index and mask.
    seed = Input().uint(len(rows), 1)
    for address, index, mask in rows:
        loopback = address == "127.0.0.1"
        seed.flag(loopback)
        if not loopback:
            seed.data(ip(address))
        seed.data(struct.pack("<I", index) + ip(mask))
    seed.flag(claimed is not None)
    if claimed is not None:
        seed.uint(claimed, 4)
    for how in calls:
        seed.uint(how, 1)
    return seed.bytes()


def record_seed(kind, mac, address, version, letter_ok=True):
    # Read order per record: kind byte, the small-MAC flag, MAC, address, version.
    return [(kind if letter_ok else 255, 1), (0, 1), (mac, 8), (address, 4), (version, 2)]


def rows_seed(records):
    seed = Input()
    for fields in records:
        for value, width in fields:
            seed.uint(value, width)
    return seed.bytes()


CORPUS = {
    "reply": {
        "g20a_version_2_10": reply_seed(reply(128, 0x020A, 0x001122334455), 33, 0),
        "g20b_at_most_bound": reply_seed(reply(129, 0x0102, 0x0012AB34CD56), 6, 0x0102),
        "g20b_below_at_least": reply_seed(reply(129, 0x0101, 0x0012AB34CD56), 10, 0x0102),
        "57lsub_both_modes": reply_seed(reply(131, 0xFFFF, 0xFFFFFFFFFFFF, 0), 64 | 12, 0x0100),
        "own_request": reply_seed(REQUEST_33, 33, 0),
        "revision_0101": reply_seed(reply(130, 0x0137, 0x0012AB34CD57, 0x0101), 33, 0),
        "lower_case_magic": reply_seed(reply(128, 0x0137, 1, magic=b"reply"), 33, 0),
        "seventeen_bytes": reply_seed(reply(130, 0x0201, 2) + b"\x00", 33, 0),
    },
    "record": {
        "g20a": b"A0012:;34<=56<0:801140137",
        "57l_all_ones_mac": b"L????????????000000000000",
        "no_kind_letter": b"B0012:;34<=56<0:801140137",
        "short": b"A0012:;34<=56<0:80114013",
        "hex_letters": b"A0012AB34CD56C0A801140137",
    },
    "rows": {
        "two_units_one_repeat": rows_seed([
            record_seed(0, 0x0012AB34CD56, 0xC0A80114, 0x0136),
            record_seed(1, 0x0012AB34CD57, 0x0A000005, 0x0000),
            record_seed(1, 0x0012AB34CD56, 0x0A000006, 0x0201),
        ]),
        "no_device_then_g20a_137": rows_seed([
            record_seed(2, 0, 0, 0),
            record_seed(0, 0xFFFF0012AB34CD56, 0xC0A80115, 0x0137),
        ]),
    },
    "addr_table": {
        "loopback_and_lan": addr_table_seed(
            [("127.0.0.1", 1, "255.0.0.0"), ("192.168.1.10", 11, "255.255.255.0")]),
        "loopback_only": addr_table_seed([("127.0.0.1", 1, "255.0.0.0")]),
        "two_on_one_adapter": addr_table_seed(
            [("10.1.0.5", 3, "255.255.0.0"), ("127.0.0.2", 1, "255.0.0.0"),
             ("0.0.0.0", 4, "0.0.0.0"), ("10.2.0.5", 3, "255.255.0.0")]),
        "rows_past_buffer": addr_table_seed([("10.1.0.5", 3, "255.255.0.0")], claimed=1000),
        "size_query_refused": addr_table_seed([("10.1.0.5", 3, "255.255.0.0")], calls=[5, 1]),
        "table_grows_once": addr_table_seed([("10.1.0.5", 3, "255.255.0.0")], calls=[0, 6]),
    },
}

for target, seeds in CORPUS.items():
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
