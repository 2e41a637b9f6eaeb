#!/usr/bin/env bash
# SIP over TLS: the program calls a baresip far end on its TLS listener and its digits arrive;
# a server certificate that no trusted authority issued, one issued for another host, or one
# that has expired ends the call before anything is said, and the status window says why. The
# trusted authorities are the test's own, by OpenSSL's SSL_CERT_FILE. The ClientHello names the
# host, but never an address.
# shellcheck source=sip_support.sh
source "$(dirname "$0")/sip_support.sh" "$1"
need_tools openssl

# make_ca NAME: an authority; make_server CA NAME SUBJECT_ALT_NAME: a certificate it signs,
# with its key, in NAME.pem as baresip wants it.
pki="$work/pki"
mkdir -p "$pki"
make_ca() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$1" \
    -keyout "$pki/$1.key" -out "$pki/$1.crt" 2>/dev/null
}
make_server() {
  openssl req -newkey rsa:2048 -nodes -subj "/CN=far end" -keyout "$pki/$2.key" \
    -out "$pki/$2.csr" 2>/dev/null
  printf 'subjectAltName=%s\n' "$3" >"$pki/$2.ext"
  openssl x509 -req -in "$pki/$2.csr" -CA "$pki/$1.crt" -CAkey "$pki/$1.key" \
    -CAcreateserial -days 2 -extfile "$pki/$2.ext" -out "$pki/$2.crt" 2>/dev/null
  cat "$pki/$2.crt" "$pki/$2.key" >"$pki/$2.pem"
}
# make_expired CA NAME SUBJECT_ALT_NAME: as make_server, valid for one day years ago.
make_expired() {
  make_server "$1" "$2" "$3"
  : >"$pki/index.txt"
  printf '[ca]\ndefault_ca=old\n[old]\ndatabase=%s\nnew_certs_dir=%s\nserial=%s\ndefault_md=sha256\npolicy=any\n[any]\ncommonName=supplied\n' \
    "$pki/index.txt" "$pki" "$pki/$1.srl" >"$pki/ca.cnf"
  openssl ca -batch -config "$pki/ca.cnf" -cert "$pki/$1.crt" -keyfile "$pki/$1.key" \
    -in "$pki/$2.csr" -startdate 20200101000000Z -enddate 20200102000000Z \
    -extfile "$pki/$2.ext" -notext -out "$pki/$2.crt" 2>/dev/null
  cat "$pki/$2.crt" "$pki/$2.key" >"$pki/$2.pem"
}
make_ca trusted
make_ca stranger
make_server trusted loopback "IP:127.0.0.1"
make_server trusted elsewhere "DNS:bank.example.org"
make_server stranger forged "IP:127.0.0.1"
make_expired trusted expired "IP:127.0.0.1"
program_env="SSL_CERT_FILE=$pki/trusted.crt"
settings "SIP:sip:bank@127.0.0.1:$((sip_port + 1));transport=tls"

# The far end's certificate is the trusted authority's, for 127.0.0.1: the call goes through.
start_far_end auto "sip_certificate $pki/loopback.pem"
call_and_send_account
leave
far_event CALL_CLOSED
expect_ended_restored
stop_far_end

# Issued by another authority, for another host, or expired: refused, the status window says
# which, and the far end never rings.
for case in "forged:not trusted" "elsewhere:for another name" "expired:expired"; do
  server=${case%%:*}
  start_far_end auto "sip_certificate $pki/$server.pem"
  start_on_line
  keys F5
  wait_status "Call failed: certificate ${case#*:}" 10
  grep -q " CALL_INCOMING " "$far/events.log" && fail "the $server certificate was taken"
  leave
  expect_ended_restored
  stop_far_end
done

# The server name in the ClientHello: the URI's host name, never an address.
names_port=$((base + 3))
python3 "$e2e_dir/sip_tls_names.py" "$names_port" "$pki/elsewhere.pem" "$work/names.log" &
helper_pids+=($!)
for _ in $(seq 100); do
  grep -q LISTENING "$work/names.log" 2>/dev/null && break
  sleep 0.05
done
for host in localhost 127.0.0.1; do
  settings "SIP:sip:bank@$host:$names_port;transport=tls"
  start_on_line
  keys F5
  wait_status "Call failed: certificate for another name" 10
  leave
  expect_ended_restored
done
[ "$(grep -v LISTENING "$work/names.log" | tr '\n' ' ')" = "localhost none " ] ||
  fail "the server names sent: $(grep -v LISTENING "$work/names.log" | tr '\n' ' ')"
echo PASS
