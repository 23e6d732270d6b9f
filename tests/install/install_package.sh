#!/usr/bin/env bash
# Usage: install_package.sh BUILD_DIR VERSION
# 1. cmake --install into a scratch root; the installed binaries run from there, finding their
#    libraries, the module and the data relative to themselves (nothing from the build tree).
# 2. cpack builds the Debian package; its control data declares the dependencies and the
#    maintainer scripts, and the unpacked package runs the same way.
set -euo pipefail
build=$1 version=$2
work=$(mktemp -d)
server_pid=
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FALHA: $*" >&2; exit 1; }

check_tree() {  # root
    local root=$1 bin=$1/usr/bin lib=$1/usr/lib/erp-compras-extras
    for f in "$bin/erp-client" "$bin/erp-appserver" "$bin/erp-admin" "$lib/liberphost.so" "$lib/libcmp08100.so" \
             "$root/usr/share/erp-compras-extras/help/Cmphelp/10400700.html" \
             "$root/etc/erp-compras-extras/appserver.ini" "$root/lib/systemd/system/erp-appserver.service"; do
        [ -e "$f" ] || fail "faltou $f"
    done
    # No library may come from the build tree, and none may be missing.
    for f in "$bin"/* "$lib"/*.so; do
        if LD_LIBRARY_PATH= ldd "$f" | grep -E "not found|$build" >&2; then fail "bibliotecas de $f"; fi
    done
    # Every binary answers --help and --version without a display; a bad option prints the usage
    # and exits 2.
    for b in erp-client erp-appserver erp-admin; do
        env -u DISPLAY -u WAYLAND_DISPLAY "$bin/$b" --version | grep -qx "$b $version" || fail "$b --version"
        env -u DISPLAY -u WAYLAND_DISPLAY "$bin/$b" --help | grep -q -- --version || fail "$b --help"
        local rc=0 err
        err=$(env -u DISPLAY "$bin/$b" --opcao-que-nao-existe 2>&1 >/dev/null) || rc=$?
        [ "$rc" = 2 ] || fail "$b com opção inválida saiu com $rc"
        grep -qi "uso\|usage" <<<"$err" || fail "$b com opção inválida não mostrou o uso: $err"
    done
    # The module loads and exports its entry under the plain name.
    python3 - "$lib/libcmp08100.so" <<'PY' || fail "IniProc do módulo instalado"
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
assert hasattr(lib, "IniProc")
PY
    "$bin/erp-admin" init "sqlite:$work/db-$$.sqlite" >/dev/null || fail "erp-admin init instalado"
    "$bin/erp-admin" version "sqlite:$work/db-$$.sqlite" | grep -q . || fail "erp-admin version instalado"
    "$bin/erp-appserver" --listen 127.0.0.1:0 --database "sqlite:$work/db-$$.sqlite" >"$work/out" 2>"$work/err" &
    server_pid=$!
    for _ in $(seq 100); do grep -q '^listening on' "$work/out" && break; sleep 0.1; done
    local addr
    addr=$(sed -n 's/^listening on //p' "$work/out" | head -1)
    [ -n "$addr" ] || { cat "$work/err" >&2; fail "o erp-appserver instalado não subiu"; }
    python3 - "$addr" <<'PY' || fail "/health do servidor instalado"
import sys, urllib.request
with urllib.request.urlopen("http://%s/health" % sys.argv[1], timeout=10) as r:
    assert r.status == 200 and b'"ok"' in r.read()
PY
    kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=
    rm -f "$work"/db-$$.sqlite*
}

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
check_tree "$work/root"

(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null) || fail "cpack"
deb="$work/pkg/erp-compras-extras_${version}_amd64.deb"
[ -f "$deb" ] || { ls "$work/pkg" >&2; fail "pacote $deb"; }
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-ibase libqt6svg6 libqt6widgets6 libsqlite3-0; do
    grep -q "$d" <<<"$depends" || fail "Depends sem $d: $depends"
done
dpkg-deb -e "$deb" "$work/control"
for f in postinst prerm postrm conffiles; do [ -e "$work/control/$f" ] || fail "pacote sem $f"; done
grep -qx /etc/erp-compras-extras/appserver.ini "$work/control/conffiles" || fail conffiles
dpkg-deb -x "$deb" "$work/pkgroot"
check_tree "$work/pkgroot"
echo "instalação e pacote conferidos: $(basename "$deb")"
