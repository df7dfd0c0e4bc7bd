#!/usr/bin/python3
"""Independent numpy model of the stabilisation engine, compared stage by
stage with libispalg through its exported arrays.

Each scenario runs in its own process (the engine's state is static and
survives eis_rsc_open). The model keeps its own IMU ring, orientations and
smoothing state; it reads nothing from the library but the arrays it
compares.

usage: eis_ref.py --build BUILD_DIR --scenario NAME
"""
import argparse
import ctypes as C
import math
import sys

import numpy as np

RING, SLOTS = 512, 8


# ---------------------------------------------------------------- records
class CamCalib(C.Structure):
    _fields_ = [("lens_center", C.c_double * 2), ("distor_curve", C.c_double * 257),
                ("undistor_curve", C.c_double * 65), ("focal_length", C.c_int32),
                ("calib_width", C.c_int32), ("calib_height", C.c_int32),
                ("max_out_radius", C.c_double)]


class AxisMap(C.Structure):
    _fields_ = [("axis", C.c_int32), ("sign", C.c_int32)]


class ImuCfg(C.Structure):
    _fields_ = [("imu_type", C.c_int32), ("reserved", C.c_int32), ("timestamp_mode", C.c_int32),
                ("gyro_map", AxisMap * 3), ("gyro_rate", C.c_int32), ("gyro_unit", C.c_double),
                ("accel_map", AxisMap * 3), ("accel_rate", C.c_int32), ("accel_unit", C.c_double),
                ("accel_gain", C.c_double), ("sync_thr", C.c_int32), ("sync_pct", C.c_int32),
                ("imu_timing_shift", C.c_int32), ("tuning_mode", C.c_int32)]


class OpenParam(C.Structure):
    _fields_ = [("cam_mode", C.c_int32), ("cam0_calib", CamCalib), ("imu_cfg", ImuCfg),
                ("cam1_calib", CamCalib), ("rect_mat", C.c_double * 18)]


class PathInfo(C.Structure):
    _fields_ = [(n, C.c_int32) for n in ("path_id", "frame_latency", "video_width", "video_height",
                                         "lut_type", "out_width", "out_height")]


class SampleInfo(C.Structure):
    _fields_ = [("sample_count", C.c_int32), ("timestamps", C.POINTER(C.c_uint32)),
                ("ticks_per_second", C.c_uint32), ("imu_latency", C.c_int32)]


class FrameStamp(C.Structure):
    _fields_ = [("first", C.c_uint32), ("last", C.c_uint32), ("reserved", C.c_int32)]


class LutDesc(C.Structure):
    _fields_ = [("lut_buffer", C.POINTER(C.c_uint32)), ("r0", C.c_uint32),
                ("apply_timestamp", C.c_uint32), ("r1", C.c_uint32 * 2)]


I32P = C.POINTER(C.c_int32)


class ProcParam(C.Structure):
    _fields_ = [("path_id", C.c_int32), ("frame_count", C.c_uint64), ("exposure_us", C.c_int32),
                ("gyro_x", I32P), ("gyro_y", I32P), ("gyro_z", I32P),
                ("accel_x", I32P), ("accel_y", I32P), ("accel_z", I32P),
                ("lut_valid", C.c_int32), ("lut", LutDesc * 3)]


assert C.sizeof(OpenParam) == 5496 and C.sizeof(ProcParam) == 152 and C.sizeof(SampleInfo) == 24


# ---------------------------------------------------------------- maths
def qmul(a, b):
    w1, x1, y1, z1 = a
    w2, x2, y2, z2 = b
    return np.array([w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2,
                     w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2,
                     w1 * y2 - x1 * z2 + y1 * w2 + z1 * x2,
                     w1 * z2 + x1 * y2 - y1 * x2 + z1 * w2])


def qnorm(q):
    n = np.linalg.norm(q)
    return q / n if n > 0 else q


def qconj(q):
    return np.array([q[0], -q[1], -q[2], -q[3]])


def qrot(q, p):
    q = qnorm(q)
    return qmul(qmul(q, np.array([0.0, *p])), qconj(q))[1:]


def slerp(a, b, t):
    """Shortest-arc spherical interpolation."""
    a, b = qnorm(np.array(a, float)), qnorm(np.array(b, float))
    d = float(np.dot(a, b))
    if d < 0:
        b, d = -b, -d
    theta = abs(math.acos(min(d, 1.0)))
    if theta == 0:
        return a
    return qnorm((math.sin((1 - t) * theta) * a + math.sin(t * theta) * b) / math.sin(theta))


def propagate(q, w, dt):
    wx, wy, wz = w
    om = np.array([[0, -wx, -wy, -wz], [wx, 0, wz, -wy], [wy, -wz, 0, wx], [wz, wy, -wx, 0]])
    return q + dt / 2 * om @ q, om


def rot_from_vectors(v1, v2):
    q = np.array([np.dot(v1, v2) + np.linalg.norm(v1) * np.linalg.norm(v2), *np.cross(v1, v2)])
    n = np.linalg.norm(q)
    return q / n if n > 0 else np.array([1.0, 0, 0, 0])


def quat_to_mat(q):
    w, x, y, z = q
    return np.array([[2 * (w * w + x * x) - 1, 2 * (x * y - w * z), 2 * (x * z + w * y)],
                     [2 * (x * y + w * z), 2 * (w * w + y * y) - 1, 2 * (y * z - w * x)],
                     [2 * (x * z - w * y), 2 * (y * z + w * x), 2 * (w * w + z * z) - 1]])


def align(q, ref):
    return -q if np.dot(q, ref) < 0 else q


def short_angle(q):
    return 2 * math.atan2(np.linalg.norm(q[1:]), abs(q[0]))


def radial(domain, samples, p, curve):
    x, y, z = p
    r = math.hypot(x, y)
    if r == 0:
        return np.array(p, float)
    u = min(max(r / domain * samples, 0.0), samples)
    i = int(math.floor(u))
    i1 = min(i + 1, samples)
    t = u - i
    rp = (1 - t) * curve[i] + t * curve[i1]
    return np.array([x / r * rp, y / r * rp, z])


def round_half_away(v):
    return math.floor(abs(v) + 0.5) * (1 if v >= 0 else -1)


# ---------------------------------------------------------------- model
class Model:
    """The engine as the description tells it, for one camera."""

    def __init__(self, op, path, info):
        self.op, self.path, self.info = op, path, info
        c = op.cam0_calib
        self.center = np.array(c.lens_center[:])
        self.f = float(c.focal_length)
        self.R = c.max_out_radius
        self.und = np.array(c.undistor_curve[:])
        self.dist = np.array(c.distor_curve[:])
        self.calib = np.array([c.calib_width, c.calib_height], float)
        cfg = op.imu_cfg
        self.cfg = cfg
        self.ts = 1.0 / cfg.gyro_rate
        self.nominal = round(info.ticks_per_second * self.ts)
        self.q = np.tile([1.0, 0, 0, 0], (RING, 1))
        self.stamp = np.zeros(RING, np.uint64)
        self.step = np.zeros(RING)
        self.gyro = np.zeros((RING, 3))
        self.accel = np.zeros((RING, 3))
        self.grav = np.zeros((RING, 3))
        self.Pq = np.tile(np.eye(4), (RING, 1, 1))
        self.Pg = np.tile(np.eye(3), (RING, 1, 1))
        self.fs = [(0, 0)] * SLOTS
        self.actual = np.tile([1.0, 0, 0, 0], (SLOTS, 1))
        self.stable = np.tile([1.0, 0, 0, 0], (SLOTS, 1))
        self.iir = np.zeros(SLOTS)
        self.iir[0] = 0.01
        self.e = np.zeros(SLOTS)
        self.c = 0
        self.w_next = 0
        self.first = True
        self.hold = False
        self.N = 9 if path.lut_type == 0 else 65
        # crop geometry
        scale = np.array([path.video_width, path.video_height]) / self.calib
        self.scale = scale
        self.frame = np.array([path.video_width, path.video_height]) / scale
        win = np.array([path.out_width, path.out_height]) / scale
        fc, wc = (self.frame - 1) / 2, (win - 1) / 2
        self.hb = (fc[0] - wc[0], fc[0] + wc[0])
        self.vb = (fc[1] - wc[1], fc[1] + wc[1])
        self.V = 1 - win[1] / self.frame[1]
        pct = 100 * self.V
        if cfg.tuning_mode == 1:
            self.tune = (4.0, 1.5, 1.0, 1.0)
        elif pct <= 10:
            self.tune = (8.0, 1.5, 0.1, 0.5)
        elif pct <= 15:
            self.tune = (8.0, 2.5, 0.1, 0.5)
        else:
            self.tune = (4.0, 6.0, 0.15, 1.0)

    # ---- filters
    def gravity_step(self, dt, k, p):
        dq, _ = propagate(np.array([1.0, 0, 0, 0]), self.gyro[k], dt)
        A = quat_to_mat(qconj(dq))
        Q, R = 0.0001 * np.eye(3), 1000.0 * np.eye(3)
        g_pred = A @ self.grav[p]
        Pp = A @ self.Pg[p] @ A.T + Q
        K = Pp @ np.linalg.inv(Pp + R)
        g = g_pred + K @ (-self.accel[k] - g_pred)
        n = np.linalg.norm(g)
        self.grav[k] = g / n if n > 0 else g
        self.Pg[k] = Pp - K @ Pp

    def attitude_step(self, dt, k, p):
        qg, om = propagate(self.q[p], self.gyro[k], dt)
        wg = qrot(qg, self.grav[k])
        qm = align(qnorm(qmul(rot_from_vectors(wg, np.array([0.0, 1, 0])), qg)), self.q[p])
        A = np.eye(4) + dt / 2 * om
        xp = A @ self.q[p]
        Pp = A @ self.Pq[p] @ A.T + 0.0001 * np.eye(4)
        K = Pp @ np.linalg.inv(Pp + 500.0 * np.eye(4))
        self.q[k] = qnorm(xp + K @ (qm - xp))
        self.Pq[k] = Pp - K @ Pp

    # ---- one frame
    def frame_step(self, stamps, raw_g, raw_a, first_line, last_line, exposure):
        cfg, n = self.cfg, len(raw_g[0])
        mode = cfg.timestamp_mode
        self.c += 1
        s = self.c % SLOTS
        self.fs[s] = (first_line, last_line)
        w = self.w_next % RING
        self.w_next = (w + n) % RING
        L = self.path.frame_latency + self.info.imu_latency
        latent = (s - L) % SLOTS
        F, last = self.fs[latent] if L < self.c else self.fs[s]
        if last < F:
            last += 1 << 32
        rs = last - F
        fusion = cfg.imu_type == 1
        ks = []
        for i in range(n):
            k = (w + i) % RING
            ks.append(k)
            if mode == 1:
                self.stamp[k] = stamps[i]
            for a in range(3):
                m = cfg.gyro_map[a]
                self.gyro[k][m.axis] = raw_g[a][i] * float(m.sign) * cfg.gyro_unit * 1.0
                if fusion:
                    m = cfg.accel_map[a]
                    self.accel[k][m.axis] = raw_a[a][i] * float(m.sign) * cfg.accel_unit
        if fusion:
            for k in ks:
                self.grav[k] = -self.accel[k]
        for i, k in enumerate(ks):
            p = (k - 1) % RING
            if self.first and i == 0:
                self.first = False
                if fusion:
                    self.grav[p] = self.grav[k]
                    self.step[k] = self.ts
                    self.gravity_step(self.ts, k, p)
                    self.attitude_step(self.ts, k, p)
                else:
                    self.q[k] = qnorm(propagate(np.array([1.0, 0, 0, 0]), self.gyro[k], self.step[k])[0])
                continue
            dt = self.ts
            if mode == 1:
                dt = ((int(self.stamp[k]) - int(self.stamp[p])) % (1 << 32)) / self.info.ticks_per_second
            self.step[k] = dt
            if fusion:
                self.gravity_step(dt, k, p)
                self.attitude_step(dt, k, p)
            else:
                self.q[k] = qnorm(propagate(self.q[p], self.gyro[k], dt)[0])
        newest_latent = (w + n - 1 - L * n) % RING
        whole = self.c > L + 1

        def count_back(part):
            d = (part - self.ts * 1e6 + exposure * 0.5) / 1e6 / self.ts
            d = min(max(d, 0.0), RING - 2)
            return ((newest_latent - math.ceil(d)) % RING, (newest_latent - math.floor(d)) % RING,
                    1 - (d - math.floor(d)))

        def search(t):
            t %= 1 << 32
            b = (w + n - 1) % RING
            a = (b - 1) % RING
            for _ in range(RING - 1):
                delta = (int(self.stamp[b]) - int(self.stamp[a])) % (1 << 32)
                off = (t - int(self.stamp[a])) % (1 << 32)
                if delta < 10 * self.nominal and off < delta:
                    return a, b, off / self.info.ticks_per_second / self.step[b]
                if delta >= 10 * self.nominal and not whole:
                    raise AssertionError("scenario reached the early end of the search")
                b, a = a, (a - 1) % RING
            raise AssertionError("no bracketing pair")

        if mode == 0:
            ca, cb, cf = count_back(rs // 2)
        else:
            ca, cb, cf = search((last + F) // 2 - exposure // 2)
        self.actual[latent] = slerp(self.q[ca], self.q[cb], cf)
        i0, i1, i2 = latent, (latent - 1) % SLOTS, (latent - 2) % SLOTS
        slope, shift, mx, hpf = self.tune
        pred = slerp(self.stable[i1], self.actual[i0], self.iir[i1])
        a_deg = short_angle(qnorm(qmul(qconj(self.actual[i0]), pred))) / math.pi * 180
        self.e[i0] = a_deg + 1.14298 * self.e[i1] - 0.4128 * self.e[i2]
        filt = self.e[i0] - 2 * self.e[i1] + self.e[i2]
        g = max(a_deg - hpf * abs(filt), 0.0) - shift
        self.iir[i0] = (5 * self.iir[i1] + mx * (g / math.sqrt(slope + g * g) + 1) / 2) / 6
        if self.hold:
            self.stable[i0] = self.stable[i1]
        else:
            self.stable[i0] = align(slerp(self.stable[i1], self.actual[i0], self.iir[i0]), self.stable[i1])
        N = self.N
        rows = np.zeros((N, 4))
        for j in range(N):
            if mode == 0:
                phi = (N - 1 - j) / (N - 1)
                a, b, fr = count_back(rs * (self.V * 0.5 + phi * (1 - self.V)))
            else:
                t = F + math.trunc(rs * self.V * 0.5) + math.trunc(
                    j / (N - 1) * math.trunc((1 - self.V) * rs) - exposure / 2.0)
                a, b, fr = search(t)
            rows[j] = slerp(self.q[a], self.q[b], fr)
        S = np.tile(self.stable[i0], (N, 1))
        limited = self.limit(S, rows)
        self.stable[i0] = S[(N - 1) // 2]
        comp = np.array([qnorm(qmul(qconj(rows[j]), S[j])) for j in range(N)])
        grid = np.zeros((N, N, 3))
        for j in range(N):
            for i in range(N):
                mp = np.array([self.hb[0] + (self.hb[1] - self.hb[0]) * i / (N - 1) - self.center[0],
                               self.vb[0] + (self.vb[1] - self.vb[0]) * j / (N - 1) - self.center[1],
                               self.f])
                mp = radial(self.R, 64, mp, self.und)
                r = qrot(comp[j], mp)
                pp = radial(4 * self.R, 256, np.array([self.f * r[0] / r[2], self.f * r[1] / r[2], r[2]]),
                            self.dist)
                grid[j, i] = [pp[0] + self.center[0], pp[1] + self.center[1], pp[2]]
        return dict(ks=ks, latent=latent, rows=rows, comp=comp, grid=grid, tables=self.c > L, limited=limited,
                    apply=F & 0xffffffff)

    # ---- limiting to the captured frame
    def project(self, r):
        pp = radial(4 * self.R, 256, np.array([self.f * r[0] / r[2], self.f * r[1] / r[2], r[2]]), self.dist)
        return pp[0] + self.center[0], pp[1] + self.center[1]

    def border(self):
        N, (h0, h1), (v0, v1) = self.N, self.hb, self.vb
        pts = [(h0 + (h1 - h0) * i / (N - 1), v0, 0) for i in range(N)]
        pts += [(h0 + (h1 - h0) * i / (N - 1), v1, N - 1) for i in range(N)]
        pts += [(h0, v0 + (v1 - v0) * j / (N - 1), j) for j in range(1, N - 1)]
        pts += [(h1, v0 + (v1 - v0) * j / (N - 1), j) for j in range(1, N - 1)]
        return [(radial(self.R, 64, np.array([x - self.center[0], y - self.center[1], self.f]), self.und), row)
                for x, y, row in pts]

    def out_of_bounds(self, stable_c, rows):
        w, h = self.frame
        for p, row in self.border():
            x, y = self.project(qrot(qnorm(qmul(qconj(rows[row]), stable_c)), p))
            if x < 0 or x > w - 1 or y < 0 or y > h - 1:
                return True
        return False

    def limit(self, S, A):
        """Shrinks the stabilising turn until the view fits; True when it had to."""
        N, c = self.N, (self.N - 1) // 2
        if not self.out_of_bounds(S[c], A):
            return False
        Q = A[c]
        D = qnorm(qmul(qconj(Q), S[c]))
        if D[0] < 0:
            D = -D
        phi = 2 * math.atan2(np.linalg.norm(D[1:]), D[0])
        axis = D[1:] / np.linalg.norm(D[1:])
        step, trial = phi / 2, phi / 2
        for _ in range(64):
            step /= 2
            if trial <= math.pi / 180000:
                break
            S[c] = qnorm(qmul(Q, np.array([math.cos(trial / 2), *(axis * math.sin(trial / 2))])))
            if self.out_of_bounds(S[c], A):
                trial -= step
            elif step < math.pi / 9000:
                S[:] = S[c]
                return True
            else:
                trial += step
        for j in range(N):
            if j != c:
                S[j] = A[j]
        return True

    def pack(self, grid):
        N = self.N
        pitch = (N + 3) & ~3
        out = {}
        for j in range(N):
            for i in range(N):
                x, y = grid[j, i, 0] * self.scale[0], grid[j, i, 1] * self.scale[1]
                x = min(max(x, 0.0), self.frame[0] - 1)
                y = min(max(y, 0.0), self.frame[1] - 1)
                out[j * pitch + i] = (round_half_away(4 * x), round_half_away(4 * y), 4 * x, 4 * y)
        return out


# ---------------------------------------------------------------- scenarios
def barrel_lens(calib, w, h, focal):
    R = 0.5 * math.hypot(w, h) * 1.05
    calib.max_out_radius = R
    for i in range(65):
        r = R * i / 64
        calib.undistor_curve[i] = r * (1 + 0.08 * (r / R) ** 2)
    for i in range(257):
        r = 4 * R * i / 256
        calib.distor_curve[i] = r * (1 - 0.05 * (r / (4 * R)) ** 2)
    calib.calib_width, calib.calib_height = w, h
    calib.lens_center[0], calib.lens_center[1] = (w - 1) / 2 + 3.25, (h - 1) / 2 - 2.5
    calib.focal_length = focal


SCENARIOS = {
    # name: imu_type, timestamp mode, lut_type, latency (frame, imu), rs, exposure, frames
    "gyro_stamps": dict(imu=0, mode=1, lut=1, lat=(1, 0), rs=20000, exp=8000, frames=12),
    "gyro_count": dict(imu=0, mode=0, lut=0, lat=(0, 1), rs=24000, exp=4000, frames=14),
    "fusion": dict(imu=1, mode=1, lut=0, lat=(0, 0), rs=16000, exp=2000, frames=14),
    # the stable view is held while the camera pans away: every frame is limited
    "limited": dict(imu=0, mode=1, lut=1, lat=(0, 0), rs=20000, exp=0, frames=10, hold=True, pan=1.0),
}


def run(build, name):
    sc = SCENARIOS[name]
    C.CDLL("libm.so.6", mode=C.RTLD_GLOBAL)
    C.CDLL(f"{build}/platform/libvos_perf.so", mode=C.RTLD_GLOBAL)
    lib = C.CDLL(f"{build}/lib/libispalg.so")
    lib.eis_rsc_set.argtypes = [C.c_uint32, C.c_void_p]
    lib.eis_rsc_open.argtypes = [C.c_void_p]
    lib.eis_rsc_process.argtypes = [C.c_void_p]

    def arr(sym, ctype, shape):
        n = int(np.prod(shape))
        return np.ctypeslib.as_array((ctype * n).in_dll(lib, sym)).reshape(shape)

    W, H = 1920, 1080
    op = OpenParam()
    barrel_lens(op.cam0_calib, W, H, 1100)
    cfg = op.imu_cfg
    cfg.imu_type, cfg.timestamp_mode = sc["imu"], sc["mode"]
    maps = [(2, -1), (0, 1), (1, 1)]  # sensor axes land on other camera axes
    for a, (ax, sg) in enumerate(maps):
        cfg.gyro_map[a].axis, cfg.gyro_map[a].sign = ax, sg
        cfg.accel_map[a].axis, cfg.accel_map[a].sign = ax, sg
    cfg.gyro_rate, cfg.gyro_unit = 1000, 1e-6
    cfg.accel_rate, cfg.accel_unit, cfg.accel_gain = 1000, 1e-4, 1.0
    assert lib.eis_rsc_open(C.byref(op)) == 1
    path = PathInfo(0, sc["lat"][0], W, H, sc["lut"], 1664, 936)
    n = 33
    stamps = (C.c_uint32 * n)()
    info = SampleInfo(n, C.cast(stamps, C.POINTER(C.c_uint32)), 1000000, sc["lat"][1])
    fst = FrameStamp()
    v = C.c_int32(30)
    ok = lib.eis_rsc_set(0, C.byref(path)) and lib.eis_rsc_set(2, C.byref(v))
    v = C.c_int32(n)
    ok = ok and lib.eis_rsc_set(3, C.byref(v)) and lib.eis_rsc_set(4, C.byref(info))
    ok = ok and lib.eis_rsc_set(5, C.byref(fst))
    v = C.c_int32(0)
    assert ok and lib.eis_rsc_set(6, C.byref(v))
    model = Model(op, path, info)
    if sc.get("hold"):
        v = C.c_int32(1)
        assert lib.eis_rsc_set(43, C.byref(v))
        model.hold = True
    N = model.N
    pitch = (N + 3) & ~3

    gq = arr("gyro_quaternion_buffer", C.c_double, (RING, 4))
    gb = arr("gyro_buffer", C.c_double, (RING, 3))
    grv = arr("gravity_buffer", C.c_double, (RING, 3))
    act = arr("actual_center_quat_buffer", C.c_double, (SLOTS, 4))
    stb = arr("stable_quaternion_buffer", C.c_double, (SLOTS, 4))
    rows = arr("curr_line_quat", C.c_double, (65, 4))
    comp = arr("line_compen_quaternions", C.c_double, (65, 4))
    grid = arr("comp_cam_query_pt", C.c_double, (2, 65, 65, 3))
    oob = arr("out_of_bounds_flag", C.c_int32, (SLOTS,))

    rng = np.random.default_rng(7)
    clock = (1 << 32) - 150_000  # the run crosses a wrap of the 32-bit clock
    worst = {}

    limited_frames = 0

    def note(stage, err):
        worst[stage] = max(worst.get(stage, 0.0), float(err))

    for frame in range(sc["frames"]):
        raw_g = [[0] * n for _ in range(3)]
        raw_a = [[0] * n for _ in range(3)]
        for i in range(n):
            stamps[i] = clock & 0xffffffff
            t = clock * 1e-6
            rate = [0.04 * math.sin(2 * math.pi * 3 * t) + 0.01 * rng.standard_normal(),
                    0.03 * math.cos(2 * math.pi * 2 * t) + 0.05 + sc.get("pan", 0),
                    0.02 * math.sin(2 * math.pi * 5 * t)]
            for a in range(3):
                raw_g[a][i] = int(round(rate[a] / 1e-6))
            grav_cam = np.array([-0.3, 0.05 * math.sin(t), -9.8])  # sensor axes: camera Y is down
            for a in range(3):
                raw_a[a][i] = int(round(grav_cam[a] / 1e-4 + 20 * rng.standard_normal()))
            clock += 1000 + int(rng.integers(-20, 21))
        newest = stamps[n - 1]
        if sc["mode"] == 0:
            last = (newest + 1000) & 0xffffffff
        else:
            last = (newest - 2000) & 0xffffffff
        first = (last - sc["rs"]) & 0xffffffff
        fst.first, fst.last = first, last
        assert lib.eis_rsc_set(5, C.byref(fst))
        if sc["mode"] == 1:
            assert lib.eis_rsc_set(4, C.byref(info))
        bufs = [(C.c_uint32 * (N * pitch + 1))() for _ in range(3)]
        pp = ProcParam()
        pp.path_id, pp.frame_count, pp.exposure_us = 0, frame + 1, sc["exp"]
        keep = []
        for a, nm in enumerate(("gyro_x", "gyro_y", "gyro_z")):
            keep.append((C.c_int32 * n)(*raw_g[a]))
            setattr(pp, nm, C.cast(keep[-1], I32P))
        for a, nm in enumerate(("accel_x", "accel_y", "accel_z")):
            keep.append((C.c_int32 * n)(*raw_a[a]))
            setattr(pp, nm, C.cast(keep[-1], I32P))
        pp.lut[0].lut_buffer = C.cast(bufs[0], C.POINTER(C.c_uint32))
        assert lib.eis_rsc_process(C.byref(pp)) == 1, f"frame {frame + 1}"
        ref = model.frame_step(list(stamps), raw_g, raw_a, first, last, sc["exp"])
        ks = ref["ks"]
        note("ingest", np.abs(gb[ks] - model.gyro[ks]).max())
        note("orientations", np.abs(gq[ks] - model.q[ks]).max())
        if sc["imu"] == 1:
            note("gravity", np.abs(grv[ks] - model.grav[ks]).max())
        i0 = ref["latent"]
        assert oob[i0] == int(ref["limited"]), f"frame {frame + 1}: limited {oob[i0]} vs {ref['limited']}"
        limited_frames += oob[i0]
        note("centre", np.abs(act[i0] - model.actual[i0]).max())
        note("rows", np.abs(rows[:N] - ref["rows"]).max())
        note("stable", np.abs(stb[i0] - model.stable[i0]).max())
        note("compensation", np.abs(comp[:N] - ref["comp"]).max())
        note("grid", np.abs(grid[0, :N, :N, :2] - ref["grid"][:, :, :2]).max())
        assert pp.lut_valid == (1 if ref["tables"] else 0), f"frame {frame + 1} lut_valid {pp.lut_valid}"
        if ref["tables"]:
            assert pp.lut[0].apply_timestamp == ref["apply"]
            mismatch = 0
            for idx, (X, Y, x4, y4) in model.pack(ref["grid"]).items():
                e = bufs[0][idx]
                gx, gy = e & 0xffff, e >> 16
                if (gx, gy) != (X, Y):
                    # only a rounding tie may differ, by one quarter pixel
                    near_tie = abs(abs(x4 - math.floor(x4)) - 0.5) < 1e-6 or abs(abs(y4 - math.floor(y4)) - 0.5) < 1e-6
                    assert near_tie and abs(gx - X) <= 1 and abs(gy - Y) <= 1, f"entry {idx}: {gx},{gy} vs {X},{Y}"
                    mismatch += 1
            note("table ties", mismatch)
            assert bufs[0][N * pitch] == 0, "guard word written"

    # Both sides use the same formulas in double precision without fused
    # multiply-adds; what is left is the order of a few sums (and numpy's
    # matrix inverse against the cofactor one for the filters).
    tol = {"ingest": 0, "orientations": 1e-14, "gravity": 1e-12, "centre": 1e-14, "rows": 1e-14,
           "stable": 1e-14, "compensation": 1e-14, "grid": 1e-9, "table ties": 2}
    if sc["imu"] == 1:
        tol.update(orientations=1e-12, centre=1e-12, rows=1e-12, stable=1e-12, compensation=1e-12, grid=1e-8)
    failed = False
    print(f"{name}: {limited_frames} of {sc['frames']} frames limited")
    if sc.get("hold") and limited_frames < sc["frames"] // 2:
        print(f"{name}: only {limited_frames} frames were limited")
        failed = True
    for stage, err in worst.items():
        status = "ok" if err <= tol[stage] else "FAIL"
        failed |= status != "ok"
        print(f"{name}: {stage:13s} worst {err:.3g} (tolerance {tol[stage]:g}) {status}")
    return 1 if failed else 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--scenario", required=True, choices=sorted(SCENARIOS))
    a = ap.parse_args()
    sys.exit(run(a.build, a.scenario))


if __name__ == "__main__":
    main()
