"""Every rule of msi_check.py fails on a fault planted for it.

    msi_faults.py MSI      MSI: the release's win64 package

Plants one fault at a time (the tables below: the rule that must catch it, and
the change) in a copy of MSI's tables, in a modified copy of MSI itself
(msibuild), or in a copy of scripts/msi (the package code must follow every
change of its inputs), and runs the checker on the result. A case passes when
the rule named in the table reports; the untouched package must pass clean. A
fault that cannot be planted fails too, so the tables cannot go stale unnoticed.
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from fault_tally import Tally  # noqa: E402
from msi_check import (CA_NO_IMPERSONATE, MSI_SOURCES, ROOT, UPGRADE_MAX_INCLUSIVE, UPGRADE_MIGRATE,  # noqa: E402
                       Package, _bump, check, check_codes, homepage)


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


def table_with(table, **row):
    """A row in a table the package leaves empty (or lacks)."""
    def plant(p):
        if p.rows(table):
            raise LookupError(f"the package's {table} table has rows")
        p.tables[table] = [row]
    return plant


def swapping(table, a, b, column="Condition"):
    """Two actions of a sequence trade their conditions (or places)."""
    def plant(p):
        ra, rb = _row(table, Action=a)(p), _row(table, Action=b)(p)
        ra[column], rb[column] = rb[column], ra[column]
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
    ("ice105", "the temporary folder in the Directory table", adding("Directory", Directory="TempFolder",
                                                                      Directory_Parent="TARGETDIR", DefaultDir=".")),
    ("ice105", "a service installed", table_with("ServiceInstall", ServiceInstall="Svc", Name="Pointrix",
                                                 Component_="Program")),
    ("ice105", "a value under HKLM", lambda p: setting("Registry",
        {"Registry": _row("Component", Component="MenuShortcut")(p)["KeyPath"]}, Root="2")(p)),
    ("per-user", "ALLUSERS=1", adding("Property", Property="ALLUSERS", Value="1")),
    ("per-user", "the program under Program Files", both(
        adding("Directory", Directory="ProgramFiles64Folder", Directory_Parent="TARGETDIR", DefaultDir="."),
        setting("Directory", {"Directory": "UserProgramsDir"}, Directory_Parent="ProgramFiles64Folder"))),
    ("summary/no-elevation", "Word Count without bit 3", summary("Source", "2 (2)")),
    ("summary/template", "the language 1041 only", lambda p: summary("Template", p.summary["Template"].split(";")[0] + ";1041")(p)),
    ("summary/template", "the other platform", lambda p: summary("Template", {"x64": "Intel", "Intel": "x64"}[
        p.summary["Template"].split(";")[0]] + ";1033")(p)),
    ("file-version", "the exe unversioned, as wixl lists it", setting("File", {"FileName": "Pointrix.exe"}, Version="")),
    ("file-version", "another version of the exe", setting("File", {"FileName": "Pointrix.exe"}, Version="1.0.0.1")),
    ("file-version", "a version on the read-me", setting("File", {"FileName": "README.txt"}, Version="1.0.0.0")),
    ("ice60", "the exe without its languages", setting("File", {"FileName": "Pointrix.exe"}, Language="")),
    ("ice60", "a hash of the versioned exe", lambda p: adding("MsiFileHash", File_=_row("File", FileName="Pointrix.exe")(p)["File"],
        Options="0", HashPart1="1", HashPart2="2", HashPart3="3", HashPart4="4")(p)),
    ("ice64", "no RemoveFile row for Programs", dropping("RemoveFile", DirProperty="UserProgramsDir")),
    ("ice64", "Programs removed at install only", setting("RemoveFile", {"DirProperty": "UserProgramsDir"}, InstallMode="1")),
    ("shortcut", "a shortcut to a file the package lacks", setting("Shortcut", {"Shortcut": "StartupShortcut"},
                                                                    Target="[INSTALLDIR]Pointrix64.exe")),
    ("level0", "the condition without NOT Installed", setting("Condition", {"Feature_": "Startup"}, Condition='STARTUP="0"')),
    ("level0", "NOT Installed joined by OR", setting("Condition", {"Feature_": "Startup"},
                                                    Condition='NOT Installed OR STARTUP="0"')),
    ("level0", "the Startup feature at level 0", setting("Feature", {"Feature": "Startup"}, Level="0")),
    ("feature/maintenance", "no action adding the feature", dropping("CustomAction", Action="AddStartup")),
    ("feature/ui", "the UI sequence not adding the feature", dropping("InstallUISequence", Action="AddStartup")),
    ("feature/ui", "the UI sequence removing it after costing", setting("InstallUISequence", {"Action": "DropStartup"},
                                                                       Sequence="1010")),
    ("choice/ui", "the add and drop conditions swapped in the UI sequence",
     swapping("InstallUISequence", "AddStartup", "DropStartup")),
    ("choice/quiet", "the add and drop conditions swapped in the execute sequence",
     swapping("InstallExecuteSequence", "AddStartup", "DropStartup")),
    ("choice/ui", "the UI sequence not reinstalling the program (the choice unrecorded)",
     dropping("InstallUISequence", Action="ReinstallMain")),
    ("choice/quiet", "the execute sequence not reinstalling the program",
     dropping("InstallExecuteSequence", Action="ReinstallMain")),
    ("choice/ui", "the UI sequence not telling that STARTUP was given", dropping("InstallUISequence", Action="StartupGiven")),
    ("choice/ui", "the default before the saved choice in the UI sequence",
     swapping("InstallUISequence", "StartupFromSaved", "StartupDefault", column="Sequence")),
    ("choice/quiet", "the default before the saved choice in the execute sequence",
     swapping("InstallExecuteSequence", "StartupFromSaved", "StartupDefault", column="Sequence")),
    ("choice/quiet", "the drop condition without its STARTUP test", setting("InstallExecuteSequence",
        {"Action": "DropStartup"}, Condition="Installed AND NOT REMOVE AND STARTUPGIVEN")),
    ("choice/quiet", "the first install's condition inverted", setting("Condition", {"Feature_": "Startup"},
                                                                         Condition='NOT Installed AND STARTUP <> "0"')),
    ("choice/quiet", "a fixed value saved as the choice", setting("Registry", {"Name": "Startup"}, Value="1")),
    ("choice/record", "the saved choice never read back", dropping("AppSearch", Property="SAVEDSTARTUP")),
    ("shortcut/leftover", "no removal of the Startup shortcut", dropping("RemoveFile", FileKey="RemoveStartupShortcut")),
    ("shortcut/leftover", "its removal on install too", setting("RemoveFile", {"FileKey": "RemoveStartupShortcut"},
                                                               InstallMode="3")),
    ("shortcut/leftover", "its removal in the Startup feature's component", setting("RemoveFile",
        {"FileKey": "RemoveStartupShortcut"}, Component_="StartupShortcut")),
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
    ("file-version", "wixl's own File row and hash of the exe", ["-q", "UPDATE `File` SET `Version` = '', `Language` = '' "
        "WHERE `FileName` = 'Pointrix.exe'", "-q", "INSERT INTO `MsiFileHash` (`File_`, `Options`, `HashPart1`, `HashPart2`, "
        "`HashPart3`, `HashPart4`) VALUES ('PointrixExe', 0, 1, 2, 3, 4)"]),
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
    tally = Tally(22)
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
            for rel in MSI_SOURCES:
                (other / rel).parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(ROOT / rel, other / rel)
            text = (other / "scripts/msi").read_text()
            if old not in text:
                tally.unplanted(rule, what, f"'{old}' is not in scripts/msi")
                continue
            (other / "scripts/msi").write_text(text.replace(old, new))
            tally.verdict(rule, what, check_codes(release, version, other))

    return tally.result()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(faults(sys.argv[1]))
