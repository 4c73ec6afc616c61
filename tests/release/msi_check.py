"""Windows Installer's documented rules that this project's per-user MSIs can
break, checked in the packages' own tables (read with msitools' msiinfo).

    msi_check.py MSI...          checks each package
    msi_check.py --faults MSI    shows every rule failing once on a fault planted
                                 in a copy of MSI's tables, or in a modified copy
                                 of MSI itself (msibuild), and the package code
                                 following every change of scripts/msi's inputs

Each failure names its rule ("ice64: ..."). Wine installs packages that break
several of these (it skips the Condition table when REMOVE or REINSTALL is
set, runs no ICE), so the package is judged here as Windows would judge it.
"""
import copy
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from fault_tally import Failures, Tally  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[2]

GUID_RE = re.compile(r"\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}")
VERSION_RE = re.compile(r"(\d+)\.(\d+)\.(\d+)")
PUBLIC_RE = re.compile(r"[A-Z0-9_.]+")
URL_RE = re.compile(r"https?://\S+")
# Folders of the user's profile (system folder properties): what sits below
# them is per-user, and a folder made there must be removed again (ICE64).
PROFILE_FOLDERS = {"AppDataFolder", "LocalAppDataFolder", "ProgramMenuFolder", "StartupFolder",
                   "StartMenuFolder", "DesktopFolder", "PersonalFolder", "FavoritesFolder",
                   "SendToFolder", "TemplateFolder", "NetHoodFolder", "PrintHoodFolder",
                   "RecentFolder", "MyPicturesFolder"}
# Folders a per-user package must not write to (ICE105).
MACHINE_FOLDERS = {"ProgramFilesFolder", "ProgramFiles64Folder", "CommonFilesFolder",
                   "CommonFiles64Folder", "WindowsFolder", "SystemFolder", "System64Folder",
                   "System16Folder", "WindowsVolume", "CommonAppDataFolder", "FontsFolder"}
HKCU, HKLM, HKMU = "1", "2", "-1"
COMPONENT_REGISTRY_KEY_PATH = 0x4
CA_PROPERTY_FROM_FORMATTED = 51
CA_NO_IMPERSONATE = 0x800
UPGRADE_MIGRATE = 0x1
UPGRADE_ONLY_DETECT = 0x2
UPGRADE_MIN_INCLUSIVE = 0x100
UPGRADE_MAX_INCLUSIVE = 0x200
REMOVE_ON_UNINSTALL = 0x2
# Properties Windows Installer itself reads from a custom action's value.
INSTALLER_PROPERTIES = {"ADDLOCAL", "REMOVE", "REINSTALL", "ARPINSTALLLOCATION"}


# ---- reading a package ---------------------------------------------------------------

def _msiinfo(*args):
    # An export of a table with binary columns writes their streams into the
    # working folder: a throw-away one.
    with tempfile.TemporaryDirectory() as scratch:
        return subprocess.run(["msiinfo", *[str(pathlib.Path(a).resolve()) if a.endswith(".msi") else a
                                            for a in args]],
                              check=True, capture_output=True, text=True, cwd=scratch).stdout


class Package:
    """The tables (name -> list of rows, a row a dict of column -> text, '' for
    null) and the summary of one MSI."""

    def __init__(self, name, tables, summary):
        self.name, self.tables, self.summary = name, tables, summary

    @classmethod
    def read(cls, path):
        path = pathlib.Path(path)
        tables = {}
        for table in _msiinfo("tables", str(path)).split():
            if table.startswith("_"):
                continue
            lines = _msiinfo("export", str(path), table).replace("\r\n", "\n").split("\n")
            columns = lines[0].split("\t")
            tables[table] = [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]
        summary = dict(line.split(": ", 1) for line in _msiinfo("suminfo", str(path)).splitlines() if ": " in line)
        return cls(path.name, tables, summary)

    def rows(self, table):
        return self.tables.get(table, [])

    def props(self):
        return {r["Property"]: r["Value"] for r in self.rows("Property")}

    def copy(self):
        return Package(self.name, copy.deepcopy(self.tables), dict(self.summary))


# ---- conditions ----------------------------------------------------------------------

class ConditionError(ValueError):
    pass


_TOKEN = re.compile(r'\s*(?:(?P<str>"[^"]*")|(?P<int>-?\d+)|(?P<op>~?(?:<>|>=|<=|><|<<|>>|=|<|>))'
                    r'|(?P<paren>[()])|(?P<word>[%$?&!]?[A-Za-z_][A-Za-z0-9_.]*))')
_LOGIC = ("IMP", "EQV", "XOR", "OR", "AND")


def _tokens(text):
    at, out = 0, []
    text = text.strip()
    while at < len(text):
        m = _TOKEN.match(text, at)
        if not m or m.end() == at:
            raise ConditionError(f"cannot read '{text[at:]}'")
        kind = m.lastgroup
        value = m.group(kind)
        if kind == "word" and value.upper() in _LOGIC + ("NOT",):
            kind, value = "logic", value.upper()
        out.append((kind, value))
        at = m.end()
    return out


def evaluate(text, props):
    """Windows Installer's conditional statement syntax, for the operators this
    package's conditions use: NOT, AND, OR, XOR, EQV, IMP, the comparisons
    (~ for no regard to case) and the substring ones, properties, "text" and
    integers. props: name -> value; a name not in it is unset."""
    if not text.strip():
        return True
    tokens = _tokens(text)
    pos = 0

    def peek():
        return tokens[pos] if pos < len(tokens) else (None, None)

    def take():
        nonlocal pos
        pos += 1
        return tokens[pos - 1]

    def value():
        kind, v = take()
        if kind == "str":
            return v[1:-1]
        if kind == "int":
            return int(v)
        if kind == "word":
            if v[0] in "%$?&!":
                raise ConditionError(f"'{v}': environment, component and feature states are not read here")
            return props.get(v, "")
        raise ConditionError(f"a value expected, '{v}' found")

    def compare(a, op, b):
        fold = op.startswith("~")
        op = op.lstrip("~")
        if isinstance(a, int) != isinstance(b, int):
            # A property's text beside an integer compares as a number when it is one.
            text = b if isinstance(a, int) else a
            if not re.fullmatch(r"-?\d+", text):
                return op == "<>"
            a, b = int(a), int(b)
        if fold and isinstance(a, str):
            a, b = a.upper(), b.upper()
        return {"=": a == b, "<>": a != b, "<": a < b, ">": a > b, "<=": a <= b, ">=": a >= b,
                "><": isinstance(a, str) and b in a, "<<": isinstance(a, str) and a.startswith(b),
                ">>": isinstance(a, str) and a.endswith(b)}[op]

    def term():
        kind, v = peek()
        if kind == "logic" and v == "NOT":
            take()
            return not term()
        if kind == "paren" and v == "(":
            take()
            result = expr(0)
            if take() != ("paren", ")"):
                raise ConditionError("a ')' is missing")
            return result
        left = value()
        if peek()[0] == "op":
            _, op = take()
            return compare(left, op, value())
        return bool(left)

    def expr(level):
        if level == len(_LOGIC):
            return term()
        result = expr(level + 1)
        while peek() == ("logic", _LOGIC[level]):
            take()
            right = expr(level + 1)
            result = {"IMP": (not result) or right, "EQV": result == right, "XOR": result != right,
                      "OR": result or right, "AND": result and right}[_LOGIC[level]]
        return result

    result = expr(0)
    if pos != len(tokens):
        raise ConditionError(f"'{tokens[pos][1]}' left over")
    return result


def names_in(text):
    return sorted({v for kind, v in _tokens(text) if kind == "word"})


def can_hold(text, fixed, values=("", "0", "1", "ALL", "Startup")):
    """Whether the condition holds for some values of the properties it names
    (beyond those in fixed). Each property takes each of values."""
    free = [n for n in names_in(text) if n not in fixed]
    if len(free) > 8:
        raise ConditionError(f"too many properties to try: {free}")

    def walk(i, props):
        if i == len(free):
            return evaluate(text, props)
        return any(walk(i + 1, {**props, free[i]: v} if v else props) for v in values)

    return walk(0, dict(fixed))


# ---- the rules -----------------------------------------------------------------------

def _version(text):
    m = VERSION_RE.fullmatch(text or "")
    return tuple(int(x) for x in m.groups()) if m else None


def check_version(f, p):
    version = p.props().get("ProductVersion", "")
    v = _version(version)
    # major.minor.build: at most 255, 255, 65535; a fourth field is ignored by the installer.
    if v is None or v[0] > 255 or v[1] > 255 or v[2] > 65535:
        f.add("version", f"ProductVersion '{version}' is not major.minor.build within 255.255.65535")


def check_guids(f, p):
    props = p.props()
    codes = [("ProductCode", props.get("ProductCode", "")), ("UpgradeCode", props.get("UpgradeCode", "")),
             ("the package code", p.summary.get("Revision number (UUID)", ""))]
    codes += [(f"component {r['Component']}", r["ComponentId"]) for r in p.rows("Component")]
    codes += [(f"an Upgrade row", r["UpgradeCode"]) for r in p.rows("Upgrade")]
    for what, code in codes:
        if not GUID_RE.fullmatch(code):
            f.add("guid", f"{what} '{code}' is not an upper-case GUID in braces")


def _directories(p):
    return {r["Directory"]: r["Directory_Parent"] for r in p.rows("Directory")}


def _under(dirs, d, roots):
    seen = set()
    while d and d not in seen:
        if d in roots:
            return True
        seen.add(d)
        d = dirs.get(d, "")
    return False


def _kind_of_registry(row):
    return {HKCU: "user", HKLM: "machine", HKMU: "either"}.get(row["Root"], "machine")


def check_components(f, p):
    """ICE38, ICE43, ICE57: per-user components keep an HKCU value as key path
    and mix no per-machine data in."""
    dirs = _directories(p)
    registry = {r["Registry"]: r for r in p.rows("Registry")}
    shortcuts = {}
    features = {r["Feature"] for r in p.rows("Feature")}
    for s in p.rows("Shortcut"):
        if s["Target"] not in features:  # not advertised
            shortcuts.setdefault(s["Component_"], []).append(s)
    files = {}
    for r in p.rows("File"):
        files.setdefault(r["Component_"], []).append(r)
    for c in p.rows("Component"):
        name = c["Component"]
        in_profile = _under(dirs, c["Directory_"], PROFILE_FOLDERS)
        key = registry.get(c["KeyPath"]) if int(c["Attributes"] or 0) & COMPONENT_REGISTRY_KEY_PATH else None
        hkcu_key = key is not None and key["Root"] == HKCU and key["Component_"] == name
        if in_profile and not hkcu_key:
            f.add("ice38", f"{name} installs to the user's profile but its key path is not an HKCU value of its own")
        if name in shortcuts and not hkcu_key:
            f.add("ice43", f"{name} has non-advertised shortcuts but its key path is not an HKCU value of its own")
        kinds = {_kind_of_registry(r) for r in p.rows("Registry") if r["Component_"] == name}
        if files.get(name) or name in shortcuts:
            kinds.add("user" if in_profile else "machine")
        key_kind = _kind_of_registry(key) if key is not None else ("user" if in_profile else "machine")
        if "user" in kinds and ("machine" in kinds or key_kind != "user"):
            f.add("ice57", f"{name} mixes per-user data with per-machine data or a key path that is not per-user")


def check_per_user(f, p):
    """ICE105: nothing in a per-user package asks for elevation or writes the machine's parts."""
    if "ALLUSERS" in p.props():
        f.add("ice105", f"ALLUSERS is set to '{p.props()['ALLUSERS']}'")
    for ca in p.rows("CustomAction"):
        if int(ca["Type"]) & CA_NO_IMPERSONATE:
            f.add("ice105", f"the custom action {ca['Action']} runs elevated (no impersonation)")
    for r in p.rows("Registry"):
        if r["Root"] == HKLM:
            f.add("ice105", f"the registry value {r['Registry']} is under HKLM")
    dirs = _directories(p)
    for d in dirs:
        if _under(dirs, d, MACHINE_FOLDERS):
            f.add("ice105", f"the folder {d} is a machine's folder")


def check_folders(f, p):
    """ICE64: every folder the package makes in the user's profile is removed
    again by a RemoveFile row (no file name) at the uninstall."""
    dirs = _directories(p)
    removed = {r["DirProperty"] for r in p.rows("RemoveFile")
               if not r["FileName"] and int(r["InstallMode"]) & REMOVE_ON_UNINSTALL}
    for d in sorted(dirs):
        if d not in PROFILE_FOLDERS and _under(dirs, d, PROFILE_FOLDERS) and d not in removed:
            f.add("ice64", f"the folder {d} is made in the user's profile and not removed at the uninstall")


def check_shortcuts(f, p):
    """Each non-advertised shortcut starts a file the package installs, in its folder."""
    files = {}
    components = {c["Component"]: c for c in p.rows("Component")}
    for r in p.rows("File"):
        files.setdefault(components.get(r["Component_"], {}).get("Directory_"), set()).add(
            r["FileName"].split("|")[-1])
    features = {r["Feature"] for r in p.rows("Feature")}
    for s in p.rows("Shortcut"):
        if s["Target"] in features:
            continue
        m = re.fullmatch(r"\[(\w+)\](.+)", s["Target"])
        if not m or m.group(2) not in files.get(m.group(1), ()):
            f.add("shortcut", f"{s['Shortcut']} starts '{s['Target']}', no file the package installs")
        elif s["WkDir"] and s["WkDir"] != m.group(1):
            f.add("shortcut", f"{s['Shortcut']} starts in {s['WkDir']}, not in its target's folder")


def _sequence(p, table="InstallExecuteSequence"):
    return {r["Action"]: (int(r["Sequence"] or 0), r["Condition"]) for r in p.rows(table)}


def check_levels(f, p):
    """A feature at level 0 can be neither installed nor removed (REMOVE=ALL
    leaves it): no feature may reach level 0 on a maintenance run, when
    Installed is set. A feature a first install may leave out at level 0 is
    added and removed later through ADDLOCAL and REMOVE, set by property
    custom actions (type 51) on a maintenance run."""
    for feat in p.rows("Feature"):
        if feat["Level"] == "0":
            f.add("level0", f"the feature {feat['Feature']} has level 0 in the Feature table")
    actions = {ca["Action"]: ca for ca in p.rows("CustomAction")}
    sequence = _sequence(p)
    for row in p.rows("Condition"):
        if row["Level"] != "0":
            continue
        feature, condition = row["Feature_"], row["Condition"]
        try:
            if can_hold(condition, {"Installed": "00:00:00"}):
                f.add("level0", f"the condition '{condition}' can set {feature} to level 0 on a maintenance run")
        except ConditionError as e:
            f.add("level0", f"the condition '{condition}' of {feature} cannot be read: {e}")
        for prop in ("ADDLOCAL", "REMOVE"):
            setters = [a for a, (seq, cond) in sequence.items()
                       if a in actions and int(actions[a]["Type"]) & 0x3F == CA_PROPERTY_FROM_FORMATTED
                       and actions[a]["Source"] == prop and feature in actions[a]["Target"].split(",")
                       and seq < sequence.get("CostFinalize", (0, ""))[0]
                       and _may_run(cond, {"Installed": "00:00:00"})]
            if not setters:
                f.add("feature/maintenance", f"no property custom action sets {prop}={feature} before "
                      f"CostFinalize on a maintenance run")


def _may_run(cond, fixed):
    try:
        return can_hold(cond, fixed)
    except ConditionError:
        return False


def check_upgrade(f, p):
    props = p.props()
    version = _version(props.get("ProductVersion"))
    upgrade_code = props.get("UpgradeCode")
    secure = set(props.get("SecureCustomProperties", "").split(";"))
    rows = [r for r in p.rows("Upgrade") if r["UpgradeCode"] == upgrade_code]
    seen = set()
    for r in p.rows("Upgrade"):
        prop = r["ActionProperty"]
        # ICE61: public, secure, not in the Property table, one a row; valid versions.
        if not PUBLIC_RE.fullmatch(prop) or prop not in secure or prop in props or prop in seen:
            f.add("upgrade/property", f"the Upgrade row's {prop} must be public, in SecureCustomProperties, "
                  f"absent from the Property table and its own row's")
        seen.add(prop)
        for col in ("VersionMin", "VersionMax"):
            if r[col] and _version(r[col]) is None:
                f.add("upgrade/version", f"{col} '{r[col]}' is not a product version")
    if version is None:
        return
    launch = [c["Condition"] for c in p.rows("LaunchCondition")]
    newer = [r for r in rows if int(r["Attributes"]) & UPGRADE_ONLY_DETECT and _version(r["VersionMin"]) == version
             and not int(r["Attributes"]) & UPGRADE_MIN_INCLUSIVE and not r["VersionMax"]]
    if not newer:
        f.add("upgrade/newer", "no row detects the newer versions (OnlyDetect, from this version on, exclusive)")
    elif not any(_refuses(c, r["ActionProperty"]) for r in newer for c in launch):
        f.add("upgrade/newer", "no launch condition refuses to install over a newer version")
    older = [r for r in rows if not int(r["Attributes"]) & UPGRADE_ONLY_DETECT]
    if not older:
        f.add("upgrade/older", "no row finds the older versions to remove")
    for r in older:
        top, inclusive = _version(r["VersionMax"]), int(r["Attributes"]) & UPGRADE_MAX_INCLUSIVE
        # ICE61 removes no newer version. This version itself only as the
        # other architecture's build (product codes differ by architecture,
        # and FindRelatedProducts runs only on a first install).
        if top is None or top > version or top == version and not inclusive:
            f.add("upgrade/older", f"the row up to '{r['VersionMax']}' (inclusive: {bool(inclusive)}) does not "
                  f"remove exactly the older versions and this version's other build")
        if int(r["Attributes"]) & UPGRADE_MIGRATE:
            f.add("upgrade/migrate", f"the row up to '{r['VersionMax']}' migrates the old product's feature "
                  f"states: an upgrade would not follow STARTUP")
    sequence = _sequence(p)
    rep = sequence.get("RemoveExistingProducts", (None, ""))[0]
    if rep is None or not sequence.get("InstallValidate", (10**9,))[0] < rep < sequence.get("InstallInitialize", (0,))[0]:
        f.add("upgrade/sequence", "RemoveExistingProducts is not between InstallValidate and InstallInitialize: "
              "the replaced build, with other component codes for the same files, would be removed after them")


def _refuses(condition, prop):
    try:
        return not can_hold(condition, {prop: "{00000000-0000-0000-0000-000000000000}"}) and \
            can_hold(condition, {prop: ""})
    except ConditionError:
        return False


def check_arp(f, p, homepage):
    props = p.props()
    icons = {r["Name"] for r in p.rows("Icon")}
    icon = props.get("ARPPRODUCTICON")
    if icon not in icons or not re.search(r"\.(exe|ico)$", icon or "", re.I):
        f.add("arp", f"ARPPRODUCTICON '{icon}' names no .exe or .ico of the Icon table")
    for name in ("ARPURLINFOABOUT", "ARPHELPLINK"):
        if props.get(name) != homepage or not URL_RE.fullmatch(props.get(name, "")):
            f.add("arp", f"{name} is '{props.get(name)}', not the home page {homepage}")
    actions = {ca["Action"]: ca for ca in p.rows("CustomAction")}
    sequence = _sequence(p)
    cost = sequence.get("CostFinalize", (None,))[0]
    found = [a for a, ca in actions.items() if ca["Source"] == "ARPINSTALLLOCATION"
             and int(ca["Type"]) & 0x3F == CA_PROPERTY_FROM_FORMATTED and ca["Target"] == "[INSTALLDIR]"
             and a in sequence and cost is not None and sequence[a][0] > cost]
    if not found:
        f.add("arp", "ARPINSTALLLOCATION is not set to [INSTALLDIR] by a type 51 action after CostFinalize")


def check_secure(f, p):
    """Public properties that the choices' custom actions read or set reach the
    execute sequence in every kind of install only when secure."""
    props = p.props()
    secure = set(props.get("SecureCustomProperties", "").split(";"))
    used = set()
    for ca in p.rows("CustomAction"):
        if int(ca["Type"]) & 0x3F == CA_PROPERTY_FROM_FORMATTED:
            used.add(ca["Source"])
            used.update(re.findall(r"\[([A-Z0-9_]+)\]", ca["Target"]))
    for r in p.rows("InstallExecuteSequence"):
        if r["Condition"]:
            try:
                used.update(names_in(r["Condition"]))
            except ConditionError:
                pass
    builtin = INSTALLER_PROPERTIES | {"Installed", "INSTALLDIR"} | {r["Directory"] for r in p.rows("Directory")}
    for name in sorted(used - builtin - secure):
        if PUBLIC_RE.fullmatch(name) and name not in props:
            f.add("secure-property", f"{name} is read by the custom actions but not in SecureCustomProperties")


def check(p, homepage):
    f = Failures()
    for rule in (check_version, check_guids, check_components, check_per_user, check_folders,
                 check_shortcuts, check_levels, check_upgrade, check_secure):
        rule(f, p)
    check_arp(f, p, homepage)
    return f


def homepage():
    return re.search(r"^homepage='([^']*)'$", (ROOT / "packaging/release.conf").read_text(), re.M).group(1)


# ---- the package code follows the package -------------------------------------------

def check_codes(release, version, source=ROOT):
    """scripts/msi, run in another folder from the release's own win64 files,
    gives the release's MSI byte for byte; changed in one input at a time (its
    .wxs, a row it adds, the version, the architecture, a file), it gives a new
    package code each time."""
    f = Failures()
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        stage = work / "stage"
        with zipfile.ZipFile(release / f"Pointrix-{version}-win64.zip") as z:
            z.extractall(stage)
        exe32 = work / "exe32"
        with zipfile.ZipFile(release / f"Pointrix-{version}-win32.zip") as z:
            z.extractall(exe32)

        def build(name, arch="win64", ver=version, edit=None, files=stage / "Pointrix"):
            root = work / name
            for rel in ("scripts/msi", "packaging/pointrix.wxs", "packaging/release.conf"):
                (root / rel).parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(source / rel, root / rel)
            if edit:
                rel, old, new = edit
                text = (root / rel).read_text()
                if old not in text:
                    raise SystemExit(f"msi_check: '{old}' is not in {rel}: the case is stale")
                (root / rel).write_text(text.replace(old, new, 1))
            out = work / f"{name}.msi"
            subprocess.run([str(root / "scripts/msi"), arch, ver, str(files), str(out)], check=True,
                           capture_output=True, env={"PATH": "/usr/bin:/bin", "SOURCE_DATE_EPOCH": _epoch(version)})
            return out

        def code(msi):
            return Package.read(msi).summary.get("Revision number (UUID)")

        same = build("same")
        if same.read_bytes() != (release / f"Pointrix-{version}-win64.msi").read_bytes():
            f.add("codes/reproducible", "scripts/msi in another folder gives another win64 MSI than the release's")
        seen = {code(same): "the release's"}
        readme = work / "readme" / "Pointrix"
        shutil.copytree(stage / "Pointrix", readme)
        (readme / "README.txt").write_bytes((readme / "README.txt").read_bytes() + b"\r\n")
        shutil.copy2(exe32 / "Pointrix" / "Pointrix.exe", work / "exe32" / "Pointrix.exe")
        variants = [
            ("a changed .wxs", dict(edit=("packaging/pointrix.wxs", 'Description="Mouse cursor effects"',
                                          'Description="Mouse cursor effects."'))),
            ("a changed added row", dict(edit=("scripts/msi", "NOT Installed AND STARTUP=", "NOT Installed AND  STARTUP="))),
            ("another version", dict(ver=_bump(version))),
            ("the other architecture", dict(arch="win32")),
            ("another README.txt", dict(files=readme)),
        ]
        for i, (what, how) in enumerate(variants):
            c = code(build(f"v{i}", **how))
            if c in seen:
                f.add("codes/package", f"{what} keeps the package code of {seen[c]} build ({c})")
            seen.setdefault(c, what)
    return f


def _bump(version):
    major, minor, patch = version.split(".")
    return f"{major}.{minor}.{int(patch) + 1}"


def _epoch(version):
    date = re.search(rf"^## \[{re.escape(version)}\] - (\S+)$", (ROOT / "CHANGELOG.md").read_text(), re.M).group(1)
    return subprocess.run(["date", "-u", "-d", date, "+%s"], capture_output=True, text=True, check=True).stdout.strip()


# ---- planted faults -------------------------------------------------------------------

def _row(table, **match):
    def find(p):
        rows = [r for r in p.rows(table) if all(r.get(k) == v for k, v in match.items())]
        if len(rows) != 1:
            raise LookupError(f"{table} has {len(rows)} rows like {match}")
        return rows[0]
    return find


def setting(table, match, **values):
    def plant(p):
        _row(table, **match)(p).update(values)
    return plant


def dropping(table, **match):
    def plant(p):
        p.tables[table].remove(_row(table, **match)(p))
    return plant


def adding(table, **row):
    def plant(p):
        columns = p.rows(table)[0].keys()
        p.tables[table].append({c: row.get(c, "") for c in columns})
    return plant


def summary(key, value):
    def plant(p):
        p.summary[key] = value
    return plant


def secure_without(name):
    def plant(p):
        r = _row("Property", Property="SecureCustomProperties")(p)
        names = r["Value"].split(";")
        if name not in names:
            raise LookupError(f"{name} is not secure")
        r["Value"] = ";".join(n for n in names if n != name)
    return plant


def both(*plants):
    def plant(p):
        for one in plants:
            one(p)
    return plant


# rule, what is planted, the change to a copy of the tables
TABLE_FAULTS = [
    ("version", "a major version of 256", setting("Property", {"Property": "ProductVersion"}, Value="256.0.0")),
    ("version", "a fourth field", setting("Property", {"Property": "ProductVersion"}, Value="1.0.0.1")),
    ("guid", "a product code in lower case", lambda p: setting("Property", {"Property": "ProductCode"},
                                                                Value=p.props()["ProductCode"].lower())(p)),
    ("guid", "a component code without braces", lambda p: setting("Component", {"Component": "Program"},
        ComponentId=_row("Component", Component="Program")(p)["ComponentId"].strip("{}"))(p)),
    ("guid", "a package code in lower case", lambda p: summary("Revision number (UUID)",
                                                               p.summary["Revision number (UUID)"].lower())(p)),
    ("ice38", "the program's key path the exe", lambda p: setting("Component", {"Component": "Program"}, Attributes="0",
        KeyPath=_row("File", Component_="Program", FileName="Pointrix.exe")(p)["File"])(p)),
    ("ice38", "a key path value of another component", lambda p: setting("Component", {"Component": "Program"},
        KeyPath=_row("Component", Component="MenuShortcut")(p)["KeyPath"])(p)),
    ("ice43", "the menu shortcut's key path under HKLM", lambda p: setting("Registry",
        {"Registry": _row("Component", Component="MenuShortcut")(p)["KeyPath"]}, Root="2")(p)),
    ("ice57", "an HKLM value beside the program's files", adding("Registry", Registry="regMachine", Root="2",
        Key="Software\\Pointrix", Name="Machine", Value="#1", Component_="Program")),
    ("ice105", "a custom action without impersonation", lambda p: setting("CustomAction", {"Action": "AddStartup"},
        Type=str(int(_row("CustomAction", Action="AddStartup")(p)["Type"]) | CA_NO_IMPERSONATE))(p)),
    ("ice105", "ALLUSERS=1", adding("Property", Property="ALLUSERS", Value="1")),
    ("ice64", "no RemoveFile row for Programs", dropping("RemoveFile", DirProperty="UserProgramsDir")),
    ("ice64", "Programs removed at install only", setting("RemoveFile", {"DirProperty": "UserProgramsDir"}, InstallMode="1")),
    ("shortcut", "a shortcut to a file the package lacks", setting("Shortcut", {"Shortcut": "StartupShortcut"},
                                                                    Target="[INSTALLDIR]Pointrix64.exe")),
    ("level0", "the condition without NOT Installed", setting("Condition", {"Feature_": "Startup"}, Condition='STARTUP="0"')),
    ("level0", "NOT Installed joined by OR", setting("Condition", {"Feature_": "Startup"},
                                                    Condition='NOT Installed OR STARTUP="0"')),
    ("level0", "the Startup feature at level 0", setting("Feature", {"Feature": "Startup"}, Level="0")),
    ("feature/maintenance", "no action adding the feature", dropping("CustomAction", Action="AddStartup")),
    ("feature/maintenance", "removing it on first installs only", setting("InstallExecuteSequence", {"Action": "DropStartup"},
                                                                         Condition='NOT Installed AND STARTUP = "0"')),
    ("upgrade/newer", "no row for newer versions", dropping("Upgrade", ActionProperty="WIX_DOWNGRADE_DETECTED")),
    ("upgrade/newer", "no launch condition", dropping("LaunchCondition", Condition="NOT WIX_DOWNGRADE_DETECTED")),
    ("upgrade/older", "no row for older versions", dropping("Upgrade", ActionProperty="WIX_UPGRADE_DETECTED")),
    ("upgrade/older", "a row removing a newer version", lambda p: setting("Upgrade", {"ActionProperty": "WIX_UPGRADE_DETECTED"},
        VersionMax=_bump(p.props()["ProductVersion"]))(p)),
    ("upgrade/older", "this version's other build kept", setting("Upgrade", {"ActionProperty": "WIX_UPGRADE_DETECTED"},
                                                                  Attributes="0")),
    ("upgrade/migrate", "feature states migrated", setting("Upgrade", {"ActionProperty": "WIX_UPGRADE_DETECTED"},
                                                            Attributes=str(UPGRADE_MAX_INCLUSIVE | UPGRADE_MIGRATE))),
    ("upgrade/property", "the detection property not secure", secure_without("WIX_UPGRADE_DETECTED")),
    ("upgrade/property", "a detection property in lower case", both(
        setting("Upgrade", {"ActionProperty": "WIX_DOWNGRADE_DETECTED"}, ActionProperty="downgrade"),
        setting("LaunchCondition", {"Condition": "NOT WIX_DOWNGRADE_DETECTED"}, Condition="NOT downgrade"))),
    ("upgrade/version", "a version of two fields in a row", setting("Upgrade", {"ActionProperty": "WIX_DOWNGRADE_DETECTED"},
                                                                      VersionMin="1.0")),
    ("upgrade/sequence", "the old build removed after the new one", setting("InstallExecuteSequence",
        {"Action": "RemoveExistingProducts"}, Sequence="6700")),
    ("arp", "no ARPPRODUCTICON", dropping("Property", Property="ARPPRODUCTICON")),
    ("arp", "an icon the Icon table lacks", setting("Property", {"Property": "ARPPRODUCTICON"}, Value="Other.exe")),
    ("arp", "another help address", setting("Property", {"Property": "ARPHELPLINK"}, Value="https://example.com/")),
    ("arp", "no ARPURLINFOABOUT", dropping("Property", Property="ARPURLINFOABOUT")),
    ("arp", "the install location set before CostFinalize", setting("InstallExecuteSequence",
        {"Action": "SetInstallLocation"}, Sequence="999")),
    ("secure-property", "STARTUP not secure", secure_without("STARTUP")),
]

# rule, what is planted, msibuild's arguments on a copy of the MSI
MSI_FAULTS = [
    ("ice64", "the RemoveFile row of Programs deleted", ["-q", "DELETE FROM `RemoveFile` WHERE `DirProperty` = 'UserProgramsDir'"]),
    ("level0", "the released 1.0.0's condition", ["-q", "UPDATE `Condition` SET `Condition` = 'STARTUP=\"0\"' WHERE `Feature_` = 'Startup'"]),
    ("upgrade/migrate", "wixl's own row for older versions", ["-q", "DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'",
        "-q", "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) "
              "VALUES ('{UPGRADE}', '{VERSION}', 513, 'WIX_UPGRADE_DETECTED')"]),
]

# rule, what is planted in a copy of scripts/msi, the text change
CODE_FAULTS = [
    ("codes/reproducible", "wixl run at the current time", ("at_epoch wixl", "wixl")),
    ("codes/package", "a package code of the staged exe only",
     ('"$upgrade_code" "$work/out.msi"', '"$upgrade_code" "$stage/Pointrix.exe"')),
]


def faults(msi):
    release = pathlib.Path(msi).parent
    version = (ROOT / "VERSION").read_text().split()[0]
    page = homepage()
    base = Package.read(msi)
    tally = Tally(20)
    tally.clean("the release's own package", check(base, page))

    for rule, what, plant in TABLE_FAULTS:
        p = base.copy()
        try:
            plant(p)
        except (LookupError, KeyError, IndexError) as e:
            tally.unplanted(rule, what, e)
            continue
        tally.verdict(rule, what, check(p, page))

    props = base.props()
    with tempfile.TemporaryDirectory() as work:
        for i, (rule, what, args) in enumerate(MSI_FAULTS):
            copy_ = pathlib.Path(work) / f"fault{i}.msi"
            shutil.copy2(msi, copy_)
            args = [a.replace("{UPGRADE}", props["UpgradeCode"]).replace("{VERSION}", props["ProductVersion"]) for a in args]
            subprocess.run(["msibuild", str(copy_), *args], check=True, capture_output=True)
            tally.verdict(rule, f"{what} (in the MSI)", check(Package.read(copy_), page))

    tally.clean("scripts/msi (the same package again, a new package code for each change)", check_codes(release, version))
    for rule, what, (old, new) in CODE_FAULTS:
        with tempfile.TemporaryDirectory() as other:
            other = pathlib.Path(other)
            for rel in ("scripts/msi", "packaging/pointrix.wxs", "packaging/release.conf"):
                (other / rel).parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(ROOT / rel, other / rel)
            text = (other / "scripts/msi").read_text()
            if old not in text:
                tally.unplanted(rule, what, f"'{old}' is not in scripts/msi")
                continue
            (other / "scripts/msi").write_text(text.replace(old, new))
            tally.verdict(rule, what, check_codes(release, version, other))

    return tally.result()


def main(argv):
    if len(argv) == 2 and argv[0] == "--faults":
        return faults(argv[1])
    if not argv or argv[0].startswith("-"):
        sys.exit(__doc__)
    bad = 0
    for msi in argv:
        failures = check(Package.read(msi), homepage())
        for line in failures:
            print(f"FAIL: {pathlib.Path(msi).name}: {line}")
        print(f"{'ok' if not failures else 'FAILED'}: {pathlib.Path(msi).name}, {len(failures)} failures")
        bad += bool(failures)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
