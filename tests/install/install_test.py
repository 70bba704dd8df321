#!/usr/bin/env python3
"""`cmake --install` into a temporary prefix: the programs, the desktop entry (which must pass
desktop-file-validate) and the application icon in every hicolor size."""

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
        result = subprocess.run([CMAKE, "--install", BUILD, "--prefix", cls.prefix.name],
                                capture_output=True, text=True)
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
        for line in ("Type=Application", "Categories=Qt;Network;", "Icon=" + APP_ID, "Exec=pellux"):
            self.assertIn(line, lines)
        self.assertFalse(any(line.startswith("MimeType=") for line in lines))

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
