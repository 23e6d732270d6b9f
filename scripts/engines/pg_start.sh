#!/usr/bin/env bash
# Starts (or joins) a throw-away PostgreSQL cluster on 127.0.0.1 for the tests and creates a fresh
# database for this run; writes ERP_TEST_PG_URL and ERP_TEST_PG_PASSWORD into
# $ERP_PG_DIR/env-$RUN (mode 600). Several runs share the cluster; each has its own database.
# The password is random, made per cluster.
# Env: ERP_ENGINES_RUN (run id, default $$), ERP_PG_DIR (/tmp/erp-pg-$UID), ERP_PG_PORT (55432).
set -euo pipefail
DIR=${ERP_PG_DIR:-/tmp/erp-pg-$(id -u)}
PORT=${ERP_PG_PORT:-55432}
RUN=${ERP_ENGINES_RUN:-$$}
DB=erptest_$RUN
BIN=${ERP_PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)}
[ -x "$BIN/initdb" ] || { echo "PostgreSQL não está instalado (initdb não encontrado)." >&2; exit 1; }
# The servers must not inherit fd 9 (the lock), or they would hold it for their lifetime.
# initdb and the server refuse to run as root: run them as the postgres account then.
if [ "$(id -u)" -eq 0 ]; then AS=(runuser -u postgres --); OWNER=postgres; else AS=(); OWNER=$(id -un); fi

exec 9>"$DIR.lock"
flock 9
if [ ! -s "$DIR/data/PG_VERSION" ]; then
    rm -rf "$DIR"; mkdir -p "$DIR/runs"; chmod 700 "$DIR"
    umask 077
    head -c 18 /dev/urandom | base64 | tr -d '/+=' > "$DIR/password"
    cp "$DIR/password" "$DIR/pwfile"
    chown "$OWNER" "$DIR" "$DIR/pwfile"
    "${AS[@]}" "$BIN/initdb" -D "$DIR/data" -U postgres --auth=scram-sha-256 --pwfile="$DIR/pwfile" \
        -E UTF8 --locale=C.UTF-8 >"$DIR/initdb.log" 2>&1 || { cat "$DIR/initdb.log" >&2; exit 1; }
    rm -f "$DIR/pwfile"
fi
if ! "${AS[@]}" "$BIN/pg_ctl" -D "$DIR/data" status >/dev/null 2>&1; then
    "${AS[@]}" "$BIN/pg_ctl" -D "$DIR/data" -l "$DIR/data/server.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -c max_connections=300 -p $PORT -k $DIR/data" start >/dev/null 9>&- \
        || { tail -20 "$DIR/data/server.log" >&2; exit 1; }
fi
PGPASSWORD=$(cat "$DIR/password"); export PGPASSWORD
psql() { command psql -XAtq -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$PORT" -U postgres -d postgres "$@"; }
psql -c "SET client_min_messages = warning" -c "DROP DATABASE IF EXISTS $DB WITH (FORCE)"
psql -c "CREATE DATABASE $DB ENCODING 'UTF8' TEMPLATE template0"
mkdir -p "$DIR/runs"; touch "$DIR/runs/$RUN"
umask 077
{
    echo "export ERP_TEST_PG_URL='postgresql://postgres@127.0.0.1:$PORT/$DB'"
    echo "export ERP_TEST_PG_PASSWORD='$PGPASSWORD'"
} > "$DIR/env-$RUN"
echo "PostgreSQL em 127.0.0.1:$PORT, banco $DB"
