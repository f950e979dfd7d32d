#!/usr/bin/env python3
"""Checks the Debian package end to end.

    check_debian_package.py [--build-dir DIR]      (default: build)
    check_debian_package.py --deb FILE

Runs scripts/package-debian into a temporary folder (reusing the Linux build in
DIR), or takes FILE, and checks:
- lintian: no errors (its warnings are printed);
- the control fields (name, version, architecture, the maintainer, the
  dependencies dpkg-shlibdeps found) and the file list: the programs in
  /usr/bin, the data under /usr/share/velmaro-survey-report as in data/, the
  menu entry and its icons, the manual pages and the copyright file;
- the compressed files carry no name or time (gzip -n), the manual pages
  format without a warning;
- apt could install it on this machine (a simulation: nothing changes);
- unpacked with dpkg -x under a temporary root, the packaged velmaro-report
  finds its data under that root's usr/share, keeps its settings in the
  user's configuration folder (XDG_CONFIG_HOME, else ~/.config), lists the
  bundled example and exports it; the packaged window makes its pictures of
  the example off screen. Nothing is written beside the programs.
Every step has a time limit.
"""
import argparse
import configparser
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
NAME = "velmaro-survey-report"
INI = "Velmaro_Survey_Report.ini"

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


def text(data):
    return data.decode("utf-8", "replace")


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\s*\([^)]*\bVERSION\s+([0-9.]+)", f.read()).group(1)


def make_package(out, build_dir):
    env = dict(os.environ, VELMARO_LINUX_BUILD_DIR=build_dir)
    r = run([os.path.join(ROOT, "scripts", "package-debian"), out], 3600, env=env)
    if r is None:
        return None
    if r.returncode != 0:
        fail("scripts/package-debian exited with %d:\n%s" % (r.returncode, text(r.stderr)[-4000:]))
        return None
    lines = text(r.stdout).splitlines()
    return lines[-1] if lines else None


def check_lintian(deb):
    # As root lintian says so once; that line is no finding.
    r = run(["lintian", "--tag-display-limit", "0", "--display-info", deb], 600)
    if r is None:
        return
    lines = [line for line in text(r.stdout).splitlines() if line.strip()]
    errors = [line for line in lines if line.startswith("E: ")]
    others = [line for line in lines if not line.startswith("E: ")]
    for line in others:
        print("check_debian_package: lintian: " + line)
    if errors:
        fail("lintian found errors:\n  " + "\n  ".join(errors))
    if r.returncode != 0 and not errors:
        fail("lintian exited with %d:\n%s" % (r.returncode, text(r.stderr)))


def control_fields(deb):
    r = run(["dpkg-deb", "--field", deb], 60)
    fields = {}
    if r is None or r.returncode != 0:
        fail("dpkg-deb cannot read the control fields")
        return fields
    key = None
    for line in text(r.stdout).splitlines():
        if line.startswith(" ") and key:
            fields[key] += "\n" + line
        elif ":" in line:
            key, value = line.split(":", 1)
            fields[key] = value.strip()
    return fields


def check_control(deb, version):
    fields = control_fields(deb)
    arch = text(subprocess.run(["dpkg", "--print-architecture"], stdout=subprocess.PIPE, timeout=60).stdout).strip()
    if os.path.basename(deb) != "%s_%s_%s.deb" % (NAME, version, arch):
        fail("unexpected package name %s" % os.path.basename(deb))
    for key, value in (("Package", NAME), ("Version", version), ("Architecture", arch)):
        if fields.get(key) != value:
            fail("the control field %s is %r, not %r" % (key, fields.get(key), value))
    depends = fields.get("Depends", "")
    for library in ("libc6", "libstdc++6", "libqt6widgets6", "libsqlite3-0", "libzip4", "libcurl4",
                    "libglib2.0-0"):
        if not re.search(r"(^|, )%s( |,|$)" % re.escape(library), depends):
            fail("the dependencies lack %s: %s" % (library, depends))
    if not re.match(r"^.+ <[^@\s]+@[^@\s]+>$", fields.get("Maintainer", "")):
        fail("the maintainer %r is not a name and an address" % fields.get("Maintainer"))
    if "\n" not in fields.get("Description", ""):
        fail("the description has no long part")


def check_files(root):
    expected = {
        "usr/bin/velmaro-report", "usr/bin/velmaro-survey-report",
        "usr/share/%s/PointTypes.txt" % NAME,
        "usr/share/applications/%s.desktop" % NAME,
        "usr/share/man/man1/velmaro-report.1.gz", "usr/share/man/man1/velmaro-survey-report.1.gz",
        "usr/share/doc/%s/copyright" % NAME, "usr/share/doc/%s/changelog.gz" % NAME,
    }
    for name in os.listdir(os.path.join(ROOT, "data", "Templates")):
        expected.add("usr/share/%s/Templates/%s" % (NAME, name))
    for size in (16, 24, 32, 48, 256):
        expected.add("usr/share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, NAME))
    found = set()
    for base, _, files in os.walk(root):
        for name in files:
            found.add(os.path.relpath(os.path.join(base, name), root))
    if found != expected:
        fail("the packaged files differ:\n  missing: %s\n  unexpected: %s"
             % (sorted(expected - found), sorted(found - expected)))
    for relative in ["PointTypes.txt"] + ["Templates/" + n for n in os.listdir(os.path.join(ROOT, "data", "Templates"))]:
        packaged = os.path.join(root, "usr/share", NAME, relative)
        with open(os.path.join(ROOT, "data", relative), "rb") as a:
            if os.path.isfile(packaged) and open(packaged, "rb").read() != a.read():
                fail("the packaged %s differs from data/%s" % (relative, relative))
    for base, _, files in os.walk(root):
        for name in files:
            path = os.path.join(base, name)
            if not name.endswith(".gz"):
                continue
            with open(path, "rb") as f:
                head = f.read(10)
            # gzip -n: no stored name (FLG bit 3) and no time (MTIME 0).
            if head[:2] != b"\x1f\x8b" or head[3] & 0x08 or head[4:8] != b"\0\0\0\0":
                fail("%s keeps a name or a time" % os.path.relpath(path, root))
    for page in ("velmaro-report.1.gz", "velmaro-survey-report.1.gz"):
        path = os.path.join(root, "usr/share/man/man1", page)
        if not os.path.isfile(path):
            continue
        r = run(["man", "--warnings", "-E", "UTF-8", "-l", path], 60,
                env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_KEEP_STDERR="1"))
        if r is not None and (r.returncode != 0 or r.stderr.strip()):
            fail("man %s: %s" % (page, text(r.stderr)))
    desktop = os.path.join(root, "usr/share/applications/%s.desktop" % NAME)
    if os.path.isfile(desktop):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(desktop, encoding="utf-8")
        section = entry["Desktop Entry"] if entry.has_section("Desktop Entry") else {}
        if section.get("Exec", "").split()[:1] != [NAME] or section.get("Icon") != NAME or section.get("Type") != "Application":
            fail("the menu entry does not start %s with its icon: %s" % (NAME, dict(section)))
        if shutil.which("desktop-file-validate"):
            r = run(["desktop-file-validate", desktop], 60)
            if r is not None and (r.returncode != 0 or r.stdout.strip()):
                fail("desktop-file-validate: %s" % text(r.stdout + r.stderr))


def check_apt_simulation(deb):
    # What `apt install ./package.deb` would do, without doing it.
    r = run(["apt-get", "install", "--simulate", "-y", "-q", deb], 300,
            env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    if r is None:
        return
    if r.returncode != 0 or not re.search(r"^Inst %s " % NAME, text(r.stdout), re.M):
        fail("apt could not install the package:\n%s%s" % (text(r.stdout)[-3000:], text(r.stderr)[-2000:]))


def run_unpacked(root, work):
    home = os.path.join(work, "home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, LC_ALL="C.UTF-8", QT_QPA_PLATFORM="offscreen")
    env.pop("XDG_CONFIG_HOME", None)
    bin_dir = os.path.join(root, "usr", "bin")
    before = sorted(os.listdir(bin_dir))
    exe = os.path.join(bin_dir, "velmaro-report")
    workspace = os.path.join(work, "Mérések ű", "SingularPad")
    shutil.copytree(os.path.join(ROOT, "examples", "SingularPad"), workspace)

    # The first run makes the settings folder; the user's settings go there.
    r = run([exe, "list", workspace], 120, env=env, cwd=work)
    if r is None:
        return
    if r.returncode != 0:
        fail("the packaged velmaro-report list exited with %d:\n%s" % (r.returncode, text(r.stderr)))
        return
    settings = os.path.join(home, ".config", NAME)
    if not os.path.isdir(settings):
        fail("the packaged program made no settings folder %s" % settings)
        return
    rows = [line.split("\t") for line in text(r.stdout).splitlines()]
    projects = [row[0] for row in rows if len(row) == 3 and row[2] == "van"]
    if not projects:
        fail("the packaged velmaro-report listed no project with raw data")
        return
    # XDG_CONFIG_HOME, when set, names the configuration folder instead.
    config_home = os.path.join(work, "config")
    os.makedirs(os.path.join(config_home, NAME))
    shutil.copyfile(os.path.join(ROOT, "examples", INI), os.path.join(config_home, NAME, INI))
    out = os.path.join(work, "Kimenet á")
    r = run([exe, "export", workspace, "--out", out, "--", projects[0]], 300,
            env=dict(env, XDG_CONFIG_HOME=config_home), cwd=work)
    if r is None:
        return
    status = text(r.stderr)
    if r.returncode != 0:
        fail("the packaged velmaro-report export exited with %d:\n%s" % (r.returncode, status))
    if " (VITEL " not in status:
        fail("the settings in $XDG_CONFIG_HOME/%s were not used:\n%s" % (NAME, status))
    name = projects[0].rsplit("/", 1)[-1]
    for suffix in (".mjk.md", ".pnt.txt"):
        path = os.path.join(out, name + suffix)
        if not os.path.isfile(path) or os.path.getsize(path) == 0:
            fail("the packaged program exported no %s" % os.path.basename(path))
    # The default template's text, found under usr/share.
    fieldbook = os.path.join(out, name + ".mjk.md")
    if os.path.isfile(fieldbook) and name not in open(fieldbook, encoding="utf-8", errors="replace").read():
        fail("the exported field book does not name its project")

    window = os.path.join(bin_dir, "velmaro-survey-report")
    pictures = os.path.join(work, "pictures")
    r = run([window, "--screenshots", pictures, workspace], 300, env=env, cwd=work)
    if r is not None:
        if r.returncode != 0:
            fail("the packaged window's pictures failed (%d):\n%s" % (r.returncode, text(r.stderr)))
        elif not os.path.isfile(os.path.join(pictures, "1-fieldbook.png")):
            fail("the packaged window made no picture of the field book")
    if sorted(os.listdir(bin_dir)) != before:
        fail("the packaged programs wrote beside themselves: %s" % sorted(set(os.listdir(bin_dir)) - set(before)))
    print("check_debian_package: the packaged velmaro-report exported %s" % projects[0])


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build-dir", default="build")
    ap.add_argument("--deb", help="a package already made (skips making one)")
    args = ap.parse_args()
    build_dir = args.build_dir if os.path.isabs(args.build_dir) else os.path.join(ROOT, args.build_dir)
    version = project_version()

    work = tempfile.mkdtemp(prefix="velmaro-deb-")
    try:
        deb = os.path.abspath(args.deb) if args.deb else make_package(os.path.join(work, "dist"), build_dir)
        if deb is None:
            return 1
        check_control(deb, version)
        check_lintian(deb)
        root = os.path.join(work, "root")
        r = run(["dpkg", "-x", deb, root], 120)
        if r is None or r.returncode != 0:
            fail("dpkg -x failed")
            return 1
        check_files(root)
        check_apt_simulation(deb)
        run_unpacked(root, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        return 1
    print("check_debian_package: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
