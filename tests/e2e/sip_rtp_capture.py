#!/usr/bin/env python3
"""Records the RTP packets (not the RTCP) sent on the loopback interface to a range of UDP ports.

sip_rtp_capture.py LOW HIGH OUT: one line per packet to a port from LOW to HIGH, as
  <seconds> <pt> <marker> <seq> <timestamp> <payload bytes> [<event> <end> <volume> <duration>]
the last four for a four-byte payload (an RFC 4733 telephone-event). With --from, the packets
sent from those ports instead, each G.711 one (PCMU 0, PCMA 8) followed by <sound>: how many of
its samples, from its first, reach the last that is not silent (0 for a silent packet). Runs
until killed. Needs the right to open a packet socket (root, or CAP_NET_RAW).
"""
import socket
import struct
import sys
import time

ETH_P_ALL = 0x0003


# The byte of a silent sample: G.711's zero.
SILENT = {0: (0xFF, 0x7F), 8: (0xD5, 0x55)}


def main():
    low, high, out_path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    sent_from = sys.argv[4:] == ["--from"]
    sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
    sock.bind(("lo", 0))
    with open(out_path, "w", buffering=1) as out:
        out.write("ready\n")
        while True:
            frame, address = sock.recvfrom(65535)
            if address[2] == socket.PACKET_OUTGOING:
                continue  # every loopback packet is seen going out and coming in
            now = time.monotonic()
            ip = frame[14:]
            if len(ip) < 20 or ip[0] >> 4 != 4 or ip[9] != socket.IPPROTO_UDP:
                continue
            udp = ip[(ip[0] & 0x0F) * 4:]
            source, port = struct.unpack("!HH", udp[:4])
            if sent_from:
                port = source
            if not low <= port <= high:
                continue
            rtp = udp[8:]
            if len(rtp) < 12 or rtp[0] >> 6 != 2:
                continue
            if 192 <= rtp[1] <= 223:
                continue  # RTCP, told apart from RTP as RFC 5761 does
            marker, pt = rtp[1] >> 7, rtp[1] & 0x7F
            seq, timestamp = struct.unpack("!HI", rtp[2:8])
            payload = rtp[12 + 4 * (rtp[0] & 0x0F):]
            line = f"{now:.6f} {pt} {marker} {seq} {timestamp} {len(payload)}"
            if len(payload) == 4:
                event, flags, duration = struct.unpack("!BBH", payload)
                line += f" {event} {flags >> 7} {flags & 0x3F} {duration}"
            elif sent_from and pt in SILENT:
                sound = [i for i, byte in enumerate(payload) if byte not in SILENT[pt]]
                line += f" {sound[-1] + 1 if sound else 0}"
            out.write(line + "\n")


if __name__ == "__main__":
    main()
