#!/usr/bin/env bash
# Starts (or joins) the Debian Firebird 3 server on 127.0.0.1:3050 (as root) and creates a fresh
# test database for this run, owned by the test user ERPTEST (random password; SYSDBA is left as
# it was); writes ERP_TEST_FB_URL and ERP_TEST_FB_PASSWORD into $ERP_FB_DIR/env-$RUN (mode 600).
# Passwords reach isql through stdin or ISC_PASSWORD, never its command line (visible in ps).
# Env: ERP_ENGINES_RUN (run id, default $$), ERP_FB_DIR (/tmp/erp-fb).
set -euo pipefail
DIR=${ERP_FB_DIR:-/tmp/erp-fb}
RUN=${ERP_ENGINES_RUN:-$$}
DB=/var/lib/firebird/3.0/data/erptest-$RUN.fdb
SEC_DB=/var/lib/firebird/3.0/system/security3.fdb
PIDFILE=/var/run/firebird3.0/firebird.pid
CONF=/etc/firebird/3.0/firebird.conf
[ "$(id -u)" -eq 0 ] || { echo "Firebird: o servidor de teste só é iniciado como root." >&2; exit 1; }
command -v isql-fb >/dev/null && [ -x /usr/sbin/fbguard ] || { echo "Firebird não está instalado." >&2; exit 1; }
mkdir -p "$DIR/runs"; chmod 700 "$DIR"
exec 9>"$DIR.lock"
flock 9
running() { [ -s "$PIDFILE" ] && kill -0 "$(cat "$PIDFILE")" 2>/dev/null; }
listening() { (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; }

# A server we did not start (the package's postinst starts one on an ordinary VM) has no test
# user we know the password of. Under CI it is stopped and started again our way; elsewhere the
# machine's server is left alone and the Firebird suites report themselves skipped.
if [ ! -s "$DIR/password" ] && { running || listening || pgrep -x firebird >/dev/null; }; then
    if [ "${CI:-}" != "true" ]; then
        echo "Firebird já está rodando, iniciado por outro meio: sem a senha do usuário de teste ERPTEST." >&2
        exit 1
    fi
    echo "Firebird iniciado pelo sistema: parado para subir o servidor de teste." >&2
    /etc/init.d/firebird3.0 stop >/dev/null 2>&1 || true
    pkill -x fbguard 2>/dev/null || true
    for _ in $(seq 1 50); do pgrep -x firebird >/dev/null || break; sleep 0.2; done
    pkill -x firebird 2>/dev/null || true
    for _ in $(seq 1 50); do listening || break; sleep 0.2; done
    rm -f "$PIDFILE"
fi

if ! running; then
    # Loopback only.
    sed -i -E 's/^#?[[:space:]]*RemoteBindAddress[[:space:]]*=.*/RemoteBindAddress = 127.0.0.1/' "$CONF"
    grep -q '^RemoteBindAddress' "$CONF" || echo 'RemoteBindAddress = 127.0.0.1' >> "$CONF"
    # The test user is set in embedded mode (direct file access as root) while the server is down.
    umask 077
    [ -s "$DIR/password" ] || head -c 18 /dev/urandom | base64 | tr -d '/+=' > "$DIR/password"
    printf "CREATE OR ALTER USER ERPTEST PASSWORD '%s' USING PLUGIN Srp;\nCOMMIT;\nGRANT CREATE DATABASE TO USER ERPTEST;\nCOMMIT;\n" \
        "$(cat "$DIR/password")" | isql-fb -q -user SYSDBA "$SEC_DB"
    # Embedded access as root leaves root-owned files behind; the server runs as 'firebird'.
    mkdir -p /tmp/firebird /var/run/firebird3.0
    chown -R firebird:firebird /tmp/firebird /var/run/firebird3.0 /var/lib/firebird
    chmod 0770 /tmp/firebird /var/run/firebird3.0
    start-stop-daemon --start --quiet --chuid firebird --pidfile "$PIDFILE" \
        --exec /usr/sbin/fbguard -- -daemon -forever -pidfile "$PIDFILE" 9>&-
    touch "$DIR/started-by-us"
elif [ ! -s "$DIR/password" ]; then
    echo "Firebird já está rodando, iniciado por outro meio: sem a senha do usuário de teste ERPTEST." >&2
    exit 1
fi
for _ in $(seq 1 100); do
    (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null && break
    sleep 0.1
done
PASS=$(cat "$DIR/password")
if [ -e "$DB" ]; then
    printf "DROP DATABASE;\n" | ISC_USER=ERPTEST ISC_PASSWORD="$PASS" isql-fb -q "127.0.0.1:$DB" >/dev/null 2>&1 || rm -f "$DB"
fi
printf "CREATE DATABASE '127.0.0.1:%s' USER 'ERPTEST' PASSWORD '%s' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n" \
    "$DB" "$PASS" | isql-fb -q
touch "$DIR/runs/$RUN"
umask 077
{
    echo "export ERP_TEST_FB_URL='firebird://ERPTEST@127.0.0.1:3050/$DB'"
    echo "export ERP_TEST_FB_PASSWORD='$PASS'"
} > "$DIR/env-$RUN"
echo "Firebird em 127.0.0.1:3050, banco $DB"
