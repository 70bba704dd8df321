#!/usr/bin/env python3
"""pellux-cli end to end: nginx on 127.0.0.1 serves a few sites (one port each, so every site has a
favicon of its own), a binary Safari file names them, and import-safari, list and icon are checked
against what the sites serve. Everything lives in a temporary folder; no system file is touched."""

import os
import plistlib
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

CLI = sys.argv[1] if len(sys.argv) > 1 else "pellux-cli"
CORPUS = os.environ.get("PELLUX_CORPUS", os.path.join(os.path.dirname(__file__), "../../../shared/corpus"))
NGINX = shutil.which("nginx") or "/usr/sbin/nginx"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# name -> files of the site's root, and extra nginx lines for the site's server block
SITES = {
    "cafe": {
        "files": {
            "index.html": '<html><head>\n<meta charset="utf-8">\n<title>Caf&eacute; &amp; Cr\u00e8me &#8211; &quot;Home&quot;</title>\n'
            '<meta name="keywords" content="coffee, cake">\n<meta name="description" content="A small caf\u00e9.">\n'
            "</head><body>Hello</body></html>".encode("utf-8"),
            "favicon.ico": ("ico", "h5bp-2012-three-16x16.ico"),
        },
        "extra": "",
    },
    "hops": {
        "files": {
            "final.html": b'<html><head><meta charset="windows-1252"><title>Se\xf1or \x93Quotes\x94</title></head></html>',
            "favicon.ico": ("ico", "bcfg2-doc.ico"),
        },
        # two redirects, the second relative, before the page
        "extra": "location = / { return 301 /second; }\n    location = /second { return 302 final.html; }",
    },
    "plain": {
        "files": {"index.html": b"<html><head><title>No icon here</title></head></html>"},
        "extra": "",
    },
    "latin": {
        "files": {
            "index.html": b"<html><head><title>Z\xfcrich</title></head></html>",
            "favicon.ico": ("ico", "boinc-userstats-32x32.ico"),
        },
        "extra": "charset_types text/html; charset windows-1252; override_charset off;",
    },
}

EXPECTED_TITLES = {
    "cafe": "Caf\u00e9 & Cr\u00e8me \u2013 \"Home\"",
    "hops": "Se\u00f1or \u201cQuotes\u201d",
    "plain": "No icon here",
    "latin": "Z\u00fcrich",
}


class CliEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="pellux-cli-e2e-")
        os.chmod(cls.dir, 0o755)  # nginx's workers drop root and must still read the sites
        cls.ports = {name: free_port() for name in SITES}
        servers = []
        for name, site in SITES.items():
            root = os.path.join(cls.dir, "sites", name)
            os.makedirs(root)
            for file, content in site["files"].items():
                if isinstance(content, tuple):
                    shutil.copy(os.path.join(CORPUS, *content), os.path.join(root, file))
                else:
                    with open(os.path.join(root, file), "wb") as f:
                        f.write(content)
            servers.append(
                f"server {{\n    listen 127.0.0.1:{cls.ports[name]};\n    root {root};\n    {site['extra']}\n}}"
            )
        prefix = os.path.join(cls.dir, "nginx")
        os.makedirs(os.path.join(prefix, "logs"))
        conf = os.path.join(prefix, "nginx.conf")
        with open(conf, "w") as f:
            f.write(
                f"daemon off;\nworker_processes 1;\npid {prefix}/nginx.pid;\nerror_log {prefix}/logs/error.log;\n"
                "events { worker_connections 256; }\n"
                f"http {{\n  access_log off;\n  client_body_temp_path {prefix}/body;\n  proxy_temp_path {prefix}/proxy;\n"
                f"  fastcgi_temp_path {prefix}/fastcgi;\n  uwsgi_temp_path {prefix}/uwsgi;\n  scgi_temp_path {prefix}/scgi;\n"
                "  types { text/html html; image/x-icon ico; }\n  default_type application/octet-stream;\n"
                + "\n".join(servers)
                + "\n}\n"
            )
        cls.nginx = subprocess.Popen([NGINX, "-p", prefix, "-c", conf], stderr=subprocess.PIPE)
        deadline = time.time() + 10
        while not all(cls.reachable(p) for p in cls.ports.values()):
            if time.time() > deadline or cls.nginx.poll() is not None:
                raise RuntimeError("nginx did not start: " + cls.nginx.stderr.read().decode(errors="replace"))
            time.sleep(0.1)

        cls.home = os.path.join(cls.dir, "home")
        safari = os.path.join(cls.home, "Library", "Safari")
        os.makedirs(safari)
        addresses = [f"http://127.0.0.1:{cls.ports[name]}/" for name in SITES]
        bookmarks = {
            "Children": [
                {"Title": "BookmarksBar", "Children": [{"URLString": a} for a in addresses]},
                {"Title": "History"},
                {"Title": "Feeds And More", "Children": [{"URLString": "feed://127.0.0.1/rss"}, {"Title": "Folder"}]},
            ]
        }
        cls.safari = os.path.join(safari, "Bookmarks.plist")
        with open(cls.safari, "wb") as f:
            plistlib.dump(bookmarks, f, fmt=plistlib.FMT_BINARY)

    @classmethod
    def tearDownClass(cls):
        cls.nginx.terminate()
        cls.nginx.wait(10)
        shutil.rmtree(cls.dir, ignore_errors=True)

    @staticmethod
    def reachable(port):
        try:
            socket.create_connection(("127.0.0.1", port), 0.2).close()
            return True
        except OSError:
            return False

    def cli(self, *args, check=True):
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_DATA_HOME=os.path.join(self.home, ".local", "share"), QT_QPA_PLATFORM="offscreen")
        result = subprocess.run([CLI, *args], env=env, capture_output=True, text=True, timeout=120)
        if check:
            self.assertEqual(result.returncode, 0, result.stderr)
        return result

    def test_import_list_and_icons(self):
        summary = self.cli("import-safari").stdout.strip().splitlines()[-1]
        self.assertEqual(summary, "imported 4 bookmarks into 2 categories: 4 titled, 3 with icons, 0 failed")
        self.assertEqual(self.cli("categories").stdout.split("\n")[:2], ["BookmarksBar", "FeedsMore"])
        self.assertEqual(self.cli("list", "FeedsMore").stdout, "")

        rows = [line.split("\t") for line in self.cli("list", "BookmarksBar").stdout.splitlines()]
        self.assertEqual(len(rows), 4)
        by_address = {row[3]: row for row in rows}
        for name in SITES:
            with self.subTest(site=name):
                address = f"http://127.0.0.1:{self.ports[name]}/"
                handle, title, domain, _, keywords, description, processed, custom = by_address[address]
                self.assertEqual(title, EXPECTED_TITLES[name])
                self.assertEqual(domain, address)
                self.assertEqual(processed, "true")
                self.assertEqual(custom, "false" if name == "plain" else "true")
                out = os.path.join(self.dir, name + ".png")
                icon = self.cli("icon", "BookmarksBar", handle, out, check=False)
                if name == "plain":
                    self.assertEqual(icon.returncode, 1)
                    self.assertFalse(os.path.exists(out))
                    continue
                self.assertEqual(icon.returncode, 0, icon.stderr)
                with open(out, "rb") as f:
                    png = f.read()
                self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(struct.unpack(">II", png[16:24]), (16, 16))
                if name == "cafe":
                    self.assertEqual((keywords, description), ("coffee, cake", "A small caf\u00e9."))

    def test_usage_errors(self):
        self.assertEqual(self.cli("add", "not an address", check=False).returncode, 2)
        self.assertEqual(self.cli("frobnicate", check=False).returncode, 2)
        self.assertEqual(self.cli("drop-category", "Nothing", check=False).returncode, 1)
        self.assertEqual(self.cli("import-safari", "/nonexistent/file.plist", check=False).returncode, 1)
        self.assertIn("--category", self.cli("add", "--help").stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
