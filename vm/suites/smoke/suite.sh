# What every other suite relies on of the guest: a clean kernel, the
# file systems, System V IPC, an unprivileged user and the kernel's own
# modules.
[ -c /dev/null ] || fail "devtmpfs not mounted"
[ -d /sys/class ] || fail "no sysfs"
[ -r /proc/sysvipc/shm ] || fail "no System V IPC"
taint_clean || fail "kernel tainted at start: $(cat /proc/sys/kernel/tainted)"
[ "$(as_user id -u)" = 1000 ] || fail "cannot run as the unprivileged user"
load_kmod softdog soft_noboot=1
grep -q '^softdog ' /proc/modules || fail "softdog not loaded"
[ -c /dev/watchdog ] || fail "no /dev/watchdog"
rmmod softdog watchdog
echo "smoke ok"
