#!/usr/bin/env python3
"""A Hayes modem on a pseudo-terminal: prints the slave's path, records every byte that arrives
into the file given as its argument, and answers every carriage return with "OK" and CR LF."""
import os
import pty
import sys
import tty

master, slave = pty.openpty()
tty.setraw(slave)  # no echo of the answers back to the modem's side
print(os.ttyname(slave), flush=True)
with open(sys.argv[1], "ab", buffering=0) as record:
    while True:
        try:
            data = os.read(master, 1024)
        except OSError:
            break
        if not data:
            break
        record.write(data)
        for _ in range(data.count(b"\r")):
            os.write(master, b"OK\r\n")
