#!/usr/bin/env python3
"""Writes the title icon seeds into corpus/titleicon (run from anywhere)."""
import os
import struct
import zlib

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "titleicon")
os.makedirs(here, exist_ok=True)


def ico(rows):
    """A one-image 128 x 16 1-bit .ico; rows top-down, 16 bytes each, set bit = colour 1."""
    bitmap = b"".join(reversed(rows))  # stored bottom-up
    mask = bytes(16 * 16)
    header = struct.pack("<IiiHHIIiiII", 40, 128, 32, 1, 1, 0, len(bitmap) + len(mask), 0, 0, 2, 0)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    image = header + palette + bitmap + mask
    entry = struct.pack("<BBBBHHII", 128, 16, 2, 0, 1, 1, len(image), 22)
    data = struct.pack("<HHH", 0, 1, 1) + entry + image
    assert len(data) == 582 and data[70:326] == bitmap
    return data


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


# A frame with a diagonal: every segment and both bands have ink somewhere.
rows = []
for y in range(16):
    row = bytearray(b"\xff" * 16)
    for x in range(128):
        if y in (0, 15) or x in (0, 127) or x % 16 == y:
            row[x // 8] &= ~(0x80 >> (x % 8)) & 0xFF
    rows.append(bytes(row))
frame = ico(rows)
write("frame.ico", frame)
write("black.ico", ico([bytes(16)] * 16))
write("empty", b"")
write("bitmap-one-short", frame[:325])
write("header-only", frame[:70])
write("one-bitmap-byte", frame[:71])
chunk = struct.pack(">IIBBBBB", 128, 16, 1, 0, 0, 0, 0)
write("png-header", b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + b"IHDR" + chunk
      + struct.pack(">I", zlib.crc32(b"IHDR" + chunk)))
