#!/usr/bin/env bash
# Closing the updater while its fetch waits on a server that holds a handshake ends it at once,
# and lets go of its name: a server whose certificate the system does not trust, and which takes
# the second connection (the one that tells why the certificate was refused) but never answers
# it. Under a real window manager the close box ends the updater within a second, not at the end
# of the half-minute connect wait; a new Sumstone runs in place of the one the run asked to quit;
# and a start of the updater right after runs an updater of its own.
source "$(dirname "$0")/session.sh"

start_session 1024x768
start_window_manager

step "an https update server that answers one handshake, with a certificate nobody vouches for"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj '/CN=127.0.0.1' -addext 'subjectAltName=IP:127.0.0.1' \
    -keyout "$WORK/server.key" -out "$WORK/server.pem" >/dev/null 2>&1 ||
    fail "openssl could not make the server's certificate"
cat >"$WORK/held-server.py" <<'EOF'
# Answers the first connection's handshake with the certificate given; takes every later one and
# never says a word on it. Prints "serving <port>" once it listens and "connection <n>" as each
# comes.
import socket, ssl, sys

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
print("serving", listener.getsockname()[1], flush=True)
held = []
count = 0
while True:
    connection, _ = listener.accept()
    count += 1
    print("connection", count, flush=True)
    if count > 1:
        held.append(connection)
        continue
    connection.settimeout(10)
    try:
        context.wrap_socket(connection, server_side=True).close()
    except (OSError, ssl.SSLError):
        connection.close()
EOF
start_program python3 -u "$WORK/held-server.py" "$WORK/server.pem" "$WORK/server.key"
wait_for_server
printf 'UpdateHost=https://127.0.0.1:%s\r\n' "$PORT" >"$M/Update/updater.ini"

open_updater
old=$SUMSTONE updater=$UPDATER window=$UPDATER_WINDOW

step "Check for updates, until the second handshake waits"
click "$window" $((16 + 92)) $((8 + 12))
held() { grep -qx 'connection 2' "$WORK/programs.log"; }
wait_until held || fail "the run never began the second handshake"
wait_until ended "$old" || fail "the running Sumstone did not quit"
running "$updater" || fail "the updater ended before it was closed"

step "the close box ends the updater within a second"
click_close_box "$window"
closed=$(date +%s%N)
while running "$updater" && (($(date +%s%N) - closed < 1000000000)); do sleep 0.02; done
ended "$updater" || fail "the updater still ran a second after its close box"
find_new() { program_with_window "$M/Sumstone" "Sumstone" "$old"; }
new_started() { [[ -n "$(find_new)" ]]; }
wait_until new_started || fail "no new Sumstone was started after the close"

step "the updater's name is free: a new start runs an updater of its own"
start_program "$M/Update/Sumstone Updater"
again=$STARTED
wait_window "$again" '^Sumstone Updater$' >/dev/null || fail "the new start shows no updater window"
running "$again" || fail "the new start ended"
step "passed"
