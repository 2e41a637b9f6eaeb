#!/usr/bin/env python3
"""A SIP relay over UDP that takes the telephone-event format out of every SDP body, so that a far
end that always offers it seems to have none: the in-band path's far end.

sip_sdp_relay.py LISTEN_PORT TARGET_PORT: datagrams from the caller go to 127.0.0.1:TARGET_PORT,
and what comes back goes to the caller. Only the INVITE's transaction passes through it: the
dialog's later requests go to the Contact addresses, past it.
"""
import re
import socket
import sys


def strip_telephone_events(message):
    head, sep, body = message.partition(b"\r\n\r\n")
    if not sep or b"m=audio" not in body:
        return message
    types = set(re.findall(rb"a=rtpmap:(\d+) telephone-event", body))
    lines = []
    for line in body.split(b"\r\n"):
        if any(line.startswith(b"a=rtpmap:" + t + b" ") or line.startswith(b"a=fmtp:" + t + b" ")
               for t in types):
            continue
        if line.startswith(b"m=audio"):
            words = line.split(b" ")
            line = b" ".join(words[:3] + [w for w in words[3:] if w not in types])
        lines.append(line)
    body = b"\r\n".join(lines)
    head = re.sub(rb"(?im)^(content-length|l):\s*\d+", b"Content-Length: %d" % len(body), head)
    return head + sep + body


def main():
    listen, target = int(sys.argv[1]), ("127.0.0.1", int(sys.argv[2]))
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", listen))
    caller = None
    while True:
        data, source = sock.recvfrom(65535)
        data = strip_telephone_events(data)
        if source == target:
            if caller:
                sock.sendto(data, caller)
        else:
            caller = source
            sock.sendto(data, target)


if __name__ == "__main__":
    main()
