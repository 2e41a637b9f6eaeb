#!/usr/bin/env python3
"""Talks to a baresip far end through its ctrl_tcp module (netstrings of JSON), which serves one
connection at a time: events and commands share it.

sip_far_end.py PORT OUT COMMANDS    writes every event to OUT, one line each, as
                                    "<monotonic seconds> <type> <param>", until the far end ends;
                                    each line written into the named pipe COMMANDS ("accept",
                                    "dial sip:...", "hangup") is sent as a command
"""
import json
import socket
import sys
import threading
import time


def connect(port):
    for _ in range(200):
        try:
            return socket.create_connection(("127.0.0.1", port))
        except ConnectionRefusedError:
            time.sleep(0.02)
    sys.exit(f"nothing listens on the control port {port}")


def messages(sock):
    buffer = b""
    while True:
        data = sock.recv(4096)
        if not data:
            return
        buffer += data
        while b":" in buffer:
            length, rest = buffer.split(b":", 1)
            size = int(length)
            if len(rest) < size + 1:
                break
            yield rest[:size]
            buffer = rest[size + 1:]


def netstring(obj):
    data = json.dumps(obj).encode()
    return str(len(data)).encode() + b":" + data + b","


def send_commands(sock, fifo_path):
    # Opened for writing too, so that the pipe never reads as ended between two writers.
    with open(fifo_path, "r+b", buffering=0) as fifo:
        for line in iter(fifo.readline, b""):
            words = line.decode().split()
            if words:
                command = {"command": words[0], "params": " ".join(words[1:]), "token": "t"}
                sock.sendall(netstring(command))


def main():
    port, out_path, fifo_path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    sock = connect(port)
    threading.Thread(target=send_commands, args=(sock, fifo_path), daemon=True).start()
    with open(out_path, "w", buffering=1) as out:
        out.write(f"{time.monotonic():.6f} READY -\n")
        for message in messages(sock):
            now = time.monotonic()
            event = json.loads(message)
            if event.get("event"):
                param = str(event.get("param", "-")).replace(" ", "_") or "-"
                out.write(f"{now:.6f} {event.get('type')} {param}\n")


if __name__ == "__main__":
    main()
