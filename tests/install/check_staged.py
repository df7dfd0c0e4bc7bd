#!/usr/bin/python3
"""Installs the deliverables into a staging folder and checks the tree an
integrator gets, printing it. What is expected comes from
tests/install/deliverables.txt, the device build's deliverables.

  check_staged.py tree --build BUILD --top SOURCES --cc CC
      `cmake --install BUILD --prefix /usr` into a fresh DESTDIR. The tree
      must hold exactly the libraries (each with its pkg-config file) and
      programs listed, and C headers: nothing of platform/, vm/, bench/,
      fuzz/ or the tests. No installed binary may carry a run path; every
      header must compile on its own as C99 against the staged headers and
      the chip maker's interface headers (platform/*/include, which its SDK
      ships); a program must link with each library's pkg-config flags.

  check_staged.py modules --stage DIR --release REL --top SOURCES
      DIR is an INSTALL_MOD_PATH after `scripts/kbuild --install`: it must
      hold each listed module under lib/modules/REL/extra/, built for REL,
      and no other module.
"""
import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile


def files_under(root):
    out = []
    for d, _, names in os.walk(root):
        for n in names:
            out.append(os.path.relpath(os.path.join(d, n), root))
    return sorted(out)


def deliverables(top, kind):
    """(installed name, folder) of each listed deliverable of this kind
    whose folder is part of the build."""
    marker = "Kbuild" if kind == "module" else "CMakeLists.txt"
    out = []
    for line in open(os.path.join(top, "tests/install/deliverables.txt")):
        words = line.split("#", 1)[0].split()
        if len(words) == 3 and words[0] == kind and \
                os.path.isfile(os.path.join(top, words[2], marker)):
            out.append((words[1], words[2]))
    return out


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def check_tree(a):
    errors = []
    with tempfile.TemporaryDirectory() as tmp:
        stage = os.path.join(tmp, "stage")
        env = dict(os.environ, DESTDIR=stage)
        r = run(["cmake", "--install", a.build, "--prefix", "/usr"], env=env)
        if r.returncode != 0:
            sys.exit("cmake --install failed:\n" + r.stdout + r.stderr)
        tree = files_under(stage)
        print("staged tree (DESTDIR):")
        for f in tree:
            print("  " + f)

        libraries = [os.path.basename(f)[:-3] for f, _ in deliverables(a.top, "library")]
        expected = {f for f, _ in deliverables(a.top, "library") + deliverables(a.top, "program")}
        expected |= {f"usr/lib/pkgconfig/{l}.pc" for l in libraries}
        headers = [f for f in tree if re.fullmatch(r"usr/include/[^/]+\.h", f)]
        for f in sorted(expected - set(tree)):
            errors.append(f"missing {f}")
        for f in tree:
            if f not in expected and f not in headers:
                errors.append(f"{f} is not part of the device build")

        # Installed binaries must not look into the build tree.
        for f in sorted(expected & set(tree)):
            if f.endswith(".pc"):
                continue
            dyn = run(["readelf", "-dW", os.path.join(stage, f)]).stdout
            if re.search(r"\((RPATH|RUNPATH)\)", dyn):
                errors.append(f"{f} carries a run path: " +
                              re.search(r"\((?:RPATH|RUNPATH)\).*", dyn).group(0))

        cc = shlex.split(a.cc)
        inc = os.path.join(stage, "usr/include")
        sdk = []
        for d in sorted(os.listdir(os.path.join(a.top, "platform"))):
            p = os.path.join(a.top, "platform", d, "include")
            if d != "linux" and os.path.isdir(p):
                sdk += ["-isystem", p]
        for h in headers:
            src = f'#include "{os.path.basename(h)}"\n'
            r = run(cc + ["-std=c99", "-Wall", "-Wextra", "-Werror", "-fsyntax-only",
                          "-I", inc] + sdk + ["-x", "c", "-"], input=src)
            if r.returncode != 0:
                errors.append(f"{h} does not compile on its own:\n{r.stderr.strip()}")

        main = os.path.join(tmp, "main.c")
        with open(main, "w") as f:
            f.write("int main(void) { return 0; }\n")
        pc_env = dict(os.environ, PKG_CONFIG_LIBDIR=os.path.join(stage, "usr/lib/pkgconfig"),
                      PKG_CONFIG_SYSROOT_DIR=stage)
        for l in libraries:
            r = run(["pkg-config", "--cflags", "--libs", l], env=pc_env)
            if r.returncode != 0:
                errors.append(f"pkg-config {l}: {r.stderr.strip()}")
                continue
            # The library's own needs come from the stage (libmsgbus names
            # libbase); symbols the loading process provides stay open.
            r = run(cc + [main, "-o", os.path.join(tmp, "main"), "-Wl,--no-as-needed"] +
                    shlex.split(r.stdout) + ["-Wl,-rpath-link," + os.path.join(stage, "usr/lib"),
                                             "-Wl,--allow-shlib-undefined"])
            if r.returncode != 0:
                errors.append(f"linking with pkg-config {l} fails:\n{r.stderr.strip()}")
    return errors


def check_modules(a):
    errors = []
    want = [f"{d}/{ko}" for ko, d in deliverables(a.top, "module")]
    base = os.path.join("lib/modules", a.release)
    tree = files_under(a.stage)
    print(f"staged modules (INSTALL_MOD_PATH) for {a.release}:")
    for f in tree:
        print("  " + f)
    for rel in want:
        f = os.path.join(base, "extra", rel)
        if f not in tree:
            errors.append(f"missing {f}")
            continue
        vermagic = run(["modinfo", "-F", "vermagic", os.path.join(a.stage, f)]).stdout.split()
        if not vermagic or vermagic[0] != a.release:
            errors.append(f"{f} is built for {vermagic[:1]}, not {a.release}")
    wanted = {os.path.join(base, "extra", r) for r in want}
    for f in tree:
        if f.endswith(".ko") and f not in wanted:
            errors.append(f"{f} is no deliverable module")
        elif not f.startswith(base + "/"):
            errors.append(f"{f} lies outside {base}")
    return errors


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="what", required=True)
    t = sub.add_parser("tree")
    t.add_argument("--build", required=True)
    t.add_argument("--top", required=True)
    t.add_argument("--cc", required=True)
    m = sub.add_parser("modules")
    m.add_argument("--stage", required=True)
    m.add_argument("--release", required=True)
    m.add_argument("--top", required=True)
    a = ap.parse_args()
    errors = check_tree(a) if a.what == "tree" else check_modules(a)
    for e in errors:
        print("FAIL: " + e)
    if errors:
        return 1
    print("staged tree ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
