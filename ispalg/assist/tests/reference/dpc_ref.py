#!/usr/bin/python3
"""Independent numpy model of the defect-pixel search, compared with
libispalg's cal_dp_process through ctypes.

RAW8 Bayer frames with a textured background and hot and dead pixels
injected at the block borders (the first and last rows and columns of the
32-pixel blocks, and the widened last blocks). The model cuts the blocks,
takes the phase means and the candidates with numpy, and builds the
compressed stream from its own sorted list.

usage: dpc_ref.py --build BUILD_DIR --scenario NAME
"""
import argparse
import ctypes as C
import sys

import numpy as np

U32 = C.c_uint32


class DpParam(C.Structure):
    _fields_ = [("reserved", U32), ("width", U32), ("height", U32), ("lineoffset", U32),
                ("raw_addr", C.c_void_p), ("threshold", C.c_int32), ("block_x", U32),
                ("block_y", U32), ("ofs_y0", U32), ("ofs_y1", U32), ("ofs_x0", U32),
                ("ofs_x1", U32), ("max_dp_cnt", U32), ("ori_dp_cnt", U32),
                ("dp_buffer", C.POINTER(U32)), ("b_chg_dp_format", U32), ("act_x", U32),
                ("act_y", U32), ("crop_x", U32), ("crop_y", U32)]


class DpResult(C.Structure):
    _fields_ = [("dp_cnt", U32), ("data_length", U32)]


def model_search(area, th, row_base, col_base, earlier, capacity):
    """Entries in search order (blocks row by row, pixels row by row)."""
    h, w = area.shape
    nbx, nby = w // 32, h // 32
    known = set(earlier)
    out = list(earlier)
    overflow = False
    for by in range(nby):
        y0 = by * 32
        bh = h - y0 if by == nby - 1 else 32
        for bx in range(nbx):
            x0 = bx * 32
            bw = w - x0 if bx == nbx - 1 else 32
            blk = area[y0:y0 + bh, x0:x0 + bw].astype(np.int64)
            div = bw * bh // 4
            mean = np.empty_like(blk)
            for py in (0, 1):
                for px in (0, 1):
                    mean[py::2, px::2] = blk[py::2, px::2].sum() // div
            for y, x in np.argwhere(np.abs(blk - mean) > th):
                e = (((row_base + y0 + y) & 0xFFFF) << 16) | ((col_base + x0 + x) & 0xFFFF)
                if e in known:
                    continue
                if len(out) < capacity:
                    out.append(int(e))
                else:
                    overflow = True
    return out, overflow


def model_stream(entries):
    vals, cur = [], None
    for e in sorted(entries):
        if e >> 16 != cur:
            cur = e >> 16
            vals.append(cur | 0x8000)
        vals.append(e & 0xFFFF)
    vals.append(0xFFFF)
    vals += [0] if len(vals) % 2 else [0, 0]
    return [vals[i] | (vals[i + 1] << 16) for i in range(0, len(vals), 2)]


def frame(rng, w, h, pitch):
    """Textured background (a ramp per phase plus noise); padding of 255."""
    raw = np.full((h, pitch), 255, np.uint8)
    yy, xx = np.mgrid[0:h, 0:w]
    base = 60 + (xx % 2) * 20 + (yy % 2) * 10 + (xx * 7 + yy * 3) % 9
    raw[:, :w] = (base + rng.integers(0, 6, (h, w))).astype(np.uint8)
    return raw


def inject_borders(raw, w, h, rng):
    """Hot and dead pixels on block borders and in the widened last blocks."""
    xs = sorted({0, 1, 30, 31, 32, 33, 62, 63, 64, 65, 4094, 4095, 4096, 4097, w - 2, w - 1} & set(range(w)))
    ys = sorted({0, 1, 31, 32, 63, 64, h - 2, h - 1} & set(range(h)))
    for y in ys:
        for x in xs:
            if rng.random() < 0.45:
                raw[y, x] = 255 if rng.random() < 0.5 else 0


class Lib:
    def __init__(self, build):
        C.CDLL("libm.so.6", mode=C.RTLD_GLOBAL)
        C.CDLL(f"{build}/platform/libvos_perf.so", mode=C.RTLD_GLOBAL)
        self.lib = C.CDLL(f"{build}/lib/libispalg.so")
        self.lib.cal_dp_process.argtypes = [C.POINTER(DpParam), C.POINTER(DpResult)]
        self.lib.cal_dp_process.restype = C.c_int32

    def run(self, raw, w, h, th, buf, ori, capacity, fmt, offs=(0, 0, 0, 0)):
        p = DpParam()
        p.width, p.height, p.lineoffset = w, h, raw.shape[1]
        p.raw_addr = raw.ctypes.data
        p.threshold = th
        p.block_x = p.block_y = 7
        p.max_dp_cnt, p.ori_dp_cnt = capacity, ori
        p.dp_buffer = buf.ctypes.data_as(C.POINTER(U32))
        p.b_chg_dp_format = fmt
        p.act_x, p.act_y, p.crop_x, p.crop_y = offs
        r = DpResult()
        rc = self.lib.cal_dp_process(C.byref(p), C.byref(r))
        assert p.block_x == 32 and p.block_y == 32, "block size not forced to 32"
        return rc, r.dp_cnt, r.data_length


def check(cond, what):
    if not cond:
        print("FAIL:", what)
        sys.exit(1)


GUARD = 0xA5A5A5A5


def buffer(n):
    """Room for n entries, the stream's one more word, and a guard word."""
    return np.full(n + 2, GUARD, np.uint32)


def scenario_borders(lib, rng):
    w, h, pitch = 200, 134, 208  # blocks 6 x 4, the last ones 40 and 38 wide/high
    raw = frame(rng, w, h, pitch)
    inject_borders(raw, w, h, rng)
    want, _ = model_search(raw[:, :w], 25, 0, 0, [], 10000)
    check(len(want) > 25, f"fixture finds only {len(want)} defects")
    buf = buffer(10000)
    rc, cnt, length = lib.run(raw, w, h, 25, buf, 0, 10000, 0)
    check(rc == 0 and cnt == len(want) and length == 4 * cnt, f"plain: rc {rc} cnt {cnt} want {len(want)}")
    check(list(buf[:cnt]) == want, "plain list differs from the model (order included)")
    check(buf[cnt] == GUARD, "plain list wrote past its entries")
    buf = buffer(10000)
    rc, cnt, length = lib.run(raw, w, h, 25, buf, 0, 10000, 2)
    stream = model_stream(want)
    check(rc == 0 and length == 4 * len(stream), f"stream length {length}, model {4 * len(stream)}")
    check(list(buf[:len(stream)]) == stream, "stream differs from the model")
    check(len(stream) <= len(want) + 1 and buf[len(want) + 1] == GUARD, "stream beyond n + 1 words")


def scenario_wide(lib, rng):
    """Wider than the library takes in one sweep (4096 columns)."""
    w, h = 4200, 70  # 131 blocks across, the last 40 wide
    raw = frame(rng, w, h, w)
    inject_borders(raw, w, h, rng)
    want, _ = model_search(raw, 25, 0, 0, [], 10000)
    check(any((e & 0xFFFF) >= 4096 for e in want), "wide: no defect beyond column 4095")
    buf = buffer(10000)
    rc, cnt, _ = lib.run(raw, w, h, 25, buf, 0, 10000, 0)
    check(rc == 0 and list(buf[:cnt]) == want, "wide: entries differ from the model")


def scenario_offsets(lib, rng):
    w, h, pitch = 96, 64, 128
    raw = frame(rng, w, h, pitch)
    inject_borders(raw, w, h, rng)
    offs = (100, 60, 65500, 7)  # columns wrap at 16 bits
    want, _ = model_search(raw[:, :w], 20, 60 + 7, 100 + 65500, [], 4096)
    buf = buffer(4096)
    rc, cnt, _ = lib.run(raw, w, h, 20, buf, 0, 4096, 0, offs)
    check(rc == 0 and list(buf[:cnt]) == want, "offsets: entries differ from the model")
    check(any((e & 0xFFFF) < 100 for e in want), "offsets: no column wrapped")


def scenario_earlier(lib, rng):
    w, h = 128, 96
    dark = frame(rng, w, h, w)
    inject_borders(dark, w, h, rng)
    bright = dark.copy()
    inject_borders(bright, w, h, rng)
    # Without offsets, and with frame rows that wrap past row 65535.
    for offs in ((0, 0, 0, 0), (5, 65440, 2, 60)):
        row_base, col_base = offs[1] + offs[3], offs[0] + offs[2]
        first, _ = model_search(dark, 25, row_base, col_base, [], 8192)
        earlier = list(first)
        # A duplicate, entries on rows outside the frame, and a crowded row.
        earlier.append(first[len(first) // 2])
        earlier += [(((row_base - 1) & 0xFFFF) << 16) | 3, (((row_base + h) & 0xFFFF) << 16) | 3]
        crowded = first[len(first) // 3] >> 16
        earlier += [(crowded << 16) | ((col_base + x) & 0xFFFF) for x in range(0, w, 3)]
        rng.shuffle(earlier)  # the caller's order, which mode 0 must keep
        want, _ = model_search(bright, 25, row_base, col_base, earlier, 8192)
        buf = buffer(8192)
        buf[:len(earlier)] = earlier
        rc, cnt, _ = lib.run(bright, w, h, 25, buf, len(earlier), 8192, 0, offs)
        check(rc == 0 and cnt == len(want), f"earlier {offs}: {cnt} entries, model {len(want)}")
        check(list(buf[:cnt]) == want, f"earlier {offs}: list differs (earlier entries reordered or duplicated)")
        check(len(set(want[len(earlier):])) == len(want) - len(earlier), f"earlier {offs}: model has duplicates")
        check(len(want) > len(earlier), f"earlier {offs}: the second frame finds nothing new")


def scenario_capacity(lib, rng):
    w, h = 128, 64
    raw = frame(rng, w, h, w)
    inject_borders(raw, w, h, rng)
    full, _ = model_search(raw, 25, 0, 0, [], 100000)
    cap = len(full) // 2
    want, overflow = model_search(raw, 25, 0, 0, [], cap)
    check(overflow, "capacity: fixture does not overflow")
    for fmt, compressed in ((1, False), (2, True)):
        buf = buffer(cap)
        rc, cnt, length = lib.run(raw, w, h, 25, buf, 0, cap, fmt)
        check(rc == 0 and cnt == cap, f"capacity: format {fmt} count {cnt}, want {cap}")
        if compressed:
            stream = model_stream(want)
            check(length == 4 * len(stream) and list(buf[:len(stream)]) == stream, "capacity: stream")
            check(len(stream) <= cap + 1 and buf[cap + 1] == GUARD,
                  f"capacity: stream of {len(stream)} words for {cap} entries")
        else:
            check(length == 4 * cap and list(buf[:cap]) == want, "capacity: mode 1 must keep the plain list")


SCENARIOS = {"borders": scenario_borders, "offsets": scenario_offsets, "earlier": scenario_earlier,
             "capacity": scenario_capacity, "wide": scenario_wide}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--scenario", required=True, choices=sorted(SCENARIOS))
    a = ap.parse_args()
    SCENARIOS[a.scenario](Lib(a.build), np.random.default_rng(19))
    print("ok", a.scenario)


if __name__ == "__main__":
    main()
