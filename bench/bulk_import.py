#!/usr/bin/env python3
"""Bulk speed of pellux-cli, client and server on one machine.

  import N    generates N sites, serves them with nginx on loopback (one address per site, so that
              each has a favicon of its own), writes a binary Safari file naming them all, runs
              `pellux-cli import-safari` on a fresh home and checks that every bookmark got its
              title and its icon step; prints bookmarks per second, peak memory and the most
              sockets the client held open.
  startup     times `pellux-cli categories` on an empty database and on 100,000 bookmarks in
              100 categories.
  listing     runs bench_store: a 20,000-row category listed first and again with cached icons.

With no arguments: import 1000, import 5000, startup and listing. Everything lives in a temporary
folder; no system file is touched. Python's standard library only, plus nginx and sqlite3.
"""

import argparse
import json
import os
import plistlib
import random
import shlex
import shutil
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


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def site_address(index):
    # 127.1.0.1 onwards: every 127/8 address is loopback
    return f"127.1.{index // 250}.{index % 250 + 1}"


class Sites:
    """N sites under one folder, served by an nginx of their own."""

    KINDS = ["alpha16", "palette", "only32", "png"]

    def __init__(self, folder, count, seed=1):
        self.folder = folder
        self.port = free_port()
        self.expected = {}  # bookmark address -> (title, has icon)
        roots = os.path.join(folder, "sites")
        for index in range(count):
            rng = random.Random(seed * 1_000_003 + index)
            host = site_address(index)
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
            self.expected[f"http://{host}:{self.port}{path}"] = (title, icon is not None)
        for path, _, _ in os.walk(folder):
            os.chmod(path, 0o755)  # nginx's workers drop root and must still read the sites

    def start(self):
        prefix = os.path.join(self.folder, "nginx")
        os.makedirs(os.path.join(prefix, "logs"))
        listens = "".join(f"    listen {address.split('/')[2]};\n" for address in self.expected)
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
  access_log off;
  sendfile on;
  open_file_cache max=20000 inactive=60s;
  client_body_temp_path {prefix}/body;
  proxy_temp_path {prefix}/proxy;
  fastcgi_temp_path {prefix}/fastcgi;
  uwsgi_temp_path {prefix}/uwsgi;
  scgi_temp_path {prefix}/scgi;
  types {{ text/html html; image/x-icon ico; }}
  default_type application/octet-stream;
  server {{
{listens}    root {self.folder}/sites/$server_addr;
    # one hop with an absolute Location, one with a relative one
    location = /r2/ {{ return 301 http://$server_addr:$server_port/r1/; }}
    location = /r1/ {{ return 302 /; }}
  }}
}}
"""
            )
        self.nginx = subprocess.Popen([NGINX, "-p", prefix, "-c", conf], stderr=subprocess.PIPE)
        last = next(reversed(self.expected)).split("/")[2].split(":")[0]
        deadline = time.time() + 30
        while not reachable(last, self.port):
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

    def stop(self):
        self.nginx.terminate()
        self.nginx.wait(10)


def reachable(host, port):
    try:
        socket.create_connection((host, port), 0.2).close()
        return True
    except OSError:
        return False


# ---------------------------------------------------------------- the client


class Home:
    """A fresh home for pellux-cli: settings and database in a folder of their own."""

    def __init__(self, folder, cli):
        self.folder = folder
        self.cli = cli
        os.makedirs(folder, exist_ok=True)
        self.env = dict(
            os.environ,
            HOME=folder,
            XDG_CONFIG_HOME=os.path.join(folder, ".config"),
            XDG_DATA_HOME=os.path.join(folder, ".local", "share"),
            QT_QPA_PLATFORM="offscreen",
        )

    def run(self, *args):
        result = subprocess.run([self.cli, *args], env=self.env, capture_output=True, text=True, timeout=600)
        if result.returncode != 0:
            raise RuntimeError(f"pellux-cli {' '.join(args)} failed: {result.stderr}")
        return result.stdout

    @property
    def database(self):
        return os.path.join(self.folder, ".local", "share", "Pellux", "Bookmarks.rsd")


def open_sockets(pid):
    """How many sockets the process holds. pellux-cli opens none but its connections to the sites;
    counting its file descriptors is cheap enough not to slow down what is measured (reading
    /proc/net/tcp, with every site's listening socket in it, was not)."""
    count = 0
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                count += os.readlink(f"/proc/{pid}/fd/{fd}").startswith("socket:[")
            except OSError:
                pass
    except OSError:
        pass
    return count


def run_measured(home, args, wrap=()):
    """Runs pellux-cli; returns (seconds, its CPU seconds, peak memory in KiB, most sockets open at
    once, stdout)."""
    out = tempfile.TemporaryFile()
    errors = tempfile.TemporaryFile()
    start = time.monotonic()
    process = subprocess.Popen([*wrap, home.cli, *args], env=home.env, stdout=out, stderr=errors)
    most = 0
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid:
            break
        most = max(most, open_sockets(process.pid))
        time.sleep(0.02)
    seconds = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    out.seek(0)
    errors.seek(0)
    if process.returncode != 0:
        raise RuntimeError("pellux-cli failed: " + errors.read().decode(errors="replace"))
    return seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, most, out.read().decode()


def bench_import(count, cli, keep, runs, wrap=()):
    folder = tempfile.mkdtemp(prefix="pellux-bulk-")
    os.chmod(folder, 0o755)
    try:
        print(f"import: generating {count} sites ...", flush=True)
        sites = Sites(folder, count)
        safari = os.path.join(folder, "Bookmarks.plist")
        with open(safari, "wb") as f:
            plistlib.dump(
                {"Children": [{"Title": COLLECTION, "Children": [{"URLString": a} for a in sites.expected]}]},
                f,
                fmt=plistlib.FMT_BINARY,
            )
        sites.start()
        try:
            rates = [import_once(count, cli, sites, safari, os.path.join(folder, f"home{run}"), wrap) for run in range(runs)]
        finally:
            sites.stop()
        ok = all(rate is not None for rate in rates)
        if ok and runs > 1:
            print(f"import N={count}: median of {runs} runs {statistics.median(rates):.0f} bookmarks/s")
        return ok
    finally:
        if keep:
            print(f"import: kept {folder}")
        else:
            shutil.rmtree(folder, ignore_errors=True)


def import_once(count, cli, sites, safari, folder, wrap):
    """One import into a fresh home; its rate, or None when a bookmark went wrong."""
    home = Home(folder, cli)
    load = os.getloadavg()[0]
    server_before = sites.cpu_seconds()
    seconds, cpu, peak, sockets, output = run_measured(home, ["import-safari", safari], wrap)
    server_cpu = sites.cpu_seconds() - server_before
    summary = output.strip().splitlines()[-1]
    problems = check_rows(home.run("list", COLLECTION), sites.expected)
    print(f"import: {summary}")
    print(
        f"import N={count}: {seconds:.2f} s, {count / seconds:.0f} bookmarks/s, peak memory {peak / 1024:.1f} MiB, "
        f"at most {sockets} sockets open to the sites"
    )
    # Other programs on the machine slow the run down; the client's own CPU time says what it costs.
    print(
        f"import N={count}: client CPU {cpu:.2f} s ({cpu / count * 1000:.2f} ms a bookmark), "
        f"server CPU {server_cpu:.2f} s, load before {load:.1f}"
    )
    for problem in problems[:10]:
        print("  " + problem)
    if problems:
        print(f"import: {len(problems)} bookmarks did not reach their title and icon step")
    if sockets > CLIENT_BOUND:
        print(f"import: more sockets open than the client's bound of {CLIENT_BOUND}")
    return count / seconds if not problems and sockets <= CLIENT_BOUND else None


def check_rows(listing, expected):
    problems = []
    seen = set()
    for line in listing.splitlines():
        handle, title, domain, address, keywords, description, processed, custom = line.split("\t")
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
    parser.add_argument("what", nargs="*", help="import N | startup | listing (all when none)")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build folder")
    parser.add_argument("--keep", action="store_true", help="keep the sites and the homes of an import")
    parser.add_argument("--runs", type=int, default=3, help="imports of the same sites, each into a fresh home")
    parser.add_argument(
        "--wrap", default="", help="a command put before pellux-cli in an import, e.g. 'perf record -g -o perf.data'"
    )
    options = parser.parse_args()
    cli = os.path.join(options.build, "src", "cli", "pellux-cli")
    what = options.what or ["import", "1000", "import", "5000", "startup", "listing"]
    ok = True
    while what:
        step = what.pop(0)
        if step == "import":
            ok &= bench_import(int(what.pop(0)), cli, options.keep, options.runs, shlex.split(options.wrap))
        elif step == "startup":
            ok &= bench_startup(cli)
        elif step == "listing":
            ok &= bench_listing(options.build)
        else:
            parser.error(f"unknown step {step}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
