#!/usr/bin/env python3
"""A Hayes modem on a pseudo-terminal: prints the slave's path, records every byte that arrives
into the file given as its argument, and answers every carriage return with "OK" and CR LF.
SIGUSR1 makes it go as an unplugged modem does: its end of the line closes, while the device
stays, so that every later write to it fails; the file named as the record with ".gone" after
it appears once it has."""
import os
import pty
import signal
import sys
import tty


class HangUp(Exception):
    pass


def hang_up(_signum, _frame):
    raise HangUp


signal.signal(signal.SIGUSR1, hang_up)

master, slave = pty.openpty()
tty.setraw(slave)  # no echo of the answers back to the modem's side
print(os.ttyname(slave), flush=True)
try:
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
except HangUp:
    os.close(master)
    # Said once the line has gone, so that the test acts only after it.
    with open(sys.argv[1] + ".gone", "wb"):
        pass
    while True:
        signal.pause()
