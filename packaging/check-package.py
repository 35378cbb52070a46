#!/usr/bin/python3
"""Unpacks the release zip into an empty folder and checks what a user gets.

  check-package.py ZIP BUILT_DLL_32 BUILT_DLL_64 UNPACK_DIR
"""
import hashlib
import pathlib
import sys
import zipfile

DLLS = {"x86/NuperoForTTB.dll": 0x14C, "x64/NuperoForTTB.dll": 0x8664}  # and their machine
EXPECTED = set(DLLS) | {"NuperoForTTB.ini", "readme.txt", "README.md", "LICENSE", "SHA256SUMS"}
problems = []


def check(condition, message):
    print(("ok       " if condition else "FAILED   ") + message)
    if not condition:
        problems.append(message)


def shipped_text(path):
    """Code page 932 with CRLF line ends, as the host's plugins ship texts."""
    raw = path.read_bytes()
    try:
        text = raw.decode("cp932")
    except UnicodeDecodeError as error:
        check(False, "%s decodes as code page 932 (%s)" % (path.name, error))
        return ""
    check(True, path.name + " decodes as code page 932")
    check(raw.count(b"\n") > 0 and raw.count(b"\n") == raw.count(b"\r\n"), path.name + " has CRLF line ends only")
    return text


zip_path, unpack = sys.argv[1], pathlib.Path(sys.argv[4])
built = {"x86/NuperoForTTB.dll": pathlib.Path(sys.argv[2]), "x64/NuperoForTTB.dll": pathlib.Path(sys.argv[3])}
unpack.mkdir(parents=True, exist_ok=True)
check(not any(unpack.iterdir()), "the folder to unpack into is empty")
with zipfile.ZipFile(zip_path) as archive:
    files = {name for name in archive.namelist() if not name.endswith("/")}
    check(files == EXPECTED, "the zip holds exactly " + ", ".join(sorted(EXPECTED)))
    archive.extractall(unpack)

for name, machine in sorted(DLLS.items()):
    dll = (unpack / name).read_bytes()
    check(dll == built[name].read_bytes(), name + " equals the built one")
    pe = int.from_bytes(dll[0x3C:0x40], "little")
    check(dll[pe:pe + 4] == b"PE\0\0" and int.from_bytes(dll[pe + 4:pe + 6], "little") == machine,
          name + " is built for its folder's machine")

readme = shipped_text(unpack / "readme.txt")
for needed in ("タイトルを変更(&T)", "Nupero(&T)", "MouseClickType", "StartMode", "KeepTitle",
               "タイトルを保つ", "%title%", "[仕事] %title%", "$FFFFFFFF", "0x1",
               "インストール", "アンインストール", "応答しない", "履歴", "certutil",
               "x86\\NuperoForTTB.dll", "x64\\NuperoForTTB.dll", "32 ビット版のホスト用",
               "64 ビット版のホスト用", "同じホストのプラグインフォルダに入れないでください"):
    check(needed in readme, "readme.txt mentions " + needed)

ini = shipped_text(unpack / "NuperoForTTB.ini")
active = [line for line in ini.splitlines()
          if line.strip() and not line.strip().startswith(";") and not line.strip().startswith("[")]
check(not active, "the example settings set nothing (%s)" % active)
check(all(";%s=" % key in ini for key in ("MouseClickType", "StartMode", "KeepTitle")),
      "the example shows every key, commented out")
check("%title%" in ini, "the example explains %title%")

licence = (unpack / "LICENSE").read_text()
check("MIT License" in licence and "NuperoForTTB project" in licence, "LICENSE is MIT with the rights holder")

sums = {}
for line in (unpack / "SHA256SUMS").read_text().splitlines():
    digest, name = line.split(None, 1)
    sums[name.lstrip("*")] = digest
check(set(sums) == EXPECTED - {"SHA256SUMS"}, "SHA256SUMS lists every other file")
for name, digest in sorted(sums.items()):
    check(hashlib.sha256((unpack / name).read_bytes()).hexdigest() == digest, "SHA256SUMS matches " + name)

sys.exit(1 if problems else 0)
