#!/usr/bin/env bash
# Starts or stops the private dummy JACK server that the audio tests share.
#   jack_server.sh start|stop <server name> <state dir>
set -u
action=$1 name=$2 state=$3
pidfile="$state/jackd.pid"
export JACK_NO_START_SERVER=1

stop_server() {
    [ -f "$pidfile" ] || return 0
    local pid
    pid=$(cat "$pidfile")
    if kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid"
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
    fi
    rm -f "$pidfile"
}

case "$action" in
start)
    mkdir -p "$state"
    stop_server
    # Detached, with no inherited pipes, so ctest does not wait for it.
    setsid jackd -r -n "$name" -d dummy -r 44100 -p 256 -C 2 -P 2 \
        >"$state/jackd.log" 2>&1 </dev/null &
    echo $! >"$pidfile"
    if ! jack_wait -s "$name" -w -t 10 >/dev/null; then
        echo "jackd '$name' did not come up:" >&2
        cat "$state/jackd.log" >&2
        stop_server
        exit 1
    fi
    echo "jackd '$name' running (pid $(cat "$pidfile"))"
    ;;
stop)
    stop_server
    echo "jackd '$name' stopped"
    ;;
*)
    echo "usage: $0 start|stop <name> <state dir>" >&2
    exit 2
    ;;
esac
