"""The tests' identity provider for `make run` and the window tests: a test
authority of the demo's own, the provider (provider.mjs, run by node) with
its server certificate signed by that authority, and the command prefix
that starts a program with that authority as its system trust store.

The trust store is changed only for the program: in a mount namespace of
its own the system certificate folder is replaced by one holding the
system's bundle and the authority, and the web view's NSS store in the
demo's home folder holds the authority too. Nothing outside changes.
"""

import json
import os
import secrets
import shutil
import ssl
import subprocess
import urllib.request
from pathlib import Path

HERE = Path(__file__).resolve().parent
CLIENT_ID = "zemvo-desktop"
REDIRECT = "zemvoent://sso/callback"
SYSTEM_BUNDLE = Path("/etc/ssl/certs/ca-certificates.crt")


def _private_folder(path):
    path.mkdir(parents=True, exist_ok=True, mode=0o700)
    os.chmod(path, 0o700)
    return path


def _openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class TestAuthority:
    """A certificate authority made for one demo, in a private folder."""

    def __init__(self, folder):
        self.folder = _private_folder(Path(folder))
        self.cert = self.folder / "ca.pem"
        self.key = self.folder / "ca.key"
        old = os.umask(0o077)
        try:
            _openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                     "-keyout", str(self.key), "-out", str(self.cert), "-days", "2",
                     "-subj", "/CN=Zemvo demo identity authority",
                     "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        finally:
            os.umask(old)
        self.certs = self._certificate_folder()

    def _certificate_folder(self):
        certs = self.folder / "certs"
        certs.mkdir(mode=0o755)
        if SYSTEM_BUNDLE.exists():
            shutil.copyfile(SYSTEM_BUNDLE, certs / "ca-certificates.crt")
        shutil.copyfile(self.cert, certs / "zemvo-demo-identity.pem")
        subprocess.run(["openssl", "rehash", str(certs)], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for path in certs.iterdir():
            if not path.is_symlink():
                os.chmod(path, 0o644)
        os.chmod(self.folder, 0o711)
        return certs

    def add_to_nss_store(self, home):
        """The web view's certificate store in `home` (~/.pki/nssdb) trusts
        the authority for servers."""
        store = _private_folder(Path(home) / ".pki" / "nssdb")
        if not (store / "cert9.db").exists():
            subprocess.run(["certutil", "-N", "-d", f"sql:{store}", "--empty-password"], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["certutil", "-A", "-d", f"sql:{store}", "-n", "Zemvo demo identity authority",
                        "-t", "C,,", "-i", str(self.cert)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def launcher(self):
        """The prefix that runs a program with this authority as its system
        trust store (a mount namespace of its own; a user namespace too when
        not run by root)."""
        namespaces = ["--mount", "--propagation", "private"]
        if os.geteuid() != 0:
            namespaces = ["--user", "--map-current-user", *namespaces]
        return ["unshare", *namespaces, "--", "/bin/sh", "-c",
                'mount --bind "$0" /etc/ssl/certs && exec "$@"', str(self.certs)]


class IdentityProvider:
    """provider.mjs on a free port of 127.0.0.1; ends with `stop`."""

    def __init__(self, process, ready, secret):
        self.process = process
        self.issuer = ready["issuer"]
        self.client_secret = secret

    @classmethod
    def start(cls, folder, authority, users):
        """users: [{"name", "password", "email"}]."""
        folder = _private_folder(Path(folder))
        users_file = folder / "users.json"
        fd = os.open(users_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w") as out:
            json.dump(users, out)
        secret = secrets.token_hex(32)
        process = subprocess.Popen(
            ["node", str(HERE / "provider.mjs"), "--state", str(folder / "state"), "--users", str(users_file),
             "--client-id", CLIENT_ID, "--client-secret", secret, "--redirect", REDIRECT,
             "--authority-cert", str(authority.cert), "--authority-key", str(authority.key)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = process.stdout.readline()
        if not line:
            process.kill()
            raise RuntimeError("the identity provider did not start (scripts/install-deps installs it)")
        return cls(process, json.loads(line), secret)

    def company(self, company_id):
        """The settings the messaging server hands out for the company."""
        return {"company": company_id, "issuer": self.issuer, "clientId": CLIENT_ID,
                "clientSecret": self.client_secret, "redirect": REDIRECT}

    def sessions(self, authority):
        """How many sign-in sessions the provider holds."""
        context = ssl.create_default_context(cafile=str(authority.cert))
        request = urllib.request.Request(self.issuer + "/_test/sessions", data=b"{}", method="POST",
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, context=context, timeout=30) as answer:
            return json.load(answer)["sessions"]

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(5)
