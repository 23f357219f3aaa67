"""Checks tools/release/sign.sh's time-stamp server (VXRTUNE_SIGN_TIMESTAMP,
release.sh --timestamp) against a throw-away RFC 3161 server on 127.0.0.1
(openssl ts -reply behind Python's HTTP server, its own test certificate):

  * a signature time-stamped there still verifies ten days on, after the
    signing certificate (two days) has expired; one without a time stamp
    does not (so the check can fail);
  * with a server that refuses the connection, signing fails and leaves the
    file as it was.

check_timestamp(sample_exe, cert_dir, work, check): cert_dir holds the
checks' sign.p12, its pass file and cert.pem; check(ok, what) takes each
finding.
"""
import filecmp
import http.server
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time

from ..paths import SOURCE
SIGN = os.path.join(SOURCE, "tools", "release", "sign.sh")

TSA_CONFIG = """[tsa]
default_tsa = checks
[checks]
serial = {dir}/serial
signer_cert = {dir}/tsa.pem
signer_key = {dir}/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512, sha1
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


def make_tsa(folder):
    os.makedirs(folder, exist_ok=True)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                    os.path.join(folder, "tsa.key"), "-out", os.path.join(folder, "tsa.pem"), "-days", "2",
                    "-subj", "/CN=VXRTUNE checks time-stamp server",
                    "-addext", "extendedKeyUsage=critical,timeStamping",
                    "-addext", "keyUsage=digitalSignature"], check=True, capture_output=True, timeout=120)
    with open(os.path.join(folder, "serial"), "w") as f:
        f.write("01\n")
    config = os.path.join(folder, "tsa.cnf")
    with open(config, "w") as f:
        f.write(TSA_CONFIG.format(dir=folder))

    class Reply(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = self.rfile.read(int(self.headers["Content-Length"]))
            with tempfile.TemporaryDirectory(dir=folder) as tmp:
                with open(os.path.join(tmp, "query"), "wb") as q:
                    q.write(query)
                done = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile",
                                       os.path.join(tmp, "query"), "-out", os.path.join(tmp, "reply")],
                                      capture_output=True, timeout=60)
                reply = open(os.path.join(tmp, "reply"), "rb").read() if done.returncode == 0 else b""
            self.send_response(200 if reply else 500)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

        def log_message(self, *_args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Reply)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def sign(path, cert_dir, timestamp):
    env = dict(os.environ, VXRTUNE_SIGN_PKCS12=os.path.join(cert_dir, "sign.p12"),
               VXRTUNE_SIGN_PASSFILE=os.path.join(cert_dir, "pass"))
    env.pop("VXRTUNE_SIGN_TIMESTAMP", None)
    if timestamp:
        env["VXRTUNE_SIGN_TIMESTAMP"] = timestamp
    return subprocess.run(["bash", SIGN, path], env=env, capture_output=True, text=True, timeout=300)


def verifies_later(path, cert_dir, tsa_dir, days=10):
    """osslsigncode verify as of `days` from now."""
    done = subprocess.run(["osslsigncode", "verify", "-CAfile", os.path.join(cert_dir, "cert.pem"),
                           "-TSA-CAfile", os.path.join(tsa_dir, "tsa.pem"),
                           "-time", str(int(time.time()) + days * 86400), "-in", path],
                          capture_output=True, text=True, timeout=120)
    return done.returncode == 0 and "Signature verification: ok" in done.stdout, done.stdout


def check_timestamp(sample_exe, cert_dir, work, check):
    folder = os.path.join(work, "timestamp")
    server = make_tsa(os.path.join(folder, "tsa"))
    try:
        stamped, plain = os.path.join(folder, "stamped.exe"), os.path.join(folder, "plain.exe")
        shutil.copy(sample_exe, stamped)
        shutil.copy(sample_exe, plain)
        done = sign(stamped, cert_dir, "http://127.0.0.1:%d/" % server.server_address[1])
        check(done.returncode == 0 and "time-stamped" in done.stdout,
              "sign.sh with VXRTUNE_SIGN_TIMESTAMP signs and time-stamps (%s)"
              % (done.stdout + done.stderr).strip()[-200:])
        ok, out = verifies_later(stamped, cert_dir, os.path.join(folder, "tsa"))
        check(ok and "VXRTUNE checks time-stamp server" in out,
              "a time-stamped signature verifies ten days on, after the certificate has expired")
        sign(plain, cert_dir, None)
        check(not verifies_later(plain, cert_dir, os.path.join(folder, "tsa"))[0],
              "a signature without a time stamp does not verify then (the check can fail)")
    finally:
        server.shutdown()
        server.server_close()
    # A port nobody listens on: taken and let go again.
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    refused = os.path.join(folder, "refused.exe")
    shutil.copy(sample_exe, refused)
    done = sign(refused, cert_dir, "http://127.0.0.1:%d/" % port)
    check(done.returncode != 0 and filecmp.cmp(refused, sample_exe, False)
          and not os.path.exists(refused + ".signed"),
          "with a time-stamp server that refuses, signing fails and leaves the file as it was (exit %d)"
          % done.returncode)
