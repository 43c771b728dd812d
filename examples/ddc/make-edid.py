#!/usr/bin/env python3
"""Writes x00_zeko-demo.bin beside this script: the 128-byte EDID block of a made-up
1920x1080 monitor, for DDC block 0 of the DVI/LVDS download (and as a file for the DDC byte
download). Run it again after changing a value; the last byte is the checksum that makes
the 128 bytes sum to 0 modulo 256."""

import pathlib
import struct


def manufacturer(letters):
    # Three letters A..Z, five bits each, big-endian.
    code = 0
    for letter in letters:
        code = (code << 5) | (ord(letter) - ord("A") + 1)
    return struct.pack(">H", code)


def chromaticity(red, green, blue, white):
    # Ten bits per coordinate: the two low bits of each packed into the first two bytes.
    points = [red, green, blue, white]
    values = [round(c * 1024) for point in points for c in point]
    rx, ry, gx, gy, bx, by, wx, wy = values
    low_rg = ((rx & 3) << 6) | ((ry & 3) << 4) | ((gx & 3) << 2) | (gy & 3)
    low_bw = ((bx & 3) << 6) | ((by & 3) << 4) | ((wx & 3) << 2) | (wy & 3)
    return bytes([low_rg, low_bw] + [v >> 2 for v in values])


def detailed_timing(clock_khz, h_active, h_blank, v_active, v_blank, h_front, h_sync, v_front,
                    v_sync, h_mm, v_mm, flags):
    return bytes([
        *struct.pack("<H", clock_khz // 10),
        h_active & 0xFF, h_blank & 0xFF, ((h_active >> 8) << 4) | (h_blank >> 8),
        v_active & 0xFF, v_blank & 0xFF, ((v_active >> 8) << 4) | (v_blank >> 8),
        h_front & 0xFF, h_sync & 0xFF, ((v_front & 0xF) << 4) | (v_sync & 0xF),
        ((h_front >> 8) << 6) | ((h_sync >> 8) << 4) | ((v_front >> 4) << 2) | (v_sync >> 4),
        h_mm & 0xFF, v_mm & 0xFF, ((h_mm >> 8) << 4) | (v_mm >> 8),
        0, 0, flags,
    ])


def text_descriptor(tag, text):
    body = text.encode("ascii")[:13]
    if len(body) < 13:
        body += b"\n" + b" " * (12 - len(body))
    return bytes([0, 0, 0, tag, 0]) + body


def range_limits(v_min, v_max, h_min_khz, h_max_khz, clock_max_mhz):
    # Range limits only (no timing formula): 01, then a line feed and blanks.
    return bytes([0, 0, 0, 0xFD, 0, v_min, v_max, h_min_khz, h_max_khz, clock_max_mhz // 10,
                  0x01, 0x0A] + [0x20] * 6)


def edid():
    block = bytearray()
    block += bytes([0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00])  # header
    block += manufacturer("ZKO")
    block += struct.pack("<H", 0x0001)  # product code
    block += struct.pack("<I", 1)  # serial number
    block += bytes([50, 2026 - 1990])  # week and year of manufacture
    block += bytes([1, 4])  # EDID 1.4
    block += bytes([0xA1])  # digital input, 8 bits per colour, DVI
    block += bytes([53, 30])  # screen size in cm
    block += bytes([120])  # gamma 2.2
    block += bytes([0x06])  # RGB 4:4:4, sRGB, preferred timing is native
    block += chromaticity((0.640, 0.330), (0.300, 0.600), (0.150, 0.060), (0.3127, 0.3290))
    block += bytes([0x21, 0x08, 0x00])  # 640x480@60, 800x600@60, 1024x768@60
    # Standard timings: 1280x1024@60 (5:4), 1920x1080@60 (16:9), six unused.
    block += bytes([0x81, 0x80, 0xD1, 0xC0] + [0x01, 0x01] * 6)
    # Preferred: 1920x1080 at 60 Hz, 148.5 MHz, separate sync, both polarities positive.
    block += detailed_timing(148500, 1920, 280, 1080, 45, 88, 44, 4, 5, 531, 299, 0x1E)
    block += range_limits(56, 76, 30, 83, 150)
    block += text_descriptor(0xFC, "ZEKO Demo")  # monitor name
    block += text_descriptor(0xFF, "KST-0001")  # serial number text
    block += bytes([0])  # no extension blocks
    block += bytes([(-sum(block)) % 256])
    assert len(block) == 128 and sum(block) % 256 == 0
    return bytes(block)


if __name__ == "__main__":
    target = pathlib.Path(__file__).resolve().parent / "x00_zeko-demo.bin"
    target.write_bytes(edid())
    print(f"{target}: 128 bytes")
