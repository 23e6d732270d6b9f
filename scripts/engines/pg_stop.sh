#!/usr/bin/env bash
# Drops this run's database; stops and removes the cluster when no other run still uses it.
set -uo pipefail
DIR=${ERP_PG_DIR:-/tmp/erp-pg-$(id -u)}
PORT=${ERP_PG_PORT:-55432}
RUN=${ERP_ENGINES_RUN:-$$}
BIN=${ERP_PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)}
[ -s "$DIR/data/PG_VERSION" ] || exit 0
if [ "$(id -u)" -eq 0 ]; then AS=(runuser -u postgres --); else AS=(); fi
exec 9>"$DIR.lock"
flock 9
PGPASSWORD=$(cat "$DIR/password") command psql -XAtq -h 127.0.0.1 -p "$PORT" -U postgres -d postgres \
    -c "DROP DATABASE IF EXISTS erptest_$RUN WITH (FORCE)" >/dev/null 2>&1
rm -f "$DIR/runs/$RUN" "$DIR/env-$RUN"
# Runs are process ids of the shells that started them: forget those that are gone.
for r in "$DIR"/runs/*; do [ -e "$r" ] && ! kill -0 "$(basename "$r")" 2>/dev/null && rm -f "$r"; done
if [ -z "$(ls -A "$DIR/runs" 2>/dev/null)" ]; then
    "${AS[@]}" "$BIN/pg_ctl" -D "$DIR/data" -m fast -w stop >/dev/null 2>&1
    rm -rf "$DIR"
    echo "PostgreSQL parado"
fi
