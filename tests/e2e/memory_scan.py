#!/usr/bin/env python3
"""Looks for a text in the memory of a live process, as a core dump would hold it.

memory_scan.py PID TEXT   reads every readable mapping of PID through /proc/PID/mem and prints
                          one line for each mapping that holds TEXT ("<range> <name> <count>");
                          exits 1 when TEXT was found, 0 when not. Mappings larger than
                          16 GiB are a sanitizer's shadow reservations, never the program's
                          data, and are passed over.
"""
import re
import sys

LARGEST = 16 << 30
CHUNK = 16 << 20
CONTEXT = False


def main():
    pid, text = sys.argv[1], sys.argv[2].encode()
    found = False
    with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/mem", "rb", 0) as mem:
        for line in maps:
            fields = line.split()
            start, end = (int(x, 16) for x in fields[0].split("-"))
            name = fields[5] if len(fields) > 5 else "[anonymous]"
            if "r" not in fields[1] or name == "[vvar]" or end - start > LARGEST:
                continue
            count = 0
            tail = b""
            for at in range(start, end, CHUNK):
                try:
                    mem.seek(at)
                    data = tail + mem.read(min(CHUNK, end - at))
                except OSError:
                    break
                # The last bytes of a chunk go again with the next, for a text across the two;
                # a match that lies wholly in them has been counted already.
                for match in re.finditer(re.escape(text), data):
                    if match.end() > len(tail):
                        count += 1
                        if CONTEXT:
                            print(data[max(0, match.start() - 48) : match.end() + 48])
                tail = data[len(data) - len(text) + 1 :] if len(text) > 1 else b""
            if count:
                found = True
                print(f"{fields[0]} {name} {count}")
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
