#!/usr/bin/env python3
"""`cmake --install` into a temporary prefix, as a user with a temporary home: the programs, the
desktop entry (which must pass desktop-file-validate), the application icon in every hicolor size,
the session bus's activation file, and the desktop's handler of pellux: links."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

CMAKE, BUILD = sys.argv[1], sys.argv[2]
APP_ID = "org.pellux.Pellux"
SIZES = [16, 22, 24, 32, 48, 64, 128, 256]


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.TemporaryDirectory(prefix="pellux-install-")
        # The install registers the handler of pellux: links in the user's settings: those of a
        # home of its own, whose data folder is the prefix's.
        cls.env = dict(os.environ, HOME=cls.prefix.name, XDG_CONFIG_HOME=os.path.join(cls.prefix.name, "config"),
                       XDG_DATA_HOME=os.path.join(cls.prefix.name, "share"))
        result = subprocess.run([CMAKE, "--install", BUILD, "--prefix", cls.prefix.name],
                                capture_output=True, text=True, env=cls.env)
        if result.returncode != 0:
            raise RuntimeError(result.stdout + result.stderr)

    @classmethod
    def tearDownClass(cls):
        cls.prefix.cleanup()

    def path(self, *parts):
        return os.path.join(self.prefix.name, *parts)

    def test_programs_are_installed_and_run(self):
        for program in ("pellux", "pellux-cli"):
            with self.subTest(program=program):
                self.assertTrue(os.access(self.path("bin", program), os.X_OK))
        help_text = subprocess.run([self.path("bin", "pellux-cli"), "--help"], capture_output=True, text=True)
        self.assertEqual(help_text.returncode, 0)

    def test_desktop_entry_validates(self):
        entry = self.path("share", "applications", APP_ID + ".desktop")
        result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(entry) as f:
            lines = f.read().splitlines()
        for line in ("Type=Application", "Categories=Qt;Network;", "Icon=" + APP_ID, "Exec=pellux %U",
                     "DBusActivatable=true", "MimeType=x-scheme-handler/pellux;"):
            self.assertIn(line, lines)

    def test_bus_starts_the_installed_program(self):
        with open(self.path("share", "dbus-1", "services", APP_ID + ".service")) as f:
            lines = f.read().splitlines()
        self.assertEqual(lines, ["[D-BUS Service]", "Name=" + APP_ID, "Exec=" + self.path("bin", "pellux")])

    def test_pellux_links_go_to_the_desktop_entry(self):
        query = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/pellux"],
                               capture_output=True, text=True, env=self.env)
        self.assertEqual(query.stdout.strip(), APP_ID + ".desktop", query.stderr)

    def test_icon_in_every_size(self):
        self.assertTrue(os.path.isfile(self.path("share", "icons", "hicolor", "scalable", "apps", APP_ID + ".svg")))
        for size in SIZES:
            with self.subTest(size=size):
                with open(self.path("share", "icons", "hicolor", f"{size}x{size}", "apps", APP_ID + ".png"), "rb") as f:
                    png = f.read()
                self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(struct.unpack(">II", png[16:24]), (size, size))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
