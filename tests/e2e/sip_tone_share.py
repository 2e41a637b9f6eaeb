#!/usr/bin/env python3
"""Prints the share of a sound's power that lies at one frequency, by Goertzel's recurrence.

sip_tone_share.py FILE FREQUENCY [FROM TO]: FILE is raw signed 16-bit mono at 8000 Hz, or a WAV
file of that kind; its second to fourth seconds are read, past the start of a call, or the seconds
from FROM to TO.

The share is summed over blocks of 20 ms, a packet's length, and blocks of silence are passed
over: a sound card that ran dry on a busy machine leaves gaps of silence and breaks the tone's
phase there, which says nothing of whose sound it was.
"""
import math
import struct
import sys

RATE = 8000


def samples(path):
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith(".wav"):
        # Read while the far end still writes it: the sizes in its header are not yet known, so
        # the samples are taken from the data chunk's start to the end of the file.
        start = data.find(b"data", 12, 1024)
        data = data[start + 8:] if start >= 0 else b""
    data = data[: len(data) // 2 * 2]
    return struct.unpack(f"<{len(data) // 2}h", data)


def main():
    start, end = (float(sys.argv[3]), float(sys.argv[4])) if len(sys.argv) > 4 else (1, 4)
    values = samples(sys.argv[1])[int(RATE * start) : int(RATE * end)]
    if not values:
        print("0")
        return
    frequency = float(sys.argv[2])
    coefficient = 2 * math.cos(2 * math.pi * frequency / RATE)
    block = RATE // 50
    power = total = 0.0
    for at in range(0, len(values) - block + 1, block):
        part = values[at : at + block]
        energy = sum(v * v for v in part)
        if energy < block:  # silence: at most one step of the sample's smallest unit
            continue
        s1 = s2 = 0.0
        for v in part:
            s1, s2 = v + coefficient * s1 - s2, s1
        power += s1 * s1 + s2 * s2 - coefficient * s1 * s2
        total += energy * block / 2
    print(f"{power / total:.3f}" if total else "0")

if __name__ == "__main__":
    main()
