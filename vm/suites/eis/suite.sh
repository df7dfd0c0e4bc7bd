# crv_eis on a real kernel: refusal of a device without the compatible
# string, a probe failing half-way with everything unwound, a working probe
# driven by the client's ioctls and /proc commands, remove, and probe/remove
# cycles that leak nothing.
eis_gone() { # what a failed probe or a remove must leave behind: nothing
	[ ! -e /dev/crv_eis ] || fail "$1: /dev/crv_eis left"
	[ ! -e /sys/class/crv_eis ] || fail "$1: class left"
	! grep -q ' crv_eis$' /proc/devices || fail "$1: device number left"
	[ ! -e /proc/medial/vendor/eis ] || fail "$1: /proc entries left"
}
dmesg -c >/dev/null

load_module oshim
load_module vstrm_videoprocess
load_module crv_eis
[ "$(cat /sys/module/crv_eis/parameters/crv_eis_debug_level)" = 2 ] ||
	fail "crv_eis_debug_level"

# A device without the compatible string is refused before anything is set up.
load_module eis_pdev compatible=0
dmesg | grep -q 'ERR:eis_probe() \[crv_eis\] OF not found' || fail "no OF refusal"
eis_gone "refused probe"
unload_module eis_pdev

# With the class name taken the probe fails half-way: the character device
# and its number are undone again.
dmesg -c >/dev/null
load_module eis_pdev squat_class=1
dmesg | grep -q 'failed in creating class.' || fail "no class failure"
dmesg | grep -q 'ERR:eis_probe() probe fail' || fail "no probe-fail line"
[ ! -e /dev/crv_eis ] || fail "failed probe: /dev/crv_eis left"
! grep -q ' crv_eis$' /proc/devices || fail "failed probe: device number left"
unload_module eis_pdev
eis_gone "failed probe"

load_module eis_pdev
[ -c /dev/crv_eis ] || fail "no /dev/crv_eis"
[ -e /proc/medial/vendor/eis/cmd ] && [ -e /proc/medial/vendor/eis/help ] ||
	fail "no /proc entries"
dmesg -c >/dev/null
run eis_vm_client
dmesg | grep -q 'ERR:eis_ioctl() unknown cmd 0xc0044505' || fail "no unknown-cmd line"
dmesg | grep -q -- '---- IN USED LIST ----' || fail "no dump"
dmesg | grep -q 'eis rsc dbg cmd 5, 7' || fail "no dbg line"
dmesg | grep -q 'Command length is too long!' || fail "no length refusal"
dmesg | grep -q 'ERR:copy_cb() os copy error' || fail "no copy error line"
unload_module eis_pdev
eis_gone "remove"

# Probe and remove again and again: slab objects must not pile up.
before=$(kmalloc_objects)
i=0
while [ $i -lt 30 ]; do
	load_module eis_pdev
	unload_module eis_pdev
	i=$((i + 1))
done
after=$(kmalloc_objects)
echo "kmalloc objects over 30 probe/remove cycles: $before -> $after"
[ $((after - before)) -lt 20 ] || fail "kmalloc objects grew by $((after - before))"

unload_module crv_eis
unload_module vstrm_videoprocess
unload_module oshim
dmesg | grep -q 'files and .* flag/semaphore ids left' && fail "oshim ids leaked"
echo "eis ok"
