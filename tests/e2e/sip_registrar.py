#!/usr/bin/env python3
"""A small registrar on UDP for the cases that kamailio does not make.

sip_registrar.py PORT LOG MODE   answers every REGISTER on 127.0.0.1:PORT and writes one line
                                 "<monotonic seconds> REGISTER <digest|plain> <Contact>" to LOG
                                 for each; MODE is
    same-nonce      401 with the same nonce, whatever the request carries
    stale           401, then 401 stale=true with a new nonce for the first digest, then 200
    retry-after:N   503 with Retry-After: N
    fail            500 without Retry-After
"""
import socket
import sys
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


def main():
    port, log_path, mode = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", port))
    digests = 0
    with open(log_path, "a", buffering=1) as log:
        log.write(f"{time.monotonic():.3f} LISTENING\n")
        while True:
            data, source = sock.recvfrom(65535)
            text = data.decode(errors="replace")
            if not text.startswith("REGISTER "):
                continue
            lines = text.split("\r\n")
            digest = bool(header(lines, "authorization"))
            digests += digest
            log.write(f"{time.monotonic():.3f} REGISTER {'digest' if digest else 'plain'} "
                      f"{header(lines, 'contact')}\n")
            challenge = 'WWW-Authenticate: Digest realm="bank", nonce="{}"{}'
            if mode == "same-nonce":
                answer = reply(text, source, "401 Unauthorized", [challenge.format("fixed", "")])
            elif mode == "stale" and not digest:
                answer = reply(text, source, "401 Unauthorized", [challenge.format("first", "")])
            elif mode == "stale" and digests == 1:
                answer = reply(text, source, "401 Unauthorized",
                               [challenge.format("second", ", stale=true")])
            elif mode == "stale":
                answer = reply(text, source, "200 OK",
                               [f"Contact: {header(lines, 'contact')}"])
            elif mode.startswith("retry-after:"):
                answer = reply(text, source, "503 Service Unavailable",
                               [f"Retry-After: {mode.split(':')[1]}"])
            else:
                answer = reply(text, source, "500 Server Internal Error")
            sock.sendto(answer, source)


if __name__ == "__main__":
    main()
