#!/usr/bin/python3
"""One home per outside interface.

Every outside component keeps its calls, records and data in the one header
of platform/<component>/include/ (kernel-side stand-ins too). This check
fails when
  - a component's include/ holds more than one header, or an interface
    header sits anywhere else in the component (kmod/include/, say),
  - a call or data object of such a header is declared anywhere else (a
    definition is fine: that is a provider, a stand-in or a test's fake),
  - a record or enumeration of such a header is defined anywhere else,
  - product code (a deliverable's src/ or include/) includes a header of
    platform/ that is not an interface header,
  - a stand-in (anything under platform/) reaches into a product src/, by
    path or by including a header that only a product src/ holds.
"""
import argparse
import os
import re
import sys

# Folders that never hold product code.
NOT_PRODUCT = {'platform', 'vm', 'tests', 'bench', 'fuzz', 'scripts', 'cmake', 'build', '.git', '.ci'}
SOURCES = ('.c', '.cpp', '.h', '.hpp', '.cc')
BUILD_FILES = ('CMakeLists.txt', 'Kbuild', 'Makefile')


def walk(top, rel):
    for d, dirs, files in os.walk(os.path.join(top, rel)):
        dirs[:] = [x for x in dirs if not x.startswith('.') and not x.startswith('build')]
        for f in files:
            yield os.path.relpath(os.path.join(d, f), top)


def read(top, path):
    with open(os.path.join(top, path), encoding='utf-8', errors='replace') as f:
        return f.read()


def strip_comments(text):
    text = re.sub(r'/\*.*?\*/', lambda m: '\n' * m.group(0).count('\n'), text, flags=re.S)
    return re.sub(r'//[^\n]*', '', text)


def interface_names(text):
    """Function and data names an interface header declares."""
    names = set()
    text = strip_comments(text)
    for m in re.finditer(r'^[A-Za-z_][\w \t\*]*?\b([A-Za-z_]\w*)\s*\([^;{]*\)\s*;', text, re.M):
        if not m.group(0).lstrip().startswith(('typedef', '#', 'return')):
            names.add(m.group(1))
    for m in re.finditer(r'^\s*extern\s+[\w \t\*]+?\b([A-Za-z_]\w*)\s*(\[[^\]]*\])?\s*;', text, re.M):
        names.add(m.group(1))
    return names


RECORD = re.compile(r'\b(?:struct|union|enum)\s+([A-Za-z_]\w*)\s*\{|\}\s*([A-Za-z_]\w*)\s*;')


def record_names(text):
    """Tags and typedef names of the records and enumerations text defines."""
    return {m.group(1) or m.group(2) for m in RECORD.finditer(strip_comments(text))}


def record_definitions(text, names):
    """(line, name) of every definition of a record or enumeration of names."""
    clean = strip_comments(text)
    return [(clean.count('\n', 0, m.start()) + 1, m.group(1) or m.group(2))
            for m in RECORD.finditer(clean) if (m.group(1) or m.group(2)) in names]


def declarations(text, names):
    """(line, name) of every declaration (not definition) of one of names."""
    found = []
    clean = strip_comments(text)
    pat = re.compile(r'^[ \t]*(?:extern\s+(?:"C"\s+)?)?[A-Za-z_][\w \t\*]*?\b([A-Za-z_]\w*)\s*(\(|;|\[)', re.M)
    for m in pat.finditer(clean):
        name = m.group(1)
        if name not in names:
            continue
        head = m.group(0).strip()
        if head.startswith(('return', 'typedef', '#', 'if', 'while', 'else', 'case')) or '=' in head:
            continue
        rest = clean[m.end():]
        if m.group(2) == '(':
            depth, i = 1, 0
            while i < len(rest) and depth:
                depth += {'(': 1, ')': -1}.get(rest[i], 0)
                i += 1
            tail = rest[i:].lstrip()
            if not tail.startswith(';'):
                continue  # a definition, or a call inside an expression
            before = clean[:m.start()].rstrip()
            if before and before[-1] not in ';}{)' and not before.endswith(('"C"', '*/')) \
                    and not re.search(r'(^|\n)\s*#[^\n]*$', before):
                continue
        elif not head.startswith('extern'):
            continue
        found.append((clean.count('\n', 0, m.start()) + 1, name))
    return found


def kernel_side(path, text):
    """Kernel code: modules and what they share, which see the kernel's API."""
    return ('/kmod/' in path or re.search(r'#\s*include\s*<linux/', text) is not None
            or (path.startswith('kernel/') and path.endswith(('.c', '.h'))))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--top', required=True)
    top = ap.parse_args().top
    errors = []
    # interface folders: platform/<component>/include, one header each (the
    # kernel API of linux/ is a tree of its own); names live in the user or
    # the kernel space
    folders = []
    for c in sorted(os.listdir(os.path.join(top, 'platform'))):
        if not os.path.isdir(os.path.join(top, 'platform', c)):
            continue
        inc = os.path.join('platform', c, 'include')
        if os.path.isdir(os.path.join(top, inc)):
            folders.append((c, inc))
            headers = sorted(h for h in walk(top, inc) if h.endswith('.h'))
            if c != 'linux' and len(headers) != 1:
                errors.append('%s: %d headers, not one (%s)' % (inc, len(headers), ', '.join(headers)))
        for d, dirs, files in os.walk(os.path.join(top, 'platform', c)):
            rel = os.path.relpath(d, top)
            if os.path.basename(d) == 'include' and rel != inc and not rel.startswith(inc + '/'):
                errors.append('%s: an interface folder outside %s/' % (rel, inc))
    owner = {}
    records = {}
    for c, inc in folders:
        for h in sorted(walk(top, inc)):
            if not h.endswith('.h'):
                continue
            text = read(top, h)
            space = 'kernel' if c == 'linux' or '/kmod/' in h or kernel_side(h, text) else 'user'
            for n in interface_names(text):
                key = (space, n)
                if key in owner and owner[key][0] != c:
                    errors.append('%s: %s is declared in %s too' % (h, n, owner[key][1]))
                owner.setdefault(key, (c, h))
            # records of one header serve the kernel and user space alike; the
            # kernel's own (list_head, ...) have user-space namesakes
            if c != 'linux':
                for n in record_names(text):
                    if n in records and records[n][0] != c:
                        errors.append('%s: %s is defined in %s too' % (h, n, records[n][1]))
                    records.setdefault(n, (c, h))
    product = sorted(d for d in os.listdir(top)
                     if os.path.isdir(os.path.join(top, d)) and d not in NOT_PRODUCT)
    everything = [p for d in sorted(os.listdir(top)) if d not in {'build', '.git'}
                  and os.path.isdir(os.path.join(top, d)) for p in walk(top, d)]

    for path in everything:
        if not path.endswith(SOURCES):
            continue
        text = read(top, path)
        space = 'kernel' if kernel_side(path, text) else 'user'
        # a stand-in's own folder (its tests' views included) may name its calls
        own = {n for (sp, n), (c, h) in owner.items() if path.startswith('platform/%s/' % c)}
        names = {n: h for (sp, n), (c, h) in owner.items() if sp == space and n not in own}
        for line, name in declarations(text, set(names)):
            errors.append('%s:%d: %s declared again (its home is %s)' % (path, line, name, names[name]))
        recs = {n: h for n, (c, h) in records.items() if not path.startswith('platform/%s/' % c)}
        for line, name in record_definitions(text, set(recs)):
            errors.append('%s:%d: %s defined again (its home is %s)' % (path, line, name, recs[name]))

    # headers of platform/ by name, and which of them are interface headers
    platform_headers = {}
    for path in walk(top, 'platform'):
        if path.endswith('.h'):
            platform_headers.setdefault(os.path.basename(path), []).append(path)
    product_headers = {os.path.basename(p) for d in product for p in walk(top, d) if p.endswith('.h')}
    for d in product:
        for path in walk(top, d):
            parts = path.split('/')
            if not path.endswith(SOURCES) or 'tests' in parts:
                continue
            for m in re.finditer(r'#\s*include\s*"([^"]+)"', read(top, path)):
                name = os.path.basename(m.group(1))
                homes = platform_headers.get(name)
                if not homes or name in product_headers:
                    continue
                if not any(re.match(r'platform/[^/]+/(kmod/)?include/', h) for h in homes):
                    errors.append('%s: includes %s, which is not an interface header (%s)'
                                  % (path, name, ', '.join(homes)))

    src_ref = re.compile(r'\b(%s)/(?:[\w.-]+/)*src\b' % '|'.join(map(re.escape, product)))
    # headers that only a product src/ holds (not also a public or platform one)
    public = set(platform_headers)
    src_only = {}
    for d in product:
        for p in walk(top, d):
            if p.endswith('.h'):
                if 'src' in p.split('/')[:-1]:
                    src_only.setdefault(os.path.basename(p), p)
                else:
                    public.add(os.path.basename(p))
    for name in public:
        src_only.pop(name, None)
    for path in walk(top, 'platform'):
        if not (path.endswith(SOURCES) or os.path.basename(path) in BUILD_FILES or path.endswith('.cmake')):
            continue
        for i, l in enumerate(read(top, path).split('\n'), 1):
            m = src_ref.search(l)
            if m:
                errors.append('%s:%d: a stand-in reaches into %s' % (path, i, m.group(0)))
            m = re.match(r'\s*#\s*include\s*"([^"]+)"', l)
            if m and os.path.basename(m.group(1)) in src_only:
                errors.append('%s:%d: a stand-in includes %s' % (path, i, src_only[os.path.basename(m.group(1))]))

    for e in errors:
        print(e)
    print('%d interface folders, %d interface names; %d problems'
          % (len(folders), len(owner), len(errors)))
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
