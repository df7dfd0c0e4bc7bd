#!/usr/bin/python3
"""Checks one deliverable against its .abi description.

An .abi file lists, one directive per line ('#' starts a comment):
  needed  NAME...   shared objects the deliverable may name in NEEDED
                    (the dynamic loader counts as part of the C library)
  export  SYMBOL... every symbol the deliverable must export, and nothing else
  outside SYMBOL... symbols it may leave for the loading process to provide
  preload FILE...   providers (relative to the build tree, or a bare soname
                    of a system library) that a process loads first; the
                    dlopen check loads them before it
  program           the deliverable is a program: no dlopen check

Undefined symbols must be defined by a NEEDED library or be listed as
outside; anything from the C++ runtime (_Z*, __cxa_* other than the C
library's own, __gxx_personality*, _Unwind_*) fails.
"""
import argparse
import os
import re
import shlex
import subprocess
import sys

LIBC_FAMILY = {"libc.so.6", "ld-linux-x86-64.so.2", "ld-linux-aarch64.so.1"}
# Referenced weakly by every object the C compiler links; provided by the C library.
CRT_WEAK = {"__cxa_finalize", "__cxa_atexit", "_ITM_registerTMCloneTable",
            "_ITM_deregisterTMCloneTable", "__gmon_start__"}
CXX_RUNTIME = re.compile(r"^(_Z|__cxa_|__gxx_personality|_Unwind_)")


def parse(path):
    desc = {"needed": set(), "export": set(), "outside": set(), "preload": [], "program": False}
    for line in open(path):
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        key, rest = words[0], words[1:]
        if key == "program":
            desc["program"] = True
        elif key == "preload":
            desc["preload"].extend(rest)
        elif key in desc:
            desc[key].update(rest)
        else:
            sys.exit(f"{path}: unknown directive {key}")
    return desc


TOOLS = {"nm": "nm", "readelf": "readelf"}


def readelf_dynamic(path):
    out = subprocess.run([TOOLS["readelf"], "-dW", path], capture_output=True, text=True,
                         check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def dynsyms(path):
    """(defined, undefined) dynamic symbols of an ELF file, versions stripped."""
    out = subprocess.run([TOOLS["nm"], "-D", path], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2:
            kind, name = parts
            undefined[name.split("@")[0]] = kind
        elif len(parts) == 3:
            kind, name = parts[1], parts[2]
            if kind not in "UwvN":
                defined.add(name.split("@")[0])
            else:
                undefined[name.split("@")[0]] = kind
    return defined, undefined


def find_library(name, build, libdirs):
    for d in [os.path.join(build, "lib"), os.path.join(build, "platform")] + libdirs:
        p = os.path.join(d, name)
        if os.path.exists(p):
            return p
    if libdirs:  # a cross build: this machine's libraries are of no use
        return None
    out = subprocess.run(["/sbin/ldconfig", "-p"], capture_output=True, text=True).stdout
    for line in out.splitlines():
        m = re.match(rf"\s*{re.escape(name)} \(.*x86-64.*\) => (\S+)", line) or \
            re.match(rf"\s*{re.escape(name)} \(.*\) => (\S+)", line)
        if m:
            return m.group(1)
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--target", required=True)
    ap.add_argument("--dlopen")
    ap.add_argument("--nm", default="nm")
    ap.add_argument("--readelf", default="readelf")
    ap.add_argument("--libdir", action="append", default=[],
                    help="system library folder of the target (cross builds)")
    ap.add_argument("abi")
    a = ap.parse_args()
    TOOLS.update(nm=a.nm, readelf=a.readelf)
    desc = parse(a.abi)
    errors = []

    needed = readelf_dynamic(a.target)
    allowed = desc["needed"] | LIBC_FAMILY
    for n in needed:
        if n not in allowed:
            errors.append(f"NEEDED names {n}, which is not allowed")

    defined, undefined = dynsyms(a.target)
    if not desc["program"]:
        for s in sorted(desc["export"] - defined):
            errors.append(f"missing export {s}")
        for s in sorted(defined - desc["export"]):
            errors.append(f"exports {s}, which is not part of its interface")
    else:
        for s in sorted(desc["export"] - defined):
            errors.append(f"missing export {s}")

    providers = set()
    for n in needed:
        p = find_library(n, a.build, a.libdir)
        if p is None:
            errors.append(f"cannot find NEEDED {n}")
            continue
        providers |= dynsyms(p)[0]
    for s, kind in sorted(undefined.items()):
        if CXX_RUNTIME.match(s) and s not in CRT_WEAK:
            errors.append(f"takes {s} from the C++ runtime")
        elif s in providers or s in desc["outside"] or (kind in "wv" and s in CRT_WEAK):
            continue
        else:
            errors.append(f"undefined {s} comes from nothing it may use")

    if a.dlopen and not desc["program"]:
        preload = [os.path.join(a.build, p) if "/" in p else p for p in desc["preload"]]
        # A cross build runs the check program through its emulator.
        emulator = shlex.split(os.environ.get("CAMERA_EMULATOR", ""))
        r = subprocess.run(emulator + [a.dlopen] + preload + [os.path.abspath(a.target)],
                           capture_output=True, text=True)
        if r.returncode != 0:
            errors.append("dlopen failed: " + r.stderr.strip())

    name = os.path.basename(a.target)
    if errors:
        for e in errors:
            print(f"{name}: {e}")
        return 1
    print(f"{name}: NEEDED {needed}, {len(defined)} exports, ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
