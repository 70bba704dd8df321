#!/usr/bin/env python3
"""Bulk speed of pellux-cli, client and server on one machine.

  import N    generates N sites, serves them with nginx on loopback, writes a binary Safari file
              naming them all, runs `pellux-cli import-safari` on a fresh home and checks that every
              bookmark got its title and its icon step; prints bookmarks per second, CPU time, peak
              memory and the most sockets the client held open. Before the first import and after
              each one bench_curl_fetch (bench/curl_fetch.cpp: libcurl's multi interface alone, the
              client's bounds) fetches the same pages and icons, both programs timed from start to
              exit, and pellux-cli's rate is given as a share of the mean of the two around it.
  startup     times `pellux-cli categories` on an empty database and on 100,000 bookmarks in
              100 categories.
  listing     runs bench_store: a 20,000-row category listed first and again with cached icons.
  window N    serves N sites as `import N` does and imports them through an offscreen main window
              (bench_window_lateness) while a 10 ms timer on the window's thread notes how late
              each tick fires; prints the ticks' median, 99th percentile and worst lateness.
              --window-bench names the program, once per build to compare (they take turns).
  check N     imports N sites as `import N` does (one run), then takes every tenth site away (half
              of them answer 404, half refuse the connection; with --names all answer 404), times
              `pellux-cli check` over the N bookmarks and checks that the dead ones it reports are
              exactly the sites taken away; prints its rate beside the import's.

With no arguments: import 1000, import 5000, startup and listing.

The world the sites live in:
  --scheme http|https   https: the script makes a CA of its own and server certificates signed by
                        it with openssl (EC P-256; named sites share one for *.pellux.test, addresses
                        have one per 250 of them in their IP names); nginx serves `ssl http2`, and
                        pellux-cli and bench_curl_fetch trust that CA alone through SSL_CERT_DIR (a
                        folder hashed by `openssl rehash`) or, with --trust file, SSL_CERT_FILE.
  --names               sites are named (site00042.pellux.test), all on 127.0.0.1 and one port,
                        one nginx server block each (virtual hosts by server_name), nginx writing
                        its access log. The names resolve through /etc/hosts: the script appends
                        a marked block of N lines and removes it when it ends, on errors, Ctrl-C
                        and SIGTERM too (a block left by a killed run goes at the next run). This
                        needs root. Without --names each site has an address of its own
                        (127.1.x.y), nothing resolves, and the access log is off.
  --access-log/--no-access-log  overrides the mode's default.

Everything else lives in a temporary folder; no other system file is touched. Python's standard
library only, plus nginx, openssl and sqlite3.
"""

import argparse
import contextlib
import json
import os
import plistlib
import random
import shlex
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NGINX = shutil.which("nginx") or "/usr/sbin/nginx"
COLLECTION = "BookmarksBar"
CLIENT_BOUND = 32  # HttpClient::Options::maxParallel

# ---------------------------------------------------------------- favicons


def png(width, height, rgba):
    """A PNG file from rows of (r, g, b, a) tuples."""

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rgba)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def bmp_entry(size, bits, pixels, opaque, palette=None):
    """An ICO image: info header, palette, colour rows and AND mask, bottom row first.
    pixels[y][x] is a palette index (bits <= 8) or an (r, g, b, a) tuple."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, len(palette or ()), 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette or ())
    stride = (size * bits + 31) // 32 * 4
    mask_stride = (size + 31) // 32 * 4
    colour, mask = b"", b""
    for y in reversed(range(size)):
        row = bytearray(stride)
        mask_row = bytearray(mask_stride)
        for x in range(size):
            value = pixels[y][x]
            if bits == 32:
                r, g, b, a = value
                row[x * 4 : x * 4 + 4] = bytes((b, g, r, a))
            elif bits == 24:
                r, g, b, _ = value
                row[x * 3 : x * 3 + 3] = bytes((b, g, r))
            elif bits == 8:
                row[x] = value
            elif bits == 4:
                row[x // 2] |= value << (4 if x % 2 == 0 else 0)
            if not opaque[y][x]:
                mask_row[x // 8] |= 0x80 >> (x % 8)
        colour += bytes(row)
        mask += bytes(mask_row)
    return header + table + colour + mask


def ico(entries):
    """An ICO file from (size, bits, image bytes) entries."""
    directory = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    data = b""
    for size, bits, image in entries:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, bits, len(image), offset + len(data))
        data += image
    return directory + data


def disc(size, inset=1):
    centre = (size - 1) / 2
    radius = size / 2 - inset
    return [[(x - centre) ** 2 + (y - centre) ** 2 <= radius * radius for x in range(size)] for y in range(size)]


def favicon(kind, rng):
    """The favicon.ico bytes of one kind, in colours of the site's own; None when missing."""
    base = (rng.randrange(256), rng.randrange(256), rng.randrange(256))

    def rgba(size, alpha):
        inside = disc(size)
        return [
            [
                ((base[0] + 4 * x) % 256, (base[1] + 4 * y) % 256, base[2], alpha(x, y) if inside[y][x] else 0)
                for x in range(size)
            ]
            for y in range(size)
        ]

    if kind == "alpha16":
        pixels = rgba(16, lambda x, y: 80 + 10 * x)
        return ico([(16, 32, bmp_entry(16, 32, pixels, [[p[3] > 0 for p in row] for row in pixels]))])
    if kind == "palette":
        palette = [((base[0] + 16 * i) % 256, (base[1] + 9 * i) % 256, (base[2] * i) % 256) for i in range(16)]
        small = [[(x + y) % 16 for x in range(16)] for y in range(16)]
        large = [[(x // 2 + y // 3) % 16 for x in range(32)] for y in range(32)]
        palette256 = palette + [(i, i, i) for i in range(240)]
        return ico(
            [
                (16, 4, bmp_entry(16, 4, small, disc(16), palette)),
                (32, 8, bmp_entry(32, 8, large, disc(32), palette256)),
            ]
        )
    if kind == "only32":
        pixels = rgba(32, lambda x, y: 255)
        return ico([(32, 24, bmp_entry(32, 24, pixels, disc(32)))])
    if kind == "png":
        return ico([(16, 32, png(16, 16, rgba(16, lambda x, y: 255 - 8 * y))), (32, 32, png(32, 32, rgba(32, lambda x, y: 200)))])
    return None


# ---------------------------------------------------------------- pages

WORDS = (
    "bookmark archive garden river network coffee library station harbour window morning letter "
    "theatre market festival journey picture kitchen mountain travel science history music island"
).split()

# (entity text in the page, what it decodes to)
TITLE_PARTS = [
    ("&amp;", "&"),
    ("&eacute;", "\u00e9"),
    ("&ndash;", "\u2013"),
    ("&#8220;", "\u201c"),
    ("&#x201D;", "\u201d"),
    ("&quot;", '"'),
    ("&copy;", "\u00a9"),
    ("&uuml;", "\u00fc"),
]


def page(index, rng):
    """The site's index.html and the title the bookmark must get."""
    words = rng.sample(WORDS, 3)
    encoded, decoded = rng.sample(TITLE_PARTS, 2)
    title_html = f"{words[0].title()} {encoded[0]} {words[1].title()} {decoded[0]} No. {index}"
    title_text = f"{words[0].title()} {encoded[1]} {words[1].title()} {decoded[1]} No. {index}"
    head = f"""<!DOCTYPE html>
<html lang="en">
<head>
  <meta charset="utf-8">
  <meta name="viewport" content="width=device-width, initial-scale=1">
  <meta http-equiv="X-UA-Compatible" content="IE=edge">
  <title>{title_html}</title>
  <meta name="keywords" content="{', '.join(words)}, site {index}">
  <meta name="description" content="The {words[2]} pages of site {index} &ndash; news and notes.">
  <meta property="og:title" content="{words[0]}">
  <link rel="stylesheet" href="/static/site.css?v={index}">
  <link rel="alternate" type="application/rss+xml" href="/feed.xml">
  <script>window.dataLayer = window.dataLayer || []; function gtag(){{dataLayer.push(arguments);}}</script>
  <style>body {{ font-family: sans-serif; margin: 0 auto; max-width: 60em; }} .nav a {{ padding: 0 1em; }}</style>
</head>
"""
    body = ["<body>\n<div class=\"nav\"><a href=\"/\">Home</a><a href=\"/about\">About</a></div>\n"]
    size = rng.randint(5, 50) * 1024
    length = 0
    while length < size:
        paragraph = "<p>" + " ".join(rng.choice(WORDS) for _ in range(60)) + "</p>\n"
        body.append(paragraph)
        length += len(paragraph)
    body.append("</body>\n</html>\n")
    return (head + "".join(body)).encode("utf-8"), title_text


# ---------------------------------------------------------------- sites and server

NAME_DOMAIN = "pellux.test"  # reserved for testing: never a real site
NAMED_ADDRESS = "127.0.0.1"  # where every named site lives
GROUP = 250  # addresses 127.1.g.1 to 127.1.g.250 share a server block and a certificate


def free_port(address="127.0.0.1"):
    with socket.socket() as s:
        s.bind((address, 0))
        return s.getsockname()[1]


def site_address(index):
    # 127.1.0.1 onwards: every 127/8 address is loopback
    return f"127.1.{index // GROUP}.{index % GROUP + 1}"


def site_name(index):
    return f"site{index:05d}.{NAME_DOMAIN}"


class World:
    """How the sites are reached: scheme, one address per site or named sites on one address, and
    whether nginx logs each request."""

    def __init__(self, scheme="http", names=False, access_log=None, trust="dir", spread=False):
        self.scheme = scheme
        self.names = names
        self.spread = names and spread  # each name on an address of its own
        self.access_log = names if access_log is None else access_log
        self.trust = trust

    def __str__(self):
        sites = "one address per site"
        if self.names:
            sites = f"named sites on {'one address each' if self.spread else NAMED_ADDRESS} (/etc/hosts)"
        tls = f", test CA through SSL_CERT_{'DIR' if self.trust == 'dir' else 'FILE'}" if self.scheme == "https" else ""
        return f"{self.scheme}, {sites}, access log {'on' if self.access_log else 'off'}{tls}"


def openssl(*args, cwd):
    result = subprocess.run(["openssl", *args], cwd=cwd, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"openssl {' '.join(args[:2])} failed: {result.stderr}")


class Certificates:
    """A test CA of our own and server certificates signed by it, in folder. Named sites share one
    certificate for *.pellux.test; addresses have one per group of 250 (IP names can have no
    wildcard, and a certificate of 5,000 addresses would weigh on every handshake)."""

    def __init__(self, folder, trust):
        self.folder = folder
        os.makedirs(folder)
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
        openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "7",
                "-subj", "/CN=Pellux bench CA", "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
        openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", "server.key", cwd=folder)
        self.key = os.path.join(folder, "server.key")
        if trust == "dir":
            # A folder of its own, hashed as OpenSSL looks issuers up: nothing else is trusted.
            trusted = os.path.join(folder, "trusted")
            os.makedirs(trusted)
            shutil.copy(os.path.join(folder, "ca.pem"), trusted)
            openssl("rehash", trusted, cwd=folder)
            self.env = {"SSL_CERT_DIR": trusted}
        else:
            self.env = {"SSL_CERT_FILE": os.path.join(folder, "ca.pem")}

    def issue(self, name, alt_names):
        """A certificate for the subject alternative names ("DNS:..." or "IP:..."); its path."""
        with open(os.path.join(self.folder, f"{name}.ext"), "w") as f:
            f.write(
                "basicConstraints = CA:FALSE\nkeyUsage = critical, digitalSignature\n"
                f"extendedKeyUsage = serverAuth\nsubjectAltName = {', '.join(alt_names)}\n"
            )
        openssl("req", "-new", "-key", "server.key", "-subj", f"/CN={name}", "-out", f"{name}.csr", cwd=self.folder)
        openssl("x509", "-req", "-in", f"{name}.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial",
                str(random.getrandbits(63)), "-days", "7", "-extfile", f"{name}.ext", "-out", f"{name}.pem",
                cwd=self.folder)
        return os.path.join(self.folder, f"{name}.pem")


class Sites:
    """N sites under one folder, served by an nginx of their own."""

    KINDS = ["alpha16", "palette", "only32", "png"]

    def __init__(self, folder, count, world, seed=1):
        self.folder = folder
        self.world = world
        self.port = free_port()
        self.hosts = [site_name(i) if world.names else site_address(i) for i in range(count)]
        # where each host's server listens
        self.addresses = [NAMED_ADDRESS if world.names and not world.spread else site_address(i) for i in range(count)]
        self.expected = {}  # bookmark address -> (title, has icon)
        self.refused = set()  # hosts whose server no longer listens
        roots = os.path.join(folder, "sites")
        for index, host in enumerate(self.hosts):
            rng = random.Random(seed * 1_000_003 + index)
            root = os.path.join(roots, host)
            os.makedirs(root)
            body, title = page(index, rng)
            with open(os.path.join(root, "index.html"), "wb") as f:
                f.write(body)
            kind = "missing" if rng.random() < 0.10 else rng.choice(self.KINDS)
            icon = favicon(kind, rng)
            if icon:
                with open(os.path.join(root, "favicon.ico"), "wb") as f:
                    f.write(icon)
            hops = rng.random()
            path = "/r2/" if hops < 0.06 else "/r1/" if hops < 0.15 else "/"
            self.expected[f"{world.scheme}://{host}:{self.port}{path}"] = (title, icon is not None)
        self.certificates = Certificates(os.path.join(folder, "tls"), world.trust) if world.scheme == "https" else None
        for path, _, _ in os.walk(folder):
            os.chmod(path, 0o755)  # nginx's workers drop root and must still read the sites

    def environment(self, base):
        """base with the test CA as the only trust for https: an SSL_CERT_FILE or SSL_CERT_DIR set
        outside (often the whole system bundle) would be read instead, or as well."""
        env = dict(base)
        if self.certificates:
            env.pop("SSL_CERT_FILE", None)
            env.pop("SSL_CERT_DIR", None)
            env.update(self.certificates.env)
        return env

    def servers(self):
        """The server blocks of nginx's configuration."""
        https = self.world.scheme == "https"
        ssl = " ssl http2" if https else ""
        # one hop with an absolute Location, one with a relative one
        redirects = (
            "    location = /r2/ {{ return 301 $scheme://{host}:$server_port/r1/; }}\n"
            "    location = /r1/ {{ return 302 /; }}\n"
        )
        if self.world.names:
            certificate = self.certificates.issue("named", [f"DNS:*.{NAME_DOMAIN}"]) if https else None
            blocks = [f"  ssl_certificate {certificate};\n  ssl_certificate_key {self.certificates.key};\n"] if https else []
            for host, address in zip(self.hosts, self.addresses):
                blocks.append(
                    f"  server {{\n    listen {address}:{self.port}{ssl};\n    server_name {host};\n"
                    f"    root {self.folder}/sites/{host};\n" + redirects.format(host="$host") + "  }\n"
                )
            return "".join(blocks)
        blocks = []
        for start in range(0, len(self.hosts), GROUP):
            group = self.hosts[start : start + GROUP]
            listens = "".join(f"    listen {host}:{self.port}{ssl};\n" for host in group if host not in self.refused)
            tls = ""
            if https:
                certificate = self.certificates.issue(f"group{start // GROUP}", [f"IP:{host}" for host in group])
                tls = f"    ssl_certificate {certificate};\n    ssl_certificate_key {self.certificates.key};\n"
            blocks.append(
                f"  server {{\n{listens}{tls}    root {self.folder}/sites/$server_addr;\n"
                + redirects.format(host="$server_addr")
                + "  }\n"
            )
        return "".join(blocks)

    def take_away(self, every=10):
        """Takes every tenth site away: its folder goes (nginx answers 404), or, for every other one
        when each site has an address of its own, its server stops listening. Call before start().
        Returns bookmark address -> the reason pellux-cli must give."""
        gone = {}
        for index, address in list(enumerate(self.expected))[::every]:
            host = self.hosts[index]
            if not self.world.names and (index // every) % 2:
                self.refused.add(host)
                gone[address] = "Connection refused"
            else:
                shutil.rmtree(os.path.join(self.folder, "sites", host))
                gone[address] = "Not found (404)"
        return gone

    def start(self):
        prefix = os.path.join(self.folder, "nginx")
        os.makedirs(os.path.join(prefix, "logs"), exist_ok=True)
        self.access_log = os.path.join(prefix, "logs", "access.log")
        # Each line names the connection the request came over, so the log tells connections too.
        access_log = f"access_log {self.access_log} connection" if self.world.access_log else "access_log off"
        names_hash = 1 << max(9, (2 * len(self.hosts)).bit_length())
        conf = os.path.join(prefix, "nginx.conf")
        with open(conf, "w") as f:
            f.write(
                f"""daemon off;
worker_processes 1;
worker_rlimit_nofile 65536;
pid {prefix}/nginx.pid;
error_log {prefix}/logs/error.log;
events {{ worker_connections 16384; }}
http {{
  log_format connection $connection;
  {access_log};
  sendfile on;
  open_file_cache max=20000 inactive=60s;
  server_names_hash_max_size {names_hash};
  server_names_hash_bucket_size 64;
  client_body_temp_path {prefix}/body;
  proxy_temp_path {prefix}/proxy;
  fastcgi_temp_path {prefix}/fastcgi;
  uwsgi_temp_path {prefix}/uwsgi;
  scgi_temp_path {prefix}/scgi;
  types {{ text/html html; image/x-icon ico; }}
  default_type application/octet-stream;
{self.servers()}}}
"""
            )
        self.nginx = subprocess.Popen([NGINX, "-p", prefix, "-c", conf], stderr=subprocess.PIPE)
        deadline = time.time() + 60
        listening = [a for a, host in zip(self.addresses, self.hosts) if host not in self.refused]
        while not reachable(listening[-1], self.port):
            if time.time() > deadline or self.nginx.poll() is not None:
                raise RuntimeError("nginx did not start: " + self.nginx.stderr.read().decode(errors="replace"))
            time.sleep(0.1)

    def cpu_seconds(self):
        """CPU time nginx's workers have used so far."""
        ticks = 0
        with open(f"/proc/{self.nginx.pid}/task/{self.nginx.pid}/children") as f:
            for worker in f.read().split():
                with open(f"/proc/{worker}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                ticks += int(fields[11]) + int(fields[12])
        return ticks / os.sysconf("SC_CLK_TCK")

    def logged(self):
        """The access log's lines so far, each the number of the connection a request came over;
        None when the log is off."""
        if not self.world.access_log:
            return None
        try:
            with open(self.access_log, "rb") as f:
                return f.read().split()
        except OSError:
            return []

    def stop(self):
        self.nginx.terminate()
        self.nginx.wait(10)


def reachable(host, port):
    try:
        socket.create_connection((host, port), 0.2).close()
        return True
    except OSError:
        return False


class HostsBlock:
    """The site names in /etc/hosts, in a marked block that leaves with the context (on an error
    or Ctrl-C too; a block some killed run left behind goes when the next run begins)."""

    PATH = "/etc/hosts"
    BEGIN = "# >>> pellux bench/bulk_import.py: test sites, removed when it ends"
    END = "# <<< pellux bench/bulk_import.py"

    def __init__(self, names, addresses):
        self.lines = [f"{address} {name}" for name, address in zip(names, addresses)]

    def __enter__(self):
        if not os.access(self.PATH, os.W_OK):
            raise RuntimeError(f"--names needs to write {self.PATH} (run as root)")
        kept, stale = self.without_block(self.read())
        if stale:
            print(f"import: removed a block an earlier run left in {self.PATH}")
        self.write(kept + [self.BEGIN] + self.lines + [self.END])
        return self

    def __exit__(self, *exc):
        kept, _ = self.without_block(self.read())
        self.write(kept)

    def read(self):
        with open(self.PATH) as f:
            return f.read().splitlines()

    def write(self, lines):
        # In place rather than renamed over: in a container the file is often a bind mount.
        with open(self.PATH, "r+") as f:
            f.write("".join(line + "\n" for line in lines))
            f.truncate()

    @classmethod
    def without_block(cls, lines):
        kept, inside, found = [], False, False
        for line in lines:
            if line == cls.BEGIN:
                inside = found = True
            elif line == cls.END and inside:
                inside = False
            elif not inside:
                kept.append(line)
        return kept, found


def lookup_cost(names, samples=300):
    """Microseconds of one getaddrinfo of a site name, as a client's resolver thread pays it."""
    chosen = random.Random(7).sample(names, min(samples, len(names)))
    start = time.perf_counter()
    for name in chosen:
        socket.getaddrinfo(name, 80, type=socket.SOCK_STREAM)
    return (time.perf_counter() - start) / len(chosen) * 1e6


# ---------------------------------------------------------------- the client


class Home:
    """A fresh home for pellux-cli: settings and database in a folder of their own."""

    def __init__(self, folder, cli, environment=lambda env: env):
        self.folder = folder
        self.cli = cli
        os.makedirs(folder, exist_ok=True)
        self.env = environment(
            dict(
                os.environ,
                HOME=folder,
                XDG_CONFIG_HOME=os.path.join(folder, ".config"),
                XDG_DATA_HOME=os.path.join(folder, ".local", "share"),
                QT_QPA_PLATFORM="offscreen",
            )
        )

    def run(self, *args):
        result = subprocess.run([self.cli, *args], env=self.env, capture_output=True, text=True, timeout=600)
        if result.returncode != 0:
            raise RuntimeError(f"pellux-cli {' '.join(args)} failed: {result.stderr}")
        return result.stdout

    @property
    def database(self):
        return os.path.join(self.folder, ".local", "share", "Pellux", "Bookmarks.rsd")


def unix_socket_inodes():
    """Inodes of every Unix socket: a short table, unlike /proc/net/tcp with every site's listener."""
    try:
        with open("/proc/net/unix") as f:
            next(f)
            return {line.split()[6] for line in f}
    except OSError:
        return set()


def process_tree(pid):
    """The process and its descendants: a program run under --wrap is the wrapper's child."""
    pids, index = [pid], 0
    while index < len(pids):
        try:
            for task in os.listdir(f"/proc/{pids[index]}/task"):
                with open(f"/proc/{pids[index]}/task/{task}/children") as f:
                    pids += [int(child) for child in f.read().split()]
        except OSError:
            pass
        index += 1
    return pids


def open_sockets(pid):
    """How many network sockets the process (and any child) holds: its file descriptors that are
    sockets, less the Unix ones (a transport's wake-up pairs and resolver threads' pairs are no
    connection). Cheap enough not to slow down what is measured, unlike reading /proc/net/tcp with
    every site's listening socket in it."""
    # The Unix table read before and after: a pair made or closed while the descriptors are read
    # is in one of them.
    unix = unix_socket_inodes()
    inodes = set()
    for process in process_tree(pid):
        try:
            descriptors = os.listdir(f"/proc/{process}/fd")
        except OSError:
            continue
        for fd in descriptors:
            try:
                target = os.readlink(f"/proc/{process}/fd/{fd}")
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
    if not inodes:
        return 0
    return len(inodes - unix - unix_socket_inodes())


def run_measured(argv, env, what):
    """Runs a program; returns (seconds, its CPU seconds, peak memory in KiB, most network sockets
    open at once, stdout)."""
    out = tempfile.TemporaryFile()
    errors = tempfile.TemporaryFile()
    start = time.monotonic()
    process = subprocess.Popen(argv, env=env, stdout=out, stderr=errors)
    most = 0
    try:
        while True:
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid:
                break
            most = max(most, open_sockets(process.pid))
            time.sleep(0.02)
    except BaseException:
        process.kill()
        process.wait()
        raise
    seconds = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    out.seek(0)
    errors.seek(0)
    output = out.read().decode()
    if process.returncode != 0:
        raise RuntimeError(f"{what} failed ({process.returncode}): " + errors.read().decode(errors="replace")[-4000:] + output[-2000:])
    return seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, most, output


def generate(step, count, world):
    """N sites in a new temporary folder and a Safari file naming them: (folder, sites, file)."""
    folder = tempfile.mkdtemp(prefix=f"pellux-{step}-")
    os.chmod(folder, 0o755)
    print(f"{step}: generating {count} sites ({world}) ...", flush=True)
    sites = Sites(folder, count, world)
    return folder, sites, write_safari(sites, folder)


def bench_import(count, options, world):
    cli = options.cli
    folder, sites, safari = generate("import", count, world)
    try:
        addresses = os.path.join(folder, "addresses.txt")
        with open(addresses, "w") as f:
            f.write("".join(a + "\n" for a in sites.expected))
        bare = options.curl if options.bare else None
        if bare and not os.path.exists(bare):
            print(f"import: {bare} is not built (cmake --build {options.build} --target bench_curl_fetch); "
                  "no comparison with libcurl alone")
            bare = None
        with contextlib.ExitStack() as stack:
            if world.names:
                stack.enter_context(HostsBlock(sites.hosts, sites.addresses))
                with open(HostsBlock.PATH) as f:
                    lines = sum(1 for _ in f)
                print(f"import: {HostsBlock.PATH} has {lines} lines; getaddrinfo of a site name "
                      f"{lookup_cost(sites.hosts):.0f} µs", flush=True)
            sites.start()
            stack.callback(sites.stop)
            results = []
            # The machine's speed drifts by a quarter within a minute; libcurl alone runs before and
            # after each import, and the import is measured against the mean of the two.
            bare_before = bare_once(count, bare, sites, addresses, options.wrap_curl) if bare else None
            for run in range(options.runs):
                rate = None
                if not options.bare_only:
                    rate = import_once(count, cli, sites, safari, os.path.join(folder, f"home{run}"), options.wrap)
                bare_after = bare_once(count, bare, sites, addresses, options.wrap_curl) if bare else None
                bare_rate = (bare_before + bare_after) / 2 if bare_before and bare_after else None
                bare_before = bare_after
                if rate is not None and bare_rate:
                    print(f"import N={count}: pellux-cli at {100 * rate[0] / bare_rate:.0f} % of libcurl alone "
                          f"(the mean of the runs before and after it, {bare_rate:.0f} bookmarks/s)")
                results.append((rate, bare_rate))
        if options.bare_only:
            return all(bare_rate for _, bare_rate in results)
        ok = all(rate is not None for rate, _ in results)
        if ok and options.runs > 1:
            rates = [rate for rate, _ in results]
            line = (f"import N={count}: median of {options.runs} runs {statistics.median(r[0] for r in rates):.0f} "
                    f"bookmarks/s, peak memory at most {max(r[1] for r in rates) / 1024:.1f} MiB")
            bares = [b for _, b in results if b]
            if len(bares) == len(results):
                ratios = [r[0] / b for (r, b) in zip(rates, bares)]
                line += (f"; libcurl alone {statistics.median(bares):.0f} bookmarks/s, "
                         f"pellux-cli at {100 * statistics.median(ratios):.0f} % of it")
            print(line)
        return ok
    finally:
        if options.keep:
            print(f"import: kept {folder}")
        else:
            shutil.rmtree(folder, ignore_errors=True)


def bench_check(count, options, world):
    folder, sites, safari = generate("check", count, world)
    try:
        with contextlib.ExitStack() as stack:
            if world.names:
                stack.enter_context(HostsBlock(sites.hosts, sites.addresses))
            sites.start()
            home = os.path.join(folder, "home")
            imported = import_once(count, options.cli, sites, safari, home, options.wrap)
            sites.stop()
            if imported is None:
                return False
            gone = sites.take_away()
            sites.start()
            stack.callback(sites.stop)
            return check_once(count, Home(home, options.cli, sites.environment), gone, imported[0], options.wrap)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def bench_window(count, options, world):
    folder, sites, safari = generate("window", count, world)
    try:
        with contextlib.ExitStack() as stack:
            if world.names:
                stack.enter_context(HostsBlock(sites.hosts, sites.addresses))
            sites.start()
            stack.callback(sites.stop)
            # Several builds' programs take turns, run after run, as the machine's speed drifts.
            return all(window_once(count, options, program, sites, safari, os.path.join(folder, f"home{run}-{n}"))
                       for run in range(options.runs) for n, program in enumerate(options.window_bench))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def window_once(count, options, program, sites, safari, folder):
    """One import through the window into a fresh home; True when every bookmark came in."""
    home = Home(folder, options.cli, sites.environment)
    load = os.getloadavg()[0]
    try:
        seconds, cpu, peak, sockets, output = run_measured(
            [*options.wrap, program, safari], home.env, "bench_window_lateness"
        )
    except RuntimeError as error:
        print(f"window: {error}")
        return False
    problems = check_rows(home.run("list", COLLECTION), sites.expected)
    for line in output.strip().splitlines():
        print(f"window N={count} {program}: {line}")
    print(f"window N={count}: {count / seconds:.0f} bookmarks/s from start to exit, client CPU {cpu:.2f} s, "
          f"peak memory {peak / 1024:.1f} MiB, at most {sockets} sockets, load before {load:.1f}")
    for problem in problems[:10]:
        print("  " + problem)
    if problems:
        print(f"window: {len(problems)} bookmarks did not reach their title and icon step")
    return not problems


def check_once(count, home, gone, import_rate, wrap):
    """`pellux-cli check` over the imported bookmarks; True when it reported exactly the sites taken
    away, each for its reason, at the import's rate or better."""
    load = os.getloadavg()[0]
    try:
        seconds, cpu, peak, sockets, output = run_measured([*wrap, home.cli, "check"], home.env, "pellux-cli check")
    except RuntimeError as error:
        print(f"check: {error}")
        return False
    lines = output.strip().splitlines()
    reported = {}
    for line in lines[:-1]:
        category, handle, address, reason = line.split("\t")
        reported[address] = reason
    rate = count / seconds
    print(f"check: {lines[-1]}")
    print(
        f"check N={count}: {seconds:.2f} s, {rate:.0f} bookmarks/s, the import before it {import_rate:.0f} "
        f"bookmarks/s ({rate / import_rate:.1f} times); client CPU {cpu / count * 1000:.2f} ms a bookmark, "
        f"peak memory {peak / 1024:.1f} MiB, at most {sockets} sockets, load before {load:.1f}"
    )
    wrong = [f"{a}: reported {reported.get(a)!r}, expected {gone.get(a)!r}" for a in set(gone) | set(reported)
             if reported.get(a) != gone.get(a)]
    for problem in sorted(wrong)[:10]:
        print("  " + problem)
    if wrong:
        print(f"check: {len(wrong)} bookmarks reported wrongly")
    return not wrong and sockets <= CLIENT_BOUND and rate >= import_rate


def write_safari(sites, folder):
    """A binary Safari bookmark file naming every site; its path."""
    safari = os.path.join(folder, "Bookmarks.plist")
    with open(safari, "wb") as f:
        plistlib.dump(
            {"Children": [{"Title": COLLECTION, "Children": [{"URLString": a} for a in sites.expected]}]},
            f,
            fmt=plistlib.FMT_BINARY,
        )
    return safari


def import_once(count, cli, sites, safari, folder, wrap):
    """One import into a fresh home; (its rate, its peak memory in KiB), or None when a bookmark
    went wrong."""
    home = Home(folder, cli, sites.environment)
    load = os.getloadavg()[0]
    server_before = sites.cpu_seconds()
    logged_before = sites.logged()
    try:
        seconds, cpu, peak, sockets, output = run_measured(
            [*wrap, home.cli, "import-safari", safari], home.env, "pellux-cli import-safari"
        )
    except RuntimeError as error:
        print(f"import: {error}")
        return None
    server_cpu = sites.cpu_seconds() - server_before
    summary = output.strip().splitlines()[-1]
    problems = check_rows(home.run("list", COLLECTION), sites.expected)
    print(f"import: {summary}")
    print(
        f"import N={count}: {seconds:.2f} s, {count / seconds:.0f} bookmarks/s, peak memory {peak / 1024:.1f} MiB, "
        f"at most {sockets} sockets open to the sites"
    )
    logged = sites.logged()
    if logged is not None:
        requests = logged[len(logged_before) :]
        traffic = f", {len(requests)} requests logged over {len(set(requests)) / count:.2f} connections a bookmark"
    # Other programs on the machine slow the run down; the client's own CPU time says what it costs.
    print(
        f"import N={count}: client CPU {cpu:.2f} s ({cpu / count * 1000:.2f} ms a bookmark), "
        f"server CPU {server_cpu:.2f} s, load before {load:.1f}"
        + (traffic if logged is not None else "")
    )
    for problem in problems[:10]:
        print("  " + problem)
    if problems:
        print(f"import: {len(problems)} bookmarks did not reach their title and icon step")
    if sockets > CLIENT_BOUND:
        print(f"import: more sockets open than the client's bound of {CLIENT_BOUND}")
    return (count / seconds, peak) if not problems and sockets <= CLIENT_BOUND else None


def bare_once(count, program, sites, addresses, wrap):
    """The same pages and icons fetched by libcurl alone (bench_curl_fetch); its bookmarks a second,
    or None when it failed. The rate is timed as pellux-cli's is, from the start of the process to
    its end; the program's own clock, which leaves out its start-up, is printed beside it."""
    env = sites.environment(os.environ)
    try:
        seconds, cpu, peak, sockets, output = run_measured(
            [*wrap, program, "--parallel", str(CLIENT_BOUND), addresses], env, "bench_curl_fetch"
        )
    except RuntimeError as error:
        print(f"libcurl alone: {error}")
        return None
    result = json.loads(output.strip().splitlines()[-1])
    connections = result["connections"]
    print(
        f"libcurl alone N={count}: {seconds:.2f} s, {result['pages'] / seconds:.0f} bookmarks/s (by its own clock "
        f"{result['seconds']:.2f} s, {result['transfers_per_second']:.0f} pages and icons a second), "
        f"client CPU {cpu / count * 1000:.2f} ms "
        f"a bookmark, peak memory {peak / 1024:.1f} MiB, at most {sockets} sockets, {connections / count:.2f} "
        f"connections a bookmark ({result['http2_transfers']} HTTP/2 transfers); summed over new connections: "
        f"name lookups {result['name_lookup_seconds']:.2f} s, connects {result['connect_seconds']:.2f} s, "
        f"TLS {result['tls_seconds']:.2f} s"
    )
    return result["pages"] / seconds


def check_rows(listing, expected):
    problems = []
    seen = set()
    for line in listing.splitlines():
        handle, title, domain, address, keywords, description, processed, custom = line.split("\t")[:8]
        seen.add(address)
        want = expected.get(address)
        if want is None:
            problems.append(f"{address}: not one of the sites")
        elif title != want[0]:
            problems.append(f"{address}: title {title!r}, expected {want[0]!r}")
        elif processed != "true" or custom != ("true" if want[1] else "false"):
            problems.append(f"{address}: processed {processed}, custom icon {custom}")
    problems += [f"{address}: missing" for address in expected if address not in seen]
    return problems


# ---------------------------------------------------------------- start-up


def fill(home, categories, per_category):
    for index in range(categories):
        home.run("new-category", f"Category {index:03d}")
    tables = home.run("categories").split()
    statements = ["PRAGMA journal_mode = WAL;", "BEGIN;"]
    for number, table in enumerate(tables):
        statements.append(
            f'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {per_category}) '
            f'INSERT INTO "{table}" (fTitle, fAddress, fDomain, fHandle, fKeywords, fDescription, fProcessed, '
            f"fCustomIcon, fFavicon, fFavimask) SELECT 'Page ' || i || ' of site {number}', "
            f"'https://site{number}-' || i || '.example/page', 'https://site{number}-' || i || '.example/', "
            f"CAST(3800000000000000 + {number} * 100000 + i AS TEXT), 'some, keywords', 'A description of the page', "
            f"1, 1, randomblob(300), randomblob(120) FROM n;"
        )
    statements.append("COMMIT;")
    subprocess.run(
        ["sqlite3", home.database], input="\n".join(statements), text=True, check=True, stdout=subprocess.DEVNULL
    )


def time_runs(home, args, runs):
    times = []
    for _ in range(runs):
        start = time.monotonic()
        home.run(*args)
        times.append(time.monotonic() - start)
    return statistics.median(times)


def bench_startup(cli, runs=21):
    folder = tempfile.mkdtemp(prefix="pellux-startup-")
    try:
        empty = Home(os.path.join(folder, "empty"), cli)
        empty.run("categories")  # makes the settings and the database
        full = Home(os.path.join(folder, "full"), cli)
        print("startup: filling 100 categories with 1,000 bookmarks each ...", flush=True)
        fill(full, 100, 1000)
        rows = sum(int(full.run("list", table).count("\n")) for table in full.run("categories").split()[:1])
        base = time_runs(empty, ["categories"], runs)
        loaded = time_runs(full, ["categories"], runs)
        print(
            f"startup: pellux-cli categories, median of {runs}: empty {base * 1000:.1f} ms, "
            f"100,000 bookmarks in 100 categories ({rows} in the first) {loaded * 1000:.1f} ms, "
            f"ratio {loaded / base:.2f}"
        )
        return loaded <= 1.5 * base
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# ---------------------------------------------------------------- listing


def bench_listing(build):
    program = os.path.join(build, "bench", "bench_store")
    if not os.path.exists(program):
        print(f"listing: {program} is not built (ninja -C {build} bench_store)")
        return False
    result = subprocess.run(
        [program, "--benchmark_format=json", "--benchmark_repetitions=3"], capture_output=True, text=True, check=True
    )
    times = {}
    for entry in json.loads(result.stdout)["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            times[entry["run_name"].split("/")[0]] = entry["real_time"]
    first, cached = times["BM_FirstListing"], times["BM_CachedListing"]
    print(
        f"listing: 20,000 rows, median of 3: first {first:.1f} ms, with cached icons {cached:.1f} ms, "
        f"{first / cached:.1f} times faster"
    )
    return first >= 5 * cached


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", nargs="*", help="import N | startup | listing | check N | window N (import 1000, import 5000, startup, listing when none)")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build folder")
    parser.add_argument("--keep", action="store_true", help="keep the sites and the homes of an import")
    parser.add_argument("--runs", type=int, default=3, help="imports of the same sites, each into a fresh home")
    parser.add_argument(
        "--wrap", default="", help="a command put before pellux-cli in an import, e.g. 'perf record -g -o perf.data'"
    )
    parser.add_argument("--scheme", choices=("http", "https"), default="http", help="how the sites are served")
    parser.add_argument("--names", action="store_true", help="named sites on one address, through /etc/hosts")
    parser.add_argument(
        "--access-log", action=argparse.BooleanOptionalAction, default=None,
        help="nginx logs every request (default: with --names only)",
    )
    parser.add_argument(
        "--spread", action="store_true",
        help="with --names: each name on an address of its own, to tell resolving from one destination",
    )
    parser.add_argument("--trust", choices=("dir", "file"), default="dir", help="SSL_CERT_DIR or SSL_CERT_FILE")
    parser.add_argument(
        "--bare", action=argparse.BooleanOptionalAction, default=True,
        help="after each import, fetch the same pages and icons with bench_curl_fetch",
    )
    parser.add_argument("--bare-only", action="store_true", help="run bench_curl_fetch alone, not pellux-cli")
    parser.add_argument("--curl", help="the bench_curl_fetch program (default: in the build folder)")
    parser.add_argument("--wrap-curl", default="", help="a command put before bench_curl_fetch")
    parser.add_argument(
        "--window-bench", action="append",
        help="a bench_window_lateness program (default: the build folder's); given more than once, they take turns",
    )
    options = parser.parse_args()
    options.cli = os.path.join(options.build, "src", "cli", "pellux-cli")
    options.curl = options.curl or os.path.join(options.build, "bench", "bench_curl_fetch")
    options.window_bench = options.window_bench or [os.path.join(options.build, "bench", "bench_window_lateness")]
    options.wrap = shlex.split(options.wrap)
    options.wrap_curl = shlex.split(options.wrap_curl)
    world = World(options.scheme, options.names, options.access_log, options.trust, options.spread)
    # SIGTERM and SIGHUP unwind like Ctrl-C, so that /etc/hosts gets its block removed.
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda number, frame: sys.exit(128 + number))
    what = options.what or ["import", "1000", "import", "5000", "startup", "listing"]
    ok = True
    while what:
        step = what.pop(0)
        if step == "import":
            ok &= bench_import(int(what.pop(0)), options, world)
        elif step == "startup":
            ok &= bench_startup(options.cli)
        elif step == "listing":
            ok &= bench_listing(options.build)
        elif step == "check":
            ok &= bench_check(int(what.pop(0)), options, world)
        elif step == "window":
            ok &= bench_window(int(what.pop(0)), options, world)
        else:
            parser.error(f"unknown step {step}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
