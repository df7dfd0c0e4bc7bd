#!/usr/bin/python3
"""Prints the machine's own Debian apt sources as a deb822 file for another
Debian release: every source of the machine's release (its suites named
after /etc/os-release's VERSION_CODENAME, with -updates and -security) is
kept with its URIs, components and key, and the release name is replaced.

usage: derive_sources.py SUITE
"""
import glob
import re
import sys


def codename():
    for line in open("/etc/os-release"):
        if line.startswith("VERSION_CODENAME="):
            return line.split("=", 1)[1].strip().strip('"')
    sys.exit("derive_sources: no VERSION_CODENAME in /etc/os-release")


def deb822(path):
    text = open(path).read()
    for stanza in re.split(r"\n\s*\n", text):
        fields, key = {}, None
        for line in stanza.splitlines():
            if line.startswith("#") or not line.strip():
                continue
            if line[0] in " \t" and key:
                fields[key] += " " + line.strip()
                continue
            key, _, value = line.partition(":")
            key = key.strip().lower()
            fields[key] = value.strip()
        if fields.get("enabled", "yes").lower() != "no" and "uris" in fields:
            yield fields


def one_line(path):
    for line in open(path):
        line = line.split("#", 1)[0].strip()
        m = re.match(r"^(deb|deb-src)\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s+(.*)$", line)
        if not m:
            continue
        fields = {"types": m.group(1), "uris": m.group(3), "suites": m.group(4),
                  "components": m.group(5)}
        opts = m.group(2) or ""
        sb = re.search(r"signed-by=(\S+)", opts)
        if sb:
            fields["signed-by"] = sb.group(1).rstrip("]")
        yield fields


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    target, own = sys.argv[1], codename()
    sources = []
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        sources.extend(deb822(path))
    for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
        try:
            sources.extend(one_line(path))
        except FileNotFoundError:
            pass
    out = []
    for s in sources:
        if "deb" not in s.get("types", "").split():
            continue
        suites = [x for x in s.get("suites", "").split()
                  if x == own or x.startswith(own + "-")]
        if not suites:
            continue
        stanza = ["Types: deb", "URIs: " + s["uris"],
                  "Suites: " + " ".join(target + x[len(own):] for x in suites),
                  "Components: " + s.get("components", "main")]
        if "signed-by" in s:
            stanza.append("Signed-By: " + s["signed-by"])
        out.append("\n".join(stanza))
    if not out:
        sys.exit(f"derive_sources: no Debian source of {own} in /etc/apt")
    print("\n\n".join(out))


if __name__ == "__main__":
    main()
