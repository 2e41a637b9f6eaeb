#!/usr/bin/env python3
"""Looks for a text in the memory of a live process, as a core dump would hold it.

memory_scan.py [--dumped] PID TEXT
                          reads every readable mapping of PID through /proc/PID/mem and prints
                          one line for each mapping that holds TEXT ("<range> <name> <count>");
                          exits 1 when TEXT was found, 0 when not. Mappings larger than
                          16 GiB are a sanitizer's shadow reservations, never the program's
                          data, and are passed over. With --dumped, so are the mappings that a
                          core dump leaves out (MADV_DONTDUMP, "dd" among their VmFlags).
"""
import re
import sys

LARGEST = 16 << 30
CHUNK = 16 << 20
CONTEXT = False


def left_out_of_dumps(pid):
    """The start addresses of the mappings that a core dump leaves out."""
    left_out, start = set(), None
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            head = line.split(maxsplit=1)[0]
            if "-" in head and not head.endswith(":"):
                start = int(head.split("-")[0], 16)
            elif head == "VmFlags:" and "dd" in line.split()[1:]:
                left_out.add(start)
    return left_out


def main():
    args = sys.argv[1:]
    dumped = args[0] == "--dumped"
    if dumped:
        args = args[1:]
    pid, text = args[0], args[1].encode()
    left_out = left_out_of_dumps(pid) if dumped else set()
    found = False
    with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/mem", "rb", 0) as mem:
        for line in maps:
            fields = line.split()
            start, end = (int(x, 16) for x in fields[0].split("-"))
            name = fields[5] if len(fields) > 5 else "[anonymous]"
            if "r" not in fields[1] or name == "[vvar]" or end - start > LARGEST:
                continue
            if start in left_out:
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
