#!/usr/bin/env python3
"""Writes a compact copy of an ICC profile for the PDF output intent.

    compact_icc.py IN.icc OUT.icc

colord's sRGB profile (CC0) is 20 KB, four fifths of it translations of its
copyright line and device model. Every archival document embeds the profile,
so this keeps the tags a colour conversion reads, keeps the first (English)
record of each multi-language text, and drops the device model and
metadata dictionary, which no reader of an output intent needs. The profile
ID is computed anew, as the ICC format defines it.
"""
import hashlib
import struct
import sys

DROPPED = {b"dmdd", b"dmnd", b"meta"}


def first_record(mluc):
    """A 'mluc' text cut to its first record."""
    count, size = struct.unpack(">II", mluc[8:16])
    if count <= 1:
        return mluc
    lang, length, offset = struct.unpack(">4sII", mluc[16:28])
    text = mluc[offset:offset + length]
    return mluc[:8] + struct.pack(">II4sII", 1, size, lang, length, 28) + text


def compact(profile):
    count = struct.unpack(">I", profile[128:132])[0]
    tags, shared = [], {}
    for i in range(count):
        sig, offset, size = struct.unpack(">4sII", profile[132 + 12 * i:144 + 12 * i])
        if sig in DROPPED:
            continue
        data = profile[offset:offset + size]
        if data[:4] == b"mluc":
            data = first_record(data)
        tags.append((sig, shared.setdefault((offset, size), data)))
    table_end = 128 + 4 + 12 * len(tags)
    body, placed, entries = b"", {}, b""
    for sig, data in tags:
        if id(data) not in placed:
            while (table_end + len(body)) % 4:
                body += b"\0"
            placed[id(data)] = table_end + len(body)
            body += data
        entries += struct.pack(">4sII", sig, placed[id(data)], len(data))
    out = bytearray(profile[:128] + struct.pack(">I", len(tags)) + entries + body)
    while len(out) % 4:
        out += b"\0"
    out[0:4] = struct.pack(">I", len(out))
    out[84:100] = bytes(16)
    # The ID is the MD5 of the profile with its flags, intent and ID zeroed.
    hashed = bytearray(out)
    hashed[44:48] = bytes(4)
    hashed[64:68] = bytes(4)
    out[84:100] = hashlib.md5(bytes(hashed)).digest()
    return bytes(out)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as f:
        profile = f.read()
    if profile[36:40] != b"acsp":
        sys.exit(f"{sys.argv[1]} is not an ICC profile")
    with open(sys.argv[2], "wb") as f:
        f.write(compact(profile))


if __name__ == "__main__":
    main()
