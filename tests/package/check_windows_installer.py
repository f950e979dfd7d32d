#!/usr/bin/env python3
"""Checks the Windows installer end to end under wine.

    check_windows_installer.py [--build-dir DIR]      (default: build-win)
    check_windows_installer.py --installer SETUP.EXE --folder PROGRAM_FOLDER

Runs scripts/package-windows-installer into a temporary folder (reusing the
Windows build in DIR), makes the installer a second time from the same program
folder and compares the bytes; with --installer it takes one already made from
PROGRAM_FOLDER instead. Then, in a fresh wine prefix of its own:
- installs silently (/S) and checks the files against the program folder, the
  Start-menu shortcut (read as a Shell Link file: target, icon, working
  folder) and the uninstall entry under HKCU;
- runs the installed velmaro-report.exe on the bundled example with a
  settings file beside it: the project list and an export;
- installs over it with a template changed by the user: the change and the
  settings stay, the new original lands beside the changed template;
- uninstalls silently (waiting through _?=): the programs, the shortcut and
  the entry go, the settings and the changed template stay;
- uninstalls once more with /PURGE: nothing of the user's stays either.
Every step has a time limit.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WINE_DIR = "/usr/lib/wine"
PRODUCT = "Velmaro Survey Report"
UNINSTALL_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelmaroSurveyReport"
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


def read(path):
    with open(path, "rb") as f:
        return f.read()


# --- Making the installer ------------------------------------------------------------------

def make_installer(out, build_dir):
    env = dict(os.environ, VELMARO_WIN_BUILD_DIR=build_dir)
    r = run([os.path.join(ROOT, "scripts", "package-windows-installer"), out], 3600, env=env)
    if r is None:
        return None
    if r.returncode != 0:
        fail("scripts/package-windows-installer exited with %d:\n%s"
             % (r.returncode, r.stderr.decode("utf-8", "replace")))
        return None
    lines = r.stdout.decode("utf-8").splitlines()
    return lines[-1] if lines else None


def make_again(folder, out):
    r = run([sys.executable, os.path.join(ROOT, "packaging", "windows", "make_installer.py"), "--source", ROOT,
             "--folder", folder, "--out", out], 600)
    if r is None or r.returncode != 0:
        fail("make_installer.py failed the second time:\n%s" % (r.stderr.decode("utf-8", "replace") if r else ""))
        return None
    return r.stdout.decode("utf-8").splitlines()[-1]


# --- Shell Link files (MS-SHLLINK) --------------------------------------------------------

def read_shell_link(data):
    """The target path, working folder, icon location and index of a .lnk file."""
    if len(data) < 0x4C or struct.unpack_from("<I", data, 0)[0] != 0x4C:
        raise ValueError("not a Shell Link file")
    (flags,) = struct.unpack_from("<I", data, 0x14)
    (icon_index,) = struct.unpack_from("<i", data, 0x38)
    pos = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        (size,) = struct.unpack_from("<H", data, pos)
        pos += 2 + size
    target = ""
    if flags & 0x2:  # HasLinkInfo
        info = pos
        (size, header_size, info_flags, _, base_offset) = struct.unpack_from("<IIIII", data, info)
        if info_flags & 0x1:  # VolumeIDAndLocalBasePath
            if header_size >= 0x24:
                (unicode_offset,) = struct.unpack_from("<I", data, info + 0x1C)
                end = info + unicode_offset
                while data[end:end + 2] != b"\0\0":
                    end += 2
                target = data[info + unicode_offset:end].decode("utf-16-le")
            else:
                end = data.index(b"\0", info + base_offset)
                target = data[info + base_offset:end].decode("mbcs" if os.name == "nt" else "latin-1")
        pos += size
    strings = {}
    unicode = bool(flags & 0x80)
    for bit, name in ((0x4, "name"), (0x8, "relative"), (0x10, "workdir"), (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            (count,) = struct.unpack_from("<H", data, pos)
            pos += 2
            width = 2 if unicode else 1
            raw = data[pos:pos + count * width]
            # Wine counts the terminating zero as well.
            strings[name] = raw.decode("utf-16-le" if unicode else "latin-1").rstrip("\0")
            pos += count * width
    return {"target": target, "icon_index": icon_index, **strings}


# --- Wine ---------------------------------------------------------------------------------

class Wine:
    def __init__(self, prefix):
        self.env = dict(os.environ)
        self.env["PATH"] = WINE_DIR + os.pathsep + self.env.get("PATH", "")
        self.env["WINEPREFIX"] = prefix
        self.env["WINEDEBUG"] = "-all"
        self.env["WINEDLLOVERRIDES"] = "winemenubuilder.exe=d;mscoree=d;mshtml=d"
        self.env["TZ"] = "Europe/Budapest"
        self.env.pop("DISPLAY", None)
        self.prefix = prefix
        self.wine64 = os.path.join(WINE_DIR, "wine64")

    def quiet(self, cmd, timeout):
        # Streams detached: wine's services, started by the first program of a
        # session, would otherwise hold on to the pipes of a later run.
        try:
            subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           env=self.env, timeout=timeout)
        except subprocess.TimeoutExpired:
            fail("%s did not end within %d s" % (" ".join(cmd[-2:]), timeout))

    def prepare(self):
        self.quiet([self.wine64, "wineboot", "-i"], 300)
        self.quiet(["wineserver", "-w"], 300)
        # Windows without a display: wine's null graphics driver.
        self.quiet([self.wine64, "reg", "add", "HKCU\\Software\\Wine\\Drivers", "/v", "Graphics", "/d", "null",
                    "/f"], 120)
        self.quiet(["wineserver", "-w"], 120)
        self.quiet(["wineserver", "-p"], 60)
        self.quiet([self.wine64, "cmd", "/c", "exit"], 120)

    def stop(self):
        self.quiet(["wineserver", "-k"], 60)

    def run(self, args, timeout, cwd=None):
        return run([self.wine64] + args, timeout, env=self.env, cwd=cwd)

    def user_folder(self):
        users = os.path.join(self.prefix, "drive_c", "users")
        names = [n for n in sorted(os.listdir(users)) if n.lower() != "public"]
        if len(names) != 1:
            raise RuntimeError("the wine prefix has users %s" % names)
        return names[0], os.path.join(users, names[0])

    def reg_values(self, key):
        """The values of a key as {name: data}; None when the key is missing."""
        r = self.run(["reg", "query", key], 120)
        if r is None or r.returncode != 0:
            return None
        values = {}
        for line in r.stdout.decode("utf-8", "replace").splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                values[parts[0]] = parts[2] if len(parts) == 3 else ""
        return values

    def batch(self, name, line, timeout):
        """Runs one command line exactly as written, through a batch file (the
        uninstaller takes _?= unquoted, spaces and all)."""
        path = os.path.join(self.prefix, "drive_c", name)
        with open(path, "w", encoding="ascii", newline="\r\n") as f:
            f.write("@echo off\n" + line + "\n")
        return self.run(["cmd", "/c", "C:\\" + name], timeout)


# --- The checks ---------------------------------------------------------------------------

def folder_files(folder):
    files = set()
    for base, _, names in os.walk(folder):
        for name in names:
            files.add(os.path.relpath(os.path.join(base, name), folder).replace(os.sep, "/"))
    return files


def check_installed(folder, installed):
    if not os.path.isdir(installed):
        fail("nothing was installed into %s" % installed)
        return False
    expected = folder_files(folder) | {"uninstall.exe"}
    found = folder_files(installed)
    if found != expected:
        fail("the installed files differ:\n  missing: %s\n  unexpected: %s"
             % (sorted(expected - found), sorted(found - expected)))
    for relative in sorted(folder_files(folder) & found):
        if read(os.path.join(folder, relative)) != read(os.path.join(installed, relative)):
            fail("the installed %s differs from the package's" % relative)
    return True


def check_shortcut(user_dir, windows_dir, has_window):
    link = os.path.join(user_dir, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs",
                        PRODUCT + ".lnk")
    if not has_window:
        if os.path.exists(link):
            fail("a shortcut was made without the window program")
        return
    if not os.path.isfile(link):
        fail("the Start-menu shortcut %s is missing" % link)
        return
    try:
        info = read_shell_link(read(link))
    except (ValueError, struct.error, UnicodeDecodeError) as e:
        fail("the shortcut cannot be read: %s" % e)
        return
    program = windows_dir + "\\velmaro-survey-report.exe"
    if info["target"].lower() != program.lower():
        fail("the shortcut points to %r, not %r" % (info["target"], program))
    if info.get("icon", "").lower() != program.lower() or info["icon_index"] != 0:
        fail("the shortcut's icon is %r,%d" % (info.get("icon"), info["icon_index"]))
    if info.get("workdir", "").lower() != windows_dir.lower():
        fail("the shortcut starts in %r" % info.get("workdir"))


def check_entry(wine, windows_dir, version):
    values = wine.reg_values(UNINSTALL_KEY)
    if values is None:
        fail("the uninstall entry %s is missing" % UNINSTALL_KEY)
        return
    expected = {
        "DisplayName": PRODUCT,
        "DisplayVersion": version,
        "Publisher": "Velmaro",
        "InstallLocation": windows_dir,
        "UninstallString": '"%s\\uninstall.exe"' % windows_dir,
        "QuietUninstallString": '"%s\\uninstall.exe" /S' % windows_dir,
    }
    for name, value in expected.items():
        if values.get(name, "").lower() != value.lower():
            fail("the uninstall entry's %s is %r, not %r" % (name, values.get(name), value))
    for name in ("NoModify", "NoRepair", "EstimatedSize", "DisplayIcon"):
        if name not in values:
            fail("the uninstall entry has no %s" % name)


def run_installed(wine, installed, work):
    exe = os.path.join(installed, "velmaro-report.exe")
    workspace = os.path.join(work, "Mérések ű", "SingularPad")
    shutil.copytree(os.path.join(ROOT, "examples", "SingularPad"), workspace)
    out = os.path.join(work, "Kimenet á")
    r = wine.run([exe, "list", workspace], 180, cwd=work)
    if r is None:
        return
    if r.returncode != 0:
        fail("the installed velmaro-report list exited with %d:\n%s"
             % (r.returncode, r.stderr.decode("utf-8", "replace")))
        return
    rows = [line.split("\t") for line in r.stdout.decode("utf-8").splitlines()]
    projects = [row[0] for row in rows if len(row) == 3 and row[2] == "van"]
    if not projects:
        fail("the installed velmaro-report listed no project with raw data")
        return
    r = wine.run([exe, "export", workspace, "--out", out, "--", projects[0]], 300, cwd=work)
    if r is None:
        return
    status = r.stderr.decode("utf-8", "replace")
    if r.returncode != 0:
        fail("the installed velmaro-report export exited with %d:\n%s" % (r.returncode, status))
    if " (VITEL " not in status:
        fail("the settings file in the installation folder was not used:\n%s" % status)
    name = projects[0].rsplit("/", 1)[-1]
    for suffix in (".mjk.md", ".pnt.txt"):
        path = os.path.join(out, name + suffix)
        if not os.path.isfile(path) or os.path.getsize(path) == 0:
            fail("the installed program exported no %s" % os.path.basename(path))
    print("check_windows_installer: the installed velmaro-report.exe exported %s" % projects[0])


def check_upgrade(wine, setup, folder, installed):
    """Installing over an installation with a template the user changed."""
    template = sorted(os.listdir(os.path.join(folder, "Templates")))[0]
    changed = os.path.join(installed, "Templates", template)
    with open(changed, "ab") as f:
        f.write(b"\r\nSaj\xc3\xa1t sor\r\n")
    mine = read(changed)
    own = os.path.join(installed, "Templates", "sajat.md.tpl")
    with open(own, "wb") as f:
        f.write(b"saj\xc3\xa1t sablon\r\n")
    ini_before = read(os.path.join(installed, INI))
    r = wine.run([setup, "/S"], 300)
    if r is None or r.returncode != 0:
        fail("installing over the installation failed (%s)" % (r.returncode if r else "time-out"))
        return template
    if read(changed) != mine:
        fail("installing over replaced the template the user changed")
    original = changed + ".eredeti"
    if not os.path.isfile(original) or read(original) != read(os.path.join(folder, "Templates", template)):
        fail("installing over left no original beside the changed template")
    if read(os.path.join(installed, INI)) != ini_before:
        fail("installing over changed the settings file")
    if not os.path.isfile(own):
        fail("installing over removed the user's own template")
    for other in sorted(os.listdir(os.path.join(folder, "Templates")))[1:]:
        if read(os.path.join(installed, "Templates", other)) != read(os.path.join(folder, "Templates", other)):
            fail("installing over did not give the unchanged %s" % other)
        if os.path.exists(os.path.join(installed, "Templates", other + ".eredeti")):
            fail("installing over put an original beside the unchanged %s" % other)
    return template


def uninstall(wine, windows_dir, extra, name):
    r = wine.batch(name, '"%s\\uninstall.exe" /S%s _?=%s' % (windows_dir, extra, windows_dir), 300)
    if r is None or r.returncode != 0:
        fail("the uninstaller%s failed (%s)" % (extra, r.returncode if r else "time-out"))


def check_uninstalled(wine, user_dir, installed, changed_template):
    left = folder_files(installed) if os.path.isdir(installed) else set()
    # Run in place (_?=), the uninstaller cannot remove itself.
    expected = {"uninstall.exe", INI, "Templates/" + changed_template, "Templates/sajat.md.tpl"}
    if left != expected:
        fail("after uninstalling:\n  missing: %s\n  left over: %s" % (sorted(expected - left), sorted(left - expected)))
    link = os.path.join(user_dir, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs",
                        PRODUCT + ".lnk")
    if os.path.exists(link):
        fail("the uninstaller left the shortcut")
    if wine.reg_values(UNINSTALL_KEY) is not None:
        fail("the uninstaller left the uninstall entry")


def check_purged(installed):
    left = folder_files(installed) if os.path.isdir(installed) else set()
    if left - {"uninstall.exe"}:
        fail("/PURGE left %s" % sorted(left - {"uninstall.exe"}))


def check_in_wine(setup, folder, version, work):
    wine = Wine(os.path.join(work, "prefix"))
    wine.prepare()
    try:
        user, user_dir = wine.user_folder()
        installed = os.path.join(user_dir, "AppData", "Local", "Programs", PRODUCT)
        windows_dir = "C:\\users\\%s\\AppData\\Local\\Programs\\%s" % (user, PRODUCT)
        r = wine.run([setup, "/S"], 300)
        if r is None:
            return
        if r.returncode != 0:
            fail("the silent installation exited with %d" % r.returncode)
        if not check_installed(folder, installed):
            return
        has_window = os.path.isfile(os.path.join(folder, "velmaro-survey-report.exe"))
        check_shortcut(user_dir, windows_dir, has_window)
        check_entry(wine, windows_dir, version)
        # The user's settings, where the installed program keeps them.
        shutil.copyfile(os.path.join(ROOT, "examples", INI), os.path.join(installed, INI))
        run_installed(wine, installed, work)
        changed = check_upgrade(wine, setup, folder, installed)
        uninstall(wine, windows_dir, "", "uninstall.bat")
        check_uninstalled(wine, user_dir, installed, changed)
        uninstall(wine, windows_dir, " /PURGE", "purge.bat")
        check_purged(installed)
    finally:
        wine.stop()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build-dir", default="build-win")
    ap.add_argument("--installer", help="an installer already made (skips making one)")
    ap.add_argument("--folder", help="the program folder the installer was made from (with --installer)")
    args = ap.parse_args()
    build_dir = args.build_dir if os.path.isabs(args.build_dir) else os.path.join(ROOT, args.build_dir)

    sys.path.insert(0, os.path.join(ROOT, "packaging", "windows"))
    import make_package
    version = make_package.project_version(ROOT)

    work = tempfile.mkdtemp(prefix="velmaro-installer-")
    try:
        if args.installer:
            setup, folder = os.path.abspath(args.installer), os.path.abspath(args.folder)
        else:
            setup = make_installer(os.path.join(work, "dist"), build_dir)
            if setup is None:
                return 1
            folder = os.path.join(work, "dist", "velmaro-survey-report-%s-win64" % version)
        if os.path.basename(setup) != "velmaro-survey-report-%s-setup.exe" % version:
            fail("unexpected installer name %s" % os.path.basename(setup))
        if read(setup)[:2] != b"MZ":
            fail("%s is not a Windows program" % setup)
        again = make_again(folder, os.path.join(work, "again"))
        if again is not None and read(again) != read(setup):
            fail("two installers made from the same program folder differ")
        check_in_wine(setup, folder, version, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        return 1
    print("check_windows_installer: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
