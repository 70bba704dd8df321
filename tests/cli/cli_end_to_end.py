#!/usr/bin/env python3
"""pellux-cli end to end: nginx on 127.0.0.1 serves a few sites (one port each, so every site has a
favicon of its own), a binary Safari file names them, and import-safari, list and icon are checked
against what the sites serve. Everything lives in a temporary folder; no system file is touched."""

import csv
import html
import html.parser
import io
import json
import os
import plistlib
import shutil
import socket
import sqlite3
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
            # a page that takes seconds to arrive, for work that must overlap a download
            "slow.html": b"<html><head><title>Slow</title></head><body>" + b"." * 3000 + b"</body></html>",
        },
        "extra": "location = /slow.html { limit_rate 1k; }",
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

ISO_TIME = r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$"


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
        # The cafe again over HTTPS, behind a certificate that only SSL_CERT_FILE can make trusted.
        cls.certificate = os.path.join(cls.dir, "secure.pem")
        key = os.path.join(cls.dir, "secure.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-days", "2",
                        "-keyout", key, "-out", cls.certificate], check=True, capture_output=True)
        cls.secure_port = free_port()
        servers.append(f"server {{\n    listen 127.0.0.1:{cls.secure_port} ssl http2;\n    root {cls.dir}/sites/cafe;\n"
                       f"    ssl_certificate {cls.certificate};\n    ssl_certificate_key {key};\n}}")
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
        while not all(cls.reachable(p) for p in [*cls.ports.values(), cls.secure_port]):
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
                {"Title": "Feeds And More", "Children": [
                    {"URLString": "feed://127.0.0.1/rss"}, {"Title": "Folder"},
                    {"Title": "Nested", "Children": [{"Title": "Deeper", "Children": [{"URLString": addresses[2]}]}]},
                ]},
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

    def env(self, home=None, **extra):
        home = home or self.home
        return dict(os.environ, **extra, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                    XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                    QT_QPA_PLATFORM="offscreen")

    def cli(self, *args, check=True, home=None, **extra_env):
        result = subprocess.run([CLI, *args], env=self.env(home, **extra_env), capture_output=True, text=True,
                                timeout=120)
        if check:
            self.assertEqual(result.returncode, 0, result.stderr)
        return result

    def test_import_list_and_icons(self):
        summary = self.cli("import-safari").stdout.strip().splitlines()[-1]
        self.assertEqual(summary, "imported 5 bookmarks into 2 categories: 5 titled, 3 with icons, 0 failed")
        self.assertEqual(self.cli("categories").stdout.split("\n")[:2], ["BookmarksBar", "FeedsMore"])
        nested = [line.split("\t") for line in self.cli("list", "FeedsMore").stdout.splitlines()]
        self.assertEqual([(row[1], row[3]) for row in nested],
                         [(EXPECTED_TITLES["plain"], f"http://127.0.0.1:{self.ports['plain']}/")])
        notes = {("BookmarksBar", address): "" for address in self.site_addresses()}
        notes[("FeedsMore", f"http://127.0.0.1:{self.ports['plain']}/")] = "Nested/Deeper"
        self.assertEqual(self.notes(self.home), notes)

        rows = [line.split("\t") for line in self.cli("list", "BookmarksBar").stdout.splitlines()]
        self.assertEqual(len(rows), 4)
        by_address = {row[3]: row for row in rows}
        for name in SITES:
            with self.subTest(site=name):
                address = f"http://127.0.0.1:{self.ports[name]}/"
                handle, title, domain, _, keywords, description, processed, custom = by_address[address][:8]
                added, opened, visits, favourite, checked, dead = by_address[address][8:]
                self.assertRegex(added, ISO_TIME)
                self.assertEqual((opened, visits, favourite, dead), ("", "0", "false", ""))
                self.assertRegex(checked, ISO_TIME)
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

    def site_addresses(self):
        return [f"http://127.0.0.1:{self.ports[name]}/" for name in SITES]

    def notes(self, home):
        """(category, address) -> note of every bookmark, from the CSV export."""
        out = os.path.join(self.fresh_home(), "notes.csv")
        self.cli("export", "--csv", out, home=home)
        with open(out, newline="", encoding="utf-8") as f:
            return {(row[0], row[2]): row[6] for row in list(csv.reader(f, strict=True))[1:]}

    def chromium_profile(self, home, roots, text=None):
        """A Chromium profile's Bookmarks file below home, from roots: key -> entries."""
        path = os.path.join(home, ".config", "chromium", "Default", "Bookmarks")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        document = {"checksum": "0" * 32, "version": 1, "roots": {
            key: {"name": key, "type": "folder", "children": children} for key, children in roots.items()}}
        with open(path, "w", encoding="utf-8") as f:
            f.write(text if text is not None else json.dumps(document, indent=3))
        return path

    def test_chromium_import_keeps_every_folder(self):
        url = {name: f"http://127.0.0.1:{self.ports[name]}/" for name in SITES}
        link = lambda address: {"type": "url", "name": "x", "url": address}
        folder = lambda name, *children: {"type": "folder", "name": name, "children": list(children)}
        roots = {
            "bookmark_bar": [link(url["cafe"]),
                             folder("Sites", link(url["hops"]), folder("More", folder("Deepest", link(url["latin"]))),
                                    link("javascript:alert(1)"))],
            "other": [folder("", link(url["plain"]))],
            "synced": [],
        }
        home = self.fresh_home()
        self.chromium_profile(home, roots)
        # without a file: the profile below ~/.config
        summary = self.cli("import-chromium", home=home).stdout.strip().splitlines()[-1]
        self.assertEqual(summary, "imported 4 bookmarks into 2 categories: 4 titled, 3 with icons, 0 failed")
        self.assertEqual(self.cli("categories", home=home).stdout.split(), ["Bookmarksbar", "Otherbookmarks"])
        self.assertEqual(self.notes(home), {
            ("Bookmarksbar", url["cafe"]): "", ("Bookmarksbar", url["hops"]): "Sites",
            ("Bookmarksbar", url["latin"]): "Sites/More/Deepest", ("Otherbookmarks", url["plain"]): "Untitled"})
        found = [line.split("\t") for line in self.cli("search", "more/deepest", home=home).stdout.splitlines()]
        self.assertEqual([(row[0], row[4]) for row in found], [("Bookmarksbar", url["latin"])])

        # one root, named; the file given
        file = self.chromium_profile(self.fresh_home(), roots)
        again = self.fresh_home()
        summary = self.cli("import-chromium", file, "--collection", "other BOOKMARKS", home=again).stdout
        self.assertEqual(summary.strip().splitlines()[-1],
                         "imported 1 bookmarks into 1 categories: 1 titled, 0 with icons, 0 failed")

    def test_chromium_import_refuses_damaged_files(self):
        home = self.fresh_home()
        whole = json.dumps({"roots": {"bookmark_bar": {"children": [{"type": "url", "url": "http://127.0.0.1/"}]}}})
        for text in (whole[: len(whole) // 2], "", "not json"):
            with self.subTest(text=text):
                file = self.chromium_profile(home, {}, text)
                result = self.cli("import-chromium", file, check=False, home=home)
                self.assertEqual(result.returncode, 1)
                self.assertIn(file, result.stderr)
                self.assertEqual(self.cli("categories", home=home).stdout, "")
        empty = self.fresh_home()
        result = self.cli("import-chromium", check=False, home=empty)
        self.assertEqual(result.returncode, 1)
        self.assertIn("Chromium", result.stderr)

    def fresh_home(self):
        return tempfile.mkdtemp(prefix="home-", dir=self.dir)

    def bookmark_file(self, folders):
        """A browser bookmark file: folder title -> addresses."""
        lines = ["<!DOCTYPE NETSCAPE-Bookmark-file-1>", "<H1>Bookmarks</H1>", "<DL><p>"]
        for title, addresses in folders.items():
            lines += [f"<DT><H3>{html.escape(title)}</H3>", "<DL><p>"]
            lines += [f'<DT><A HREF="{html.escape(a)}">x</A>' for a in addresses]
            lines.append("</DL><p>")
        path = os.path.join(self.fresh_home(), "bookmarks.html")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines + ["</DL><p>"]))
        return path

    def test_html_import_search_export_and_backup(self):
        home = self.fresh_home()
        url = {name: f"http://127.0.0.1:{self.ports[name]}/" for name in SITES}
        source = self.bookmark_file({"Sites": [url["cafe"], url["hops"]], "More & Other": [url["plain"], url["latin"]]})
        summary = self.cli("import-html", source, home=home).stdout.strip().splitlines()[-1]
        self.assertEqual(summary, "imported 4 bookmarks into 2 categories: 4 titled, 3 with icons, 0 failed")
        self.assertEqual(self.cli("categories", home=home).stdout.split(), ["Sites", "More&Other"])

        listed = {}
        for category in ("Sites", "More&Other"):
            for line in self.cli("list", category, home=home).stdout.splitlines():
                listed[line.split("\t")[3]] = [category] + line.split("\t")
        # search prints the rows of list, the category first; every word must match, case ignored
        for words, names in ((["CAF\u00c9"], ["cafe"]), (["127.0.0.1", "z\u00fcrich"], ["latin"]),
                             (["127.0.0.1"], ["cafe", "hops", "plain", "latin"]), (["caf\u00e9", "nothing"], [])):
            with self.subTest(words=words):
                rows = [line.split("\t") for line in self.cli("search", *words, home=home).stdout.splitlines()]
                self.assertEqual(rows, [listed[url[name]] for name in names])

        # CSV: the same fields as list
        csv_file = os.path.join(home, "out.csv")
        self.cli("export", "--csv", csv_file, home=home)
        with open(csv_file, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f, strict=True))
        self.assertEqual(rows[0], ["category", "title", "address", "domain", "keywords", "description", "note",
                                   "added", "last_opened", "visits", "favourite", "last_checked", "dead"])
        self.assertEqual(sorted((r[0], r[1], r[2], *r[7:]) for r in rows[1:]),
                         sorted((row[0], row[2], row[4], *row[9:]) for row in listed.values()))

        # HTML: parses, and reads back into the same categories and addresses
        html_file = os.path.join(home, "out.html")
        self.cli("export", "--html", html_file, home=home)
        with open(html_file, encoding="utf-8") as f:
            html.parser.HTMLParser().feed(f.read())
        again = self.fresh_home()
        self.cli("import-html", html_file, home=again)
        self.assertEqual(self.cli("categories", home=again).stdout.split(), ["Sites", "More&Other"])
        for category in ("Sites", "More&Other"):
            addresses = lambda h: [line.split("\t")[3] for line in self.cli("list", category, home=h).stdout.splitlines()]
            self.assertEqual(addresses(again), addresses(home))

        backup = os.path.join(home, "backup.rsd")
        self.cli("backup", backup, home=home)
        with sqlite3.connect(backup) as db:
            self.assertEqual(db.execute("PRAGMA integrity_check").fetchone(), ("ok",))
            self.assertEqual(db.execute("SELECT count(*) FROM Sites").fetchone(), (2,))

    def test_backup_while_another_process_downloads(self):
        home = self.fresh_home()
        cafe = f"http://127.0.0.1:{self.ports['cafe']}"
        addresses = [f"{cafe}/slow.html"] + [f"{cafe}/?n={i}" for i in range(300)]
        importer = subprocess.Popen([CLI, "import-html", self.bookmark_file({"Many": addresses})], env=self.env(home),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        database = os.path.join(home, ".local", "share", "Pellux", "Bookmarks.rsd")
        deadline = time.time() + 60
        while not os.path.exists(database + "-wal") and time.time() < deadline:
            time.sleep(0.01)
        backup = os.path.join(home, "backup.rsd")
        self.cli("backup", backup, home=home)
        running = importer.poll() is None
        self.assertEqual(importer.wait(120), 0)
        self.assertTrue(running, "the backup should overlap the downloads")
        with sqlite3.connect(backup) as db:
            self.assertEqual(db.execute("PRAGMA integrity_check").fetchone(), ("ok",))

    def test_two_processes_writing_one_database_lose_no_bookmark(self):
        home = self.fresh_home()
        cafe = f"http://127.0.0.1:{self.ports['cafe']}"
        imported = [f"{cafe}/?import={i}" for i in range(400)]
        added = [f"{cafe}/?add={i}" for i in range(400)]
        self.cli("new-category", "Added", home=home)  # made before, so neither run makes the first table
        importer = subprocess.Popen([CLI, "import-html", self.bookmark_file({"Imported": imported})],
                                    env=self.env(home), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        adder = self.cli("add", "--category", "Added", *added, home=home)
        out, err = importer.communicate(timeout=120)
        self.assertEqual(importer.returncode, 0, err)
        self.assertEqual(out.strip().splitlines()[-1],
                         "imported 400 bookmarks into 1 categories: 400 titled, 400 with icons, 0 failed")
        self.assertEqual(len(adder.stdout.splitlines()), 400)
        for category, addresses in (("Imported", imported), ("Added", added)):
            listed = [line.split("\t")[3] for line in self.cli("list", category, home=home).stdout.splitlines()]
            self.assertEqual(sorted(listed), sorted(addresses), category)

    def test_search_sees_what_another_run_rewrote_in_place(self):
        home = self.fresh_home()
        root = os.path.join(self.dir, "sites", "plain")
        page = os.path.join(root, "fading.html")
        with open(page, "w") as f:
            f.write("<html><head><title>Fading</title></head></html>")
        self.addCleanup(lambda: os.path.exists(page) and os.remove(page))
        self.cli("add", "--category", "Fade", f"http://127.0.0.1:{self.ports['plain']}/fading.html", home=home)
        self.assertEqual(self.cli("search", "is:dead", home=home).stdout, "")  # the index is saved here
        os.remove(page)
        self.cli("check", home=home)
        found = [line.split("\t")[2] for line in self.cli("search", "is:dead", home=home).stdout.splitlines()]
        self.assertEqual(found, ["Fading"])

    def test_a_check_through_a_proxy_that_is_not_there_leaves_the_health(self):
        home = self.fresh_home()
        address = f"http://127.0.0.1:{self.ports['plain']}/"
        self.cli("add", "--category", "Proxied", address, home=home)
        result = self.cli("check", check=False, home=home, http_proxy=f"http://127.0.0.1:{free_port()}", no_proxy="")
        self.assertEqual(result.returncode, 1)
        self.assertIn(address + ": not checked, its health is left as it was", result.stderr)
        self.assertEqual(result.stdout, "Checked 0 bookmarks: 0 dead\n")
        self.assertEqual(self.cli("list", "Proxied", home=home).stdout.rstrip("\n").split("\t")[13], "")

    def test_https_sites_are_trusted_only_when_their_certificate_verifies(self):
        address = f"https://127.0.0.1:{self.secure_port}/"
        home = os.path.join(self.dir, "home-https")
        refused = self.cli("add", "--category", "Secure", address, check=False, home=home)
        self.assertEqual(refused.returncode, 1)
        self.assertIn(address, refused.stderr)
        self.assertIn("certificate", refused.stderr)
        trusted = self.cli("add", "--category", "Secure", address, home=home, SSL_CERT_FILE=self.certificate)
        self.assertEqual(trusted.stdout.split("\t")[1].strip(), EXPECTED_TITLES["cafe"])

    def test_a_category_is_found_by_the_name_it_was_made_with(self):
        home = self.fresh_home()
        self.assertEqual(self.cli("new-category", "My Links", home=home).stdout, "MyLinks\n")
        address = f"http://127.0.0.1:{self.ports['plain']}/"
        for name in ("My Links", "MyLinks", "my links"):
            with self.subTest(name=name):
                self.cli("add", "--category", name, address, home=home)
                self.assertEqual(self.cli("categories", home=home).stdout, "MyLinks\n")
        self.assertEqual(len(self.cli("list", "My Links", home=home).stdout.splitlines()), 3)
        self.cli("drop-category", "My Links", home=home)
        self.assertEqual(self.cli("categories", home=home).stdout, "")

    def test_unreadable_settings_are_kept_aside_with_one_line_on_standard_error(self):
        home = self.fresh_home()
        config = os.path.join(home, ".config")
        os.makedirs(config)
        settings = os.path.join(config, "Pellux.plist")
        with open(settings, "wb") as f:
            f.write(b"Database=/home/me/Bookmarks.rsd\n")
        first = self.cli("categories", home=home)
        kept = [name for name in os.listdir(config) if name.startswith("Pellux.plist.unreadable-")]
        self.assertEqual(len(kept), 1)
        with open(os.path.join(config, kept[0]), "rb") as f:
            self.assertEqual(f.read(), b"Database=/home/me/Bookmarks.rsd\n")
        self.assertEqual(len(first.stderr.splitlines()), 1, first.stderr)
        self.assertIn(os.path.join(config, kept[0]), first.stderr)
        with open(settings, "rb") as f:
            self.assertIsInstance(plistlib.load(f), dict)
        self.assertEqual(self.cli("categories", home=home).stderr, "")

    def test_refresh_and_check_follow_the_sites(self):
        home = self.fresh_home()
        root = os.path.join(self.dir, "sites", "plain")
        base = f"http://127.0.0.1:{self.ports['plain']}/"

        def publish(name, title):
            with open(os.path.join(root, name), "w") as f:
                f.write(f"<html><head><title>{title}</title></head></html>")

        names = ["renamed.html", "edited.html", "vanishing.html"]
        for name in names:
            publish(name, "Before")
            self.addCleanup(lambda n=name: os.path.exists(os.path.join(root, n)) and os.remove(os.path.join(root, n)))
        self.cli("add", "--category", "Health", *[base + name for name in names], home=home)
        # The details window's edit, as it lands in the database.
        database = os.path.join(home, ".local", "share", "Pellux", "Bookmarks.rsd")
        with sqlite3.connect(database) as db:
            db.execute("UPDATE Health SET fTitle = 'Mine', fLocked = 1 WHERE fAddress = ?", (base + "edited.html",))
        publish("renamed.html", "After")
        publish("edited.html", "After")
        os.remove(os.path.join(root, "vanishing.html"))

        refreshed = self.cli("refresh", "Health", check=False, home=home)
        self.assertEqual(refreshed.returncode, 1)
        self.assertEqual([line.split("\t")[1] for line in refreshed.stdout.splitlines()], ["After", "Mine", "Before"])
        self.assertIn(base + "vanishing.html: Not found (404)", refreshed.stderr)

        rows = {row[3]: row for row in (line.split("\t") for line in self.cli("list", "Health", home=home).stdout.splitlines())}
        checked = self.cli("check", home=home)
        vanished = rows[base + "vanishing.html"]
        self.assertEqual(checked.stdout, f"Health\t{vanished[0]}\t{base}vanishing.html\tNot found (404)\n"
                                         "Checked 3 bookmarks: 1 dead\n")
        self.assertEqual(checked.stderr, "")  # no progress but on a terminal
        self.assertEqual(vanished[13], "Not found (404)")
        self.assertEqual(rows[base + "renamed.html"][13], "")
        found = [line.split("\t")[1] for line in self.cli("search", "is:dead", home=home).stdout.splitlines()]
        self.assertEqual(found, [vanished[0]])

        publish("vanishing.html", "Back")
        self.assertEqual(self.cli("check", "Health", home=home).stdout, "Checked 3 bookmarks: 0 dead\n")
        self.assertEqual(self.cli("refresh", "Health", vanished[0], home=home).stdout, f"{vanished[0]}\tBack\n")
        for args, code in ((["check", "Nowhere"], 1), (["refresh", "Health", "404"], 1), (["refresh"], 2),
                           (["check", "Health", "More"], 2)):
            with self.subTest(args=args):
                self.assertEqual(self.cli(*args, check=False, home=home).returncode, code)

    def test_a_page_not_served_names_no_bookmark(self):
        home = self.fresh_home()
        missing = f"http://127.0.0.1:{self.ports['plain']}/missing.html"
        added = self.cli("add", "--category", "Dead", missing, check=False, home=home)
        self.assertEqual(added.returncode, 1)
        self.assertIn(f"{missing}: Not found (404)", added.stderr)
        self.assertEqual(added.stdout.split("\t")[1].strip(), missing)
        for address in ("ftp://127.0.0.1/file", "javascript:void(a.b)"):
            with self.subTest(address=address):
                refused = self.cli("add", "--category", "Dead", address, check=False, home=home)
                self.assertEqual(refused.returncode, 2)
                self.assertIn("Bad address", refused.stderr)
        self.assertEqual(len(self.cli("list", "Dead", home=home).stdout.splitlines()), 1)

    def test_an_import_keeps_what_the_file_held(self):
        home = self.fresh_home()
        alive = f"http://127.0.0.1:{self.ports['plain']}/"
        missing = f"http://127.0.0.1:{self.ports['plain']}/missing.html"
        unreachable = f"http://127.0.0.1:{free_port()}/"
        source = os.path.join(home, "saved.html")
        with open(source, "w", encoding="utf-8") as f:
            f.write("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<H1>Bookmarks</H1>\n<DL><p>\n<DT><H3>Saved</H3>\n<DL><p>\n"
                    + "".join(f'<DT><A HREF="{a}" ADD_DATE="1000000000" TAGS="t1,t2">Mine {n}</A>\n<DD>Note {n}\n'
                              for n, a in enumerate((alive, missing, unreachable)))
                    + "</DL><p>\n</DL><p>\n")
        summary = self.cli("import-html", source, home=home).stdout.strip().splitlines()[-1]
        self.assertEqual(summary, "imported 3 bookmarks into 1 categories: 1 titled, 0 with icons, 2 failed")
        rows = {row[3]: row for row in (line.split("\t") for line in self.cli("list", "Saved", home=home).stdout.splitlines())}
        for address, title, n in ((alive, EXPECTED_TITLES["plain"], 0), (missing, "Mine 1", 1), (unreachable, "Mine 2", 2)):
            with self.subTest(address=address):
                self.assertEqual((rows[address][1], *rows[address][4:6], rows[address][8]),
                                 (title, "t1,t2", f"Note {n}", "2001-09-09T01:46:40Z"))
        exported = os.path.join(home, "out.html")
        self.cli("export", "--html", exported, home=home)
        with open(exported, encoding="utf-8") as f:
            self.assertIn(">Mine 1</A>", f.read())

    def test_delete_names_each_bookmark_once(self):
        home = self.fresh_home()
        address = f"http://127.0.0.1:{self.ports['plain']}/"
        self.cli("add", "--category", "Marks", address, address, home=home)
        handles = lambda: [line.split("\t")[0] for line in self.cli("list", "Marks", home=home).stdout.splitlines()]
        kept, gone = handles()
        self.assertEqual(self.cli("delete", "Marks", gone, "404", check=False, home=home).returncode, 1)
        self.assertEqual(handles(), [kept, gone])
        self.cli("delete", "Marks", gone, gone, home=home)  # a handle given twice is one bookmark
        self.assertEqual(handles(), [kept])

    def database(self, home):
        return sqlite3.connect(os.path.join(home, ".local", "share", "Pellux", "Bookmarks.rsd"))

    def rows(self, home, table):
        """Every column of a category's rows, by handle, as the database holds them."""
        with self.database(home) as db:
            return {row[18]: row for row in db.execute(f'SELECT * FROM "{table}"')}

    def test_move_keeps_every_field_and_a_failed_write_leaves_the_bookmark_where_it_was(self):
        home = self.fresh_home()
        address = f"http://127.0.0.1:{self.ports['cafe']}/"
        self.cli("add", "--category", "From", address, address, home=home)
        self.cli("new-category", "To", home=home)
        moving, staying = self.rows(home, "From")
        with self.database(home) as db:
            db.execute("UPDATE \"From\" SET fNote = 'n', fColor = 1, fVisists = 3, fLocked = 1, fAccessed = 1000, "
                       "fUsername = 'u', fPassword = 'p', fIPAddress = '127.0.0.1' WHERE fHandle = ?", (moving,))
        before = self.rows(home, "From")[moving]
        self.assertIsNotNone(before[6])  # the icon's picture

        self.cli("move", "From", moving, "--to", "To", home=home)
        self.assertEqual(self.rows(home, "To"), {moving: before})
        self.assertEqual(list(self.rows(home, "From")), [staying])
        listed = self.cli("list", "To", home=home).stdout.rstrip("\n").split("\t")
        self.assertEqual((listed[0], listed[10], listed[11]), (moving, "3", "true"))

        with self.database(home) as db:
            db.execute("CREATE TRIGGER refuse BEFORE INSERT ON \"To\" BEGIN SELECT RAISE(ABORT, 'no room'); END")
        failed = self.cli("move", "From", staying, "--to", "To", check=False, home=home)
        self.assertEqual(failed.returncode, 1)
        self.assertIn("no room", failed.stderr)
        self.assertEqual(list(self.rows(home, "From")), [staying])
        self.assertEqual(list(self.rows(home, "To")), [moving])
        for args in (["From", "404", "--to", "To"], ["From", staying, "--to", "Nowhere"]):
            with self.subTest(args=args):
                self.assertEqual(self.cli("move", *args, check=False, home=home).returncode, 1)

    def test_rename_category_keeps_its_rows_index_and_search(self):
        home = self.fresh_home()
        address = f"http://127.0.0.1:{self.ports['cafe']}/"
        self.cli("add", "--category", "Work", address, home=home)
        self.cli("new-category", "Home", home=home)
        self.assertEqual(self.cli("search", "coffee", home=home).stdout.split("\t")[0], "Work")  # index saved
        before = self.rows(home, "Work")

        self.assertEqual(self.cli("rename-category", "work", "Day Job", home=home).stdout, "DayJob\n")
        self.assertEqual(self.cli("categories", home=home).stdout, "DayJob\nHome\n")
        self.assertEqual(self.rows(home, "DayJob"), before)
        with self.database(home) as db:
            indexes = sorted(db.execute("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index'"))
        self.assertEqual(indexes, [("DayJob fHandle", "DayJob"), ("Home fHandle", "Home")])
        self.assertEqual(self.cli("search", "coffee", home=home).stdout.split("\t")[0], "DayJob")

        taken = self.cli("rename-category", "Home", "Day Job", check=False, home=home)
        self.assertEqual(taken.returncode, 1)
        self.assertIn("There is already a category named Day Job.", taken.stderr)
        self.assertEqual(self.cli("rename-category", "Nothing", "X", check=False, home=home).returncode, 1)
        self.assertEqual(self.cli("categories", home=home).stdout, "DayJob\nHome\n")

    def test_usage_errors(self):
        self.assertEqual(self.cli("add", "not an address", check=False).returncode, 2)
        self.assertEqual(self.cli("frobnicate", check=False).returncode, 2)
        self.assertEqual(self.cli("drop-category", "Nothing", check=False).returncode, 1)
        self.assertEqual(self.cli("import-safari", "/nonexistent/file.plist", check=False).returncode, 1)
        self.assertIn("--category", self.cli("add", "--help").stdout)
        for args in (["export", "out.csv"], ["export", "--html", "--csv", "out"], ["search"], ["backup"],
                     ["move", "A", "1"], ["move", "A", "--to", "B"], ["rename-category", "A"]):
            with self.subTest(args=args):
                self.assertEqual(self.cli(*args, check=False).returncode, 2)
        self.assertEqual(self.cli("backup", "/nonexistent/folder/b.rsd", check=False).returncode, 1)
        self.assertEqual(self.cli("import-html", "/nonexistent/bookmarks.html", check=False).returncode, 1)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
