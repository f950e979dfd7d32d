#!/usr/bin/env python3
"""Lays out the portable Windows program folder from a Windows build and packs
it as a ZIP. Called by scripts/package-windows, which builds first.

    make_package.py --source ROOT --build BUILD_DIR --out OUTDIR

OUTDIR receives velmaro-survey-report-<version>-win64/ (replaced if present)
and velmaro-survey-report-<version>-win64.zip; the ZIP's path is printed on the
last line. The version is the project version of ROOT/CMakeLists.txt.

The folder holds the programs, Templates/, PointTypes.txt, the Hungarian
read-me OLVASSEL.txt (UTF-8 with a byte-order mark and CR LF line ends, as
Notepad expects) and LICENCES/ with the licence texts of every library linked
into the programs: the upstream licence and Debian's copyright file from the
source packages the Windows libraries were built from
(scripts/build-windows-deps), and the copyright files of the installed mingw-w64
packages (zlib, the mingw-w64 runtime with winpthreads, GCC's runtime
libraries with the runtime library exception).

The programs are copied without their debugging information. They must import
nothing but DLLs of Windows itself; a program that needs another DLL stops the
packaging. The ZIP is the same byte for byte for
the same inputs: entries sorted, one fixed time stamp (SOURCE_DATE_EPOCH, else
the time of the checked-out commit), Deflate.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import time
import zipfile

PROGRAM = "velmaro-survey-report.exe"
CLI = "velmaro-report.exe"

# DLLs that come with every Windows 10/11; anything else would have to be shipped.
WINDOWS_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "dwmapi.dll",
    "gdi32.dll", "gdiplus.dll", "iphlpapi.dll", "kernel32.dll", "msvcrt.dll", "normaliz.dll",
    "ole32.dll", "oleaut32.dll", "propsys.dll", "secur32.dll", "shcore.dll", "shell32.dll",
    "shlwapi.dll", "user32.dll", "userenv.dll", "uxtheme.dll", "version.dll", "winmm.dll",
    "wldap32.dll", "ws2_32.dll", "portabledeviceapi.dll",
}


class PackageError(Exception):
    pass


def project_version(root):
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        m = re.search(r"project\s*\([^)]*\bVERSION\s+([0-9]+(?:\.[0-9]+){0,3})", f.read())
    if not m:
        raise PackageError("no project(... VERSION ...) in CMakeLists.txt")
    parts = m.group(1).split(".")
    return ".".join(parts + ["0"] * (4 - len(parts)))


def cache_value(build, name):
    path = os.path.join(build, "CMakeCache.txt")
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                key, _, value = line.rstrip("\n").partition("=")
                if key.split(":")[0] == name:
                    return value
    except OSError:
        pass
    return ""


def window_expected(build):
    """True when the build defines the window program."""
    try:
        with open(os.path.join(build, "build.ninja"), encoding="utf-8", errors="replace") as f:
            return "bin/" + PROGRAM in f.read()
    except OSError:
        return False


def imported_dlls(exe):
    objdump = shutil.which("x86_64-w64-mingw32-objdump")
    if not objdump:
        raise PackageError("x86_64-w64-mingw32-objdump is missing (scripts/install-windows-deps)")
    out = subprocess.run([objdump, "-p", exe], check=True, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, timeout=120).stdout.decode("utf-8", "replace")
    return sorted({m.group(1) for m in re.finditer(r"DLL Name:\s*(\S+)", out)}, key=str.lower)


def check_imports(exe):
    foreign = [d for d in imported_dlls(exe) if d.lower() not in WINDOWS_DLLS]
    if foreign:
        raise PackageError("%s needs DLLs that Windows does not have: %s (link them statically)"
                           % (os.path.basename(exe), ", ".join(foreign)))


def pe_time_stamp(exe):
    """The TimeDateStamp of a program's PE header (the time of linking)."""
    with open(exe, "rb") as f:
        head = f.read(4096)
    (pe,) = struct.unpack_from("<I", head, 0x3C)
    if head[pe:pe + 4] != b"PE\0\0":
        raise PackageError("%s is not a Windows program" % exe)
    (stamp,) = struct.unpack_from("<I", head, pe + 8)
    return stamp


def strip_copy(exe, target):
    """Copies a program without its debugging information and symbols (the
    build keeps them for the debugger); its resources stay. strip would stamp
    the copy with the current time; it keeps the time of linking instead."""
    strip = shutil.which("x86_64-w64-mingw32-strip")
    if not strip:
        raise PackageError("x86_64-w64-mingw32-strip is missing (scripts/install-windows-deps)")
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(pe_time_stamp(exe)))
    subprocess.run([strip, "--strip-all", "-o", target, exe], check=True, stdout=subprocess.PIPE,
                   stderr=subprocess.PIPE, env=env, timeout=300)


def crlf_with_bom(text):
    lines = text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return b"\xef\xbb\xbf" + "".join(line + "\r\n" for line in lines).encode("utf-8")


# --- Licences ---------------------------------------------------------------------------

def read_doc(package):
    path = "/usr/share/doc/%s/copyright" % package
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        raise PackageError("%s is missing (is the package %s installed?)" % (path, package))


def dep_versions(prefix):
    versions = {}
    try:
        with open(os.path.join(prefix, "versions.txt"), encoding="utf-8") as f:
            for line in f:
                if line.startswith("#"):
                    continue
                fields = line.split()
                if len(fields) == 2:
                    versions[fields[0]] = fields[1]
    except OSError:
        raise PackageError("%s/versions.txt is missing; run scripts/build-windows-deps" % prefix)
    return versions


def tar_member(archive, suffix):
    """The text of the first member of `archive` whose name ends with `suffix`."""
    with tarfile.open(archive) as t:
        for member in t:
            if member.isfile() and (member.name == suffix or member.name.endswith("/" + suffix)):
                return t.extractfile(member).read().decode("utf-8", "replace")
    raise PackageError("%s holds no %s" % (archive, suffix))


def source_files(sources, package, version):
    """The Debian packaging and the upstream tarball of a source package version."""
    upstream = version.split(":", 1)[-1].rsplit("-", 1)[0]
    debian = os.path.join(sources, "%s_%s.debian.tar.xz" % (package, version.split(":", 1)[-1]))
    orig = None
    for ext in ("xz", "gz", "bz2"):
        candidate = os.path.join(sources, "%s_%s.orig.tar.%s" % (package, upstream, ext))
        if os.path.exists(candidate):
            orig = candidate
            break
    if not os.path.exists(debian) or orig is None:
        raise PackageError("the source package %s %s is not in %s; run scripts/build-windows-deps"
                           % (package, version, sources))
    return debian, orig


def licence_texts(build):
    """(file name, text) for every library linked into the programs."""
    prefix = cache_value(build, "VELMARO_WIN_DEPS")
    if not prefix or not os.path.isdir(prefix):
        raise PackageError("the build %s names no dependency prefix (VELMARO_WIN_DEPS)" % build)
    versions = dep_versions(prefix)
    sources = os.path.join(os.path.dirname(os.path.normpath(prefix)), "sources")
    texts = []
    upstream_licence = {
        "sqlite3": ("SQLite", "LICENSE.md"),
        "libzip": ("libzip", "LICENSE"),
        "curl": ("libcurl", "COPYING"),
        "nlohmann-json3": ("nlohmann-json", "LICENSE.MIT"),
        # IJG licence, modified BSD licence and zlib licence (LICENSE.md says which part is under which).
        "libjpeg-turbo": ("libjpeg-turbo", "LICENSE.md"),
        # LGPL 2.1 or later.
        "libexif": ("libexif", "COPYING"),
    }
    for package, (name, licence) in upstream_licence.items():
        version = versions.get(package)
        if not version:
            raise PackageError("%s/versions.txt does not name %s" % (prefix, package))
        debian, orig = source_files(sources, package, version)
        texts.append((name + ".txt",
                      "%s, from the Debian source package %s %s\n\n%s\n\n"
                      "--- debian/copyright ---\n\n%s"
                      % (name, package, version, tar_member(orig, licence), tar_member(debian, "debian/copyright"))))

    def installed(name, title, package):
        version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, timeout=60).stdout.decode().strip()
        texts.append((name, "%s, from the Debian package %s %s\n\n%s" % (title, package, version, read_doc(package))))

    installed("zlib.txt", "zlib", "libz-mingw-w64-dev")
    installed("mingw-w64-runtime.txt", "The mingw-w64 runtime and winpthreads", "mingw-w64-x86-64-dev")
    installed("GCC-runtime.txt", "The GCC runtime libraries (libstdc++, libgcc) under the GCC Runtime Library Exception",
              "gcc-mingw-w64-x86-64-posix-runtime")
    return texts


# --- The ZIP ----------------------------------------------------------------------------

def fixed_epoch(root):
    """SOURCE_DATE_EPOCH, else the time of the checked-out commit; never before 1980."""
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if not epoch:
        try:
            epoch = subprocess.run(["git", "-C", root, "log", "-1", "--format=%ct"], stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, timeout=60).stdout.decode().strip()
        except (OSError, subprocess.SubprocessError):
            epoch = ""
    seconds = int(epoch) if epoch.isdigit() else 315532800
    return max(seconds, 315532800)


def fixed_time(root):
    # ZIP times have two-second steps and start in 1980.
    t = time.gmtime(fixed_epoch(root))
    return (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec - t.tm_sec % 2)


def write_zip(folder, zip_path, stamp):
    top = os.path.basename(folder)
    entries = []
    for base, dirs, files in os.walk(folder):
        for d in dirs:
            entries.append((os.path.join(base, d), True))
        for f in files:
            entries.append((os.path.join(base, f), False))
    names = sorted(((top + "/" + os.path.relpath(p, folder).replace(os.sep, "/") + ("/" if is_dir else ""), p, is_dir)
                    for p, is_dir in entries), key=lambda e: e[0])
    names.insert(0, (top + "/", folder, True))
    tmp = zip_path + ".tmp"
    with zipfile.ZipFile(tmp, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, path, is_dir in names:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 0  # MS-DOS attributes, as Windows' own archives carry
            if is_dir:
                info.external_attr = 0x10
                z.writestr(info, b"", compress_type=zipfile.ZIP_STORED)
            else:
                info.external_attr = 0x20
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as f:
                    z.writestr(info, f.read(), compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    os.replace(tmp, zip_path)


def build_package(root, build, out):
    version = project_version(root)
    name = "velmaro-survey-report-%s-win64" % version
    bin_dir = os.path.join(build, "bin")
    os.makedirs(out, exist_ok=True)
    folder = os.path.join(out, name)
    if os.path.lexists(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)

    programs = [CLI]
    if window_expected(build):
        programs.insert(0, PROGRAM)
    else:
        print("package-windows: this build has no window program (%s) yet; the package holds the "
              "command line only" % PROGRAM, file=sys.stderr)
    for exe in programs:
        path = os.path.join(bin_dir, exe)
        if not os.path.isfile(path):
            raise PackageError("%s is missing from %s; the build did not make it" % (exe, bin_dir))
        check_imports(path)
        strip_copy(path, os.path.join(folder, exe))

    data = os.path.join(root, "data")
    shutil.copytree(os.path.join(data, "Templates"), os.path.join(folder, "Templates"))
    shutil.copyfile(os.path.join(data, "PointTypes.txt"), os.path.join(folder, "PointTypes.txt"))

    with open(os.path.join(root, "packaging", "windows", "OLVASSEL.txt"), encoding="utf-8") as f:
        readme = f.read().replace("@VERSION@", version)
    with open(os.path.join(folder, "OLVASSEL.txt"), "wb") as f:
        f.write(crlf_with_bom(readme))

    licences = os.path.join(folder, "LICENCES")
    os.makedirs(licences)
    for file_name, text in licence_texts(build):
        with open(os.path.join(licences, file_name), "wb") as f:
            f.write(text.encode("utf-8"))

    zip_path = os.path.join(out, name + ".zip")
    write_zip(folder, zip_path, fixed_time(root))
    return zip_path


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--source", required=True, help="the repository root")
    ap.add_argument("--build", required=True, help="the Windows build folder")
    ap.add_argument("--out", required=True, help="the folder for the package")
    args = ap.parse_args()
    try:
        zip_path = build_package(os.path.abspath(args.source), os.path.abspath(args.build), os.path.abspath(args.out))
    except (PackageError, OSError, subprocess.SubprocessError, tarfile.TarError) as e:
        print("package-windows: %s" % e, file=sys.stderr)
        return 1
    print(zip_path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
