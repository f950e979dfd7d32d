#!/usr/bin/env python3
"""Runs the Linux and the Windows command line (under wine) on the same
workspaces and checks that they write the same outputs.

Documents, DXF and Shapefiles must match byte for byte, except for the time
stamp of their making; a ZIP or KMZ must hold the same entries with the same
contents. The project listings, export-all's report and the exit codes must
match too.

    compare_outputs.py --linux-bin DIR --windows-bin DIR --wine WINE --work DIR [--examples DIR]
"""
import argparse
import datetime
import os
import re
import shutil
import subprocess
import sys
import zipfile

STAMP = re.compile(r"\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}")


def run(cmd, env=None):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=600)


def mask_stamps(data, start, end):
    """Replaces the date-times of the run's own window (the generation time)
    with a marker; every other date-time stays and must match."""
    text = data.decode("utf-8", errors="surrogateescape")

    def repl(m):
        try:
            t = datetime.datetime.strptime(m.group(0), "%Y-%m-%d %H:%M:%S")
        except ValueError:
            return m.group(0)
        return "<KÉSZÜLT>" if start <= t <= end else m.group(0)

    return STAMP.sub(repl, text)


def files_below(folder):
    out = {}
    for base, _dirs, files in os.walk(folder):
        for name in files:
            path = os.path.join(base, name)
            out[os.path.relpath(path, folder).replace(os.sep, "/")] = path
    return out


def zip_entries(path):
    with zipfile.ZipFile(path) as z:
        return {info.filename: z.read(info) for info in z.infolist()}


def compare_folders(left, right, start, end):
    problems = []
    a, b = files_below(left), files_below(right)
    if sorted(a) != sorted(b):
        problems.append("file sets differ:\n  Linux only: %s\n  Windows only: %s"
                        % (sorted(set(a) - set(b)), sorted(set(b) - set(a))))
    for name in sorted(set(a) & set(b)):
        with open(a[name], "rb") as f:
            x = f.read()
        with open(b[name], "rb") as f:
            y = f.read()
        if name.endswith((".zip", ".kmz")):
            if zip_entries(a[name]) != zip_entries(b[name]):
                problems.append("%s: the ZIP entries differ" % name)
        elif x != y:
            if name.endswith((".md", ".txt", ".html", ".htm", ".csv")) and \
                    mask_stamps(x, start, end) == mask_stamps(y, start, end):
                continue
            problems.append("%s: the bytes differ" % name)
    return problems, len(a)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--linux-bin", required=True)
    ap.add_argument("--windows-bin", required=True)
    ap.add_argument("--wine", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--examples")
    args = ap.parse_args()

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    lin = lambda name: os.path.join(args.linux_bin, name)
    win = lambda name: os.path.join(args.windows_bin, name + ".exe")

    # A generated workspace, one of its projects copied under a Hungarian name
    # (accented letters in every output name and path), and the bundled example.
    generated = os.path.join(work, "ws")
    r = run([lin("velmaro-sample"), generated, "--projects", "3", "--points", "300", "--seed", "7"])
    if r.returncode != 0:
        print(r.stderr.decode(), file=sys.stderr)
        return 1
    root = os.path.join(generated, "SingularPad")
    projects = os.path.join(root, "Project")
    first = sorted(p for p in os.listdir(projects) if os.path.isdir(os.path.join(projects, p, "Data")))[0]
    shutil.copytree(os.path.join(projects, first), os.path.join(projects, "Győr Árpád út 1 (ő-ű)"))
    sources = [("generated", root, None)]
    if args.examples:
        sources.append(("example", os.path.join(args.examples, "SingularPad"),
                        os.path.join(args.examples, "Velmaro_Survey_Report.ini")))

    env = dict(os.environ)
    failures = []
    exported = 0
    start = datetime.datetime.now() - datetime.timedelta(minutes=1)
    for label, source, ini in sources:
        listings = {}
        for side, exe in (("linux", lin("velmaro-report")), ("windows", win("velmaro-report"))):
            cmd = ([args.wine] if side == "windows" else []) + [exe, "list", source]
            r = run(cmd, env)
            listings[side] = (r.returncode, r.stdout)
        if listings["linux"] != listings["windows"]:
            failures.append("%s: the project lists differ:\n%s\n%s" % (label, listings["linux"], listings["windows"]))
        rows = [line.split(b"\t") for line in listings["linux"][1].splitlines()]
        names = [row[0].decode("utf-8") for row in rows if len(row) == 3 and row[2] == b"van"]
        for index, name in enumerate(names):
            codes = {}
            for side, exe in (("linux", lin("velmaro-report")), ("windows", win("velmaro-report"))):
                out = os.path.join(work, "out", label, str(index), side, "Kimenet ő")
                os.makedirs(out)
                config = os.path.join(work, "out", label, str(index), side, "Velmaro_Survey_Report.ini")
                if ini:
                    shutil.copyfile(ini, config)
                cmd = ([args.wine] if side == "windows" else []) + [
                    exe, "export", source, "--out", out, "--config", config,
                    "--dxf", "--gis", "--zip", "--images", "--kmz", "--", name]
                r = run(cmd, env)
                codes[side] = r.returncode
                if r.returncode != 0:
                    print("%s %s %s: exit %d\n%s" % (label, name, side, r.returncode,
                                                    r.stderr.decode("utf-8", "replace")), file=sys.stderr)
            if codes["linux"] != codes["windows"]:
                failures.append("%s/%s: exit codes differ: %s" % (label, name, codes))
            end = datetime.datetime.now() + datetime.timedelta(minutes=1)
            base = os.path.join(work, "out", label, str(index))
            problems, count = compare_folders(os.path.join(base, "linux", "Kimenet ő"),
                                              os.path.join(base, "windows", "Kimenet ő"), start, end)
            failures += ["%s/%s: %s" % (label, name, p) for p in problems]
            if count == 0:
                failures.append("%s/%s: nothing was exported" % (label, name))
            exported += 1
            print("%s/%s: %d files compared" % (label, name, count))

        # Every project of the source in one go: the same folders, files,
        # per-project lines and exit code on both systems.
        runs = {}
        for side, exe in (("linux", lin("velmaro-report")), ("windows", win("velmaro-report"))):
            out = os.path.join(work, "all", label, side, "Mind ő")
            os.makedirs(out)
            config = os.path.join(work, "all", label, side, "Velmaro_Survey_Report.ini")
            if ini:
                shutil.copyfile(ini, config)
            cmd = ([args.wine] if side == "windows" else []) + [
                exe, "export-all", source, "--out", out, "--config", config, "--dxf", "--gis", "--kmz"]
            r = run(cmd, env)
            runs[side] = (r.returncode, r.stdout)
        if runs["linux"] != runs["windows"]:
            failures.append("%s: export-all differs:\n%s\n%s" % (label, runs["linux"], runs["windows"]))
        end = datetime.datetime.now() + datetime.timedelta(minutes=1)
        problems, count = compare_folders(os.path.join(work, "all", label, "linux", "Mind ő"),
                                          os.path.join(work, "all", label, "windows", "Mind ő"), start, end)
        failures += ["%s/export-all: %s" % (label, p) for p in problems]
        print("%s/export-all: %d files compared" % (label, count))

    if exported == 0:
        failures.append("no project was exported")
    for f in failures:
        print("FAIL " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
