#!/usr/bin/env python3
"""Differential test of the two systems: runs the Linux and the Windows command
line (the latter under wine) on the same workspaces and checks that they
answer alike.

The workspaces: velmaro-sample's output for several seeds, the bundled example,
and a hostile workspace built here from a generated one (see hostile.py):
nested projects with and without projectInfo lines, accented names and their
case variants, names Windows cannot hold, long names and paths, a damaged
database, photos in subfolders, a project with only a .rw5 file, and a single
project folder chosen directly.

Through `list`, `export` (every project with raw data, every output:
--dxf --gis --kmz --zip --images --gis-points --gpkg --landxml --geoeasy, with
the default, the A4 HTML and the CSV templates) and `export-all`, it compares:
- exit codes and standard output (the listings, export-all's lines) exactly;
- standard error with the run's own folders (and the path notation: "Z:\\",
  back slashes) replaced by markers;
- every written file byte for byte (the GeoPackage too), only the generation
  time masked (a date-time of the run's own few seconds, local or UTC); a ZIP or KMZ by its entries: names,
  order and CRC (a text entry that differs in its CRC is compared with the
  generation time masked too);
- the settings file after the run (a new instrument is saved into it).

The A4 templates' PDF copies come from a stand-in browser on each side (a
shell script; velmaro-stand-in.exe as "recording-browser") that writes the
same small PDF. Project names that only Linux can hold (a:b, CON, a trailing
dot or blank, ?, *, |, ") sit in a workspace of their own: wine hides some and
shows others that Windows then reaches as a device or without the blank, so
they are left out (and named in the output); the other projects there must
match. A Windows run that wine did not start at all (no output) is repeated.

    compare_outputs.py --linux-bin DIR --windows-bin DIR --wine WINE --work DIR
                       [--examples DIR] [--seeds 7,19] [--points 60] [--projects 4]
                       [--templates all|rotate] [--jobs N] [--only REGEX]

A failure that belongs to a difference known to be under repair carries the
tag of that item (KNOWN_ISSUES), so that it can be told apart from a new one.
"""
import argparse
import concurrent.futures
import datetime
import difflib
import os
import re
import shutil
import subprocess
import sys
import threading
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
# A date-time as the outputs write it: "2026-12-14 19:03:00" in the documents,
# date="2026-12-14" time="19:03:00" in the LandXML, and the UTC form
# "2026-12-14T18:03:00.000Z" in the GeoPackage.
STAMP = re.compile(rb'(\d{4}-\d{2}-\d{2})( |T|" time=")(\d{2}:\d{2}:\d{2})(\.\d{3}Z|Z)?')
ALL_OUTPUTS = ["--dxf", "--gis", "--kmz", "--zip", "--images", "--gis-points", "--gpkg", "--landxml", "--geoeasy"]

# Template sets: (label, field book template, coordinate list template);
# None keeps the built-in one. The A4 pair asks for PDF copies.
TEMPLATE_SETS = [
    ("alap", None, None),
    ("a4", "fieldbook_a4.html.tpl", "points_a4.html.tpl"),
    ("csv", "fieldbook_default.md.tpl", "points_table.csv.tpl"),
]

# Cases whose difference another line of work is repairing: a failure of such
# a case is tagged with the item, so that a new difference stands out.
KNOWN_ISSUES = {
    "case-fold": "export-all folder clash rule (Unicode case folding)",
    "tie-order": "order of projects with equal times",
}

# Names only Linux can hold that wine nevertheless shows and opens as they are.
SAME_ON_WINDOWS = {"a:b"}

# wine now and then fails to start a program at all: no output, exit at once.
# Such a run is repeated; a program that started is never run twice.
WINE_START_RETRIES = 2


def run(cmd, env=None, cwd=None):
    start = datetime.datetime.now()
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                       env=env, cwd=cwd, timeout=600)
    end = datetime.datetime.now()
    return r, start, end


def never_started(r):
    return r.returncode != 0 and not r.stdout and not r.stderr


def mask_stamps(data, start, end):
    """Replaces the date-times of the run's own window (the generation time)
    with a marker; every other date-time stays and must match."""
    lo = (start - datetime.timedelta(seconds=2)).replace(microsecond=0)
    hi = end + datetime.timedelta(seconds=2)

    utc_lo, utc_hi = (t.astimezone(datetime.timezone.utc).replace(tzinfo=None) for t in (lo, hi))

    def repl(m):
        try:
            t = datetime.datetime.strptime((m.group(1) + b" " + m.group(3)).decode("ascii"), "%Y-%m-%d %H:%M:%S")
        except ValueError:
            return m.group(0)
        first, last = (utc_lo, utc_hi) if m.group(4) else (lo, hi)
        return b"<GENERATED>" if first <= t <= last else m.group(0)

    return STAMP.sub(repl, data)


def files_below(folder):
    out = {}
    for base, _dirs, files in os.walk(folder):
        for name in files:
            path = os.path.join(base, name)
            out[os.path.relpath(path, folder).replace(os.sep, "/")] = path
    for base, dirs, _files in os.walk(folder):
        for name in dirs:
            path = os.path.join(base, name)
            if not os.listdir(path):
                out[os.path.relpath(path, folder).replace(os.sep, "/") + "/"] = None
    return out


def zip_problems(a, b, wa, wb):
    """Entries of two archives: names, order and CRC; a text entry whose CRC
    differs is compared with the generation time masked."""
    with zipfile.ZipFile(a) as za, zipfile.ZipFile(b) as zb:
        ea = [(i.filename, i.CRC) for i in za.infolist()]
        eb = [(i.filename, i.CRC) for i in zb.infolist()]
        if [n for n, _ in ea] != [n for n, _ in eb]:
            if sorted(n for n, _ in ea) == sorted(n for n, _ in eb):
                return ["the entry order differs: Linux %s, Windows %s" % ([n for n, _ in ea], [n for n, _ in eb])]
            return ["the entries differ: Linux only %s, Windows only %s"
                    % (sorted({n for n, _ in ea} - {n for n, _ in eb}), sorted({n for n, _ in eb} - {n for n, _ in ea}))]
        out = []
        for (name, ca), (_n, cb) in zip(ea, eb):
            if ca == cb:
                continue
            x, y = za.read(name), zb.read(name)
            if name.endswith((".kml", ".txt", ".md", ".html", ".csv")) and \
                    mask_stamps(x, *wa) == mask_stamps(y, *wb):
                continue
            out.append("entry %s: the CRCs differ (%08x, %08x)" % (name, ca, cb))
        return out


def compare_folders(left, right, wl, wr, linux_only=()):
    problems = []
    a, b = files_below(left), files_below(right)
    # The folders (export-all) of projects only Linux can hold.
    a = {k: v for k, v in a.items() if k.split("/")[0] not in linux_only}
    b = {k: v for k, v in b.items() if k.split("/")[0] not in linux_only}
    if sorted(a) != sorted(b):
        problems.append("the file sets differ: Linux only %s, Windows only %s"
                        % (sorted(set(a) - set(b)), sorted(set(b) - set(a))))
    for name in sorted(set(a) & set(b)):
        if a[name] is None:
            continue
        with open(a[name], "rb") as f:
            x = f.read()
        with open(b[name], "rb") as f:
            y = f.read()
        if x == y:
            continue
        if name.endswith((".zip", ".kmz")):
            try:
                problems += ["%s: %s" % (name, p) for p in zip_problems(a[name], b[name], wl, wr)]
            except zipfile.BadZipFile as e:
                problems.append("%s: not a ZIP (%s)" % (name, e))
        elif mask_stamps(x, *wl) != mask_stamps(y, *wr):
            problems.append("%s: the bytes differ%s" % (name, first_difference(mask_stamps(x, *wl),
                                                                                mask_stamps(y, *wr))))
    return problems, len([v for v in a.values() if v])


def first_difference(x, y):
    i = next((k for k in range(min(len(x), len(y))) if x[k] != y[k]), min(len(x), len(y)))
    return " (sizes %d, %d; from byte %d: %r / %r)" % (len(x), len(y), i, x[i:i + 60], y[i:i + 60])


class Sides:
    """The two programs and how each is run."""

    def __init__(self, args, work):
        self.work = work
        self.wine = args.wine
        self.lin_bin = os.path.abspath(args.linux_bin)
        self.win_bin = os.path.abspath(args.windows_bin)
        self.env = dict(os.environ)
        self.retries = 0
        self.lock = threading.Lock()
        self.browser = {}
        self.setup_browsers()

    def exe(self, side, name):
        if side == "linux":
            return [os.path.join(self.lin_bin, name)]
        path = os.path.join(self.win_bin, name + ".exe")
        if not os.path.exists(path):  # a Linux build standing in (self-test of this script)
            path = os.path.join(self.win_bin, name)
        return ([self.wine] if self.wine else []) + [path]

    def setup_browsers(self):
        """A recording stand-in browser on each side that writes the same tiny
        PDF, so that the A4 templates' PDF step is compared without a real
        browser (whose PDFs carry their own times)."""
        lin = os.path.join(self.work, "browser", "linux", "recording-browser")
        os.makedirs(os.path.dirname(lin))
        with open(lin, "w") as f:
            f.write('#!/bin/sh\nfor a in "$@"; do case "$a" in --print-to-pdf=*) '
                    'printf \'%%PDF-1.4\\n\' > "${a#--print-to-pdf=}";; esac; done\n')
        os.chmod(lin, 0o755)
        self.browser["linux"] = lin
        stand_in = os.path.join(self.win_bin, "velmaro-stand-in.exe")
        if os.path.exists(stand_in):
            win = os.path.join(self.work, "browser", "windows", "recording-browser.exe")
            os.makedirs(os.path.dirname(win))
            shutil.copyfile(stand_in, win)
            self.browser["windows"] = windows_path(win) if self.wine else win
        elif not self.wine:
            self.browser["windows"] = lin

    def run(self, side, name, args):
        env = dict(self.env)
        if side in self.browser:
            env["VELMARO_PDF_BROWSER"] = self.browser[side]
        cmd = self.exe(side, name) + args
        for attempt in range(WINE_START_RETRIES + 1):
            r, start, end = run(cmd, env)
            if side == "linux" or not never_started(r) or attempt == WINE_START_RETRIES:
                return r, start, end
            with self.lock:
                self.retries += 1
            print("wine did not start %s; once more" % os.path.basename(cmd[1] if self.wine else cmd[0]),
                  file=sys.stderr)
            time.sleep(1)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def normalise_err(data, replacements):
    text = data.decode("utf-8", "replace")
    for old, new in replacements:
        text = text.replace(windows_path(old), new).replace(old, new)
    text = text.replace("\\", "/")
    return text


class Case:
    def __init__(self, label, source, ini=None, templates=0, known=None, serial=None, single=False, may_miss=None):
        self.label = label
        self.source = source
        self.ini = ini
        self.templates = templates
        self.known = known or {}   # project display name -> known issue tag
        self.serial = serial       # (serial, VITEL) answered to the instrument prompt
        self.single = single       # the source is one project folder
        # Project names only Linux can hold: the Windows side may not list
        # them (wine cannot open such a folder); listed, they must match.
        self.may_miss = set(may_miss or ())
        self.missing = set()       # those the Windows side did not list


class Comparison:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.sides = Sides(args, self.work)
        self.failures = []
        self.lock = threading.Lock()
        self.counts = {"exports": 0, "files": 0, "runs": 0}
        self.templates_dir = os.path.join(REPO, "data", "Templates")

    def fail(self, case, what, tag=None):
        """`tag`: the known issue of a single project's run, or "auto": the
        known issue of the projects the difference names, when it names only
        such projects."""
        if tag == "auto":
            tag = known_tag(case, what)
        text = "%s: %s" % (case.label, what)
        if tag:
            text = "[known: %s] %s" % (KNOWN_ISSUES[tag], text)
        with self.lock:
            self.failures.append(text)

    def note(self, text):
        with self.lock:
            print(text, flush=True)

    def config_for(self, case, folder):
        os.makedirs(folder, exist_ok=True)
        config = os.path.join(folder, "Velmaro_Survey_Report.ini")
        if case.ini:
            shutil.copyfile(case.ini, config)
        return config

    def template_args(self, index):
        _label, fb, pts = TEMPLATE_SETS[index % len(TEMPLATE_SETS)]
        out = []
        if fb:
            out += ["--fieldbook-template", os.path.join(self.templates_dir, fb)]
        if pts:
            out += ["--points-template", os.path.join(self.templates_dir, pts)]
        return out

    def both(self, case, base, make_args, tag=None, whole_source=False):
        """Runs one command on both sides, each with its own output and settings
        folders below `base`; compares everything. Returns the Linux result."""
        results = {}
        for side in ("linux", "windows"):
            folder = os.path.join(base, side)
            out = os.path.join(folder, "Kimenet ő")
            config = self.config_for(case, os.path.join(folder, "beállítás"))
            r, start, end = self.sides.run(side, "velmaro-report", make_args(out, config))
            results[side] = (r, (start, end), out, config, folder)
        (rl, wl, outl, cfgl, fl), (rw, ww, outw, cfgw, fw) = results["linux"], results["windows"]
        with self.lock:
            self.counts["runs"] += 1
        where = os.path.relpath(base, self.work)
        out_l, out_w, err_l, err_w = rl.stdout, rw.stdout, rl.stderr, rw.stderr
        if case.missing:
            out_l, err_l = without_projects(out_l, case.missing), without_projects(err_l, case.missing, True)
            out_w, err_w = without_projects(out_w, case.missing), without_projects(err_w, case.missing, True)
        if rl.returncode != rw.returncode and not (case.missing and whole_source):
            self.fail(case, "%s: exit codes differ: Linux %d, Windows %d\n  Linux stderr: %s\n  Windows stderr: %s"
                      % (where, rl.returncode, rw.returncode, tail(rl.stderr), tail(rw.stderr)), tag)
        if out_l != out_w:
            self.fail(case, "%s: standard output differs:\n%s"
                      % (where, line_diff(out_l.decode("utf-8", "replace"), out_w.decode("utf-8", "replace"))), tag)
        el = normalise_err(err_l, [(outl, "<OUT>"), (fl, "<RUN>"), (self.work, "<WORK>"),
                                   (self.sides.lin_bin, "<PROGRAM>")])
        ew = normalise_err(err_w, [(outw, "<OUT>"), (fw, "<RUN>"), (self.work, "<WORK>"),
                                   (self.sides.win_bin, "<PROGRAM>")])
        if el != ew:
            self.fail(case, "%s: standard error differs:\n%s" % (where, line_diff(el, ew)), tag)
        if os.path.isdir(outl) or os.path.isdir(outw):
            problems, count = compare_folders(outl, outw, wl, ww, {safe_name(n) for n in case.missing})
            for p in problems:
                self.fail(case, "%s: %s" % (where, p), tag)
            with self.lock:
                self.counts["files"] += count
        cl = read_or_none(cfgl)
        cw = read_or_none(cfgw)
        if cl != cw:
            self.fail(case, "%s: the settings files differ%s" % (where, first_difference(cl or b"", cw or b"")), tag)
        return rl

    def list_source(self, case):
        base = os.path.join(self.work, "runs", case.label, "list")
        if case.may_miss:
            # Such a folder cannot exist on Windows; wine shows some of them
            # (CON, a trailing blank), whose paths Windows then reads as a
            # device or without the blank, and hides the others. They are left
            # out of the comparison; every other project must match.
            r, _s, _e = self.sides.run("windows", "velmaro-report", ["list", case.source])
            seen = {row.split(b"\t")[0].decode("utf-8") for row in r.stdout.splitlines()}
            case.missing = {n for n in case.may_miss if n not in seen or n not in SAME_ON_WINDOWS}
            self.note("%s: left out, as only Linux can hold them: %s; of them the Windows side lists %s"
                      % (case.label, sorted(case.missing), sorted(case.missing & seen)))
        rl = self.both(case, base, lambda out, config: ["list", case.source], tag="auto")
        rows = [line.split(b"\t") for line in rl.stdout.splitlines()]
        return [(row[0].decode("utf-8"), row[2] == b"van") for row in rows
                if len(row) == 3 and row[0].decode("utf-8") not in case.missing]

    def export_one(self, case, index, name, template_index):
        base = os.path.join(self.work, "runs", case.label, "export-%02d" % index)

        def make(out, config):
            args = ["export", case.source, "--out", out, "--config", config] + ALL_OUTPUTS
            args += self.template_args(template_index)
            if case.serial:
                args += ["--serial", case.serial[0], "--vitel", case.serial[1]]
            return args + ([] if case.single else ["--", name])

        self.both(case, base, make, tag=case.known.get(name))
        with self.lock:
            self.counts["exports"] += 1

    def export_all(self, case, template_index):
        base = os.path.join(self.work, "runs", case.label, "export-all")

        def make(out, config):
            args = ["export-all", case.source, "--out", out, "--config", config] + ALL_OUTPUTS
            args += self.template_args(template_index)
            if case.serial:
                args += ["--serial", case.serial[0], "--vitel", case.serial[1]]
            return args

        # With projects only Linux can hold, the exit code of the whole run
        # also counts theirs; the other projects' lines and files are compared.
        self.both(case, base, make, tag="auto", whole_source=True)

    def cases(self):
        args = self.args
        out = []
        lin_sample = os.path.join(os.path.abspath(args.linux_bin), "velmaro-sample")
        for i, seed in enumerate(int(s) for s in args.seeds.split(",") if s):
            folder = os.path.join(self.work, "ws", "seed-%d" % seed)
            # Every other seed has JPEG photos with EXIF times, for the A4
            # field book's photo appendix (thumbnails made on each side).
            photos = ["--jpeg-photos", "3"] if i % 2 == 1 else []
            r = subprocess.run([lin_sample, folder, "--projects", str(args.projects), "--points", str(args.points),
                                "--seed", str(seed)] + photos, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            if r.returncode != 0:
                raise SystemExit("velmaro-sample failed: " + r.stderr.decode())
            # Every other seed answers the instrument prompt, so that the
            # settings file is written and compared too.
            serial = ("SN%d" % seed, "VITEL-%d" % seed) if i % 2 == 1 else None
            out.append(Case("seed-%d" % seed, os.path.join(folder, "SingularPad"), templates=i, serial=serial))
        if args.examples:
            out.append(Case("example", os.path.join(args.examples, "SingularPad"),
                            os.path.join(args.examples, "Velmaro_Survey_Report.ini"), templates=1))
        if args.hostile:
            built = hostile.build(os.path.join(self.work, "ws", "hostile"), lin_sample, args.hostile_seed)
            out.append(Case("hostile", built.root, templates=2, known=built.known))
            out.append(Case("single", built.single, templates=1, single=True))
            out.append(Case("foreign", built.foreign, templates=0, may_miss=hostile.WINDOWS_CANNOT_HOLD))
        if args.only:
            out = [c for c in out if re.search(args.only, c.label)]
        return out

    def run(self):
        started = time.time()
        cases = self.cases()
        with concurrent.futures.ThreadPoolExecutor(max_workers=self.args.jobs) as pool:
            listed = {c.label: pool.submit(self.list_source, c) for c in cases}
            jobs = []
            for case in cases:
                names = listed[case.label].result()
                raw = [n for n, has_raw in names if has_raw]
                if not raw:
                    self.fail(case, "no project with raw data was listed")
                for index, name in enumerate(raw):
                    sets = range(len(TEMPLATE_SETS)) if self.args.templates == "all" else [case.templates + index]
                    for t in sets:
                        jobs.append(pool.submit(self.export_one, case, index * 10 + t % 10, name, t))
                if not case.single:
                    jobs.append(pool.submit(self.export_all, case, case.templates))
            for job in jobs:
                job.result()
        self.note("compared %d exports and %d command pairs, %d files, in %.0f s (%d wine start retries)"
                  % (self.counts["exports"], self.counts["runs"], self.counts["files"], time.time() - started,
                     self.sides.retries))
        for f in self.failures:
            print("FAIL " + f, file=sys.stderr)
        known = sum(1 for f in self.failures if f.startswith("[known"))
        if self.failures:
            print("%d differences (%d of them in cases known to be under repair)" % (len(self.failures), known),
                  file=sys.stderr)
        return 1 if self.failures else 0


def safe_name(name):
    """The folder name export-all gives a project (as the programs'
    SafeFileNameComponent does for these simple names)."""
    out = "".join("_" if c in '<>:"/\\|?*' or ord(c) < 32 else c for c in name)
    stripped = out.rstrip(". ")
    out = stripped + "_" * (len(out) - len(stripped))
    if out.split(".")[0].rstrip(" ").upper() in ("CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"):
        out = "_" + out
    return out


def without_projects(data, names, blocks=False):
    """Output without the lines of the given projects and without the counts
    that include them: the listing and export-all lines (name, TAB, ...), the
    summary line, "N projekt található."; with `blocks`, export-all's status
    block of each such project too (from its "--- name -> folder" line)."""
    out, skipping = [], False
    for line in data.decode("utf-8", "replace").splitlines(keepends=True):
        if blocks and line.startswith("--- "):
            skipping = any(line.startswith("--- %s -> " % n) for n in names)
        if skipping or line.split("\t")[0] in names:
            continue
        if line.startswith("Összesen ") or line.rstrip().endswith("projekt található."):
            continue
        out.append(line)
    return "".join(out).encode("utf-8")


def known_tag(case, text):
    """The known issue of a difference whose every line names a project of a
    known issue (by its listed name or its export-all folder name)."""
    lines = [line for line in text.splitlines()[1:] if line.strip()] or text.splitlines()[:1]
    tags = []
    for line in lines:
        hits = [tag for name, tag in case.known.items() if name in line or safe_name(name) in line]
        if not hits:
            return None
        tags += hits
    return sorted(tags)[0] if tags else None


def tail(data, n=600):
    text = data.decode("utf-8", "replace")
    return text[-n:].replace("\n", " | ")


def line_diff(a, b):
    """The differing lines: "-" Linux, "+" Windows."""
    out = [line for line in difflib.unified_diff(a.splitlines(), b.splitlines(), lineterm="", n=0)
           if line[:1] in "-+" and not line.startswith(("---", "+++"))]
    return "\n".join("  " + line for line in out[:40])


def read_or_none(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--linux-bin", required=True)
    ap.add_argument("--windows-bin", required=True)
    ap.add_argument("--wine", required=True, help="the wine program; empty to run the Windows side directly")
    ap.add_argument("--work", required=True)
    ap.add_argument("--examples")
    ap.add_argument("--seeds", default="7,19", help="velmaro-sample seeds, comma separated")
    ap.add_argument("--points", type=int, default=60)
    ap.add_argument("--projects", type=int, default=4)
    ap.add_argument("--hostile-seed", type=int, default=101)
    ap.add_argument("--no-hostile", dest="hostile", action="store_false")
    ap.add_argument("--templates", choices=["rotate", "all"], default="rotate",
                    help="rotate: one template set per export, in turn; all: every set for every project")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--only", help="only the cases whose label matches")
    args = ap.parse_args()
    return Comparison(args).run()


if __name__ == "__main__":
    sys.exit(main())
