#!/usr/bin/env python3
"""Looks for a text in the memory of a live process, as a core dump would hold it.

memory_scan.py PID TEXT   reads every readable mapping of PID through /proc/PID/mem and prints
                          one line for each mapping that holds TEXT ("<range> <name> <count>");
                          exits 1 when TEXT was found, 0 when not
"""
import re
import sys


def main():
    pid, text = sys.argv[1], sys.argv[2].encode()
    found = False
    with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/mem", "rb", 0) as mem:
        for line in maps:
            fields = line.split()
            start, end = (int(x, 16) for x in fields[0].split("-"))
            name = fields[5] if len(fields) > 5 else "[anonymous]"
            if "r" not in fields[1] or name == "[vvar]":
                continue
            try:
                mem.seek(start)
                data = mem.read(end - start)
            except OSError:
                continue
            count = len(re.findall(re.escape(text), data))
            if count:
                found = True
                print(f"{fields[0]} {name} {count}")
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
