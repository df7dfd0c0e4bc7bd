# lldev_ai on a real kernel without the accelerator: the module loads after
# its providers and resolves their symbols, probes nothing (no device tree),
# refuses a device without its compatible string, answers a client's calls
# without a device, and the three modules load and unload 100 times without
# piling up kmalloc objects or tainting the kernel. The modelled device
# lives in the host tests: a fake register window cannot be RAM here.
cleanup() {
	[ -n "$done" ] || dmesg | grep -E 'ERR:|WRN:|ai_client|lldev' | tail -20
	for m in ai_client lldev_ai lldev_comm oshim; do
		grep -q "^$m " /proc/modules && rmmod $m
	done
}
on_exit cleanup
ai_gone() {
	[ ! -e /dev/crv_ai_module0 ] || fail "$1: /dev/crv_ai_module0"
	[ ! -e /proc/lldev_ai ] || fail "$1: /proc/lldev_ai"
	[ ! -e /sys/class/lldev_ai ] || fail "$1: class lldev_ai"
	! grep -q ' crv_ai_module$' /proc/devices || fail "$1: device number"
}
dmesg -c >/dev/null

load_module oshim
load_module lldev_comm chip_id=0x5a21
[ "$(cat /sys/module/lldev_comm/parameters/chip_id)" = 23073 ] || fail "chip_id"
load_module lldev_ai
[ "$(cat /sys/module/lldev_ai/version)" = 01.06.240514.00 ] || fail "version"
[ -d /sys/bus/platform/drivers/lldev_ai ] || fail "no platform driver"
ai_gone "load"

load_module ai_client pdev=1
dmesg | grep -q 'Platform device not found' || fail "no refusal of a bare device"
ai_gone "refused probe"
unload_module ai_client

# Load and unload again and again; warm the caches first, let objects
# freed after an RCU grace period settle.
cycle() {
	i=0
	while [ $i -lt "$1" ]; do
		unload_module lldev_ai
		unload_module lldev_comm
		unload_module oshim
		load_module oshim
		load_module lldev_comm
		load_module lldev_ai
		i=$((i + 1))
	done
}
cycle 5
kmalloc_cycles 100 70 load/unload cycle 1
taint_clean || fail "tainted: $(cat /proc/sys/kernel/tainted)"

unload_module lldev_ai
unload_module lldev_comm
unload_module oshim
dmesg | grep -q 'SRAM(s) left powered' && fail "lldev_comm reports SRAMs left powered"
dmesg | grep -q 'files and .* flag/semaphore ids left' && fail "oshim ids leaked"
done=1
echo "ai ok"
