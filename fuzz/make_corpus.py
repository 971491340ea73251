#!/usr/bin/env python3
"""Writes the small seed corpus of fuzz_audiofile into fuzz/corpus/."""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
RATE_44100 = bytes([0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0])
RATE_8000 = bytes([0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0])
GUID_TAIL = bytes([0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])


def chunk(cid, body, big, pad=True):
    size = struct.pack(">I" if big else "<I", len(body))
    return cid + size + body + (b"\0" if pad and len(body) % 2 else b"")


def riff(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def form(kind, *chunks):
    body = kind + b"".join(chunks)
    return b"FORM" + struct.pack(">I", len(body)) + body


def fmt(code, channels, bits, rate=8000, extra=b""):
    block = channels * (bits // 8)
    return chunk(b"fmt ", struct.pack("<HHIIHH", code, channels, rate, rate * block, block, bits) + extra, False)


def ramp(count, width, signed=True):
    values = [(i * 37) % 256 for i in range(count * width)]
    return bytes(values)


def wav(code, channels, bits, frames=3, extra=b"", before=(), after=()):
    data = chunk(b"data", ramp(frames * channels, bits // 8), False)
    return riff(*before, fmt(code, channels, bits, extra=extra), data, *after)


def comm(channels, frames, bits, rate=RATE_8000, compression=None):
    body = struct.pack(">hIh", channels, frames, bits) + rate
    if compression is not None:
        body += compression + b"\0\0"
    return chunk(b"COMM", body, True)


def ssnd(data, offset=0):
    return chunk(b"SSND", struct.pack(">II", offset, 0) + b"\0" * offset + data, True)


def aiff(channels, bits, frames=3, compression=None, offset=0, after=()):
    data = ramp(frames * channels, bits // 8)
    kind = b"AIFF" if compression is None else b"AIFC"
    return form(kind, comm(channels, frames, bits, compression=compression), ssnd(data, offset), *after)


def ssnd_pad_counted(data):
    """An SSND chunk whose size counts the pad byte after odd sample data."""
    body = struct.pack(">II", 0, 0) + data
    padded = body + b"\0" * (len(body) % 2)
    return b"SSND" + struct.pack(">I", len(padded)) + padded


def extensible(bits, sub):
    return struct.pack("<HHIH", 22, bits, 3, sub) + GUID_TAIL


SEEDS = {
    "wav-u8-mono.wav": wav(1, 1, 8),
    "wav-s16-stereo.wav": wav(1, 2, 16),
    "wav-s24-mono.wav": wav(1, 1, 24),
    "wav-s32-stereo.wav": wav(1, 2, 32),
    "wav-f32-mono.wav": wav(3, 1, 32),
    "wav-s16-3ch.wav": wav(1, 3, 16),
    "wav-ext-f32.wav": wav(0xFFFE, 2, 32, extra=extensible(32, 3)),
    "wav-ext-s24.wav": wav(0xFFFE, 1, 24, extra=extensible(24, 1)),
    "wav-ixml-odd-list.wav": wav(1, 1, 16, before=(chunk(b"LIST", b"abc", False),),
                                 after=(chunk(b"iXML", b"<x/>", False),)),
    "wav-data-first.wav": riff(chunk(b"data", ramp(4, 2), False), fmt(1, 2, 16)),
    "aiff-s8-mono.aiff": aiff(1, 8),
    "aiff-s16-stereo.aiff": aiff(2, 16, after=(chunk(b"iXML", b"<y/>", True),)),
    "aiff-s24-mono.aiff": aiff(1, 24),
    "aiff-s32-stereo.aiff": aiff(2, 32),
    "aifc-none-s16.aifc": aiff(2, 16, compression=b"NONE"),
    "aifc-sowt-s24.aifc": aiff(1, 24, compression=b"sowt"),
    "aifc-twos-s8.aifc": aiff(2, 8, compression=b"twos"),
    "aifc-fl32.aifc": aiff(1, 32, compression=b"fl32"),
    "aiff-offset.aiff": aiff(1, 16, offset=4),
    # The unpadded odd LIST is followed by "data" whose size byte 0x30 is
    # printable, so the padded guess also looks like a chunk id.
    "wav-unpadded-odd-list.wav": riff(fmt(1, 2, 16), chunk(b"LIST", b"abc", False, pad=False),
                                      chunk(b"data", ramp(24, 2), False)),
    "aiff-s24-pad-counted.aiff": form(b"AIFF", comm(1, 3, 24), ssnd_pad_counted(ramp(3, 3))),
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    print(f"wrote {len(SEEDS)} seeds to {OUT}")
