"""Checks of a release's files from outside, for tests/release/*.sh.

    release_check.py static RELEASE_DIR EXE_DIR   every static check; EXE_DIR
                                                  holds win32/ and win64/Pointrix.exe
    release_check.py lnk FILE                     prints a shortcut's target and
                                                  working folder, one a line

Runs under Debian's python3 (python3-jsonschema, python3-yaml).
"""
import hashlib
import json
import pathlib
import re
import struct
import subprocess
import sys
import zipfile

import jsonschema
import yaml

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCHEMAS = ROOT / "packaging/schemas"
ARCHES = {"win32": ("x86", "32bit", 0x14C, "Intel;1033"),
          "win64": ("x64", "64bit", 0x8664, "x64;1033")}
INSTALL_DIR = r"LocalAppDataFolder\Programs\Pointrix"

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
    return ok


def sha256(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


# YAML without its implicit types: ReleaseDate stays a string, as winget reads it.
class TextLoader(yaml.SafeLoader):
    pass


TextLoader.add_constructor("tag:yaml.org,2002:timestamp", TextLoader.construct_yaml_str)


def validate(document, schema_file, what):
    schema = json.loads((SCHEMAS / schema_file).read_text(encoding="utf-8"))
    validator = jsonschema.Draft7Validator(schema, format_checker=jsonschema.FormatChecker())
    for error in validator.iter_errors(document):
        failures.append(f"{what}: {'/'.join(map(str, error.absolute_path))}: {error.message}")


def msi_table(msi, table):
    text = subprocess.run(["msiinfo", "export", str(msi), table], check=True,
                          capture_output=True, text=True).stdout
    rows = [line.split("\t") for line in text.splitlines()]
    header = rows[0]
    return [dict(zip(header, row)) for row in rows[3:]]


def msi_summary(msi):
    text = subprocess.run(["msiinfo", "suminfo", str(msi)], check=True,
                          capture_output=True, text=True).stdout
    return dict(line.split(": ", 1) for line in text.splitlines() if ": " in line)


def pe_machine(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return struct.unpack_from("<H", data, pe + 4)[0]


def fixed_version(data):
    """The file and product versions of the version resource, as text."""
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        return None, None
    fms, fls, pms, pls = struct.unpack_from("<IIII", data, at + 8)
    text = lambda ms, ls: f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
    return text(fms, fls), text(pms, pls)


def check_exe(data, arch, version, what):
    check(pe_machine(data) == ARCHES[arch][2], f"{what}: not a {arch} exe")
    file_version, product_version = fixed_version(data)
    check(file_version == product_version == f"{version}.0",
          f"{what}: version resource says {file_version}/{product_version}, VERSION {version}")
    check(f"{version}.0".encode("utf-16-le") in data, f"{what}: no version string {version}.0")
    check(f'version="{version}.0"'.encode() in data, f"{what}: the manifest does not name {version}.0")


def check_zip(path, arch, version, exe):
    with zipfile.ZipFile(path) as z:
        names = sorted(z.namelist())
        check(names == ["Pointrix/LICENSE.txt", "Pointrix/Pointrix.exe", "Pointrix/README.txt"],
              f"{path.name} holds {names}")
        if "Pointrix/Pointrix.exe" in names:
            check(z.read("Pointrix/Pointrix.exe") == exe, f"{path.name}: its exe is not the build's")
        if "Pointrix/README.txt" in names:
            readme = z.read("Pointrix/README.txt").decode("utf-8-sig")
            check(f"Pointrix {version}" in readme and "\r\n" in readme,
                  f"{path.name}: README.txt does not name {version} or has no CRLF")


def check_msi(path, arch, version, exe, work):
    props = {r["Property"]: r["Value"] for r in msi_table(path, "Property")}
    check(props.get("ProductVersion") == version, f"{path.name}: ProductVersion {props.get('ProductVersion')}")
    summary = msi_summary(path)
    check(summary.get("Template") == ARCHES[arch][3], f"{path.name}: template {summary.get('Template')}")
    # Word count bit 3: no elevation needed (a per-user package).
    words = int(summary.get("Source", "0").split()[0])
    check(words & 8, f"{path.name}: the package asks for elevation (word count {words})")
    check("ALLUSERS" not in props, f"{path.name}: ALLUSERS is set")

    dirs = {r["Directory"]: r for r in msi_table(path, "Directory")}

    def full(d):
        parts = []
        while d in dirs and dirs[d]["Directory_Parent"] not in ("", "TARGETDIR"):
            parts.append(dirs[d]["DefaultDir"].split(":")[0].split("|")[-1])
            d = dirs[d]["Directory_Parent"]
        return "\\".join([d] + parts[::-1])

    files = {r["FileName"].split("|")[-1]: r for r in msi_table(path, "File")}
    check(sorted(files) == ["LICENSE.txt", "Pointrix.exe", "README.txt"], f"{path.name}: files {sorted(files)}")
    components = {r["Component"]: r for r in msi_table(path, "Component")}
    for name, row in files.items():
        where = full(components[row["Component_"]]["Directory_"])
        check(where == INSTALL_DIR, f"{path.name}: {name} goes to {where}")
    shortcuts = sorted((full(r["Directory_"]), r["Target"]) for r in msi_table(path, "Shortcut"))
    check(shortcuts == [("ProgramMenuFolder", "[INSTALLDIR]Pointrix.exe"),
                        ("StartupFolder", "[INSTALLDIR]Pointrix.exe")], f"{path.name}: shortcuts {shortcuts}")
    conditions = [(r["Feature_"], r["Level"], r["Condition"]) for r in msi_table(path, "Condition")]
    check(conditions == [("Startup", "0", 'STARTUP="0"')], f"{path.name}: feature conditions {conditions}")

    out = work / arch
    subprocess.run(["msiextract", "-C", str(out), str(path)], check=True, capture_output=True)
    packed = list(out.rglob("Pointrix.exe"))
    check(len(packed) == 1 and packed[0].read_bytes() == exe, f"{path.name}: its exe is not the build's")
    return props


def check_sums(release):
    sums = {}
    for line in (release / "SHA256SUMS").read_text().splitlines():
        m = re.fullmatch(r"([0-9a-f]{64})  (\S+)", line)
        if check(m, f"SHA256SUMS: bad line {line!r}"):
            sums[m.group(2)] = m.group(1)
    listed = sorted(p.relative_to(release).as_posix() for p in release.rglob("*")
                    if p.is_file() and p.name != "SHA256SUMS")
    check(sorted(sums) == listed, f"SHA256SUMS lists {sorted(sums)}, the release holds {listed}")
    for name, digest in sums.items():
        path = release / name
        check(path.is_file() and sha256(path) == digest, f"SHA256SUMS: {name} does not match")


def check_manifests(release, version, products):
    conf = dict(re.findall(r"^(\w+)='([^']*)'$", (ROOT / "packaging/release.conf").read_text(), re.M))
    url = lambda name: conf["download_url"].replace("{version}", version).replace("{file}", name)
    ident = conf["winget_id"]
    winget = release / "winget"
    docs = {}
    for kind, schema in (("", "winget/manifest.version.latest.json"),
                         (".installer", "winget/manifest.installer.1.28.0.json"),
                         (".locale.en-US", "winget/manifest.defaultLocale.1.28.0.json")):
        path = winget / f"{ident}{kind}.yaml"
        doc = yaml.load(path.read_text(encoding="utf-8"), Loader=TextLoader)
        validate(doc, schema, path.name)
        check(doc["PackageIdentifier"] == ident and doc["PackageVersion"] == version
              and doc["ManifestVersion"] == "1.28.0", f"{path.name}: wrong identity or versions")
        docs[kind] = doc

    seen = set()
    for inst in docs[".installer"]["Installers"]:
        arch = next(a for a, v in ARCHES.items() if v[0] == inst["Architecture"])
        kind = inst["InstallerType"]
        name = f"Pointrix-{version}-{arch}.{kind}"
        seen.add(name)
        check(inst["InstallerUrl"] == url(name), f"winget: {name} is at {inst['InstallerUrl']}")
        check(inst["InstallerSha256"].lower() == sha256(release / name), f"winget: the hash of {name}")
        if kind == "msi":
            check(inst.get("Scope") == "user", f"winget: {name} is not user scope")
            entry = inst["AppsAndFeaturesEntries"][0]
            check(inst["ProductCode"] == entry["ProductCode"] == products[arch]["ProductCode"]
                  and entry["UpgradeCode"] == products[arch]["UpgradeCode"] == conf["upgrade_code"],
                  f"winget: the codes of {name}")
        else:
            check(inst.get("NestedInstallerType") == "portable"
                  and inst["NestedInstallerFiles"] == [{"RelativeFilePath": "Pointrix\\Pointrix.exe",
                                                        "PortableCommandAlias": "pointrix"}],
                  f"winget: {name} is not a portable nested installer")
    check(seen == {f"Pointrix-{version}-{a}.{k}" for a in ARCHES for k in ("zip", "msi")},
          f"winget names {sorted(seen)}")

    path = release / "scoop/pointrix.json"
    scoop = json.loads(path.read_text(encoding="utf-8"))
    validate(scoop, "scoop/schema.json", path.name)
    check(scoop["version"] == version, f"scoop: version {scoop['version']}")
    for arch, (_, bits, _, _) in ARCHES.items():
        name = f"Pointrix-{version}-{arch}.zip"
        entry = scoop["architecture"][bits]
        check(entry["url"] == url(name) and entry["hash"] == sha256(release / name)
              and entry["extract_dir"] == "Pointrix", f"scoop: {bits} does not name {name} with its hash")
    check(scoop["persist"] == "PointrixSetting.ini" and "$persist_dir" in scoop["pre_install"]
          and "-ItemType File" in scoop["pre_install"], "scoop: the settings file is not persisted as a file")
    check(scoop["autoupdate"]["hash"]["url"] == "$baseurl/SHA256SUMS", "scoop: autoupdate does not read SHA256SUMS")
    check(re.search(scoop["checkver"]["regex"], f"Pointrix-{version}-win64.zip"), "scoop: checkver misses the zip")


def static(release, exes):
    import tempfile
    version = (ROOT / "VERSION").read_text().strip()
    check(re.search(rf"^## \[{re.escape(version)}\] - \d{{4}}-\d{{2}}-\d{{2}}$",
                    (ROOT / "CHANGELOG.md").read_text(), re.M), f"CHANGELOG.md has no entry for {version}")
    check(f"Pointrix-{version}-win64.msi" in (ROOT / "README.md").read_text(encoding="utf-8"),
          f"README.md does not name version {version}")
    products = {}
    with tempfile.TemporaryDirectory() as work:
        for arch in ARCHES:
            exe = (exes / arch / "Pointrix.exe").read_bytes()
            check_exe(exe, arch, version, f"{arch}/Pointrix.exe")
            check_zip(release / f"Pointrix-{version}-{arch}.zip", arch, version, exe)
            products[arch] = check_msi(release / f"Pointrix-{version}-{arch}.msi", arch, version, exe,
                                       pathlib.Path(work))
    check_sums(release)
    check_manifests(release, version, products)


def lnk(path):
    """Target and working folder of a shell link (MS-SHLLINK)."""
    data = pathlib.Path(path).read_bytes()
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = ""
    if flags & 0x2:  # HasLinkInfo
        size, _, info_flags, _, base, _, suffix = struct.unpack_from("<7I", data, at)
        cstr = lambda o: data[at + o:data.index(b"\0", at + o)].decode("latin-1")
        if info_flags & 1:
            target = cstr(base) + cstr(suffix)
        at += size
    strings = []
    for bit in (0x4, 0x8, 0x10):  # name, relative path, working folder
        if flags & bit:
            count = struct.unpack_from("<H", data, at)[0]
            width = 2 if flags & 0x80 else 1
            raw = data[at + 2:at + 2 + count * width]
            strings.append(raw.decode("utf-16-le" if width == 2 else "latin-1"))
            at += 2 + count * width
        else:
            strings.append("")
    print(target)
    print(strings[2])


if __name__ == "__main__":
    if sys.argv[1] == "static":
        static(pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3]))
        for f in failures:
            print(f"FAIL: {f}")
        print(f"{'ok' if not failures else 'FAILED'}: {len(failures)} failures")
        sys.exit(1 if failures else 0)
    elif sys.argv[1] == "lnk":
        lnk(sys.argv[2])
