#!/usr/bin/env python3
"""A SIP far end over UDP that turns every call down: the INVITEs that it receives are answered,
one new call after another, with the final codes given, for the codes that baresip never sends.

sip_refusing_far_end.py PORT CODE...   listens on 127.0.0.1:PORT; the first call gets the first
                                       CODE, the next call the next, and so on; a retransmitted
                                       INVITE gets its call's answer again, an ACK none
"""
import socket
import sys

REASONS = {408: "Request Timeout", 480: "Temporarily Unavailable", 484: "Address Incomplete",
           600: "Busy Everywhere", 603: "Decline", 604: "Does Not Exist Anywhere"}


def headers(message):
    head = message.split(b"\r\n\r\n", 1)[0].decode(errors="replace").split("\r\n")
    return head[0], head[1:]


def reply(request_headers, code):
    kept = [h for h in request_headers
            if h.split(":", 1)[0].strip().lower() in ("via", "v", "from", "f", "to", "t",
                                                      "call-id", "i", "cseq")]
    lines = [f"SIP/2.0 {code} {REASONS.get(code, 'Refused')}"]
    for h in kept:
        name = h.split(":", 1)[0].strip().lower()
        if name in ("to", "t") and ";tag=" not in h:
            h += ";tag=refusing"
        lines.append(h)
    lines.append("Content-Length: 0")
    return ("\r\n".join(lines) + "\r\n\r\n").encode()


def main():
    port, codes = int(sys.argv[1]), [int(c) for c in sys.argv[2:]]
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", port))
    answered = {}
    while True:
        data, sender = sock.recvfrom(65535)
        start, request_headers = headers(data)
        if not start.startswith("INVITE "):
            continue
        call_id = next((h.split(":", 1)[1].strip() for h in request_headers
                        if h.split(":", 1)[0].strip().lower() in ("call-id", "i")), "")
        if call_id not in answered:
            answered[call_id] = codes[min(len(answered), len(codes) - 1)]
        sock.sendto(reply(request_headers, answered[call_id]), sender)


if __name__ == "__main__":
    main()
