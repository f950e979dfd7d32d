"""A hostile workspace for the differential test of the two systems, built
deterministically on a workspace of velmaro-sample (its first project, with
repeats, check points, deleted and database-only points, is the model of
every added one).

What it adds below Project/ (names in Hungarian, as the users write them):
- accented names and a Unicode case variant of one at the same level;
- one name in two grouping folders with one projectInfo line for both (equal
  times), and an ASCII case variant of a line;
- a deeply nested project without a projectInfo line, one too deep to be found,
  a project inside a project;
- a name of nearly 255 bytes and a path of more than 260 characters;
- damaged databases (cut short, random bytes, empty);
- photos in subfolders (and an accented photo name);
- a project with only a .rw5 file, one with an empty Data folder, one without
  a database;
- a quoted projectInfo line with a comma in the name and a line with an
  impossible date.
A second workspace (build_foreign) holds project folders with names that
Windows cannot hold (a:b, CON, a trailing dot or blank, ?, *, |, ").
Every project folder gets a fixed modification time, so that nothing depends
on when the workspace was made.
"""
import os
import random
import shutil
import subprocess
import time


class Built:
    def __init__(self, root, single, known, foreign):
        self.root = root
        self.single = single
        self.known = known  # listed display name -> tag of a known difference
        self.foreign = foreign  # a root whose project names Windows cannot hold


# Names only Linux can hold; Windows cannot create them, and wine shows them
# under other names (see the closing note of the comparison).
WINDOWS_CANNOT_HOLD = ["a:b", "CON", "pont.", "szóköz ", "mi?", "csillag*", "cső|vezeték", 'idéző"jel']

LONG_NAME = ("Hosszú nevű projekt – Árvíztűrő tükörfúrógép " * 6)[:170].rstrip()  # about 200 UTF-8 bytes
LONG_PATH = "/".join(["Nagyon hosszú útvonal %02d – árvíztűrő tükörfúrógép" % i for i in range(4)])


def generate(folder, sample_bin, seed, projects):
    shutil.rmtree(folder, ignore_errors=True)
    r = subprocess.run([sample_bin, folder, "--projects", str(projects), "--points", "60", "--seed", str(seed)],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode != 0:
        raise SystemExit("velmaro-sample failed: " + r.stderr.decode())
    root = os.path.join(folder, "SingularPad")
    projects = os.path.join(root, "Project")
    model = sorted(p for p in os.listdir(projects)
                   if os.path.isdir(os.path.join(projects, p, "Data")))[0]
    return root, projects, os.path.join(projects, model)


def set_times(folders):
    """Fixed, distinct folder times in the order made; set after every folder
    is complete (a change inside a folder moves its time)."""
    base = time.mktime((2024, 6, 3, 8, 0, 0, 0, 0, -1))
    for i, path in enumerate(folders):
        os.utime(path, (base + i * 3600, base + i * 3600))


def build_foreign(folder, sample_bin, seed):
    """Project folders named as only Linux can: the Windows build under wine
    sees some of them (a:b, CON, a trailing blank) and cannot open the others."""
    root, projects, model_path = generate(folder, sample_bin, seed, 1)
    made = []
    for name in WINDOWS_CANNOT_HOLD:
        dst = os.path.join(projects, name)
        shutil.copytree(model_path, dst)
        made.append(dst)
    set_times(made)
    return root


def build(folder, sample_bin, seed):
    root, projects, model_path = generate(os.path.join(folder, "main"), sample_bin, seed, 3)
    rng = random.Random(seed)
    known = {}
    made = []

    def copy(rel):
        dst = os.path.join(projects, *rel.split("/"))
        shutil.copytree(model_path, dst)
        made.append(dst)
        return dst

    # Accented names, and a Unicode case variant beside one: Windows (and
    # wine) see one folder name in the two, Linux two.
    copy("Győr Árpád út 1 (ő-ű)")
    copy("GYŐR ÁRPÁD ÚT 1 (Ő-Ű)")
    known["GYŐR ÁRPÁD ÚT 1 (Ő-Ű)"] = "case-fold"
    known["Győr Árpád út 1 (ő-ű)"] = "case-fold"
    copy("Ügyfelek/Árvíztűrő tükörfúrógép")
    # One name in two grouping folders, one projectInfo line (in other ASCII
    # case) gives both the same time.
    copy("2023/Kert")
    copy("2024/Kert")
    known["2023/Kert"] = "tie-order"
    known["2024/Kert"] = "tie-order"
    # Deep nesting without a projectInfo line; one level too deep; a project
    # inside a project.
    copy("Mély/1/2/3/4/Legmélyebb")
    copy("Mély/1/2/3/4/5/Túl mély")
    outer = copy("Külső")
    shutil.copytree(model_path, os.path.join(outer, "Belső"))
    # Long names and paths.
    copy(LONG_NAME)
    copy(LONG_PATH + "/Vég")
    # Damaged databases.
    db = "surveydata.db"
    cut = copy("Sérült adatbázis (csonka)")
    with open(os.path.join(cut, db), "r+b") as f:
        f.truncate(6000)
    junk = copy("Sérült adatbázis (szemét)")
    with open(os.path.join(junk, db), "wb") as f:
        f.write(bytes(rng.randrange(256) for _ in range(8192)))
    empty = copy("Sérült adatbázis (üres)")
    open(os.path.join(empty, db), "wb").close()
    nodb = copy("Nincs adatbázis")
    os.remove(os.path.join(nodb, db))
    # Photos in subfolders, one with an accented name.
    photos = copy("Fotók almappákban")
    images = os.path.join(photos, "Images")
    shots = sorted(os.listdir(images))
    for i, shot in enumerate(shots):
        sub = os.path.join(images, *(["2024", "05"] if i % 2 == 0 else ["Részletek"]))
        os.makedirs(sub, exist_ok=True)
        os.rename(os.path.join(images, shot), os.path.join(sub, shot))
    shutil.copyfile(os.path.join(images, "Részletek", shots[1]), os.path.join(images, "kerítés ő.png"))
    # Only a .rw5 file; an empty Data folder.
    rw5 = copy("Csak rw5")
    for name in os.listdir(os.path.join(rw5, "Data")):
        if name.endswith(".raw"):
            os.remove(os.path.join(rw5, "Data", name))
    empty_data = copy("Üres Data")
    for name in os.listdir(os.path.join(empty_data, "Data")):
        os.remove(os.path.join(empty_data, "Data", name))
    copy("Vessző, pont")

    info = os.path.join(root, "Config", "projectInfo.ini")
    with open(info, "ab") as f:
        f.write("Győr Árpád út 1 (ő-ű),EOV,2024-05-06 07:08:09,2024-05-01 10:00:00\r\n".encode())
        f.write("KERT,EOV,2024-05-10 11:12:13,2024-05-09 08:00:00\r\n".encode())
        f.write('"Vessző, pont",EOV,2024-05-12 14:15:16,2024-05-12 08:00:00\r\n'.encode())
        f.write("Sérült adatbázis (csonka),EOV,2024-02-30 07:08:09,x\r\n".encode())

    set_times(made)
    return Built(root, photos, known, build_foreign(os.path.join(folder, "foreign"), sample_bin, seed + 1))
