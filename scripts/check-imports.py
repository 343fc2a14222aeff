#!/usr/bin/env python3
"""Checks that every Windows program and library imports only Windows system DLLs.

    check-imports.py [--label imports] [--require FOLDER]... [FOLDER...]

Finds every PE file (.exe, .dll, .vst3, .aaxplugin, ...: anything starting with "MZ") below the
folders, skipping CMake's own probe programs, and lists its imports with the matching mingw
objdump. Anything outside the system list (libstdc++-6.dll, libgcc_s_*.dll,
libwinpthread-1.dll, zlib1.dll, libpng16.dll, ...) means a library was linked dynamically.
The last line on standard output is "LABEL: N passed, M failed" (N, M: files). A folder given
with --require that is missing or holds no Windows file counts as one failure, and so does a
run that found no file at all: a check of nothing has not passed.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "comdlg32.dll", "shell32.dll",
    "wininet.dll", "ole32.dll", "oleaut32.dll", "advapi32.dll", "msvcrt.dll", "ucrtbase.dll",
    "ntdll.dll", "ws2_32.dll", "shlwapi.dll", "uxtheme.dll", "msimg32.dll", "winmm.dll",
    "version.dll", "imm32.dll", "bcrypt.dll", "dwmapi.dll", "gdiplus.dll", "crypt32.dll",
    "secur32.dll", "winspool.drv", "rpcrt4.dll", "setupapi.dll", "opengl32.dll", "psapi.dll",
    "dbghelp.dll", "userenv.dll", "iphlpapi.dll", "wintrust.dll", "usp10.dll", "shcore.dll",
}
SKIP_DIRS = {"CMakeFiles"}


def is_system(dll):
    d = dll.lower()
    return d in SYSTEM_DLLS or d.startswith("api-ms-win-") or d.startswith("ext-ms-win-")


def pe_files(folder):
    for dirpath, dirnames, filenames in os.walk(folder):
        dirnames[:] = [d for d in dirnames if d not in SKIP_DIRS]
        for f in filenames:
            if f.endswith((".a", ".o", ".obj", ".txt", ".cmake", ".log", ".xml")):
                continue
            p = os.path.join(dirpath, f)
            if os.path.islink(p) or not os.path.isfile(p):
                continue
            try:
                with open(p, "rb") as fh:
                    head = fh.read(0x40)
                    if head[:2] != b"MZ" or len(head) < 0x40:
                        continue
                    off = int.from_bytes(head[0x3C:0x40], "little")
                    fh.seek(off)
                    if fh.read(4) != b"PE\0\0":
                        continue
                    machine = int.from_bytes(fh.read(2), "little")
            except OSError:
                continue
            yield p, machine


def objdump_for(machine):
    triplet = {0x8664: "x86_64-w64-mingw32", 0x14C: "i686-w64-mingw32"}.get(machine)
    for tool in ([f"{triplet}-objdump"] if triplet else []) + ["x86_64-w64-mingw32-objdump", "objdump"]:
        if shutil.which(tool):
            return tool
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--label", default="imports")
    ap.add_argument("--require", action="append", default=[], metavar="FOLDER",
                    help="a folder that must hold at least one Windows program or library")
    ap.add_argument("folders", nargs="*")
    a = ap.parse_args()
    passed = failed = 0
    seen = set()
    for folder in a.require + a.folders:
        required = folder in a.require
        if not os.path.isdir(folder):
            if required:
                print(f"  {a.label}: {os.path.relpath(folder)} does not exist (not built?)", file=sys.stderr)
                failed += 1
            continue
        files = sorted(pe_files(folder))
        if required and not files:
            print(f"  {a.label}: no Windows program or library in {os.path.relpath(folder)} (not built?)",
                  file=sys.stderr)
            failed += 1
        for path, machine in files:
            real = os.path.realpath(path)
            if real in seen:
                continue
            seen.add(real)
            tool = objdump_for(machine)
            if not tool:
                print(f"  {a.label}: no objdump for {path}", file=sys.stderr)
                failed += 1
                continue
            r = subprocess.run([tool, "-p", path], capture_output=True, text=True)
            if r.returncode != 0:
                print(f"  {a.label}: objdump failed on {path}: {r.stderr.strip()}", file=sys.stderr)
                failed += 1
                continue
            dlls = re.findall(r"^\s*DLL Name:\s*(\S+)", r.stdout, re.M)
            bad = sorted({d for d in dlls if not is_system(d)})
            if bad:
                failed += 1
                print(f"  {a.label}: {os.path.relpath(path)} imports {', '.join(bad)}", file=sys.stderr)
            else:
                passed += 1
    if passed + failed == 0:
        print(f"  {a.label}: no Windows program or library found in {', '.join(a.require + a.folders)}",
              file=sys.stderr)
    print(f"{a.label}: {passed} passed, {failed} failed")
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
