# crv_eis on a real kernel: refusal of a device without the compatible
# string, a probe failing half-way with everything unwound, a working probe
# driven by the client's ioctls and /proc commands, frames between the
# flow (in a test module) and the client, remove, and remove/probe cycles
# that leak nothing.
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
# The step's own line goes out at error level, the probe-fail line at warning.
dmesg -r | grep -q '^<3>.*failed in creating class\.' || fail "class failure not at error level"
dmesg -r | grep -q '^<4>.*ERR:eis_probe() probe fail' || fail "probe-fail line not at warning level"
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
dmesg -r | grep -q '^<4>.*ERR:eis_ioctl() unknown cmd 0xc0044505' || fail "no unknown-cmd warning"
dmesg | grep -q -- '---- IN USED LIST ----' || fail "no dump"
dmesg | grep -q 'eis rsc dbg cmd 5, 7' || fail "no dbg line"
dmesg | grep -q 'Command length is too long!' || fail "no length refusal"
dmesg | grep -q 'ERR:copy_cb() os copy error' || fail "no copy error line"

# The flow in the kernel, the client in user space, 200 frames; then a
# frame nobody serves ends in the time-out.
rm -f /tmp/eis_serving /tmp/eis_flow_done
$BIN/eis_vm_client serve 200 &
client=$!
wait_until 60 '[ -e /tmp/eis_serving ]' || fail "the client did not open the task"
echo 200 >/sys/module/eis_pdev/parameters/flow || fail "flow: $(dmesg | grep eis_pdev | tail -2)"
touch /tmp/eis_flow_done
wait $client || fail "the client failed"
unload_module eis_pdev
eis_gone "remove"

# Remove and probe again and again (the test module does it in the
# kernel): slab objects must not pile up. Warm the caches first, and let
# objects freed after an RCU grace period settle.
load_module eis_pdev
echo 5 >/sys/module/eis_pdev/parameters/rebind || fail "rebind"
slabs_settle
awk '$1 ~ /^kmalloc-/ { print $1, $2 }' /proc/slabinfo >/tmp/slab_before
before=$(kmalloc_objects)
echo 100 >/sys/module/eis_pdev/parameters/rebind || fail "rebind"
slabs_settle
after=$(kmalloc_objects)
[ -c /dev/crv_eis ] || fail "no /dev/crv_eis after the cycles"
echo "kmalloc objects over 100 remove/probe cycles: $before -> $after"
# One object lost per cycle would show as 100; the kernel's own caches
# move the count by some 40 either way.
if [ $((after - before)) -ge 70 ]; then
	awk '$1 ~ /^kmalloc-/ { print $1, $2 }' /proc/slabinfo | while read -r c n; do
		b=$(awk -v c="$c" '$1 == c { print $2 }' /tmp/slab_before)
		[ "$n" != "$b" ] && echo "  $c: $b -> $n"
	done
	fail "kmalloc objects grew by $((after - before))"
fi
unload_module eis_pdev
eis_gone "last remove"

unload_module crv_eis
unload_module vstrm_videoprocess
unload_module oshim
dmesg | grep -q 'files and .* flag/semaphore ids left' && fail "oshim ids leaked"
echo "eis ok"
