"""Windows Installer's documented rules that this project's per-user MSIs can
break, checked in the packages' own tables (read with msitools' msiinfo).

    msi_check.py MSI...          checks each package

Each failure names its rule: "iceNN: ..." checks what that ICE of the Windows
Installer SDK checks, and no more; other rules carry a name of their own.
msi_faults.py plants a fault for each rule. Wine installs packages that break
several of these (it runs no ICE, nor MigrateFeatureStates), so the package is
judged here as Windows would judge it.
"""
import copy
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from fault_tally import Failures  # noqa: E402
from release_check import fixed_version  # noqa: E402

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
# The system folders ICE105 refuses in a per-user package's Directory table.
ICE105_FOLDERS = {"AdminToolsFolder", "CommonAppDataFolder", "FontsFolder", "System16Folder",
                  "System64Folder", "SystemFolder", "TempFolder", "WindowsFolder", "WindowsVolume"}
# The machine's program folders: writable by administrators only, so a
# package that needs no elevation must not install there either.
PROGRAM_FOLDERS = {"ProgramFilesFolder", "ProgramFiles64Folder", "CommonFilesFolder", "CommonFiles64Folder"}
HKCU, HKLM, HKMU = "1", "2", "-1"
COMPONENT_REGISTRY_KEY_PATH = 0x4
CA_PROPERTY_FROM_FORMATTED = 51
CA_NO_IMPERSONATE = 0x800
UPGRADE_MIGRATE = 0x1
UPGRADE_ONLY_DETECT = 0x2
UPGRADE_MIN_INCLUSIVE = 0x100
UPGRADE_MAX_INCLUSIVE = 0x200
REMOVE_ON_INSTALL = 0x1
REMOVE_ON_UNINSTALL = 0x2
COMPONENT_64BIT = 0x100
WORD_COUNT_NO_ELEVATION = 0x8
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

    def __init__(self, name, tables, summary, files=None):
        self.name, self.tables, self.summary = name, tables, summary
        self.files = files or {}  # long file name -> the bytes packed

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
        p = cls(path.name, tables, summary)
        with tempfile.TemporaryDirectory() as out:
            subprocess.run(["msiextract", "-C", out, str(path.resolve())], check=True, capture_output=True)
            p.files = {f.name: f.read_bytes() for f in pathlib.Path(out).rglob("*") if f.is_file()}
        return p

    def rows(self, table):
        return self.tables.get(table, [])

    def props(self):
        return {r["Property"]: r["Value"] for r in self.rows("Property")}

    def copy(self):
        return Package(self.name, copy.deepcopy(self.tables), dict(self.summary), self.files)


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


def check_ice105(f, p):
    """ICE105: what a package for the per-user context must not hold."""
    for ca in p.rows("CustomAction"):
        if int(ca["Type"]) & CA_NO_IMPERSONATE:
            f.add("ice105", f"the custom action {ca['Action']} runs elevated (no impersonation)")
    for d in sorted(_directories(p)):
        if d in ICE105_FOLDERS:
            f.add("ice105", f"the Directory table names the system folder {d}")
    for table in ("ServiceInstall", "ODBCDataSource"):
        for r in p.rows(table):
            f.add("ice105", f"the {table} table has a row ({next(iter(r.values()))})")
    for r in p.rows("MsiAssembly"):
        if not r.get("File_Application"):
            f.add("ice105", f"the assembly of {r['Component_']} goes to the global assembly cache")
    for r in p.rows("Registry"):
        if r["Root"] == HKLM:
            f.add("ice105", f"the registry value {r['Registry']} is under HKLM")


def check_per_user(f, p):
    """The package installs for whoever runs it, without elevation: no ALLUSERS
    (which asks for the machine) and nothing under the machine's program folders,
    and its summary says so (Word Count bit 3), so that Windows asks no UAC
    question."""
    if "ALLUSERS" in p.props():
        f.add("per-user", f"ALLUSERS is set to '{p.props()['ALLUSERS']}'")
    dirs = _directories(p)
    for d in sorted(dirs):
        if _under(dirs, d, PROGRAM_FOLDERS):
            f.add("per-user", f"the folder {d} is under the machine's program folders")
    words = p.summary.get("Source", "")
    if not re.fullmatch(r"\d+.*", words) or not int(words.split()[0]) & WORD_COUNT_NO_ELEVATION:
        f.add("summary/no-elevation", f"the summary's Word Count ({words or 'none'}) lacks bit 3: "
              f"Windows would ask for elevation")


def check_template(f, p):
    """The summary's Template: the platform the components are built for, and a
    language list that holds ProductLanguage."""
    template = p.summary.get("Template", "")
    platform, _, languages = template.partition(";")
    wide = any(int(c["Attributes"] or 0) & COMPONENT_64BIT for c in p.rows("Component"))
    want = "x64" if wide else "Intel"
    if platform != want:
        f.add("summary/template", f"Template '{template}' names platform '{platform}', the components want {want}")
    language = p.props().get("ProductLanguage", "")
    if language not in languages.split(","):
        f.add("summary/template", f"Template '{template}' does not list ProductLanguage {language or '(none)'}")


def _translations(data):
    """The languages of an exe's version resource (its VarFileInfo Translation)."""
    key = "Translation\0".encode("utf-16-le")
    at = data.find(key)
    if at < 0:
        return []
    size = struct.unpack_from("<H", data, at - 4)[0]
    start = (at + len(key) + 3) & ~3
    return [struct.unpack_from("<H", data, start + i)[0] for i in range(0, size - 3, 4)]


def check_file_versions(f, p):
    """A file with a version resource is listed with that file version and its
    languages (ICE60) and has no MsiFileHash row; a file without one is
    unversioned. Windows Installer replaces a versioned file by its version
    only when the File table says what the file says."""
    hashed = {r["File_"] for r in p.rows("MsiFileHash")}
    for r in p.rows("File"):
        name = r["FileName"].split("|")[-1]
        data = p.files.get(name)
        if data is None:
            f.add("file-version", f"{name} is not in the package's cabinet")
            continue
        version, _ = fixed_version(data)
        if version is None:
            if r["Version"]:
                f.add("file-version", f"{name} has no version resource but the File table says '{r['Version']}'")
            continue
        if r["Version"] != version:
            f.add("file-version", f"{name} is version {version}, the File table says '{r['Version'] or 'unversioned'}'")
        languages = ",".join(str(x) for x in _translations(data)) or "0"
        if r["Language"] != languages:
            f.add("ice60", f"{name} has the languages {languages}, the File table says '{r['Language']}'")
        if r["File"] in hashed:
            f.add("ice60", f"{name} is versioned but has an MsiFileHash row")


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
    """A feature at level 0 can be neither installed nor removed. Windows reads
    the Condition table only when none of ADDLOCAL, REMOVE, REINSTALL (and the
    like) is set; a plain uninstall sets REMOVE=ALL only after InstallValidate,
    after costing, so a level-0 condition that holds then keeps its feature's
    files: no feature may reach level 0 when Installed is set. A feature a
    first install may leave out at level 0 is added and removed later through
    ADDLOCAL and REMOVE, set by property custom actions (type 51) on a
    maintenance run before costing, in the execute sequence and in the UI
    sequence (which, when it runs, decides the feature states for both)."""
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
        for table, rule in (("InstallExecuteSequence", "feature/maintenance"), ("InstallUISequence", "feature/ui")):
            sequence = _sequence(p, table)
            for prop in ("ADDLOCAL", "REMOVE"):
                setters = [a for a, (seq, cond) in sequence.items()
                           if a in actions and int(actions[a]["Type"]) & 0x3F == CA_PROPERTY_FROM_FORMATTED
                           and actions[a]["Source"] == prop and feature in actions[a]["Target"].split(",")
                           and seq < sequence.get("CostFinalize", (0, ""))[0]
                           and _may_run(cond, {"Installed": "00:00:00"})]
                if not setters:
                    f.add(rule, f"no property custom action sets {prop}={feature} before CostFinalize "
                          f"of the {table} on a maintenance run")


def check_leftover_shortcuts(f, p):
    """A shortcut of a feature that a first install may leave at level 0 is
    also removed by a RemoveFile row, on uninstall only, of a component that is
    always installed: whatever path leaves that feature's own removal out, the
    shortcut does not outlive the exe. Not on install: a maintenance run that
    reinstalls the program and keeps the feature would delete the shortcut and
    not make it again."""
    optional = {r["Feature_"] for r in p.rows("Condition") if r["Level"] == "0"}
    features = {r["Feature"]: r for r in p.rows("Feature")}
    # (wixl drops Absent="disallow": a feature no condition can leave out counts.)
    always = {name for name, r in features.items() if name not in optional and r["Level"] != "0"}
    held = {r["Component_"] for r in p.rows("FeatureComponents") if r["Feature_"] in always}
    of_component = {}
    for r in p.rows("FeatureComponents"):
        of_component.setdefault(r["Component_"], set()).add(r["Feature_"])
    for s in p.rows("Shortcut"):
        if not of_component.get(s["Component_"], set()) & optional:
            continue
        name = s["Name"].split("|")[-1] + ".lnk"
        rows = [r for r in p.rows("RemoveFile") if r["DirProperty"] == s["Directory_"]
                and r["FileName"].split("|")[-1].lower() == name.lower() and r["Component_"] in held]
        if not rows:
            f.add("shortcut/leftover", f"no always-installed component removes {s['Directory_']}\\{name} "
                  f"at the uninstall")
        for r in rows:
            mode = int(r["InstallMode"] or 0)
            if not mode & REMOVE_ON_UNINSTALL or mode & REMOVE_ON_INSTALL:
                f.add("shortcut/leftover", f"the RemoveFile row {r['FileKey']} has InstallMode {mode}, "
                      f"not on uninstall only")


def _may_run(cond, fixed):
    try:
        return can_hold(cond, fixed)
    except ConditionError:
        return False


# ---- the Startup choice, run through the sequences ----------------------------------

# Properties that name feature states; with any of them set, costing reads no
# Condition table. The installer applies them in this order, a later one
# overriding an earlier one for the same feature.
FEATURE_REQUESTS = ("ADDLOCAL", "REMOVE", "ADDSOURCE", "ADDDEFAULT", "REINSTALL", "ADVERTISE")
LOCATOR_RAW = 2


def _format(text, props):
    """A Formatted value: [NAME] is the property's value ('' when unset)."""
    if re.search(r"\[[^\]A-Za-z_]", text):
        raise ConditionError(f"'{text}': only [PROPERTY] references are read here")
    return re.sub(r"\[([A-Za-z_][A-Za-z0-9_.]*)\]", lambda m: props.get(m.group(1), ""), text)


def _registry_name(row):
    return (row["Root"], row["Key"].lower(), row["Name"])


class Run:
    """One install as Windows Installer runs it, for what the choice depends on:
    AppSearch's registry reads, the property custom actions (type 51) with
    their conditions, costing's feature states and the registry values
    written. The machine before it: the features installed and the registry."""

    def __init__(self, p, installed, registry):
        self.p = p
        self.installed = set(installed)
        self.registry = dict(registry)
        self.actions = {ca["Action"]: ca for ca in p.rows("CustomAction")}
        self.features = [r["Feature"] for r in p.rows("Feature")]

    def sequence(self, table, props):
        """Runs TABLE with PROPS (changed in place); returns the feature -> state
        (True: installed after the run) that its costing chose, and the
        features whose components are (re)installed."""
        states, written = None, set()
        rows = sorted((int(r["Sequence"] or 0), r["Action"], r["Condition"]) for r in self.p.rows(table))
        for seq, action, condition in rows:
            if seq <= 0 or not evaluate(condition, props):
                continue
            ca = self.actions.get(action)
            if ca is not None and int(ca["Type"]) & 0x3F == CA_PROPERTY_FROM_FORMATTED:
                value = _format(ca["Target"], props)
                if value:
                    props[ca["Source"]] = value
                else:
                    props.pop(ca["Source"], None)
            elif action == "AppSearch":
                self._app_search(props)
            elif action == "CostFinalize":
                states, written = self._cost(props)
            elif action == "WriteRegistryValues" and states is not None:
                self._write_registry(props, states, written)
        return states, written

    def _app_search(self, props):
        locators = {r["Signature_"]: r for r in self.p.rows("RegLocator")}
        for row in self.p.rows("AppSearch"):
            loc = locators.get(row["Signature_"])
            if loc is None or int(loc["Type"] or 0) & 0xF != LOCATOR_RAW:
                raise ConditionError(f"AppSearch of {row['Property']}: only raw registry values are read here")
            value = self.registry.get(_registry_name(loc))
            if value:
                props[row["Property"]] = value

    def _cost(self, props):
        asked = [(name, props[name]) for name in FEATURE_REQUESTS if props.get(name)]
        if asked:
            states = {f: f in self.installed for f in self.features}
            written = set()
            for name, value in asked:
                names = self.features if value == "ALL" else value.split(",")
                for feat in names:
                    if feat not in states:
                        raise ConditionError(f"{name}={value} names no feature {feat}")
                    if name == "REMOVE":
                        states[feat] = False
                        written.discard(feat)
                    elif name == "ADDLOCAL":
                        states[feat] = True
                        written.add(feat)
                    elif name == "REINSTALL":
                        if states[feat]:
                            written.add(feat)
                    else:
                        raise ConditionError(f"{name} is not modelled here")
            return states, written
        if props.get("Installed"):
            # A maintenance run asked for nothing: the features stay as they are.
            return {f: f in self.installed for f in self.features}, set()
        top = int(props.get("INSTALLLEVEL", "1"))
        levels = {r["Feature"]: int(r["Level"] or 0) for r in self.p.rows("Feature")}
        for r in self.p.rows("Condition"):
            if evaluate(r["Condition"], props):
                levels[r["Feature_"]] = int(r["Level"])
        states = {f: 0 < levels[f] <= top for f in self.features}
        return states, {f for f, on in states.items() if on}

    def _write_registry(self, props, states, written):
        of_feature = {}
        for r in self.p.rows("FeatureComponents"):
            of_feature.setdefault(r["Component_"], set()).add(r["Feature_"])
        for r in self.p.rows("Registry"):
            feats = of_feature.get(r["Component_"], set())
            if feats & written:
                self.registry[_registry_name(r)] = _format(r["Value"], props)
            elif feats and not any(states.get(x) for x in feats):
                self.registry.pop(_registry_name(r), None)


def _startup_parts(p):
    """The feature that holds the Startup folder's shortcut, and the registry
    value (the AppSearch's) the choice is read back from."""
    components = {s["Component_"] for s in p.rows("Shortcut") if s["Directory_"] == "StartupFolder"}
    features = {r["Feature_"] for r in p.rows("FeatureComponents") if r["Component_"] in components}
    locators = {r["Signature_"]: r for r in p.rows("RegLocator")}
    saved = [_registry_name(locators[a["Signature_"]]) for a in p.rows("AppSearch") if a["Signature_"] in locators]
    return features, saved


def check_choice(f, p):
    """The Startup choice through both sequences, as Windows runs them: quiet
    (/qn, /qb: the execute sequence alone) and with a UI (/qr, /qf: the UI
    sequence, whose public properties, feature requests among them, reach
    the execute sequence). For STARTUP unset, 0 and 1: a first install has
    the Startup shortcut unless STARTUP=0; a run over the installed copy or
    an upgrade (the old product's saved choice 0 or 1) keeps the saved choice
    without STARTUP and follows STARTUP when it is given; the choice is
    written where the next run reads it back."""
    features, saved = _startup_parts(p)
    if len(features) != 1 or len(saved) != 1:
        f.add("choice/record", f"the Startup shortcut is in {sorted(features) or 'no feature'} and the choice is read "
              f"back from {len(saved)} registry values: one feature and one value expected")
        return
    (startup,), (where,) = features, saved
    others = [x for x in (r["Feature"] for r in p.rows("Feature")) if x != startup]
    for ui in (False, True):
        rule = "choice/ui" if ui else "choice/quiet"
        for given in (None, "0", "1"):
            cases = [("a first install", {}, set(), None)]
            for old in ("0", "1"):
                had = set(others) | ({startup} if old == "1" else set())
                cases += [(f"a run over the installed copy saved as {old}", {"Installed": "2026/01/01 00:00:00"},
                           had, old),
                          (f"an upgrade from a copy saved as {old}", {"WIX_UPGRADE_DETECTED": "{OLD}"}, set(), old)]
            for what, base, had, old in cases:
                want = given or old or "1"
                say = f"{what}, {'STARTUP unset' if given is None else 'STARTUP=' + given}, {'with' if ui else 'without'} the UI"
                run = Run(p, had, {where: old} if old else {})
                props = dict(base)
                if given is not None:
                    props["STARTUP"] = given
                try:
                    if ui:
                        run.sequence("InstallUISequence", props)
                        props = {**base, **{k: v for k, v in props.items() if PUBLIC_RE.fullmatch(k)}}
                    states, _ = run.sequence("InstallExecuteSequence", props)
                except ConditionError as e:
                    f.add(rule, f"{say}: {e}")
                    continue
                if states is None:
                    f.add(rule, f"{say}: the execute sequence has no CostFinalize")
                    continue
                if states[startup] != (want == "1"):
                    f.add(rule, f"{say}: the Startup shortcut is {'installed' if states[startup] else 'absent'}, "
                          f"the choice is {want}")
                if not all(states[x] for x in others):
                    f.add(rule, f"{say}: {', '.join(x for x in others if not states[x])} not installed")
                if run.registry.get(where) != want:
                    f.add(rule, f"{say}: the saved choice is '{run.registry.get(where, '')}', not {want}")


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
        # No newer version. This version itself is a deliberate departure
        # from ICE61's warning: the win32 and win64 builds of one version
        # have two product codes and must replace each other, not share
        # files and key paths; FindRelatedProducts runs on a first install
        # only, so a product never finds itself.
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
    for rule in (check_version, check_guids, check_components, check_ice105, check_per_user, check_template,
                 check_file_versions, check_folders, check_shortcuts, check_levels, check_leftover_shortcuts,
                 check_choice, check_upgrade, check_secure):
        rule(f, p)
    check_arp(f, p, homepage)
    return f


def homepage():
    return re.search(r"^homepage='([^']*)'$", (ROOT / "packaging/release.conf").read_text(), re.M).group(1)


# ---- the package code follows the package -------------------------------------------

# What scripts/msi reads besides the staged files.
MSI_SOURCES = ("scripts/msi", "scripts/exe-version", "packaging/pointrix.wxs", "packaging/release.conf")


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
            for rel in MSI_SOURCES:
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


def main(argv):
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
