#!/usr/bin/env python3
"""One Pellux window a session, end to end: each test starts a session bus of its own (never the
machine's), a loopback web site and the installed `pellux` under the offscreen platform in a
temporary home, then hands addresses and pellux: links over the way a second start, a launcher
(`gdbus`) and the desktop (`gio open`) do. What came in is read back with `pellux-cli list`."""

import http.server
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

CMAKE, BUILD = sys.argv[1], sys.argv[2]
APP_ID = "org.pellux.Pellux"
PATH_ON_BUS = "/org/pellux/Pellux"
CATEGORY = "Untitled"  # where bookmarks go in a database with no category yet
WAIT = 60  # seconds before a wait for the window gives up


class Site(http.server.BaseHTTPRequestHandler):
    """/page/NAME answers a page titled "Page NAME"; anything else is not found."""

    def do_GET(self):
        name = self.path.removeprefix("/page/")
        if name == self.path:
            self.send_error(404)
            return
        body = f"<html><head><title>Page {name}</title></head><body></body></html>".encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def link(address, title=None):
    query = "url=" + urllib.parse.quote(address, safe="")
    if title is not None:
        query += "&title=" + urllib.parse.quote(title, safe="")
    return "pellux:add?" + query


def wait_for(what, condition):
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.1)
    raise AssertionError("gave up waiting for " + what)


class BusEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.TemporaryDirectory(prefix="pellux-bus-install-")
        # The install registers the pellux: handler in a desktop of its own: a home whose data
        # folder is the prefix's.
        cls.desktop_env = dict(os.environ, HOME=cls.prefix.name,
                               XDG_CONFIG_HOME=os.path.join(cls.prefix.name, "config"),
                               XDG_DATA_HOME=os.path.join(cls.prefix.name, "share"),
                               PATH=os.path.join(cls.prefix.name, "bin") + os.pathsep + os.environ["PATH"])
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", cls.prefix.name], check=True,
                       capture_output=True, env=cls.desktop_env)
        cls.pellux = os.path.join(cls.prefix.name, "bin", "pellux")
        cls.cli_program = os.path.join(cls.prefix.name, "bin", "pellux-cli")
        cls.site = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Site)
        threading.Thread(target=cls.site.serve_forever, daemon=True).start()
        cls.base = f"http://127.0.0.1:{cls.site.server_address[1]}"

    @classmethod
    def tearDownClass(cls):
        cls.site.shutdown()
        cls.prefix.cleanup()

    def setUp(self):
        self.home = tempfile.TemporaryDirectory(prefix="pellux-bus-home-")
        home = self.home.name
        self.env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                        XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                        XDG_RUNTIME_DIR=home, QT_QPA_PLATFORM="offscreen")
        for name in ("http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy"):
            self.env.pop(name, None)
        # A bus of the test's own, which finds the installed activation file; what it starts for a
        # launcher gets the test's home.
        bus_env = dict(self.env, XDG_DATA_DIRS=os.path.join(self.prefix.name, "share") + ":/usr/local/share:/usr/share")
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=bus_env)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()
        self.desktop_env["DBUS_SESSION_BUS_ADDRESS"] = self.env["DBUS_SESSION_BUS_ADDRESS"]
        self.windows = []

    def tearDown(self):
        for window in self.windows:
            window.terminate()
            window.wait()
        # a window the bus started for a launcher
        if self.window_on_bus():
            owner = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus.GetConnectionUnixProcessID", APP_ID,
                              destination="org.freedesktop.DBus")
            os.kill(int(owner.stdout.split()[1].rstrip(",)")), signal.SIGTERM)
            wait_for("the started window to end", lambda: not self.window_on_bus())
        self.bus.terminate()
        self.bus.wait()
        self.bus.stdout.close()
        self.home.cleanup()

    def start_window(self, *args):
        window = subprocess.Popen([self.pellux, *args], env=self.env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        self.windows.append(window)
        wait_for("the window on the bus", self.window_on_bus)
        return window

    def window_on_bus(self):
        answer = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                           APP_ID, destination="org.freedesktop.DBus")
        return answer.stdout.strip() == "(true,)"

    def call(self, *args, destination=APP_ID):
        return subprocess.run(["gdbus", "call", "--session", "--dest", destination, "--object-path", args[1],
                               "--method", args[2], *args[3:]], capture_output=True, text=True, env=self.env)

    def open_uris(self, uris):
        uri_list = "[" + ", ".join(repr(uri) for uri in uris) + "]"
        return self.call(APP_ID, PATH_ON_BUS, "org.freedesktop.Application.Open", uri_list, "@a{sv} {}")

    def second_start(self, *args):
        return subprocess.run([self.pellux, *args], capture_output=True, text=True, env=self.env, timeout=WAIT)

    def bookmarks(self):
        """address -> title of the category's bookmarks; empty while it does not exist."""
        listing = subprocess.run([self.cli_program, "list", CATEGORY], capture_output=True, text=True, env=self.env)
        rows = [line.split("\t") for line in listing.stdout.splitlines()]
        return {row[3]: row[1] for row in rows}

    def wait_for_titles(self, expected):
        wait_for(f"the titles {expected}", lambda: self.bookmarks() == expected)

    def test_one_window_takes_the_addresses_of_every_start(self):
        first, second = self.base + "/page/first", self.base + "/page/second"
        self.start_window(first)

        handed = self.second_start(second, link(self.base + "/page/linked", "Given"))
        self.assertEqual(handed.returncode, 0, handed.stderr)
        raised = self.second_start()
        self.assertEqual(raised.returncode, 0, raised.stderr)

        self.wait_for_titles({first: "Page first", second: "Page second", self.base + "/page/linked": "Page linked"})
        self.assertIsNone(self.windows[0].poll())

    def test_without_a_session_bus_the_window_runs_alone(self):
        alone = dict(self.env)
        del alone["DBUS_SESSION_BUS_ADDRESS"]
        alone.pop("DISPLAY", None)  # no bus started for it either
        address = self.base + "/page/alone"
        self.windows.append(subprocess.Popen([self.pellux, address], env=alone, stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL))
        self.wait_for_titles({address: "Page alone"})
        self.assertIsNone(self.windows[0].poll())

    def test_link_title_stays_until_the_page_gives_its_own(self):
        self.start_window()
        answer = self.open_uris([link(self.base + "/page/found", "Given"), link(self.base + "/missing", "Kept")])
        self.assertEqual(answer.returncode, 0, answer.stderr)
        self.wait_for_titles({self.base + "/page/found": "Page found", self.base + "/missing": "Kept"})

    def test_links_that_are_no_web_address_add_nothing_and_are_told(self):
        self.start_window()
        refused = [
            "pellux:add?url=file:///etc/passwd",
            link("javascript:alert(document.cookie)"),
            "javascript:alert(1)",
            "pellux:add?title=No%20address",
        ]
        for uri in refused:
            with self.subTest(uri=uri):
                answer = self.open_uris([uri])
                self.assertNotEqual(answer.returncode, 0)
                self.assertIn("was refused", answer.stderr)
        handed = self.second_start("pellux:add?url=file:///etc/passwd")
        self.assertEqual(handed.returncode, 1)
        self.assertIn("“file:///etc/passwd” is no http or https address", handed.stderr)
        # An Open is answered once the window has written what it takes: nothing of the above. A web
        # address after them still goes in (four links: within the bound, whatever the time they took).
        self.assertEqual(self.bookmarks(), {})
        self.assertEqual(self.open_uris([self.base + "/page/after"]).returncode, 0)
        self.wait_for_titles({self.base + "/page/after": "Page after"})

    def test_burst_of_links_is_bounded(self):
        self.start_window()
        burst = [link(self.base + f"/page/{i}") for i in range(1000)]
        answer = self.open_uris(burst)
        self.assertNotEqual(answer.returncode, 0)
        self.assertIn("995 pellux: links were refused: Pellux takes at most 5 a second", answer.stderr)
        self.wait_for_titles({self.base + f"/page/{i}": f"Page {i}" for i in range(5)})

    def test_desktop_hands_links_to_the_running_window(self):
        query = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/pellux"], capture_output=True,
                               text=True, env=self.desktop_env)
        self.assertEqual(query.stdout.strip(), APP_ID + ".desktop")
        self.start_window()
        opened = subprocess.run(["gio", "open", link(self.base + "/page/desktop", "From the browser")],
                                capture_output=True, text=True, env=self.desktop_env, timeout=WAIT)
        self.assertEqual(opened.returncode, 0, opened.stderr)
        self.wait_for_titles({self.base + "/page/desktop": "Page desktop"})

    def test_desktop_starts_the_window_for_a_link(self):
        opened = subprocess.run(["gio", "open", link(self.base + "/page/started")], capture_output=True, text=True,
                                env=self.desktop_env, timeout=WAIT)
        self.assertEqual(opened.returncode, 0, opened.stderr)
        self.wait_for_titles({self.base + "/page/started": "Page started"})


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
