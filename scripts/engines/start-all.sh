# Sourced by scripts/test. Starts the engines that are installed and exports the URLs the test
# suites read (ERP_TEST_PG_URL/ERP_TEST_PG_PASSWORD, ERP_TEST_FB_URL/ERP_TEST_FB_PASSWORD);
# suites without their URL report themselves skipped. Under CI=true an engine that does not come
# up is a failure. URLs already exported by the caller are used as they are, nothing is started.
_erp_engines_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
_erp_started_pg=0
_erp_started_fb=0
# One run id per sourcing shell: each run gets its own databases on the shared servers.
export ERP_ENGINES_RUN=${ERP_ENGINES_RUN:-$$}

_erp_start_engine() {  # name script envfile
    local name=$1 script=$2 envfile=$3
    if "$_erp_engines_dir/$script"; then
        # shellcheck disable=SC1090
        source "$envfile"
        return 0
    fi
    if [ "${CI:-}" = "true" ]; then
        echo "ERRO: $name não subiu (CI=true exige os dois servidores)." >&2
        return 1
    fi
    echo "Aviso: $name não disponível; seus testes serão pulados." >&2
    return 0
}

stop_all_engines() {
    [ "$_erp_started_pg" = 1 ] && "$_erp_engines_dir/pg_stop.sh" || true
    [ "$_erp_started_fb" = 1 ] && "$_erp_engines_dir/fb_stop.sh" || true
}

if [ -z "${ERP_TEST_PG_URL:-}" ]; then
    if [ "${CI:-}" = "true" ] || ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1; then
        _erp_started_pg=1
        _erp_start_engine PostgreSQL pg_start.sh "${ERP_PG_DIR:-/tmp/erp-pg-$(id -u)}/env-$ERP_ENGINES_RUN" || { stop_all_engines; return 1; }
    fi
fi
if [ -z "${ERP_TEST_FB_URL:-}" ]; then
    if [ "${CI:-}" = "true" ] || { [ "$(id -u)" -eq 0 ] && [ -x /usr/sbin/fbguard ]; }; then
        _erp_started_fb=1
        _erp_start_engine Firebird fb_start.sh "${ERP_FB_DIR:-/tmp/erp-fb}/env-$ERP_ENGINES_RUN" || { stop_all_engines; return 1; }
    fi
fi
