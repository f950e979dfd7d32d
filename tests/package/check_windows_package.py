#!/usr/bin/env python3
"""Checks the portable Windows package end to end.

    check_windows_package.py [--build-dir DIR]      (default: build-win)

Runs scripts/package-windows into a temporary folder (reusing the Windows build
in DIR), reads the ZIP (integrity, the expected entries and nothing else, safe
entry names, one time stamp, the read-me's byte-order mark and CR LF line ends,
the data files as in data/), makes it a second time and compares the bytes,
then unzips it into a folder whose path has an accented letter and a space and
runs the unzipped velmaro-report.exe under wine on the bundled example
workspace: the project list, and an export of the newest project that writes
the field book and the coordinate list with the settings file beside the
program. Every step has a time limit.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WINE_DIR = "/usr/lib/wine"

failures = []


def fail(message):
    failures.append(message)
    print("FAIL " + message, file=sys.stderr)


def run(cmd, timeout, env=None, cwd=None):
    try:
        return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                              env=env, cwd=cwd, timeout=timeout)
    except subprocess.TimeoutExpired:
        fail("%s did not end within %d s" % (" ".join(cmd[:3]), timeout))
        return None


def package(out, build_dir):
    env = dict(os.environ, VELMARO_WIN_BUILD_DIR=build_dir)
    r = run([os.path.join(ROOT, "scripts", "package-windows"), out], 3600, env=env)
    if r is None:
        return None
    if r.returncode != 0:
        fail("scripts/package-windows exited with %d:\n%s" % (r.returncode, r.stderr.decode("utf-8", "replace")))
        return None
    lines = r.stdout.decode("utf-8").splitlines()
    return lines[-1] if lines else None


def expected_entries(top, build_dir):
    names = {top + "/", top + "/velmaro-report.exe", top + "/PointTypes.txt", top + "/OLVASSEL.txt",
             top + "/Templates/", top + "/LICENCES/"}
    for name in sorted(os.listdir(os.path.join(ROOT, "data", "Templates"))):
        names.add(top + "/Templates/" + name)
    for name in ("SQLite", "libzip", "libcurl", "nlohmann-json", "libjpeg-turbo", "libexif", "zlib", "mingw-w64-runtime",
                 "GCC-runtime"):
        names.add(top + "/LICENCES/" + name + ".txt")
    try:
        with open(os.path.join(build_dir, "build.ninja"), encoding="utf-8", errors="replace") as f:
            if "bin/velmaro-survey-report.exe" in f.read():
                names.add(top + "/velmaro-survey-report.exe")
    except OSError:
        pass
    return names


def check_zip(zip_path, build_dir):
    version_top = os.path.basename(zip_path)[:-len(".zip")]
    if not version_top.startswith("velmaro-survey-report-") or not version_top.endswith("-win64"):
        fail("unexpected package name %s" % os.path.basename(zip_path))
    with zipfile.ZipFile(zip_path) as z:
        bad = z.testzip()
        if bad is not None:
            fail("the ZIP entry %s is damaged" % bad)
        infos = z.infolist()
        names = [i.filename for i in infos]
        if names != sorted(names):
            fail("the ZIP entries are not sorted")
        for name in names:
            parts = name.rstrip("/").split("/")
            if name.startswith("/") or "\\" in name or ":" in name or ".." in parts or "" in parts:
                fail("unsafe ZIP entry name %r" % name)
        if len({i.date_time for i in infos}) != 1:
            fail("the ZIP entries carry different time stamps")
        for i in infos:
            if not i.is_dir() and i.compress_type != zipfile.ZIP_DEFLATED:
                fail("%s is not deflated" % i.filename)
        expected = expected_entries(version_top, build_dir)
        if set(names) != expected:
            fail("the ZIP entries differ:\n  missing: %s\n  unexpected: %s"
                 % (sorted(expected - set(names)), sorted(set(names) - expected)))

        readme = z.read(version_top + "/OLVASSEL.txt") if version_top + "/OLVASSEL.txt" in names else b""
        if not readme.startswith(b"\xef\xbb\xbf"):
            fail("OLVASSEL.txt does not start with a UTF-8 byte-order mark")
        body = readme[3:]
        if body.count(b"\n") == 0 or body.count(b"\n") != body.count(b"\r\n") or body.count(b"\r") != body.count(b"\r\n"):
            fail("OLVASSEL.txt does not end every line with CR LF")
        try:
            text = body.decode("utf-8")
        except UnicodeDecodeError:
            fail("OLVASSEL.txt is not UTF-8")
            text = ""
        for needle in ("Velmaro_Survey_Report.ini", "velmaro-report", "Teljes projekt mentése ZIP-be is",
                       "Pontok és rajzelemek mentése DXF-be", "Fotók exportálása", "GIS Poligon exportálás",
                       "GIS Poligon pont exportálás", "Edge", "Chrome", "@VERSION@"):
            if (needle in text) == (needle == "@VERSION@"):
                fail("OLVASSEL.txt: %r %s" % (needle, "left in" if needle == "@VERSION@" else "missing"))

        for relative in ["PointTypes.txt"] + ["Templates/" + n for n in os.listdir(os.path.join(ROOT, "data", "Templates"))]:
            with open(os.path.join(ROOT, "data", relative), "rb") as f:
                if version_top + "/" + relative in names and z.read(version_top + "/" + relative) != f.read():
                    fail("%s differs from data/%s" % (relative, relative))
        for name in names:
            if name.startswith(version_top + "/LICENCES/") and not name.endswith("/"):
                if len(z.read(name)) < 200:
                    fail("%s is nearly empty" % name)
    return version_top


def wine_env(build_dir):
    env = dict(os.environ)
    env["PATH"] = WINE_DIR + os.pathsep + env.get("PATH", "")
    env["WINEPREFIX"] = os.path.join(build_dir, "wineprefix")
    env["WINEDEBUG"] = "-all"
    env["WINEDLLOVERRIDES"] = "winemenubuilder.exe=d;mscoree=d;mshtml=d"
    env["TZ"] = "Europe/Budapest"
    env.pop("DISPLAY", None)
    return env


def run_unzipped(zip_path, version_top, build_dir, work):
    place = os.path.join(work, "Kicsomagolt ő mappa")
    with zipfile.ZipFile(zip_path) as z:
        z.extractall(place)
    program_dir = os.path.join(place, version_top)
    exe = os.path.join(program_dir, "velmaro-report.exe")
    # The example workspace, under an accented name too, with its settings file
    # beside the program, where the program looks for it.
    workspace = os.path.join(work, "Mérések ű", "SingularPad")
    shutil.copytree(os.path.join(ROOT, "examples", "SingularPad"), workspace)
    shutil.copyfile(os.path.join(ROOT, "examples", "Velmaro_Survey_Report.ini"),
                    os.path.join(program_dir, "Velmaro_Survey_Report.ini"))
    out = os.path.join(work, "Kimenet á")

    env = wine_env(build_dir)
    wine64 = os.path.join(WINE_DIR, "wine64")
    # Every wine start-up step runs with its streams detached: wine's services,
    # started by the first program of a session, would otherwise inherit the
    # pipes a later run's output is read from and hold them open.
    def quiet(cmd, timeout):
        try:
            subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           env=env, timeout=timeout)
        except subprocess.TimeoutExpired:
            fail("%s did not end within %d s" % (" ".join(cmd[-2:]), timeout))

    if not os.path.isfile(os.path.join(env["WINEPREFIX"], "system.reg")):
        quiet([wine64, "wineboot", "-i"], 300)
        quiet(["wineserver", "-w"], 300)
    # A server of our own (as scripts/test-windows starts one), ended whatever
    # happens; then the session's services, started here by a program that
    # does nothing.
    quiet(["wineserver", "-p"], 60)
    quiet([wine64, "cmd", "/c", "exit"], 120)
    try:
        r = run([wine64, exe, "list", workspace], 180, env=env, cwd=work)
        if r is None:
            return
        if r.returncode != 0:
            fail("velmaro-report list exited with %d:\n%s" % (r.returncode, r.stderr.decode("utf-8", "replace")))
            return
        rows = [line.split("\t") for line in r.stdout.decode("utf-8").splitlines()]
        projects = [row[0] for row in rows if len(row) == 3 and row[2] == "van"]
        if not projects:
            fail("velmaro-report list found no project with raw data:\n%s" % r.stdout.decode("utf-8", "replace"))
            return
        project = projects[0]
        r = run([wine64, exe, "export", workspace, "--out", out, "--", project], 300, env=env, cwd=work)
        if r is None:
            return
        status = r.stderr.decode("utf-8", "replace")
        if r.returncode != 0:
            fail("velmaro-report export exited with %d:\n%s" % (r.returncode, status))
        # The example settings beside the program know the instrument.
        if " (VITEL " not in status or "nem sikerült azonosítani" in status:
            fail("the settings file beside the program was not used:\n%s" % status)
        # The documents are named after the project's own folder name, the
        # last part of the listed name.
        name = project.rsplit("/", 1)[-1]
        written = 0
        for suffix in (".mjk.md", ".pnt.txt"):
            path = os.path.join(out, name + suffix)
            if not os.path.isfile(path) or os.path.getsize(path) == 0:
                fail("the export wrote no %s" % os.path.basename(path))
            else:
                written += 1
        if written == 2:
            print("check_windows_package: the unzipped velmaro-report.exe exported %s" % project)
    finally:
        quiet(["wineserver", "-k"], 60)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build-dir", default="build-win")
    args = ap.parse_args()
    build_dir = args.build_dir if os.path.isabs(args.build_dir) else os.path.join(ROOT, args.build_dir)

    work = tempfile.mkdtemp(prefix="velmaro-package-")
    try:
        first = package(os.path.join(work, "dist"), build_dir)
        if first is None:
            return 1
        if os.path.dirname(first) != os.path.join(work, "dist"):
            fail("the printed path %s is not in the output folder" % first)
        version_top = check_zip(first, build_dir)
        second = package(os.path.join(work, "dist2"), build_dir)
        if second is not None:
            with open(first, "rb") as a, open(second, "rb") as b:
                if a.read() != b.read():
                    fail("two packagings of the same build differ")
        run_unzipped(first, version_top, build_dir, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        return 1
    print("check_windows_package: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
