#!/usr/bin/env python3
"""The Windows command line on a machine whose time-zone rules cannot be read.

A wine prefix of its own loses its table of Windows time zones, so that the
zone has no name and its yearly rules cannot be had (as on a machine whose
time-zone key is empty or names a zone that is not installed). The project
list, the documents and the Shapefile dates must still carry real local times,
the same as in the normal prefix the other tests run in.
"""
import argparse
import datetime
import os
import re
import shutil
import subprocess
import sys

TIME_ZONES = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\Time Zones"


def run(cmd, env):
    return subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=240)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--windows-bin", required=True)
    ap.add_argument("--wine", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--examples", required=True)
    args = ap.parse_args()

    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    exe = os.path.join(args.windows_bin, "velmaro-report.exe")
    # The example, and one more project that projectInfo.ini does not name:
    # its time is its folder's, 2024-05-06 10:00 UTC (noon in Budapest).
    source = os.path.join(work, "ws", "SingularPad")
    shutil.rmtree(os.path.join(work, "ws"), ignore_errors=True)
    shutil.copytree(os.path.join(args.examples, "SingularPad"), source)
    unnamed = os.path.join(source, "Project", "Mappa_ideje")
    shutil.copytree(os.path.join(source, "Project", "Kecskemet_Petofi_u_12_felmeres"), unnamed)
    stamp = datetime.datetime(2024, 5, 6, 10, 0, tzinfo=datetime.timezone.utc).timestamp()
    os.utime(unnamed, (stamp, stamp))
    normal = dict(os.environ)
    broken = dict(os.environ)
    # Kept between runs, as the normal prefix is: making one takes a while.
    broken["WINEPREFIX"] = os.path.join(work, "prefix")
    broken.setdefault("TZ", "Europe/Budapest")
    broken.pop("DISPLAY", None)
    wineserver = os.path.join(os.path.dirname(args.wine), "wineserver")
    if not os.path.exists(wineserver):
        wineserver = "wineserver"

    failures = []
    try:
        if not os.path.exists(os.path.join(broken["WINEPREFIX"], "system.reg")):
            run([args.wine, "wineboot", "-i"], broken)
            run([wineserver, "-w"], broken)
        run([args.wine, "reg", "delete", TIME_ZONES, "/f"], broken)

        lists = {}
        for name, env in (("normal", normal), ("broken", broken)):
            r = run([args.wine, exe, "list", source], env)
            lists[name] = r.stdout
            if r.returncode != 0:
                failures.append("%s prefix: list exits %d: %s" % (name, r.returncode, r.stderr.decode("utf-8", "replace")))
        rows = [line.split(b"\t") for line in lists["broken"].splitlines()]
        if not rows:
            failures.append("the list is empty")
        for row in rows:
            if len(row) != 3 or row[1] == b"-":
                failures.append("a project without its time: %r" % (row,))
        if b"Mappa_ideje\t2024-05-06 12:00:00\tvan" not in lists["broken"].splitlines():
            failures.append("the project without a projectInfo.ini line lost its folder's time")
        if lists["normal"] != lists["broken"]:
            failures.append("the lists differ:\n%s\n%s" % (lists["normal"].decode(), lists["broken"].decode()))

        names = [row[0].decode("utf-8") for row in rows if len(row) == 3 and row[2] == b"van"]
        if names:
            out = os.path.join(work, "out")
            for root, dirs, files in os.walk(out, topdown=False):
                for f in files:
                    os.remove(os.path.join(root, f))
                for d in dirs:
                    os.rmdir(os.path.join(root, d))
            os.makedirs(out, exist_ok=True)
            config = os.path.join(work, "Velmaro_Survey_Report.ini")
            with open(os.path.join(args.examples, "Velmaro_Survey_Report.ini"), "rb") as f:
                data = f.read()
            with open(config, "wb") as f:
                f.write(data)
            r = run([args.wine, exe, "export", source, "--out", out, "--config", config, "--gis", "--", names[0]], broken)
            if r.returncode != 0:
                failures.append("export exits %d: %s" % (r.returncode, r.stderr.decode("utf-8", "replace")))
            year = datetime.date.today().year
            documents = 0
            for root, _, files in os.walk(out):
                for f in files:
                    path = os.path.join(root, f)
                    if ".mjk." in f or ".pnt." in f:
                        documents += 1
                        text = open(path, "rb").read().decode("utf-8", "replace")
                        made = re.findall(r"Készült[^0-9\n]{0,12}(\d{4})-", text)
                        if not made or any(abs(int(y) - year) > 1 for y in made):
                            failures.append("%s: made %s" % (f, made))
                    if f.endswith(".dbf"):
                        header = open(path, "rb").read(4)
                        if len(header) < 4 or abs(1900 + header[1] - year) > 1:
                            failures.append("%s: header date %r" % (f, header[1:4]))
            if documents == 0:
                failures.append("no documents were written")
    finally:
        run([wineserver, "-k"], broken)

    for f in failures:
        print("FAIL " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
