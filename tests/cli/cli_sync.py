#!/usr/bin/env python3
"""pellux-cli sync-setup and sync end to end: homes of their own in a temporary folder, syncing through
a shared folder, their databases read with sqlite3. No network."""

import os
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

CLI = sys.argv[1] if len(sys.argv) > 1 else "pellux-cli"


class Home:
    def __init__(self, root, name):
        self.path = os.path.join(root, name)
        os.makedirs(self.path)
        self.env = dict(os.environ, HOME=self.path, XDG_CONFIG_HOME=os.path.join(self.path, "config"),
                        XDG_DATA_HOME=os.path.join(self.path, "data"), QT_QPA_PLATFORM="offscreen")
        self.database = os.path.join(self.path, "data", "Pellux", "Bookmarks.rsd")

    def run(self, *args):
        return subprocess.run([CLI, *args], env=self.env, capture_output=True, text=True, timeout=120)

    def start(self, *args):
        return subprocess.Popen([CLI, *args], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def insert(self, table, rows):
        """rows: (handle, address, title)"""
        with sqlite3.connect(self.database) as db:
            db.executemany(f'INSERT INTO "{table}" (fHandle, fAddress, fTitle, fVisists) VALUES (?, ?, ?, 1)', rows)

    def bookmarks(self):
        with sqlite3.connect(self.database) as db:
            tables = [t for (t,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")]
            return sorted((t, *row) for t in tables
                          for row in db.execute(f'SELECT fHandle, fAddress, fTitle, fVisists FROM "{t}"'))


class CliSync(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.folder = os.path.join(self.tmp.name, "shared")
        os.makedirs(self.folder)
        self.a = Home(self.tmp.name, "a")
        self.b = Home(self.tmp.name, "b")
        for home in (self.a, self.b):
            self.assertEqual(home.run("sync-setup", self.folder).returncode, 0)
        self.assertEqual(self.a.run("new-category", "Work").returncode, 0)

    def tearDown(self):
        self.tmp.cleanup()

    def sync(self, home, *args):
        result = home.run("sync", *args)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def test_setup_refuses_what_cannot_be_used(self):
        with socket.socket() as closed:  # a loopback port that nothing listens on
            closed.bind(("127.0.0.1", 0))
            server = f"http://127.0.0.1:{closed.getsockname()[1]}/bookmarks/"
        for place, message in ((server, "The server could not be reached"),
                               (os.path.join(self.tmp.name, "missing"), "does not exist")):
            result = self.a.run("sync-setup", place)
            self.assertEqual(result.returncode, 1)
            self.assertIn(message, result.stderr)
        self.sync(self.a)  # the folder set before is still the place

    def test_two_homes_sync_through_a_folder_and_a_dry_run_changes_nothing(self):
        self.a.insert("Work", [("h1", "https://one.example/", "One"), ("h2", "https://two.example/", "Two")])
        out = self.sync(self.a)
        self.assertIn("sent: added https://one.example/ (Work)", out)
        self.assertIn("received 0 changes, sent 2", out)

        dry = self.b.run("sync", "--dry-run")
        self.assertEqual(dry.returncode, 0, dry.stderr)
        self.assertIn("would receive: added https://two.example/ (Work)", dry.stdout)
        self.assertEqual(self.b.bookmarks(), [])

        self.assertIn("received: added https://two.example/ (Work)", self.sync(self.b))
        self.assertEqual(self.b.bookmarks(), self.a.bookmarks())
        self.assertEqual(os.listdir(self.folder), ["Pellux-sync.json"])

    def test_deleting_over_a_fifth_needs_yes(self):
        self.a.insert("Work", [(f"h{i}", f"https://{i}.example/", str(i)) for i in range(5)])
        self.sync(self.a)
        self.sync(self.b)
        self.assertEqual(self.b.run("delete", "Work", "h0", "h1").returncode, 0)
        self.sync(self.b)
        before = self.a.bookmarks()
        refused = self.a.run("sync")
        self.assertEqual(refused.returncode, 1)
        self.assertIn("would delete 2 of the 5 bookmarks", refused.stderr)
        self.assertEqual(self.a.bookmarks(), before)
        out = self.sync(self.a, "--yes")
        self.assertIn("received: deleted https://0.example/ (Work)", out)
        self.assertIn("backup: ", out)
        self.assertEqual(len(self.a.bookmarks()), 3)

    def test_a_killed_sync_is_completed_by_the_next(self):
        rows = [(f"a{i}", f"https://a{i}.example/", f"A {i}") for i in range(3000)]
        self.a.insert("Work", rows)
        self.sync(self.b)
        self.b.run("new-category", "Work")
        self.b.insert("Work", [(f"b{i}", f"https://b{i}.example/", f"B {i}") for i in range(500)])
        self.sync(self.b)
        # Stopped at whatever point the signal meets it; the sync after it must finish the work.
        for delay in (0.05, 0.2, 0.5):
            process = self.a.start("sync", "--yes")
            time.sleep(delay)
            process.send_signal(signal.SIGKILL)
            process.wait()
        self.sync(self.a)
        self.sync(self.b)
        self.sync(self.a)
        self.assertEqual(self.a.bookmarks(), self.b.bookmarks())
        self.assertEqual(len(self.a.bookmarks()), 3500)
        self.assertTrue(all(row[4] == 1 for row in self.a.bookmarks()))  # no visit counted twice


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
