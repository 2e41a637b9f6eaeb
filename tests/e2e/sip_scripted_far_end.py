#!/usr/bin/env python3
"""A far end of the SIP tests' own, over UDP on loopback, for what baresip does not do when
told: early media in a 183, a chosen a=ptime, a hold with no RTP at all, RTP stopped with RTCP
going on, in-dialog OPTIONS and UPDATE.

sip_scripted_far_end.py SIP_PORT RTP_PORT EVENTS COMMANDS

It answers an INVITE at once with a 183 (commands "answer" and "fail CODE" end it) or, with
"auto" in COMMANDS before the INVITE, with a 200. Its audio is a 440 Hz tone in 20 ms PCMU
packets, RTCP goes every second from RTP_PORT + 1. Each line written into the named pipe
COMMANDS is one command:
  auto | answer | fail CODE   answer with 200 at once / answer now / end the call with CODE
  prelude                     its audio starts with the INVITE, as 0.5 s of 1000 Hz, and the 183
                              follows it, as a far end's 183 may come after its first packets
  ptime MS                    the a=ptime of its SDP (none by default)
  rtp on|off, rtcp on|off     start or stop its RTP or its RTCP
  reinvite DIR                a re-INVITE with a=DIR (sendrecv, sendonly, inactive), or none
                              without SDP, answered in the ACK
  options, update [DIR]       an in-dialog OPTIONS / an UPDATE, with SDP of a=DIR if given
  bye                         hang up
Every event goes to EVENTS as "<monotonic seconds> <type> <words>":
  INVITE ptime=<ms or ->      the program's offer
  RESPONSE <method> <code> <Allow header or ->
  ANSWER <direction>          the program's SDP answer to a re-INVITE or an UPDATE
  OFFER True                  the program's offer in its 200 to a re-INVITE without SDP
  RTP <pt> <marker> <bytes>   every packet from the program (events as pt 101)
  DIGIT <digit>               the end of a telephone-event
  RTCP <packet type>          every RTCP packet from the program
  BYE, CANCEL, ACK
  DONE <command>              a command has been carried out
"""
import math
import os
import random
import re
import socket
import struct
import sys
import threading
import time

DIGITS = "0123456789*#ABCD"


def ulaw(sample):
    sign = 0x80 if sample < 0 else 0
    sample = min(abs(sample), 32635) + 0x84
    exponent = max(0, sample.bit_length() - 8)
    mantissa = (sample >> (exponent + 3)) & 0x0F
    return ~(sign | (exponent << 4) | mantissa) & 0xFF


class FarEnd:
    def __init__(self, sip_port, rtp_port, events):
        self.sip = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sip.bind(("127.0.0.1", sip_port))
        self.rtp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.rtp.bind(("127.0.0.1", rtp_port))
        self.rtcp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.rtcp.bind(("127.0.0.1", rtp_port + 1))
        self.sip_port, self.rtp_port = sip_port, rtp_port
        self.events = events
        self.lock = threading.Lock()
        self.auto = False
        self.prelude = False
        self.offerless = False  # the last re-INVITE had no SDP: the ACK carries the answer
        self.tone_hz = 440
        self.ptime = None
        self.send_rtp = True
        self.send_rtcp = True
        self.invite = None  # the program's INVITE: headers and its media address
        self.media = None
        self.tag = "%08x" % random.getrandbits(32)
        self.cseq = 1
        self.pending = {}  # CSeq number of our requests -> method
        self.ssrc = random.getrandbits(32)
        self.seen_events = set()

    def log(self, *words):
        with self.lock:
            self.events.write(f"{time.monotonic():.6f} " + " ".join(str(w) for w in words) + "\n")
            self.events.flush()

    # --- SIP ---

    @staticmethod
    def parse(data):
        head, _, body = data.partition(b"\r\n\r\n")
        lines = head.decode(errors="replace").split("\r\n")
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers.setdefault(name.strip().lower(), []).append(value.strip())
        return lines[0], headers, body.decode(errors="replace")

    def sdp(self, direction="sendrecv"):
        lines = ["v=0", f"o=bank 1 {self.cseq} IN IP4 127.0.0.1", "s=-", "c=IN IP4 127.0.0.1",
                 "t=0 0", f"m=audio {self.rtp_port} RTP/AVP 0 101", "a=rtpmap:0 PCMU/8000",
                 "a=rtpmap:101 telephone-event/8000", "a=fmtp:101 0-15"]
        if self.ptime:
            lines.append(f"a=ptime:{self.ptime}")
        lines.append(f"a={direction}")
        return "\r\n".join(lines) + "\r\n"

    def reply(self, code, reason, body=""):
        _, h, _ = self.invite
        to = h["to"][0] if ";tag=" in h["to"][0] else h["to"][0] + ";tag=" + self.tag
        self.respond(self.invite, code, reason, body, to)

    def respond(self, request, code, reason, body="", to=None):
        _, h, _ = request
        lines = [f"SIP/2.0 {code} {reason}"] + [f"Via: {v}" for v in h["via"]]
        lines += [f"From: {h['from'][0]}", f"To: {to or h['to'][0]}",
                  f"Call-ID: {h['call-id'][0]}", f"CSeq: {h['cseq'][0]}",
                  f"Contact: <sip:bank@127.0.0.1:{self.sip_port}>"]
        if body:
            lines.append("Content-Type: application/sdp")
        lines.append(f"Content-Length: {len(body)}")
        self.sip.sendto(("\r\n".join(lines) + "\r\n\r\n" + body).encode(), self.source)

    def request(self, method, body="", extra=()):
        _, h, _ = self.invite
        target = re.search(r"<([^>]+)>", h["contact"][0]).group(1)
        self.cseq += 1
        self.pending[self.cseq] = method
        branch = "z9hG4bK%08x" % random.getrandbits(32)
        to = h["from"][0]
        ours = h["to"][0] if ";tag=" in h["to"][0] else h["to"][0] + ";tag=" + self.tag
        lines = [f"{method} {target} SIP/2.0",
                 f"Via: SIP/2.0/UDP 127.0.0.1:{self.sip_port};branch={branch}",
                 "Max-Forwards: 70", f"From: {ours}", f"To: {to}",
                 f"Call-ID: {h['call-id'][0]}", f"CSeq: {self.cseq} {method}",
                 f"Contact: <sip:bank@127.0.0.1:{self.sip_port}>", *extra]
        if body:
            lines.append("Content-Type: application/sdp")
        lines.append(f"Content-Length: {len(body)}")
        self.sip.sendto(("\r\n".join(lines) + "\r\n\r\n" + body).encode(), self.source)
        return self.cseq

    def ack(self, number, body=""):
        _, h, _ = self.invite
        target = re.search(r"<([^>]+)>", h["contact"][0]).group(1)
        ours = h["to"][0] if ";tag=" in h["to"][0] else h["to"][0] + ";tag=" + self.tag
        lines = [f"ACK {target} SIP/2.0",
                 f"Via: SIP/2.0/UDP 127.0.0.1:{self.sip_port};branch=z9hG4bK%08x"
                 % random.getrandbits(32), "Max-Forwards: 70", f"From: {ours}",
                 f"To: {h['from'][0]}", f"Call-ID: {h['call-id'][0]}", f"CSeq: {number} ACK"]
        if body:
            lines.append("Content-Type: application/sdp")
        lines.append(f"Content-Length: {len(body)}")
        self.sip.sendto(("\r\n".join(lines) + "\r\n\r\n" + body).encode(), self.source)

    def answer(self):
        self.reply(200, "OK", self.sdp())

    def end_prelude(self):
        self.tone_hz = 440
        self.reply(183, "Session Progress", self.sdp())

    def sip_loop(self):
        while True:
            data, source = self.sip.recvfrom(65535)
            if not data.strip():
                continue  # a keep-alive (RFC 5626): nothing to answer
            self.source = source
            first, h, body = self.parse(data)
            if first.startswith("SIP/2.0"):
                code = int(first.split()[1])
                number, method = h["cseq"][0].split()
                allow = h.get("allow", ["-"])[0].replace(" ", "")
                self.log("RESPONSE", method, code, allow)
                if method == "INVITE" and code >= 200:
                    offerless = self.offerless and code == 200 and body
                    self.ack(number, self.sdp() if offerless else "")
                    if offerless:
                        self.log("OFFER", "m=audio" in body and "a=sendrecv" in body)
                if method in ("INVITE", "UPDATE") and code == 200 and body:
                    direction = re.search(r"a=(sendrecv|sendonly|recvonly|inactive)", body)
                    self.log("ANSWER", direction.group(1) if direction else "sendrecv")
                continue
            method = first.split()[0]
            if method == "INVITE" and ";tag=" not in h["to"][0]:
                retransmission = self.invite is not None
                self.invite = (first, h, body)
                if retransmission:
                    continue
                address = re.search(r"c=IN IP4 (\S+)", body).group(1)
                port = int(re.search(r"m=audio (\d+)", body).group(1))
                self.media = (address, port)
                ptime = re.search(r"a=ptime:(\d+)", body)
                self.log("INVITE", "ptime=" + (ptime.group(1) if ptime else "-"))
                if self.auto:
                    self.answer()
                elif self.prelude:
                    self.tone_hz = 1000
                    threading.Timer(0.5, self.end_prelude).start()
                else:
                    self.reply(183, "Session Progress", self.sdp())
            elif method == "BYE":
                self.respond((first, h, body), 200, "OK")
                self.log("BYE")
                self.send_rtp = self.send_rtcp = False
            elif method == "CANCEL":
                self.respond((first, h, body), 200, "OK")
                self.log("CANCEL")
            elif method == "ACK":
                self.log("ACK")

    def command(self, words):
        name, args = words[0], words[1:]
        if name == "auto":
            self.auto = True
        elif name == "prelude":
            self.prelude = True
        elif name == "answer":
            self.answer()
        elif name == "fail":
            self.send_rtp = False
            self.reply(int(args[0]), "Not Found" if args[0] == "404" else "Failed")
        elif name == "ptime":
            self.ptime = int(args[0])
        elif name == "rtp":
            self.send_rtp = args[0] == "on"
        elif name == "rtcp":
            self.send_rtcp = args[0] == "on"
        elif name == "reinvite":
            self.offerless = args[0] == "none"
            self.request("INVITE", "" if self.offerless else self.sdp(args[0]))
        elif name == "options":
            self.request("OPTIONS", extra=["Accept: application/sdp"])
        elif name == "update":
            self.request("UPDATE", self.sdp(args[0]) if args else "")
        elif name == "bye":
            self.request("BYE")

    # --- media ---

    def rtp_sender(self):
        seq, timestamp, phase, began = random.getrandbits(16), random.getrandbits(32), 0.0, None
        while True:
            if began is None:
                began = time.monotonic()
            frame = 160 if not self.ptime else self.ptime * 8
            if self.media and self.send_rtp:
                payload = bytearray()
                for _ in range(frame):
                    payload.append(ulaw(int(8000 * math.sin(phase))))
                    phase += 2 * math.pi * self.tone_hz / 8000
                header = struct.pack("!BBHII", 0x80, 0, seq & 0xFFFF, timestamp & 0xFFFFFFFF,
                                     self.ssrc)
                self.rtp.sendto(header + payload, self.media)
                seq += 1
            timestamp += frame
            began += frame / 8000
            time.sleep(max(0.0, began - time.monotonic()))

    def rtcp_sender(self):
        while True:
            time.sleep(1)
            if self.media and self.send_rtcp:
                report = struct.pack("!BBHI", 0x80, 201, 1, self.ssrc)
                cname = b"bank@127.0.0.1"
                item = bytes([1, len(cname)]) + cname + b"\0"
                item += b"\0" * (-(len(item) + 4) % 4)
                sdes = struct.pack("!BBHI", 0x81, 202, (len(item) + 4) // 4, self.ssrc) + item
                self.rtcp.sendto(report + sdes, (self.media[0], self.media[1] + 1))

    def rtp_receiver(self):
        while True:
            data, _ = self.rtp.recvfrom(65535)
            if len(data) < 12:
                continue
            marker, pt = data[1] >> 7, data[1] & 0x7F
            timestamp = struct.unpack("!I", data[4:8])[0]
            payload = data[12 + 4 * (data[0] & 0x0F):]
            self.log("RTP", pt, marker, len(payload))
            if pt == 101 and len(payload) == 4 and payload[1] & 0x80:
                if timestamp not in self.seen_events:
                    self.seen_events.add(timestamp)
                    self.log("DIGIT", DIGITS[payload[0]] if payload[0] < 16 else "?")

    def rtcp_receiver(self):
        while True:
            data, _ = self.rtcp.recvfrom(65535)
            if len(data) >= 4:
                self.log("RTCP", data[1])


def main():
    sip_port, rtp_port = int(sys.argv[1]), int(sys.argv[2])
    with open(sys.argv[3], "w") as events:
        far = FarEnd(sip_port, rtp_port, events)
        for loop in (far.sip_loop, far.rtp_sender, far.rtcp_sender, far.rtp_receiver,
                     far.rtcp_receiver):
            threading.Thread(target=loop, daemon=True).start()
        far.log("READY")
        # Opened for writing too, so that the pipe never reads as ended between two writers.
        with open(sys.argv[4], "r+b", buffering=0) as fifo:
            for line in iter(fifo.readline, b""):
                words = line.decode().split()
                if words:
                    far.command(words)
                    far.log("DONE", *words)
        os._exit(0)


if __name__ == "__main__":
    main()
