"""Checks of a release's files from outside, for tests/release/*.sh.

    release_check.py static RELEASE_DIR EXE_DIR   every static check; EXE_DIR
                                                  holds win32/ and win64/Pointrix.exe
    release_check.py lnk FILE                     prints a shortcut's target and
                                                  working folder, one a line

Runs under Debian's python3 (python3-yaml). The manifests' rules are in
manifest_check.py.
"""
import hashlib
import pathlib
import re
import struct
import subprocess
import sys
import zipfile

import manifest_check

ROOT = pathlib.Path(__file__).resolve().parents[2]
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


def pe_time_stamp(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return struct.unpack_from("<I", data, pe + 8)[0]


def fixed_version(data):
    """The file and product versions of the version resource, as text."""
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        return None, None
    fms, fls, pms, pls = struct.unpack_from("<IIII", data, at + 8)
    text = lambda ms, ls: f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
    return text(fms, fls), text(pms, pls)


def pe_resource(data, rtype):
    """The bytes of the first resource of a type (any name, any language), or None."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    directories = pe + 24 + (96 if magic == 0x10B else 112)
    rsrc_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    count, optional = struct.unpack_from("<HxxxxxxxxxxxxH", data, pe + 6)
    sections = [struct.unpack_from("<IIII", data, pe + 24 + optional + 40 * i + 8) for i in range(count)]

    def offset(rva):
        return next((raw + rva - va for size, va, _, raw in sections if va <= rva < va + max(size, 1)), None)

    base = offset(rsrc_rva)
    if not rsrc_rva or base is None:
        return None

    def first_entry(at, wanted=None):
        named, ids = struct.unpack_from("<HH", data, base + at + 12)
        for i in range(named + ids):
            ident, target = struct.unpack_from("<II", data, base + at + 16 + 8 * i)
            if wanted is None or (not ident & 0x80000000 and ident == wanted):
                return target
        return None

    level = first_entry(0, rtype)
    for _ in range(2):  # name, then language
        if level is None or not level & 0x80000000:
            return None
        level = first_entry(level & 0x7FFFFFFF)
    if level is None or level & 0x80000000:
        return None
    rva, size = struct.unpack_from("<II", data, base + level)
    at = offset(rva)
    return None if at is None else data[at:at + size]


def dpi_awareness(data):
    """What the manifest inside the exe asks for: the first value of
    dpiAwareness that Windows 10 and 11 know (the list is read in order),
    else None."""
    import xml.etree.ElementTree as ET
    manifest = pe_resource(data, 24)  # RT_MANIFEST
    if manifest is None:
        return None
    try:
        root = ET.fromstring(manifest)
    except ET.ParseError:
        return None
    known = {"permonitorv2": "PerMonitorV2", "permonitor": "PerMonitor", "system": "System", "unaware": "Unaware",
             "unawaregdiscaled": "UnawareGdiScaled"}
    for element in root.iter("{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness"):
        for value in (element.text or "").split(","):
            if value.strip().lower() in known:
                return known[value.strip().lower()]
    return None


def check_dpi(data, what):
    # Every rectangle the effects read is in physical pixels only so.
    awareness = dpi_awareness(data)
    check(awareness == "PerMonitorV2", f"{what}: its manifest asks for {awareness or 'no'} DPI awareness, not PerMonitorV2")


def check_dpi_faults(data, what):
    """The DPI check fails on each manifest a slip would make."""
    faults = {
        "PerMonitor first": (b"PerMonitorV2, PerMonitor<", b"PerMonitor, PerMonitorV2<"),
        "a misspelt value": (b">PerMonitorV2", b">PerMonitorV3"),
        "no dpiAwareness": (b"<dpiAwareness ", b"<dpiAwarenesz "),
    }
    for name, (old, new) in faults.items():
        if old not in data:
            check(False, f"{what}: the DPI fault '{name}' could not be planted")
            continue
        before = len(failures)
        check_dpi(data.replace(old, new, 1), f"{what} with {name}")
        caught = len(failures) > before
        del failures[before:]
        check(caught, f"{what}: the DPI check let '{name}' pass")


def check_exe(data, arch, version, what):
    check(pe_machine(data) == ARCHES[arch][2], f"{what}: not a {arch} exe")
    # No link time: the header says 0, whatever day the exe was built.
    check(pe_time_stamp(data) == 0, f"{what}: PE time stamp {pe_time_stamp(data):#x}, not 0")
    file_version, product_version = fixed_version(data)
    check(file_version == product_version == f"{version}.0",
          f"{what}: version resource says {file_version}/{product_version}, VERSION {version}")
    check(f"{version}.0".encode("utf-16-le") in data, f"{what}: no version string {version}.0")
    check(f'version="{version}.0"'.encode() in data, f"{what}: the manifest does not name {version}.0")
    check_dpi(data, what)
    check_dpi_faults(data, what)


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
    check(conditions == [("Startup", "0", 'NOT Installed AND STARTUP="0"')], f"{path.name}: feature conditions {conditions}")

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


def check_buildinfo(release, version):
    """BUILDINFO names this source and date, and the tools that are installed."""
    path = release / "BUILDINFO"
    if not check(path.is_file(), "no BUILDINFO"):
        return
    info = dict(re.findall(r"^([\w-]+): (.*)$", path.read_text(), re.M))
    date = re.search(rf"^## \[{re.escape(version)}\] - (\S+)$", (ROOT / "CHANGELOG.md").read_text(), re.M).group(1)
    epoch = subprocess.run(["date", "-u", "-d", date, "+%s"], capture_output=True, text=True).stdout.strip()
    check(info.get("Version") == version, f"BUILDINFO: version {info.get('Version')}")
    check(info.get("SOURCE_DATE_EPOCH", "").split(" ")[0] == epoch,
          f"BUILDINFO: SOURCE_DATE_EPOCH {info.get('SOURCE_DATE_EPOCH')}, the changelog's date is {epoch}")
    git = lambda *a: subprocess.run(["git", "-C", str(ROOT), *a], capture_output=True).stdout
    head = git("rev-parse", "HEAD").decode().strip()
    commit = info.get("Source-Commit", "")
    # HEAD, or the version's recorded cut when HEAD moved on in the record alone.
    cut = next((line.split()[2] for line in (ROOT / "packaging/releases.txt").read_text().splitlines()
                if not line.startswith("#") and len(line.split()) >= 3 and line.split()[0] == version), None)
    same_source = commit == cut and subprocess.run(
        ["git", "-C", str(ROOT), "diff", "--quiet", commit, "HEAD", "--", ".", ":(exclude)packaging/releases.txt"]
    ).returncode == 0
    check(commit == head or same_source, f"BUILDINFO: commit {commit}, HEAD is {head} (the cut of {version}: {cut})")
    # The source tree's digest, recomputed here: sha256sum's lines over the
    # sorted tracked and new files but the record of releases, hashed again.
    names = sorted(n for n in git("ls-files", "-z", "-co", "--exclude-standard").decode().split("\0")
                   if n and n != "packaging/releases.txt" and (ROOT / n).is_file())
    listing = "".join(f"{sha256(ROOT / n)}  {n}\n" for n in names)
    tree = hashlib.sha256(listing.encode()).hexdigest()
    check(info.get("Source-Tree-SHA256") == tree, f"BUILDINFO: tree {info.get('Source-Tree-SHA256')}, the source's is {tree}")
    for package in ("g++-mingw-w64-x86-64-posix", "binutils-mingw-w64-x86-64", "msitools", "zip"):
        installed = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True).stdout
        check(re.search(rf"^  {re.escape(package)} {re.escape(installed)}$", path.read_text(), re.M),
              f"BUILDINFO does not name {package} {installed}")


def check_manifests(release):
    failures_here, how = manifest_check.check(release)
    failures.extend(failures_here)
    if how:
        print(f"Scoop's pre_install was {how}.")


def static(release, exes):
    import tempfile
    version = (ROOT / "VERSION").read_text().strip()
    check(re.search(rf"^## \[{re.escape(version)}\] - \d{{4}}-\d{{2}}-\d{{2}}$",
                    (ROOT / "CHANGELOG.md").read_text(), re.M), f"CHANGELOG.md has no entry for {version}")
    check(f"Pointrix-{version}-win64.msi" in (ROOT / "README.md").read_text(encoding="utf-8"),
          f"README.md does not name version {version}")
    with tempfile.TemporaryDirectory() as work:
        for arch in ARCHES:
            exe = (exes / arch / "Pointrix.exe").read_bytes()
            check_exe(exe, arch, version, f"{arch}/Pointrix.exe")
            check_zip(release / f"Pointrix-{version}-{arch}.zip", arch, version, exe)
            check_msi(release / f"Pointrix-{version}-{arch}.msi", arch, version, exe, pathlib.Path(work))
    check_sums(release)
    check_buildinfo(release, version)
    check_manifests(release)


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
