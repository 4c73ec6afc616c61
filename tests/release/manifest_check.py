"""The rules a release's winget and Scoop manifests must meet, checked offline.

    manifest_check.py RELEASE_DIR    checks the manifests in RELEASE_DIR against
                                     its zips, MSIs and SHA256SUMS, VERSION and
                                     packaging/release.conf

Each failure names its rule ("winget/duplicate: ..."), so a planted fault can be
told apart from any other (tests/release/manifest_faults.py plants one per rule).
The rules are written here from the two package managers' documentation and
their maintainers' reviews, not taken from their schema files or from the
generator (scripts/release-manifests). Runs under Debian's python3 (python3-yaml).
"""
import hashlib
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse
import zipfile

import yaml

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from fault_tally import Failures  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[2]

# The manifest version the community repository merges now. Its merged
# manifests moved from 1.12.0 to 1.28.0 in November 2026 (komac 2.17.2,
# wingetcreate 1.28.1); the newest schema is newer still, and a client
# refuses a manifest newer than itself.
WINGET_MANIFEST_VERSION = "1.28.0"

# ---- winget: the three files' keys -------------------------------------------------

VERSION_KEYS = {"PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"}
VERSION_REQUIRED = VERSION_KEYS

LOCALE_KEYS = {
    "PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PublisherUrl",
    "PublisherSupportUrl", "PrivacyUrl", "Author", "PackageName", "PackageUrl", "License",
    "LicenseUrl", "Copyright", "CopyrightUrl", "ShortDescription", "Description", "Moniker",
    "Tags", "Agreements", "ReleaseNotes", "ReleaseNotesUrl", "PurchaseUrl", "InstallationNotes",
    "Documentations", "Icons", "ManifestType", "ManifestVersion"}
LOCALE_REQUIRED = {"PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName",
                   "License", "ShortDescription", "ManifestType", "ManifestVersion"}

# Fields an installer entry may carry; the same ones at the top of the file
# are defaults for every entry, except the four that only an entry has.
ENTRY_ONLY = {"Architecture", "InstallerUrl", "InstallerSha256", "SignatureSha256"}
SHARED_INSTALLER_KEYS = {
    "InstallerLocale", "Platform", "MinimumOSVersion", "InstallerType", "NestedInstallerType",
    "NestedInstallerFiles", "Scope", "InstallModes", "InstallerSwitches", "InstallerSuccessCodes",
    "ExpectedReturnCodes", "UpgradeBehavior", "Commands", "Protocols", "FileExtensions",
    "Dependencies", "PackageFamilyName", "ProductCode", "Capabilities", "RestrictedCapabilities",
    "Markets", "InstallerAbortsTerminal", "ReleaseDate", "InstallLocationRequired",
    "RequireExplicitUpgrade", "DisplayInstallWarnings", "UnsupportedOSArchitectures",
    "UnsupportedArguments", "AppsAndFeaturesEntries", "ElevationRequirement", "InstallationMetadata",
    "DownloadCommandProhibited", "RepairBehavior", "ArchiveBinariesDependOnPath", "Authentication",
    "DesiredStateConfiguration"}
INSTALLER_ROOT_KEYS = SHARED_INSTALLER_KEYS | {"PackageIdentifier", "PackageVersion", "Channel",
                                               "Installers", "ManifestType", "ManifestVersion"}
INSTALLER_ROOT_REQUIRED = {"PackageIdentifier", "PackageVersion", "Installers", "ManifestType",
                           "ManifestVersion"}
ENTRY_KEYS = SHARED_INSTALLER_KEYS | ENTRY_ONLY
ENTRY_REQUIRED = {"Architecture", "InstallerUrl", "InstallerSha256"}
NESTED_FILE_KEYS = {"RelativeFilePath", "PortableCommandAlias"}
ARP_KEYS = {"DisplayName", "Publisher", "DisplayVersion", "ProductCode", "UpgradeCode", "InstallerType"}

# ---- winget: values ------------------------------------------------------------------

ARCHITECTURES = {"x86", "x64", "arm", "arm64", "neutral"}
INSTALLER_TYPES = {"msix", "msi", "appx", "exe", "zip", "inno", "nullsoft", "wix", "burn", "pwa",
                   "portable", "font"}
NESTED_TYPES = INSTALLER_TYPES - {"zip", "pwa"}
SCOPES = {"user", "machine"}
UPGRADE_BEHAVIORS = {"install", "uninstallPrevious", "deny"}
INSTALL_MODES = {"interactive", "silent", "silentWithProgress"}
ELEVATION = {"elevationRequired", "elevationProhibited", "elevatesSelf"}
PLATFORMS = {"Windows.Desktop", "Windows.Universal"}
MANIFEST_TYPES = {"version": "version", "installer": "installer", "locale": "defaultLocale"}

# No dot, blank, path or wildcard character, or control character in a part.
_ID_PART = r'[^.\s\\/:*?"<>|\x00-\x1f]{1,32}'
ID_RE = re.compile(rf"{_ID_PART}(\.{_ID_PART}){{1,7}}")
PACKAGE_VERSION_RE = re.compile(r'[^\\/:*?"<>|\x00-\x1f]+')
LOCALE_RE = re.compile(r"([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*")
URL_RE = re.compile(r"[Hh][Tt][Tt][Pp][Ss]?://.+")
SHA256_RE = re.compile(r"[0-9A-Fa-f]{64}")
_PART = r"(0|[1-9][0-9]{0,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])"
MANIFEST_VERSION_RE = re.compile(rf"{_PART}(\.{_PART}){{2}}")
OS_VERSION_RE = re.compile(rf"{_PART}(\.{_PART}){{0,3}}")
DATE_RE = re.compile(r"\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])")
HEADER_RE = re.compile(r"# yaml-language-server: \$schema=https://aka\.ms/winget-manifest\.(\w+)\.([\d.]+)\.schema\.json")


# YAML without implicit dates or numbers: winget reads every scalar as text,
# and a version such as 1.10 must not become a number here either.
class TextLoader(yaml.SafeLoader):
    pass


TextLoader.add_constructor("tag:yaml.org,2002:timestamp", TextLoader.construct_yaml_str)


def _text(f, where, value, lo=None, hi=None, pattern=None):
    if not isinstance(value, str):
        f.add("winget/type", f"{where} is {type(value).__name__}, not text")
        return
    if lo is not None and len(value) < lo or hi is not None and len(value) > hi:
        f.add("winget/length", f"{where} has {len(value)} characters, not {lo or 0}..{hi}")
    if pattern is not None and not pattern.fullmatch(value):
        f.add("winget/pattern", f"{where} '{value}' does not match {pattern.pattern}")


def _enum(f, where, value, allowed):
    if value not in allowed:
        f.add("winget/enum", f"{where} '{value}' is none of {sorted(allowed)}")


def _list(f, where, value, most=None, unique=True):
    if not isinstance(value, list):
        f.add("winget/type", f"{where} is not a list")
        return []
    if most is not None and len(value) > most:
        f.add("winget/items", f"{where} has {len(value)} items, at most {most}")
    if unique and len(set(map(repr, value))) != len(value):
        f.add("winget/items", f"{where} repeats an item")
    return value


def _keys(f, where, doc, allowed, required):
    if not isinstance(doc, dict):
        f.add("winget/type", f"{where} is not a mapping")
        return False
    for key in sorted(required - doc.keys()):
        f.add("winget/required", f"{where} has no {key}")
    for key in sorted(doc.keys() - allowed):
        f.add("winget/unknown-key", f"{where} has {key}, which winget does not know")
    return True


# The keys whose one value is taken from a fixed set.
SINGLE_ENUMS = {
    "Architecture": ARCHITECTURES,
    "InstallerType": INSTALLER_TYPES,
    "NestedInstallerType": NESTED_TYPES,
    "Scope": SCOPES,
    "UpgradeBehavior": UPGRADE_BEHAVIORS,
    "ElevationRequirement": ELEVATION,
}


# Values that may stand at the top of any of the three files or in an entry.
def _fields(f, where, doc):
    for key, value in doc.items():
        at = f"{where} {key}"
        if key == "PackageIdentifier":
            _text(f, at, value, 1, 128, ID_RE)
        elif key == "PackageVersion":
            _text(f, at, value, 1, 128, PACKAGE_VERSION_RE)
        elif key in ("DefaultLocale", "PackageLocale", "InstallerLocale"):
            _text(f, at, value, 1, 20, LOCALE_RE)
        elif key == "ManifestVersion":
            _text(f, at, value, pattern=MANIFEST_VERSION_RE)
        elif key.endswith("Url"):
            _text(f, at, value, 1, 2048, URL_RE)
        elif key in ("Publisher", "PackageName", "Author"):
            _text(f, at, value, 2, 256)
        elif key in ("License", "Copyright"):
            _text(f, at, value, 3, 512)
        elif key == "ShortDescription":
            _text(f, at, value, 3, 256)
        elif key == "Description":
            _text(f, at, value, 3, 10000)
        elif key in ("ReleaseNotes", "InstallationNotes"):
            _text(f, at, value, 1, 10000)
        elif key == "Moniker":
            _text(f, at, value, 1, 40)
        elif key == "Tags":
            for i, tag in enumerate(_list(f, at, value, 16)):
                _text(f, f"{at}[{i}]", tag, 1, 40)
        elif key in SINGLE_ENUMS:
            _enum(f, at, value, SINGLE_ENUMS[key])
        elif key == "InstallModes":
            for mode in _list(f, at, value, 3):
                _enum(f, at, mode, INSTALL_MODES)
        elif key == "Platform":
            for platform in _list(f, at, value, 2):
                _enum(f, at, platform, PLATFORMS)
        elif key == "Commands":
            for i, command in enumerate(_list(f, at, value, 16)):
                _text(f, f"{at}[{i}]", command, 1, 40)
        elif key in ("InstallerSha256", "SignatureSha256"):
            _text(f, at, value, pattern=SHA256_RE)
        elif key == "ProductCode":
            _text(f, at, value, 1, 255)
        elif key == "MinimumOSVersion":
            _text(f, at, value, pattern=OS_VERSION_RE)
        elif key == "ReleaseDate":
            _text(f, at, value, pattern=DATE_RE)
        elif key == "NestedInstallerFiles":
            for i, item in enumerate(_list(f, at, value, 1024)):
                if _keys(f, f"{at}[{i}]", item, NESTED_FILE_KEYS, {"RelativeFilePath"}):
                    _text(f, f"{at}[{i}] RelativeFilePath", item.get("RelativeFilePath"), 1, 512)
                    if "PortableCommandAlias" in item:
                        _text(f, f"{at}[{i}] PortableCommandAlias", item["PortableCommandAlias"], 1, 40)
        elif key == "AppsAndFeaturesEntries":
            for i, item in enumerate(_list(f, at, value, 128)):
                if _keys(f, f"{at}[{i}]", item, ARP_KEYS, set()):
                    for name in ("DisplayName", "Publisher"):
                        if name in item:
                            _text(f, f"{at}[{i}] {name}", item[name], 1, 256)
                    if "DisplayVersion" in item:
                        _text(f, f"{at}[{i}] DisplayVersion", item["DisplayVersion"], 1, 128)
                    for name in ("ProductCode", "UpgradeCode"):
                        if name in item:
                            _text(f, f"{at}[{i}] {name}", item[name], 1, 255)
                    if "InstallerType" in item:
                        _enum(f, f"{at}[{i}] InstallerType", item["InstallerType"], INSTALLER_TYPES)


def check_winget(texts, release):
    """texts: file name -> text of the winget folder's files."""
    f = Failures()
    ident = release.conf["winget_id"]
    docs = {}
    for name, text in sorted(texts.items()):
        header = next((l for l in text.splitlines() if l.startswith("# yaml-language-server:")), "")
        try:
            doc = yaml.load(text, Loader=TextLoader)
        except yaml.YAMLError as e:
            f.add("winget/yaml", f"{name} is not YAML: {e}")
            continue
        if not isinstance(doc, dict):
            f.add("winget/type", f"{name} is not a mapping")
            continue
        kind = doc.get("ManifestType")
        m = HEADER_RE.fullmatch(header)
        if not m or m.group(1) != kind or m.group(2) != doc.get("ManifestVersion"):
            f.add("winget/header", f"{name}: schema line '{header}' does not name {kind} "
                  f"{doc.get('ManifestVersion')}")
        docs[name] = doc

    # The three files and their names: <id>.yaml, <id>.installer.yaml, <id>.locale.<locale>.yaml.
    by_type = {}
    for name, doc in docs.items():
        by_type.setdefault(doc.get("ManifestType"), []).append(name)
    for kind in ("version", "installer", "defaultLocale"):
        if len(by_type.get(kind, [])) != 1:
            f.add("winget/files", f"{len(by_type.get(kind, []))} files of ManifestType {kind}, not 1")
    extra = sorted(set(by_type) - {"version", "installer", "defaultLocale"})
    if extra:
        f.add("winget/files", f"files of ManifestType {extra}")
    version = docs.get(f"{ident}.yaml")
    installer = docs.get(f"{ident}.installer.yaml")
    locale_name = f"{ident}.locale.{version.get('DefaultLocale') if version else '?'}.yaml"
    locale = docs.get(locale_name)
    for name, doc, kind in ((f"{ident}.yaml", version, "version"),
                            (f"{ident}.installer.yaml", installer, "installer"),
                            (locale_name, locale, "defaultLocale")):
        if doc is None:
            f.add("winget/files", f"no {name}")
        elif doc.get("ManifestType") != kind:
            f.add("winget/identity", f"{name} has ManifestType {doc.get('ManifestType')}, not {kind}")

    for name, doc in docs.items():
        allowed, required = {"version": (VERSION_KEYS, VERSION_REQUIRED),
                             "installer": (INSTALLER_ROOT_KEYS, INSTALLER_ROOT_REQUIRED),
                             "defaultLocale": (LOCALE_KEYS, LOCALE_REQUIRED)}.get(
                                 doc.get("ManifestType"), (set(doc), set()))
        _keys(f, name, doc, allowed, required)
        _fields(f, name, {k: v for k, v in doc.items() if k != "Installers"})
        if doc.get("PackageIdentifier") != ident or doc.get("PackageVersion") != release.version:
            f.add("winget/identity", f"{name} is {doc.get('PackageIdentifier')} "
                  f"{doc.get('PackageVersion')}, not {ident} {release.version}")
        if doc.get("ManifestVersion") != WINGET_MANIFEST_VERSION:
            f.add("winget/manifest-version", f"{name} has ManifestVersion {doc.get('ManifestVersion')}, "
                  f"the community repository takes {WINGET_MANIFEST_VERSION}")
    if version and locale and version.get("DefaultLocale") != locale.get("PackageLocale"):
        f.add("winget/identity", f"DefaultLocale {version.get('DefaultLocale')} but the locale file "
              f"is for {locale.get('PackageLocale')}")
    if installer:
        _installers(f, installer, release)
    if locale:
        _release_notes(f, locale_name, locale, release)
    return f


def changelog_notes():
    """version -> each note of its CHANGELOG.md section, its lines joined."""
    sections = re.split(r"^## \[([^\]]+)\][^\n]*$", (ROOT / "CHANGELOG.md").read_text(encoding="utf-8"), flags=re.M)
    return {version: [" ".join(note.split()) for note in re.findall(r"^- (.*?)(?=^- |^#|\Z)", body, re.M | re.S)]
            for version, body in zip(sections[1::2], sections[2::2])}


def _release_notes(f, name, locale, release):
    """The locale file's release notes are the version's CHANGELOG.md notes, all
    of them (each on one line) and no other version's."""
    notes = locale.get("ReleaseNotes")
    if not isinstance(notes, str):
        f.add("winget/release-notes", f"{name} has no ReleaseNotes")
        return
    lines = {line[2:] for line in notes.splitlines() if line.startswith("- ")}
    by_version = changelog_notes()
    mine = by_version.get(release.version, [])
    missing = [n for n in mine if n not in lines]
    if not mine or missing:
        f.add("winget/release-notes", f"{name}: {len(missing)} of {release.version}'s {len(mine)} notes missing, "
              f"the first: {(missing or ['(no notes in CHANGELOG.md)'])[0][:60]}")
    others = {n for v, ns in by_version.items() if v != release.version for n in ns} - set(mine)
    foreign = sorted(lines & others)
    if foreign:
        f.add("winget/release-notes", f"{name} holds another version's note: {foreign[0][:60]}")


def _installers(f, doc, release):
    entries = doc.get("Installers")
    if not isinstance(entries, list) or not entries:
        f.add("winget/required", "the installer file has no Installers")
        return
    if len(entries) > 1024:
        f.add("winget/items", f"{len(entries)} installers, at most 1024")
    defaults = {k: v for k, v in doc.items() if k in SHARED_INSTALLER_KEYS}
    seen = {}
    for i, raw in enumerate(entries):
        where = f"installer {i + 1}"
        if not _keys(f, where, raw, ENTRY_KEYS, ENTRY_REQUIRED):
            continue
        _fields(f, where, raw)
        entry = {**defaults, **raw}
        kind = entry.get("InstallerType")
        if kind is None:
            f.add("winget/required", f"{where} has no InstallerType, here or at the top")
        nested = entry.get("NestedInstallerType")
        effective = nested if kind == "zip" else kind
        if kind == "zip":
            if nested is None or not entry.get("NestedInstallerFiles"):
                f.add("winget/zip-nested", f"{where} is a zip without NestedInstallerType and NestedInstallerFiles")
        elif "NestedInstallerType" in entry or "NestedInstallerFiles" in entry:
            f.add("winget/zip-nested", f"{where} is {kind}, but only a zip holds nested installers")
        if effective == "portable" and "Scope" in entry:
            f.add("winget/portable-scope", f"{where}: a portable takes no Scope (winget chooses it)")
        # Started through winget's command alias, a portable runs from the
        # symbolic link in winget's Links folder and takes that for its own
        # path: Pointrix would keep its settings file there, among other
        # packages' links. Windows gets the zip from the release or Scoop.
        if effective == "portable":
            f.add("winget/portable", f"{where} is a portable: through winget's link Pointrix would keep its "
                  f"settings in the Links folder")
        # winget matches an installed product by these codes: on a zip they
        # would tie the portable to the MSI's entry in Apps & Features.
        if effective != "msi" and ("ProductCode" in entry or "AppsAndFeaturesEntries" in entry):
            f.add("winget/product-code", f"{where} is {effective}; product codes belong to the MSI entries")

        # Two entries of one type, architecture, locale and scope are one too
        # many. winget's validator compares the scope as a value: no scope is
        # a value of its own, beside "user" and "machine".
        key = (kind, nested if kind == "zip" else None, entry.get("Architecture"), entry.get("InstallerLocale"),
               entry.get("Scope"))
        if key in seen:
            f.add("winget/duplicate", f"{where} and installer {seen[key]} are both {key}")
        seen.setdefault(key, i + 1)

        # The entry against the release's file it names.
        target = release.by_url.get(entry.get("InstallerUrl"))
        if target is None:
            f.add("winget/release", f"{where} downloads {entry.get('InstallerUrl')}, no file of this release")
            continue
        arch, ext = target.arch, target.ext
        if entry.get("Architecture") != {"win32": "x86", "win64": "x64"}[arch]:
            f.add("winget/release", f"{where} says {entry.get('Architecture')} for {target.name}")
        if kind != ext:
            f.add("winget/release", f"{where} says {kind} for {target.name}")
        if str(entry.get("InstallerSha256", "")).lower() != target.sha256:
            f.add("winget/release", f"{where}: InstallerSha256 is not the hash of {target.name}")
        if ext == "msi":
            _msi_entry(f, where, entry, target, release)
        elif ext == "zip":
            for item in entry.get("NestedInstallerFiles") or []:
                path = str(item.get("RelativeFilePath", ""))
                inside = path.replace("\\", "/")
                if ".." in inside.split("/") or "/" in path:
                    f.add("winget/nested-file", f"{where}: '{path}' is not a path inside the zip in Windows form")
                elif inside not in target.names:
                    f.add("winget/nested-file", f"{where}: {target.name} has no {path}")
                elif effective == "portable" and not inside.lower().endswith(".exe"):
                    f.add("winget/nested-file", f"{where}: the portable {path} is no .exe")
    named = {release.by_url[e.get("InstallerUrl")].name for e in entries
             if isinstance(e, dict) and e.get("InstallerUrl") in release.by_url}
    for missing in sorted({n for n, t in release.files.items() if t.ext == "msi"} - named):
        f.add("winget/release", f"no installer for {missing}")


def _msi_entry(f, where, entry, target, release):
    # An MSI without ALLUSERS installs for whoever runs it; on an administrator's
    # account Windows records it under the machine's uninstall key, so a declared
    # scope would not match what winget later finds (and nothing upgrades).
    if "Scope" in entry and "ALLUSERS" not in target.properties:
        f.add("winget/msi-scope", f"{where}: {target.name} sets no ALLUSERS, so it takes no Scope")
    product, upgrade = target.properties.get("ProductCode"), target.properties.get("UpgradeCode")
    if entry.get("ProductCode") != product:
        f.add("winget/product-code", f"{where}: ProductCode {entry.get('ProductCode')}, the MSI's is {product}")
    arp = entry.get("AppsAndFeaturesEntries") or []
    if not any(isinstance(a, dict) and a.get("ProductCode") == product and a.get("UpgradeCode") == upgrade
               for a in arp):
        f.add("winget/product-code", f"{where}: no AppsAndFeaturesEntries entry with {product} and {upgrade}")


# ---- Scoop ------------------------------------------------------------------------

SCOOP_KEYS = {"$schema", "##", "_comment", "version", "description", "homepage", "license", "notes",
              "depends", "suggest", "url", "hash", "extract_dir", "extract_to", "architecture", "bin",
              "shortcuts", "persist", "env_add_path", "env_set", "innosetup", "installer",
              "uninstaller", "msi", "pre_install", "post_install", "pre_uninstall", "post_uninstall",
              "psmodule", "cookie", "checkver", "autoupdate"}
SCOOP_REQUIRED = {"version", "homepage", "license"}
SCOOP_ARCHES = {"64bit", "32bit", "arm64"}
SCOOP_ARCH_KEYS = {"url", "hash", "extract_dir", "bin", "shortcuts", "env_add_path", "env_set",
                   "installer", "uninstaller", "msi", "pre_install", "post_install", "pre_uninstall",
                   "post_uninstall", "checkver"}
SCOOP_AUTOUPDATE_KEYS = {"architecture", "url", "hash", "extract_dir", "bin", "shortcuts", "persist",
                         "env_add_path", "env_set", "installer", "license", "notes", "psmodule"}
SCOOP_AUTOUPDATE_ARCH_KEYS = {"url", "hash", "extract_dir", "bin", "shortcuts", "env_add_path",
                              "env_set", "installer"}
SCOOP_CHECKVER_KEYS = {"url", "regex", "re", "github", "jsonpath", "jp", "xpath", "reverse",
                       "replace", "useragent", "script", "sourceforge"}
SCOOP_HASH_KEYS = {"url", "regex", "find", "jsonpath", "jp", "xpath", "mode", "type"}
# A bare SHA-256, or an algorithm's name and a hash of its length.
SCOOP_HASH_RE = re.compile(r"[0-9a-fA-F]{64}|(md5:[0-9a-fA-F]{32}|sha1:[0-9a-fA-F]{40}"
                           r"|sha256:[0-9a-fA-F]{64}|sha512:[0-9a-fA-F]{128})")
SCOOP_VERSION_RE = re.compile(r"[\w.\-+]+")


def _scoop_keys(f, where, doc, allowed, required=frozenset()):
    if not isinstance(doc, dict):
        f.add("scoop/type", f"{where} is not an object")
        return False
    for key in sorted(set(required) - doc.keys()):
        f.add("scoop/required", f"{where} has no {key}")
    for key in sorted(doc.keys() - allowed):
        f.add("scoop/unknown-key", f"{where} has {key}, which Scoop does not know")
    return True


def _scoop_url(f, where, value, variables=False):
    if not isinstance(value, str) or not URL_RE.fullmatch(value) or re.search(r"\s", value):
        f.add("scoop/url", f"{where} '{value}' is not an http(s) address")
    elif not variables and "$" in value:
        f.add("scoop/url", f"{where} '{value}' holds a variable outside autoupdate")


def _regex(f, where, value):
    try:
        return re.compile(value)
    except (re.error, TypeError) as e:
        f.add("scoop/regex", f"{where} '{value}' does not compile: {e}")
        return None


def _version_variables(version):
    """Scoop's version variables, longest name first so none cuts into another."""
    parts = re.split(r"[-+]", version, maxsplit=1)
    numbers = parts[0].split(".")
    values = {
        "$version": version,
        "$dotVersion": re.sub(r"[._-]", ".", version),
        "$underscoreVersion": re.sub(r"[._-]", "_", version),
        "$dashVersion": re.sub(r"[._-]", "-", version),
        "$cleanVersion": re.sub(r"[._-]", "", version),
        "$majorVersion": numbers[0],
        "$minorVersion": numbers[1] if len(numbers) > 1 else "",
        "$patchVersion": numbers[2] if len(numbers) > 2 else "",
        "$buildVersion": numbers[3] if len(numbers) > 3 else "",
        "$preReleaseVersion": parts[1] if len(parts) > 1 else "",
    }
    return dict(sorted(values.items(), key=lambda kv: -len(kv[0])))


def _substitute(text, values):
    for name, value in values.items():
        text = text.replace(name, value)
    return text


def hash_from_sums(text, basename):
    """The hash Scoop's default extraction finds for basename in a list of
    "hash  name" lines: a 32..128-digit hex word, blanks, then the name."""
    line = re.compile(rf"^\s*([0-9a-fA-F]{{32,128}})[ \t]+(?:.*[ \t*/\\])?\*?{re.escape(basename)}[ \t]*$", re.M)
    m = line.search(text)
    return m.group(1).lower() if m else None


def check_scoop(text, release, pwsh=None):
    f = Failures()
    try:
        doc = json.loads(text)
    except json.JSONDecodeError as e:
        f.add("scoop/json", f"not JSON: {e}")
        return f
    if not _scoop_keys(f, "the manifest", doc, SCOOP_KEYS, SCOOP_REQUIRED):
        return f

    version = doc.get("version")
    if not isinstance(version, str) or not SCOOP_VERSION_RE.fullmatch(version):
        f.add("scoop/version", f"version '{version}' is not a version Scoop takes")
    elif version != release.version:
        f.add("scoop/version", f"version {version}, VERSION holds {release.version}")
    if "homepage" in doc:
        _scoop_url(f, "homepage", doc["homepage"])
    if "description" in doc and not isinstance(doc["description"], str):
        f.add("scoop/type", "description is not text")
    lic = doc.get("license")
    if not (isinstance(lic, str) and lic.strip()
            or isinstance(lic, dict) and _scoop_keys(f, "license", lic, {"identifier", "url"}, {"identifier"})):
        f.add("scoop/type", f"license {lic!r} is neither an identifier nor {{identifier, url}}")

    arches = doc.get("architecture", {})
    if _scoop_keys(f, "architecture", arches, SCOOP_ARCHES):
        for bits, entry in arches.items():
            _scoop_keys(f, f"architecture {bits}", entry, SCOOP_ARCH_KEYS)
    expected = {"64bit": "win64", "32bit": "win32"}
    for bits, arch in expected.items():
        entry = {k: v for k, v in doc.items() if k in ("url", "hash", "extract_dir", "shortcuts")}
        entry.update(arches.get(bits, {}) if isinstance(arches.get(bits), dict) else {})
        target = release.files.get(f"Pointrix-{release.version}-{arch}.zip")
        for key in ("url", "hash"):
            if key not in entry:
                f.add("scoop/required", f"{bits} has no {key}")
        if "url" in entry:
            _scoop_url(f, f"{bits} url", entry["url"])
            if entry["url"] != release.url(target.name):
                f.add("scoop/release", f"{bits} downloads {entry['url']}, not {release.url(target.name)}")
        if "hash" in entry:
            h = entry["hash"]
            if not isinstance(h, str) or not SCOOP_HASH_RE.fullmatch(h):
                f.add("scoop/hash", f"{bits} hash '{h}' is no hash Scoop reads")
            elif h.lower().removeprefix("sha256:") != target.sha256:
                f.add("scoop/release", f"{bits} hash is not the hash of {target.name}")
        top = entry.get("extract_dir", "")
        prefix = f"{top}/" if top else ""
        if top and not any(n.startswith(prefix) for n in target.names):
            f.add("scoop/release", f"{bits} extract_dir '{top}' is no folder of {target.name}")
        shortcuts = entry.get("shortcuts")
        if shortcuts is not None:
            if (not isinstance(shortcuts, list) or not shortcuts
                    or not all(isinstance(s, list) and 2 <= len(s) <= 4 and all(isinstance(x, str) for x in s)
                               for s in shortcuts)):
                f.add("scoop/shortcuts", f"shortcuts {shortcuts!r} is not a list of [target, name(, args, icon)]")
            else:
                for s in shortcuts:
                    if prefix + s[0].replace("\\", "/") not in target.names:
                        f.add("scoop/shortcuts", f"{bits}: the shortcut's target {s[0]} is not in {target.name}")
    _scoop_checkver(f, doc, release)
    _scoop_autoupdate(f, doc, release)
    _scoop_persist(f, doc, pwsh)
    return f


def _scoop_checkver(f, doc, release):
    cv = doc.get("checkver")
    if cv is None:
        f.add("scoop/checkver", "no checkver: Scoop cannot find newer versions")
        return
    if isinstance(cv, str):
        cv = {"regex": cv}
    if not _scoop_keys(f, "checkver", cv, SCOOP_CHECKVER_KEYS):
        return
    expected_url = release.conf["latest_url"].replace("{file}", "SHA256SUMS")
    if cv.get("url") != expected_url:
        f.add("scoop/checkver", f"checkver reads {cv.get('url')}, not {expected_url}")
    pattern = _regex(f, "checkver regex", cv.get("regex", cv.get("re")))
    if pattern is None:
        return
    # What the latest folder serves once this release is published: its SHA256SUMS.
    m = pattern.search(release.sums)
    found = m and (m.groupdict().get("version") or (m.group(1) if pattern.groups else m.group(0)))
    if found != release.version:
        f.add("scoop/checkver", f"checkver finds '{found}' in SHA256SUMS, not {release.version}")


def _scoop_autoupdate(f, doc, release):
    au = doc.get("autoupdate")
    if au is None:
        f.add("scoop/autoupdate", "no autoupdate")
        return
    if not _scoop_keys(f, "autoupdate", au, SCOOP_AUTOUPDATE_KEYS):
        return
    arches = au.get("architecture", {})
    if not _scoop_keys(f, "autoupdate architecture", arches, SCOOP_ARCHES):
        return
    values = _version_variables(release.version)
    for bits, arch in {"64bit": "win64", "32bit": "win32"}.items():
        part = arches.get(bits, {})
        if not _scoop_keys(f, f"autoupdate {bits}", part, SCOOP_AUTOUPDATE_ARCH_KEYS):
            continue
        url = part.get("url", au.get("url"))
        name = f"Pointrix-{release.version}-{arch}.zip"
        if not isinstance(url, str):
            f.add("scoop/autoupdate", f"autoupdate {bits} has no url")
            continue
        _scoop_url(f, f"autoupdate {bits} url", url, variables=True)
        real = _substitute(url, values)
        if real != release.url(name):
            f.add("scoop/autoupdate", f"autoupdate {bits} url gives {real} for {release.version}, "
                  f"not {release.url(name)}")
            continue
        extraction = part.get("hash", au.get("hash"))
        if not isinstance(extraction, dict) or not _scoop_keys(f, f"autoupdate {bits} hash", extraction,
                                                               SCOOP_HASH_KEYS):
            f.add("scoop/autoupdate", f"autoupdate {bits} has no hash extraction: every update downloads the file")
            continue
        base, basename = real.rsplit("/", 1)
        hash_url = _substitute(_substitute(str(extraction.get("url", "")),
                                           {"$baseurl": base, "$basename": basename, "$url": real}), values)
        sums_url = release.url("SHA256SUMS")
        if hash_url != sums_url:
            f.add("scoop/autoupdate", f"autoupdate {bits} reads hashes at {hash_url}, not {sums_url}")
        custom = extraction.get("regex", extraction.get("find"))
        if custom is not None:
            pattern = _regex(f, f"autoupdate {bits} hash regex", _substitute(custom, {"$basename": re.escape(basename)}))
            m = pattern and pattern.search(release.sums)
            got = m.group(1).lower() if m and pattern.groups else None
        else:
            got = hash_from_sums(release.sums, basename)
        if got != release.files[name].sha256:
            f.add("scoop/autoupdate", f"autoupdate {bits} would read hash {got} for {name}")


# pre_install in the one form this checker can run without PowerShell:
#   if (!(Test-Path "<path>")) { New-Item "<path>" -ItemType File | Out-Null }
_PRE_INSTALL_RE = re.compile(
    r'\s*if\s*\(\s*(?:!|-not\s*)\(\s*Test-Path\s+"(?P<test>[^"]+)"\s*\)\s*\)\s*'
    r'\{\s*New-Item\s+(?:-Path\s+)?"(?P<new>[^"]+)"\s+-ItemType\s+(?:File|"File"|\'File\')\s*'
    r'(?:\|\s*Out-Null\s*)?\}\s*', re.I)


def _expand(path, dirs):
    for var, real in dirs.items():
        if path.lower().startswith(var.lower() + "\\"):
            return pathlib.Path(real, *path[len(var) + 1:].split("\\"))
    return None


def _interpret_pre_install(script, app, persist):
    """Runs the script's one form in Python: the files it would make."""
    m = _PRE_INSTALL_RE.fullmatch(script)
    if not m:
        return None
    dirs = {"$dir": app, "$persist_dir": persist}
    test, new = _expand(m.group("test"), dirs), _expand(m.group("new"), dirs)
    if test is None or new is None:
        return None
    if not test.exists():
        if new.exists() or not new.parent.is_dir():
            raise OSError(f"New-Item cannot make {new}")
        new.touch()
    return True


def _run_pre_install(script, app, persist, pwsh):
    prelude = f"$dir = '{app}'; $persist_dir = '{persist}'; $ErrorActionPreference = 'Stop'\n"
    return subprocess.run([pwsh, "-NoProfile", "-NonInteractive", "-Command", prelude + script],
                          capture_output=True, text=True).returncode == 0


def _scoop_persist(f, doc, pwsh):
    persist = doc.get("persist")
    if persist is None:
        return
    names = [persist] if isinstance(persist, str) else persist
    if not all(isinstance(n, str) for n in names):
        f.add("scoop/type", f"persist {persist!r} is not a name or a list of names")
        return
    script = doc.get("pre_install", "")
    script = "\n".join(script) if isinstance(script, list) else script
    if not script:
        f.add("scoop/persist", f"no pre_install: Scoop would persist a folder named {names[0]}")
        return
    how = f"run with {pwsh}" if pwsh else "interpreted (no pwsh here: not run)"
    for name in names:
        if "." not in name.rsplit("\\", 1)[-1]:
            continue  # a folder: Scoop's default is right for it
        for persisted in (False, True):
            with tempfile.TemporaryDirectory() as work:
                app, store = pathlib.Path(work, "app"), pathlib.Path(work, "persist")
                app.mkdir()
                store.mkdir()
                if persisted:
                    pathlib.Path(store, name).write_text("[Menu]\r\nJump=1\r\n")
                try:
                    ran = (_run_pre_install(script, app, store, pwsh) if pwsh
                           else _interpret_pre_install(script, app, store))
                except OSError as e:
                    f.add("scoop/persist", f"pre_install ({how}) fails: {e}")
                    continue
                if ran is None:
                    f.add("scoop/persist", f"pre_install is not the form this checker can interpret "
                          f"without PowerShell: {script!r}")
                    return
                if not ran:
                    f.add("scoop/persist", f"pre_install ({how}) failed")
                    continue
                made = pathlib.Path(app, name)
                # Scoop then keeps what is in persist, else moves the app's copy
                # there, else makes a folder of that name.
                kept = pathlib.Path(store, name)
                if persisted:
                    if made.exists():
                        f.add("scoop/persist", f"pre_install ({how}) made {name} although a persisted one exists")
                elif not (made.is_file() and made.stat().st_size == 0):
                    f.add("scoop/persist", f"pre_install ({how}) leaves no empty {name}: Scoop would persist "
                          f"a folder of that name")
                elif kept.exists():
                    f.add("scoop/persist", f"pre_install ({how}) wrote into persist itself")
    f.how = how


# ---- the release --------------------------------------------------------------------

class Target:
    def __init__(self, path):
        self.name = path.name
        m = re.fullmatch(r"Pointrix-.+-(win32|win64)\.(zip|msi)", path.name)
        self.arch, self.ext = m.group(1), m.group(2)
        self.sha256 = hashlib.sha256(path.read_bytes()).hexdigest()
        self.names = set()
        self.properties = {}
        if self.ext == "zip":
            with zipfile.ZipFile(path) as z:
                self.names = set(z.namelist())
        else:
            rows = subprocess.run(["msiinfo", "export", str(path), "Property"], check=True,
                                  capture_output=True, text=True).stdout.splitlines()[3:]
            self.properties = dict(r.split("\t", 1) for r in rows if "\t" in r)


class Release:
    """What the manifests are checked against: the release's files and settings."""

    def __init__(self, directory):
        directory = pathlib.Path(directory)
        self.dir = directory
        self.version = (ROOT / "VERSION").read_text().split()[0]
        conf = os.environ.get("POINTRIX_RELEASE_CONF") or ROOT / "packaging/release.conf"
        self.conf = dict(re.findall(r"^(\w+)='([^']*)'$", pathlib.Path(conf).read_text(), re.M))
        self.files = {p.name: Target(p) for p in sorted(directory.glob(f"Pointrix-{self.version}-win*.*"))}
        self.by_url = {self.url(name): t for name, t in self.files.items()}
        self.sums = (directory / "SHA256SUMS").read_text()

    def placeholders(self):
        """The addresses that are examples (RFC 2606 and RFC 6761 names), not the project's."""
        hosts = {k: urllib.parse.urlsplit(self.conf.get(k, "")).hostname or "" for k in
                 ("download_url", "latest_url", "homepage")}
        return sorted(k for k, h in hosts.items()
                      if not h or h.split(".")[-1] in ("example", "test", "invalid", "localhost")
                      or ".".join(h.split(".")[-2:]) in ("example.org", "example.com", "example.net"))

    def url(self, name):
        return self.conf["download_url"].replace("{version}", self.version).replace("{file}", name)


def winget_texts(directory):
    return {p.name: p.read_text(encoding="utf-8") for p in sorted(pathlib.Path(directory, "winget").iterdir())}


def check_ready(texts, release):
    """Manifests made with placeholder addresses say in each file that they are
    not ready for submission; with the project's own addresses none does.
    texts: file name -> text of every manifest."""
    f = Failures()
    placeholders = release.placeholders()
    for name, text in sorted(texts.items()):
        marked = "NOT READY FOR SUBMISSION" in text
        if placeholders and not marked:
            f.add("release/placeholder", f"{name} does not say that it is not ready for submission, "
                  f"with placeholder addresses ({', '.join(placeholders)})")
        elif marked and not placeholders:
            f.add("release/placeholder", f"{name} says that it is not ready for submission, with real addresses")
    return f


def check(directory):
    release = Release(directory)
    pwsh = shutil.which("pwsh")
    scoop_text = (pathlib.Path(directory) / "scoop/pointrix.json").read_text(encoding="utf-8")
    scoop = check_scoop(scoop_text, release, pwsh)
    texts = winget_texts(directory)
    ready = check_ready({**texts, "scoop/pointrix.json": scoop_text}, release)
    return check_winget(texts, release) + scoop + ready, getattr(scoop, "how", None)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    failures, how = check(sys.argv[1])
    for line in failures:
        print(f"FAIL: {line}")
    if how:
        print(f"Scoop's pre_install was {how}.")
    print(f"{'ok' if not failures else 'FAILED'}: manifests, {len(failures)} failures")
    sys.exit(1 if failures else 0)
