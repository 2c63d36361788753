#!/usr/bin/env python3
"""Puts a secret at every location that can contain one, and checks that none is in the files or the output of
`lanfab report`. Runs in the sandbox; the program is the first argument."""

import base64
import hashlib
import io
import json
import os
import pathlib
import subprocess
import sys
import tarfile
import unittest

from lib.limits import HANG_SECONDS
from lib.sandbox import put_first

LANFAB = os.path.abspath(sys.argv.pop(1))
INSTALLED = pathlib.Path("/etc/lanfab/network.json")
PREVIOUS = pathlib.Path("/etc/lanfab/network.json.previous")
TRIAL = pathlib.Path("/run/lanfab/network.json")
HISTORY = pathlib.Path("/var/lib/lanfab/history")
UNITS = pathlib.Path("/run/systemd/network")
PRIVATE_KEY = pathlib.Path("/var/data/qel/.wg/wg0-private.key")
TOOLS = pathlib.Path("/run/tools")
WORK = pathlib.Path("/run/work")
# Prefix of a command that runs without root's capabilities.
NOT_ROOT = ("setpriv", "--bounding-set=-all", "--inh-caps=-all")

# The keys of RFC 7748, section 6.1.
PRIVATE = "dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCo="
PUBLIC = "hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo="
PEER = "3p7bfXt9wbTTW2HC7OQ1Nz+DQ8hbeGdNrfx+FG+IK08="

# The stub of each tool prints the file with its name in WORK.
TOOL = """#!/bin/sh
if [ "$1" = show ]; then echo active; exit; fi
cat "/run/work/${0##*/}.txt"
"""


def key(place):
    """Returns the key for this location; each location has a different key."""
    return base64.b64encode(hashlib.sha256(place.encode()).digest()).decode()


def peer(secret):
    return {"public_key": PEER, "preshared_key": secret, "allowed_ips": "10.0.0.2/32"}


def configuration(secret, **others):
    interface = {"enable": True, "local_addrs": "10.0.0.1/24", "peers": [peer(secret)]}
    return json.dumps({"tunnels": {"wireguard": {"enable": True, "interfaces": [interface]}}, **others},
                      indent=1) + "\n"


class Report(unittest.TestCase):
    def setUp(self):
        for directory in (INSTALLED.parent, TRIAL.parent, UNITS, HISTORY, PRIVATE_KEY.parent, WORK):
            directory.mkdir(parents=True, exist_ok=True)
            for path in directory.iterdir():
                path.unlink()
        for tool in "ip", "systemctl", "networkctl", "journalctl", "dnsmasq", "uptime":
            (TOOLS / tool).write_text(TOOL)
            (TOOLS / tool).chmod(0o755)
            (WORK / f"{tool}.txt").write_text(f"{tool} said\n")
        (WORK / "ip.txt").write_text("[]\n")
        INSTALLED.write_text("{}\n")
        self.bundle = WORK / "report.tar.gz"

    def lanfab(self, *arguments, status=0, said="", before=(), **environment):
        done = subprocess.run([*before, LANFAB, "report", *map(str, arguments)], cwd=WORK, check=False,
                              env={**os.environ, **environment}, stdin=subprocess.DEVNULL, text=True,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=2 * HANG_SECONDS)
        self.assertEqual(done.returncode, status, done.stdout)
        self.assertIn(said, done.stdout)
        return done.stdout

    def report(self, **options):
        """Returns the output, and the files in the bundle as {name: content}."""
        self.bundle.unlink(missing_ok=True)
        said = self.lanfab("-o", self.bundle, **options)
        with tarfile.open(fileobj=io.BytesIO(self.bundle.read_bytes()), mode="r:gz") as archive:
            files = {member.name.split("/", 1)[1]: archive.extractfile(member).read().decode()
                     for member in archive if member.isfile()}
        return said, files

    def assert_hidden(self, secrets, **options):
        """Checks that no secret is in the bundle or the output; returns the files like `report`."""
        said, files = self.report(**options)
        for place, secret in secrets.items():
            for name, text in {"the screen": said, **files}.items():
                self.assertNotIn(secret.rstrip("="), text, f"the secret in {place} shows in {name}")
        return files


class Secrets(Report):
    def test_of_configurations(self):
        places = {path: key(str(path)) for path in (INSTALLED, PREVIOUS, TRIAL)}
        for path, secret in places.items():
            path.write_text(configuration(secret))
        files = self.assert_hidden(places)
        shown = json.loads(files["etc/lanfab/network.json"])
        shown_peer = shown["tunnels"]["wireguard"]["interfaces"][0]["peers"][0]
        self.assertRegex(shown_peer.pop("preshared_key"), r"^\(hidden key \d\)$")
        self.assertEqual(shown_peer, {"public_key": PEER, "allowed_ips": "10.0.0.2/32"})

    def test_of_a_configuration_under_other_names(self):
        secrets = {name: f"{name}-is-hunter2" for name in
                   ("password", "wpa-passphrase", "API_TOKEN", "clientSecret", "psk")}
        INSTALLED.write_text(json.dumps({**secrets,
                                         "list": [{"password": ["in-a-list", {"a": "nested-1"}]}]}))
        self.assert_hidden({**secrets, "a list": "in-a-list", "an object": "nested-1"})

    def test_of_a_configuration_with_escapes_or_errors(self):
        for number, text in enumerate((r'{"pass\u0077ord": "%s"}', '{"password": "%s", "password": "other"}',
                                       '{"password": "%s"', '\ufeff{"password": "%s"}',
                                       '{"a": 1} // its password: %s\n', "[" * 3000 + '"password": "%s"')):
            secret = f"hunter-{number}"
            INSTALLED.write_text(text % secret)
            self.assert_hidden({text: secret})

    def test_of_generated_units(self):
        (UNITS / "44-wireguard.netdev").write_text(
            f"[WireGuard]\nPrivateKey = {PRIVATE}\n[WireGuardPeer]\nPublicKey = {PEER}\n"
            f"PresharedKey=\\\n{key('unit')}\nAllowedIPs = 10.0.0.2/32\n")
        files = self.assert_hidden({"the unit": PRIVATE, "its second line": key("unit")})
        self.assertEqual(files["run/systemd/network/44-wireguard.netdev"],
                         "[WireGuard]\nPrivateKey = (hidden key 1)\n[WireGuardPeer]\n"
                         f"PublicKey = {PEER}\nPresharedKey=(hidden key 2)\nAllowedIPs = 10.0.0.2/32\n")
        self.assertEqual(files["public_keys.txt"], f"(hidden key 1) is the private key of {PUBLIC}\n")

    def test_of_key_files_quoted_by_others(self):
        PRIVATE_KEY.write_text(PRIVATE + "\n")
        for tool in "journalctl", "networkctl", "ip":
            (WORK / f"{tool}.txt").write_text(f"found {PRIVATE} for {PUBLIC}\n")
        files = self.assert_hidden({PRIVATE_KEY: PRIVATE})
        self.assertIn(f"for {PUBLIC}", files["journal.txt"])

    def test_of_the_history(self):
        damaged = key("damaged")
        for number, secret in (1, key("history")), (2, damaged):
            text = configuration(secret, password="hunter2-of-history")
            rest = f"time: 1\nwho: anna\ncomment: token={key('comment')}\n\n{text}"
            checksum = hashlib.sha256(rest.encode()).hexdigest()
            (HISTORY / f"{number}.txt").write_text(f"lanfab-history 1 {checksum}\n{rest}")
        (HISTORY / "2.txt").write_text(f"PrivateKey = {damaged}\n")
        (WORK / "journalctl.txt").write_text(f"the old {key('history')} and hunter2-of-history\n")
        files = self.assert_hidden({"an entry": key("history"), "its password": "hunter2-of-history",
                                    "a damaged entry": damaged, "a comment": key("comment")})
        self.assertIn("   2  damaged: /var/lib/lanfab/history/2.txt", files["history.txt"])
        self.assertIn("anna: token=(hidden key ", files["history.txt"])

    def test_of_what_programs_print(self):
        secrets = {}
        for tool in "ip", "systemctl", "networkctl", "journalctl", "dnsmasq", "uptime":
            secrets.update({f"{tool}: a key": key(tool), f"{tool}: a name": f"{tool}-hunter2",
                            f"{tool}: an environment": f"{tool}-token-1",
                            f"{tool}: an argument": f"{tool}-word", f"{tool}: a URL": f"{tool}-at-host"})
            (WORK / f"{tool}.txt").write_text(f"{tool} {key(tool)}\npassword: {tool}-hunter2\n"
                                              f'Environment="SERVICE_TOKEN={tool}-token-1" "A=b"\n'
                                              f"ExecStart=/bin/x --password {tool}-word --proxy "
                                              f"http://anna:{tool}-at-host@proxy/\n")
        self.assert_hidden(secrets)

    def test_of_the_environment(self):
        self.assert_hidden({"the environment": "hunter2-of-environ", "another": key("environ")},
                           PASSWORD="hunter2-of-environ", OTHER=key("environ"))

    def test_of_what_fails(self):
        for tool in "ip", "journalctl":
            (TOOLS / tool).write_text(f"#!/bin/sh\necho 'password: {tool}-hunter2' >&2\nexit 1\n")
        self.assert_hidden({tool: f"{tool}-hunter2" for tool in ("ip", "journalctl")})

    def test_of_other_files_of_the_gateway(self):
        places = {name: key(name) for name in ("dnsmasq.conf", "hosts", "resolv.conf", "wwan_apn",
                                               "lanfab/trial.json")}
        for name, secret in places.items():
            path = pathlib.Path("/run", name)
            path.write_text(f"# token: {secret}\n{secret}\n")
            self.addCleanup(path.unlink)
        self.assert_hidden(places)


class Bundle(Report):
    def test_holds_what_it_lists(self):
        pathlib.Path("/run/dnsmasq.leases").write_text("1 02:00:5e:00:00:20 192.168.1.20 printer *\n")
        self.addCleanup(pathlib.Path("/run/dnsmasq.leases").unlink)
        said, files = self.report()
        self.assertEqual(set(files), {"contents.txt", "etc/lanfab/network.json", "run/dnsmasq.leases",
                                      "versions.txt", "status.txt", "status.json", "journal.txt", "units.txt",
                                      "ip.txt", "networkctl.txt"})
        self.assertIn(f"{self.bundle} contains these files (sizes in bytes):\n{files['contents.txt']}", said)
        self.assertIn("        3  etc/lanfab/network.json\n", said)
        self.assertIn("        -  history.txt\n", said)
        self.assertIn("printer", files["run/dnsmasq.leases"])
        self.assertIn(f"$ {LANFAB} --version\nlanfab 1.", files["versions.txt"])
        self.assertIn("$ ip route show table all\n[]\n", files["ip.txt"])
        self.assertIn("networkctl said", files["networkctl.txt"])
        self.assertIn("journalctl said", files["journal.txt"])

    def test_is_for_its_owner_alone(self):
        os.umask(0)
        self.report()
        os.umask(0o022)
        self.assertEqual(self.bundle.stat().st_mode & 0o7777, 0o600)
        self.assertEqual([path.name for path in WORK.iterdir() if path.suffix != ".txt"], ["report.tar.gz"])

    def test_has_a_name_with_the_time(self):
        said = self.lanfab()
        self.assertRegex(said, r"^lanfab-report-\d{8}T\d{6}Z\.tar\.gz contains these files")
        self.assertEqual(len(list(WORK.glob("lanfab-report-*.tar.gz"))), 1)

    def test_replaces_nothing_unless_forced(self):
        self.bundle.write_text("old")
        self.lanfab("-o", self.bundle, status=2, said="report.tar.gz: file exists; use --force to replace it")
        self.assertEqual(self.bundle.read_text(), "old")
        self.lanfab("--force", "-o", self.bundle)
        self.assertTrue(tarfile.is_tarfile(self.bundle))

    def test_does_not_replace_what_comes_meanwhile(self):
        (TOOLS / "ip").write_text(f"#!/bin/sh\nln -sf /run/work/other {self.bundle}\n")
        self.lanfab("-o", self.bundle, status=2, said="report.tar.gz: File exists")
        self.assertFalse((WORK / "other").exists())

    def test_follows_no_symbolic_link_of_others(self):
        shared = WORK / "shared"
        shared.mkdir()
        self.addCleanup(shared.rmdir)
        shared.chmod(0o777)
        (shared / "report").symlink_to(WORK / "other")
        self.addCleanup((shared / "report").unlink)
        for words in [], ["--force"]:
            self.lanfab(*words, "-o", shared / "report", status=2, said="refusing to follow a link")
        self.assertFalse((WORK / "other").exists())

    def test_cannot_be_written_everywhere(self):
        self.lanfab("-o", WORK / "missing" / "report", status=2, said="missing/report: No such file")
        self.lanfab("-o", WORK, status=2, said="/run/work: ")

    def test_needs_tar(self):
        (TOOLS / "tar").write_text("#!/bin/sh\nexit 2\n")
        (TOOLS / "tar").chmod(0o755)
        self.addCleanup((TOOLS / "tar").unlink)
        self.lanfab("-o", self.bundle, status=2, said="tar: status 2")
        self.assertFalse(self.bundle.exists())


class Trouble(Report):
    def test_programs_that_do_not_answer_are_given_up(self):
        (TOOLS / "dnsmasq").write_text("#!/bin/sh\necho begun\nexec sleep 1000\n")
        said, files = self.report()
        self.assertIn("dnsmasq: no answer within the time limit", said)
        self.assertIn("$ dnsmasq --version\nbegun\n(dnsmasq: no answer within the time limit)\n",
                      files["versions.txt"])

    def test_programs_that_are_missing_are_named(self):
        (TOOLS / "journalctl").write_text("#!/no/such/interpreter\n")
        (TOOLS / "systemctl").write_text("#!/bin/sh\necho no bus >&2; exit 1\n")
        said, files = self.report()
        self.assertIn("journalctl: No such file or directory", said)
        self.assertIn("        -  networkctl.txt\n           lanfab: systemctl: no bus\n", said)
        self.assertNotIn("networkctl.txt", files)

    def test_networkd_is_not_started_by_the_question(self):
        (TOOLS / "systemctl").write_text("#!/bin/sh\necho inactive\n")
        said, files = self.report()
        self.assertIn("        -  networkctl.txt\n           systemd-networkd is not active\n", said)
        self.assertNotIn("networkctl.txt", files)

    def test_files_that_cannot_be_read_are_named(self):
        INSTALLED.unlink()
        INSTALLED.mkdir()
        self.addCleanup(INSTALLED.rmdir)
        (UNITS / "20-eth0.network").symlink_to("/no/such/file")
        os.mkfifo(UNITS / "21-eth1.network")
        said, files = self.report()
        self.assertIn("        -  etc/lanfab/network.json\n"
                      "           /etc/lanfab/network.json: Is a directory\n", said)
        self.assertIn("21-eth1.network: Invalid argument", said)
        self.assertNotIn("run/systemd/network/21-eth1.network", files)

    def test_an_ordinary_user_gets_what_is_to_be_had(self):
        INSTALLED.chmod(0)
        HISTORY.chmod(0)
        self.addCleanup(HISTORY.chmod, 0o700)
        said, files = self.report(before=NOT_ROOT)
        self.assertIn("/etc/lanfab/network.json: Permission denied", said)
        self.assertIn("/var/lib/lanfab/history: Permission denied", said)
        self.assertIn("journalctl said", files["journal.txt"])

    def test_strings_of_others_reach_no_terminal(self):
        (UNITS / "20-\x1b[2J.network").write_text("[Match]\n")
        (TOOLS / "ip").write_text("#!/bin/sh\nprintf 'a\\033[2J\\n' >&2; exit 1\n")
        said, _ = self.report()
        self.assertNotIn("\x1b", said)
        self.assertIn("run/systemd/network/20-?[2J.network", said)


def lay_out():
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/etc"], check=True)
    TOOLS.mkdir()
    put_first(TOOLS, ("ip", "systemctl", "networkctl", "journalctl", "dnsmasq", "uptime", "tar"))


if __name__ == "__main__":
    lay_out()
    unittest.main()
