#!/usr/bin/env python3
"""A small registrar on UDP or TCP for the cases that kamailio does not make.

sip_registrar.py PORT LOG MODE [udp|tcp]
    answers every REGISTER on 127.0.0.1:PORT and writes one line
    "<monotonic seconds> REGISTER <digest|plain> <flow> <Contact>" to LOG for each, where the
    flow is "udp" or, on TCP, "tcp:N" for the Nth connection; on TCP each CRLF CRLF keep-alive
    is answered with a CRLF and logged as "<monotonic seconds> KEEPALIVE tcp:N". MODE is
    same-nonce      401 with the same nonce, whatever the request carries
    stale           401, then 401 stale=true with a new nonce for the first digest, then 200
    retry-after:N   503 with Retry-After: N
    fail            500 without Retry-After
    granted         200
    flow-timer:N    200 with Flow-Timer: N
"""
import socket
import sys
import threading
import time


def header(lines, name):
    for line in lines:
        key, _, value = line.partition(":")
        if key.strip().lower() == name:
            return value.strip()
    return ""


def reply(request, source, code, extra=()):
    lines = request.split("\r\n")
    vias = [line for line in lines if line.lower().startswith(("via:", "v:"))]
    out = [f"SIP/2.0 {code}"]
    for i, via in enumerate(vias):
        if i == 0:
            via = via.replace(";rport", f";rport={source[1]}") + f";received={source[0]}"
        out.append(via)
    for name in ("from", "call-id", "cseq"):
        out.append(f"{name}: {header(lines, name)}")
    out.append(f"To: {header(lines, 'to')};tag=registrar")
    out.extend(extra)
    out += ["Content-Length: 0", "", ""]
    return "\r\n".join(out).encode()


class Registrar:
    def __init__(self, log, mode):
        self.log_file = log
        self.mode = mode
        self.digests = 0
        self.lock = threading.Lock()

    def log(self, line):
        with self.lock:
            self.log_file.write(f"{time.monotonic():.3f} {line}\n")

    def answer(self, text, source, flow):
        """The reply to one request, or None for one that is not a REGISTER."""
        if not text.startswith("REGISTER "):
            return None
        lines = text.split("\r\n")
        digest = bool(header(lines, "authorization"))
        with self.lock:
            self.digests += digest
            digests = self.digests
        self.log(f"REGISTER {'digest' if digest else 'plain'} {flow} {header(lines, 'contact')}")
        challenge = 'WWW-Authenticate: Digest realm="bank", nonce="{}"{}'
        mode = self.mode
        granted = [f"Contact: {header(lines, 'contact')}"]
        if mode == "same-nonce":
            return reply(text, source, "401 Unauthorized", [challenge.format("fixed", "")])
        if mode == "stale" and not digest:
            return reply(text, source, "401 Unauthorized", [challenge.format("first", "")])
        if mode == "stale" and digests == 1:
            return reply(text, source, "401 Unauthorized",
                         [challenge.format("second", ", stale=true")])
        if mode in ("stale", "granted"):
            return reply(text, source, "200 OK", granted)
        if mode.startswith("flow-timer:"):
            return reply(text, source, "200 OK",
                         granted + [f"Flow-Timer: {mode.split(':')[1]}"])
        if mode.startswith("retry-after:"):
            return reply(text, source, "503 Service Unavailable",
                         [f"Retry-After: {mode.split(':')[1]}"])
        return reply(text, source, "500 Server Internal Error")

    def serve_udp(self, port):
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind(("127.0.0.1", port))
        self.log("LISTENING")
        while True:
            data, source = sock.recvfrom(65535)
            answer = self.answer(data.decode(errors="replace"), source, "udp")
            if answer is not None:
                sock.sendto(answer, source)

    def serve_tcp(self, port):
        server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        server.bind(("127.0.0.1", port))
        server.listen()
        self.log("LISTENING")
        flows = 0
        while True:
            conn, source = server.accept()
            flows += 1
            threading.Thread(target=self.serve_flow, args=(conn, source, f"tcp:{flows}"),
                             daemon=True).start()

    def serve_flow(self, conn, source, flow):
        """One TCP connection: its requests, framed by Content-Length, and its keep-alives."""
        buffer = b""
        while True:
            data = conn.recv(65535)
            if not data:
                self.log(f"CLOSED {flow}")
                return
            buffer += data
            while buffer:
                if buffer.startswith(b"\r\n\r\n"):
                    self.log(f"KEEPALIVE {flow}")
                    conn.sendall(b"\r\n")
                    buffer = buffer[4:]
                    continue
                if buffer.startswith(b"\r\n"):
                    if len(buffer) < 4 and b"\r\n\r\n".startswith(buffer):
                        break  # the rest of a keep-alive is still to come
                    buffer = buffer[2:]
                    continue
                end = buffer.find(b"\r\n\r\n")
                if end < 0:
                    break
                head = buffer[:end].decode(errors="replace")
                length = int(header(head.split("\r\n"), "content-length") or 0)
                if len(buffer) < end + 4 + length:
                    break
                text = buffer[:end + 4 + length].decode(errors="replace")
                buffer = buffer[end + 4 + length:]
                answer = self.answer(text, source, flow)
                if answer is not None:
                    conn.sendall(answer)


def main():
    port, log_path, mode = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    transport = sys.argv[4] if len(sys.argv) > 4 else "udp"
    with open(log_path, "a", buffering=1) as log:
        registrar = Registrar(log, mode)
        if transport == "tcp":
            registrar.serve_tcp(port)
        else:
            registrar.serve_udp(port)


if __name__ == "__main__":
    main()
