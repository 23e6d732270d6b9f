#!/usr/bin/env python3
"""Two erp-appserver processes on one PostgreSQL database behind HAProxy on the loopback.

32 clients mix reads, inserts and deletes (SetData), Automatica "I"/"E" and SetExpFornCmpExt
through the balancer for ERP_CLUSTER_SECONDS (default 60); one server is killed (SIGKILL) midway.
Each client owns a disjoint set of suppliers, so the rows of its suppliers are its alone and
its successful calls, applied in order, say exactly what the table must hold for them (the
oracle). Reads are checked against the oracle while the run goes on; at the end the table is
read directly and compared client by client.

A call whose answer is lost (the server died, the balancer answered 502/503) is sent again until
one answer arrives: every write here ends in the same state whether or not a lost attempt was
applied (an insert retried after it was applied gets "already exists", a delete "row gone").

Exit 77 (skipped) without PostgreSQL or HAProxy, except under CI=true where that is a failure.
"""
import http.client
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ET
from xml.sax.saxutils import quoteattr

SERVER_NAME = "Cmp08100.rdmFornCmpExtra"
CLIENTS = 32
SUPPLIERS_PER_CLIENT = 4
MUNICIPALITIES_PER_CLIENT = 8


def skip(reason):
    if os.environ.get("CI") == "true":
        print("FALHA: " + reason, file=sys.stderr)
        sys.exit(1)
    print("pulado: " + reason)
    sys.exit(77)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Postgres:
    """psql on the test database (the URL and password the test script exported)."""

    def __init__(self, url, password):
        rest = url[len("postgresql://"):]
        user, rest = rest.split("@", 1)
        hostport, self.db = rest.split("/", 1)
        self.host, self.port = hostport.rsplit(":", 1)
        self.user = user
        self.env = dict(os.environ, PGPASSWORD=password)

    def query(self, sql):
        out = subprocess.run(["psql", "-XAtq", "-F", "|", "-h", self.host, "-p", self.port, "-U", self.user,
                              "-d", self.db, "-v", "ON_ERROR_STOP=1", "-c", sql],
                             env=self.env, check=True, capture_output=True, text=True).stdout
        return [line.split("|") for line in out.splitlines() if line]


class CallLost(Exception):
    pass


class Client:
    """One keep-alive connection to the balancer; JSON-RPC calls with their error objects."""

    def __init__(self, port):
        self.port = port
        self.conn = None
        self.next_id = 0

    def call(self, method, params):
        self.next_id += 1
        body = json.dumps({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        try:
            if self.conn is None:
                self.conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
            self.conn.request("POST", "/rpc/" + SERVER_NAME, body, {"Content-Type": "application/json"})
            response = self.conn.getresponse()
            data = response.read()
            if response.getheader("Connection", "").lower() == "close":
                self.close()
        except (OSError, http.client.HTTPException) as e:
            self.close()
            raise CallLost(str(e))
        if response.status in (502, 503, 504):
            self.close()
            raise CallLost("HTTP %d" % response.status)
        answer = json.loads(data)
        if answer.get("id") != self.next_id:
            raise AssertionError("resposta de outra chamada: %r" % answer)
        return answer

    def close(self):
        if self.conn is not None:
            self.conn.close()
            self.conn = None


def key_list(keys):
    return ",".join("'%s'" % k for k in keys)


def delta(rows_with_state):
    fields = "".join('<FIELD attrname="%s" fieldtype="string" WIDTH="%d"/>' % f for f in
                     [("CDPAIS", 4), ("SGESTADO", 2), ("CDMUNICIPIO", 4), ("CDFORNECED", 21)])
    rows = "".join('<ROW RowState="%d" CDPAIS=%s SGESTADO=%s CDMUNICIPIO=%s CDFORNECED=%s/>' % (
        state, quoteattr(m[:4]), quoteattr(m[4:6]), quoteattr(m[6:]), quoteattr(s)) for state, (m, s) in rows_with_state)
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><DATAPACKET Version="2.0"><METADATA>'
            '<FIELDS>%s</FIELDS><PARAMS DATASET_DELTA="TRUE"/></METADATA><ROWDATA>%s</ROWDATA></DATAPACKET>') % (fields, rows)


class Worker(threading.Thread):
    def __init__(self, index, port, suppliers, municipalities, stop_at, failures):
        super().__init__(name="cliente-%d" % index)
        self.client = Client(port)
        self.suppliers = suppliers
        self.municipalities = municipalities
        self.oracle = set()  # (municipality key, supplier) pairs this client's suppliers hold
        self.random = random.Random(8100 + index)
        self.stop_at = stop_at
        self.failures = failures
        self.calls = 0
        self.retries = 0

    def send(self, method, params, tolerated_after_retry=()):
        """The call's answer; a lost call is sent again until answered. An error code in
        tolerated_after_retry after a lost attempt means that attempt was applied."""
        lost = False
        for _ in range(200):
            try:
                answer = self.client.call(method, params)
            except CallLost:
                lost = True
                self.retries += 1
                time.sleep(0.05)
                continue
            self.calls += 1
            error = answer.get("error")
            if error and error.get("code") == -32001:  # database busy or briefly unreachable
                self.retries += 1
                time.sleep(0.05)
                continue
            if error and lost and error.get("code") in tolerated_after_retry:
                return None
            if error:
                raise AssertionError("%s%r: erro %r" % (method, params[:2], error))
            return answer["result"]
        raise AssertionError("%s: sem resposta depois de 200 tentativas" % method)

    def run(self):
        try:
            while time.monotonic() < self.stop_at:
                self.step()
        except Exception as e:  # reported by the main thread
            self.failures.append("%s: %s" % (self.name, e))
        finally:
            self.client.close()

    def step(self):
        r = self.random
        op = r.choices(["read", "insert", "delete", "auto_i", "auto_e", "export"], [30, 25, 15, 10, 8, 12])[0]
        if op == "read":
            m = r.choice(self.municipalities)
            packet = self.send("GetFornCmpExtra", [m[:4], m[4:6], m[6:]])
            rows = ET.fromstring(packet).find("ROWDATA")
            mine = {row.get("CDFORNECED") for row in rows if row.get("CDFORNECED") in self.suppliers}
            expected = {s for (mm, s) in self.oracle if mm == m}
            if mine != expected:
                raise AssertionError("leitura de %s: %s, esperado %s" % (m, sorted(mine), sorted(expected)))
        elif op == "insert":
            absent = [(m, s) for m in self.municipalities for s in self.suppliers if (m, s) not in self.oracle]
            if absent:
                pair = r.choice(absent)
                self.send("SetData", [delta([(4, pair)])], tolerated_after_retry=(-32002,))
                self.oracle.add(pair)
        elif op == "delete":
            if self.oracle:
                pair = r.choice(sorted(self.oracle))
                self.send("SetData", [delta([(2, pair)])], tolerated_after_retry=(-32003,))
                self.oracle.discard(pair)
        elif op in ("auto_i", "auto_e"):
            ms = r.sample(self.municipalities, r.randint(1, 3))
            ss = r.sample(self.suppliers, r.randint(1, 2))
            self.send("Automatica", [key_list(ms), key_list(ss), "I" if op == "auto_i" else "E"])
            pairs = {(m, s) for m in ms for s in ss}
            if op == "auto_i":
                self.oracle |= pairs
            else:
                self.oracle -= pairs
        else:
            origin = r.choice(self.suppliers)
            destinations = r.sample([s for s in self.suppliers if s != origin], r.randint(1, 2))
            served = sorted(m for (m, s) in self.oracle if s == origin)
            if r.random() < 0.5 or not served:
                chosen, params = served, [key_list(destinations), "", "", "T", origin]
            else:
                chosen = r.sample(served, r.randint(1, len(served)))
                params = [key_list(destinations), "", key_list(chosen), "", origin]
            self.send("SetExpFornCmpExt", params)
            self.oracle |= {(m, d) for m in chosen for d in destinations}


def main():
    url = os.environ.get("ERP_TEST_PG_URL")
    password = os.environ.get("ERP_TEST_PG_PASSWORD", "")
    if not url:
        skip("PostgreSQL não configurado (ERP_TEST_PG_URL)")
    haproxy = shutil.which("haproxy") or ("/usr/sbin/haproxy" if os.path.exists("/usr/sbin/haproxy") else None)
    if not haproxy:
        skip("haproxy não instalado")
    bindir = os.path.join(os.environ["ERP_BINARY_DIR"], "bin")
    seconds = float(os.environ.get("ERP_CLUSTER_SECONDS", "60"))
    work = tempfile.mkdtemp(prefix="erp-cluster-")
    processes = []
    env = dict(os.environ, ERP_DB_PASSWORD=password)
    try:
        subprocess.run([os.path.join(bindir, "erp-admin"), "demo", url, "--suppliers", str(CLIENTS * SUPPLIERS_PER_CLIENT),
                        "--per-supplier", "0"], env=env, check=True, stdout=subprocess.DEVNULL)
        pg = Postgres(url, password)
        pg.query("DELETE FROM FORNCMPEXTRA")
        suppliers = [r[0] for r in pg.query("SELECT CDFORNECED FROM FORNECEDOR ORDER BY CDFORNECED")]
        municipalities = [r[0] for r in pg.query(
            "SELECT CDPAIS||SGESTADO||CDMUNICIPIO FROM MUNICIPIO WHERE SGESTADO IN ('SP','RJ','MG') "
            "ORDER BY CDPAIS, SGESTADO, CDMUNICIPIO")]
        assert len(suppliers) >= CLIENTS * SUPPLIERS_PER_CLIENT and len(municipalities) >= 50

        servers = []
        for i in range(2):
            log = open(os.path.join(work, "server%d.log" % i), "w")
            p = subprocess.Popen([os.path.join(bindir, "erp-appserver"), "--listen", "127.0.0.1:0", "--database", url],
                                 env=env, stdout=subprocess.PIPE, stderr=log, text=True)
            processes.append(p)
            line = p.stdout.readline().strip()
            if not line.startswith("listening on "):
                raise AssertionError("servidor %d não subiu: %r" % (i, line))
            servers.append(line[len("listening on "):])

        lb_port = free_port()
        config = os.path.join(work, "haproxy.cfg")
        with open(config, "w") as f:
            f.write("global\n  maxconn 2000\ndefaults\n  mode http\n  timeout connect 2s\n  timeout client 60s\n"
                    "  timeout server 60s\n  retries 3\n  option redispatch\n"
                    "frontend erp\n  bind 127.0.0.1:%d\n  default_backend appservers\n"
                    "backend appservers\n  balance roundrobin\n  option httpchk GET /health\n" % lb_port)
            for i, addr in enumerate(servers):
                f.write("  server app%d %s check inter 500ms fall 2 rise 2\n" % (i, addr))
        lb = subprocess.Popen([haproxy, "-f", config, "-db"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(lb)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", lb_port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.1)

        stop_at = time.monotonic() + seconds
        failures = []
        workers = []
        for i in range(CLIENTS):
            own = suppliers[i * SUPPLIERS_PER_CLIENT:(i + 1) * SUPPLIERS_PER_CLIENT]
            chosen = random.Random(i).sample(municipalities, MUNICIPALITIES_PER_CLIENT)
            workers.append(Worker(i, lb_port, own, chosen, stop_at, failures))
        for w in workers:
            w.start()
        time.sleep(seconds / 2)
        processes[0].send_signal(signal.SIGKILL)
        killed_at = time.monotonic()
        calls_before = sum(w.calls for w in workers)
        for w in workers:
            w.join()
        if failures:
            raise AssertionError("\n".join(failures[:10]))

        table = {}
        for m, s in pg.query("SELECT CDPAIS||SGESTADO||CDMUNICIPIO, CDFORNECED FROM FORNCMPEXTRA"):
            table.setdefault(s, set()).add((m, s))
        wrong = []
        for w in workers:
            held = set().union(*(table.get(s, set()) for s in w.suppliers))
            if held != w.oracle:
                wrong.append("%s: faltam %s, sobram %s" % (w.name, sorted(w.oracle - held)[:5], sorted(held - w.oracle)[:5]))
        if wrong:
            raise AssertionError("a tabela difere do oráculo:\n" + "\n".join(wrong))
        calls = sum(w.calls for w in workers)
        retries = sum(w.retries for w in workers)
        if calls - calls_before < CLIENTS:
            raise AssertionError("o servidor restante não atendeu depois da queda (%d chamadas)" % (calls - calls_before))
        rows = sum(len(w.oracle) for w in workers)
        print("ok: %d chamadas (%d depois da queda, %.1f s antes do fim), %d reenviadas, %d linhas conferidas"
              % (calls, calls - calls_before, stop_at - killed_at, retries, rows))
    finally:
        for p in processes:
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
