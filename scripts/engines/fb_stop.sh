#!/usr/bin/env bash
# Drops this run's test database; stops the server when fb_start.sh started it and no other run
# still uses it.
set -uo pipefail
DIR=${ERP_FB_DIR:-/tmp/erp-fb}
RUN=${ERP_ENGINES_RUN:-$$}
DB=/var/lib/firebird/3.0/data/erptest-$RUN.fdb
PIDFILE=/var/run/firebird3.0/firebird.pid
[ -d "$DIR" ] || exit 0
exec 9>"$DIR.lock"
flock 9
if [ -s "$DIR/password" ] && [ -e "$DB" ]; then
    printf "DROP DATABASE;\n" | ISC_USER=ERPTEST ISC_PASSWORD="$(cat "$DIR/password")" isql-fb -q "127.0.0.1:$DB" >/dev/null 2>&1 \
        || rm -f "$DB"
fi
rm -f "$DIR/runs/$RUN" "$DIR/env-$RUN"
for r in "$DIR"/runs/*; do [ -e "$r" ] && ! kill -0 "$(basename "$r")" 2>/dev/null && rm -f "$r"; done
[ -z "$(ls -A "$DIR/runs" 2>/dev/null)" ] || exit 0
[ -e "$DIR/started-by-us" ] || exit 0
if [ -s "$PIDFILE" ]; then
    SERVER=$(cat "$PIDFILE")
    GUARD=$(ps -o ppid= -p "$SERVER" | tr -d ' ')
    # fbguard takes its server child down with it.
    if [ -n "$GUARD" ] && [ "$(ps -o comm= -p "$GUARD")" = fbguard ]; then kill "$GUARD"; fi
    for _ in $(seq 1 50); do kill -0 "$SERVER" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$SERVER" 2>/dev/null && kill "$SERVER"
    rm -f "$PIDFILE"
fi
rm -rf "$DIR"
echo "Firebird parado"
