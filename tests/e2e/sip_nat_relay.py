#!/usr/bin/env python3
"""A port-changing UDP relay that stands in for a NAT on loopback.

sip_nat_relay.py SERVER_PORT LOG   takes the datagrams of one client on a port of 127.0.0.1
                                   and sends them on to 127.0.0.1:SERVER_PORT from another, as
                                   a NAT moves a source port; what comes to that one goes back
                                   to the client. LOG gets "PORTS <client's> <public>" at the
                                   start and "KEEPALIVE" for every four-byte datagram passed on.
"""
import select
import socket
import sys


def main():
    server_port, log_path = int(sys.argv[1]), sys.argv[2]
    inside = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    inside.bind(("127.0.0.1", 0))
    outside = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    outside.bind(("127.0.0.1", 0))
    client = None
    with open(log_path, "a", buffering=1) as log:
        log.write(f"PORTS {inside.getsockname()[1]} {outside.getsockname()[1]}\n")
        while True:
            ready, _, _ = select.select([inside, outside], [], [])
            if inside in ready:
                data, client = inside.recvfrom(65535)
                if len(data) == 4:
                    log.write("KEEPALIVE\n")
                outside.sendto(data, ("127.0.0.1", server_port))
            if outside in ready:
                data, _ = outside.recvfrom(65535)
                if client is not None:
                    inside.sendto(data, client)


if __name__ == "__main__":
    main()
