#!/usr/bin/env bash
# Stops the throw-away cluster of pg_start.sh and removes it.
set -uo pipefail
DIR=${ERP_PG_DIR:-/tmp/erp-pg-$(id -u)}
BIN=${ERP_PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)}
[ -s "$DIR/data/PG_VERSION" ] || exit 0
if [ "$(id -u)" -eq 0 ]; then AS=(runuser -u postgres --); else AS=(); fi
"${AS[@]}" "$BIN/pg_ctl" -D "$DIR/data" -m fast -w stop >/dev/null 2>&1
rm -rf "$DIR"
echo "PostgreSQL parado"
