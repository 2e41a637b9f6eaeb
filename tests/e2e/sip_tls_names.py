#!/usr/bin/env python3
"""A TLS listener that writes down the server name of every ClientHello.

sip_tls_names.py PORT PEM LOG   listens on 127.0.0.1:PORT with the certificate and key in PEM
                                and writes one line to LOG for each handshake begun: the name
                                sent (SNI), or "none"
"""
import socket
import ssl
import sys


def main():
    port, pem, log_path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(pem)
    with open(log_path, "a", buffering=1) as log:
        def take_name(conn, name, ctx):
            log.write(f"{name or 'none'}\n")

        context.sni_callback = take_name
        listener = socket.create_server(("127.0.0.1", port))
        log.write("LISTENING\n")
        while True:
            conn, _ = listener.accept()
            try:
                context.wrap_socket(conn, server_side=True).close()
            except (ssl.SSLError, OSError):
                conn.close()


if __name__ == "__main__":
    main()
