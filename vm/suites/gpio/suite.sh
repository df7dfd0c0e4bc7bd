# gpio on the real kernel over the suite's test chip: LEDs and watches
# from a libmsgbus client, then load/unload cycles while LEDs blink and
# inputs bounce, with a dmesg free of warnings and no thread left behind.
taint_clean || fail "tainted before the suite: $(cat /proc/sys/kernel/tainted)"
dmesg -c >/dev/null
LEDS="LED_1_GPIO=200 LED_1_DEFAULT_ON=1 LED_2_GPIO=201 LED_3_GPIO=202 LED_3_ACTIVE_LOW=1 LED_4_GPIO=203"

load_module kmsgbus
load_module gpio_testchip
# Without its pins the load fails and leaves nothing requested.
insmod "$MODULES/gpio.ko" LED_1_GPIO=200 LED_2_GPIO=199 2>/dev/null && fail "gpio loaded with GPIO 199 missing"
dmesg | grep -q 'gpio_request return -517' || fail "no gpio_request failure line"
# Nor with an LED on the sleeping bank, which the LED timer cannot drive.
insmod "$MODULES/gpio.ko" LED_1_GPIO=224 2>/dev/null && fail "gpio loaded with an LED on a sleeping chip"
dmesg | grep -q 'gpio 224 sleeps to drive, no LED' || fail "no sleeping-LED refusal line"
load_module gpio $LEDS
dmesg | grep -q 'default on s_gpio\[200\]' || fail "default-on LED not in the load line"
rmmod gpio_testchip 2>/dev/null && fail "test chip unloaded under requested pins"

run gpio_vm_test --gtest_brief=1 --gtest_color=no '--gtest_filter=Led.*:Watch.*'

n=$(dmesg | grep -c 'run out of gpio_irq array memory')
[ "$n" -eq 1 ] || fail "expected the ninth watch refused once, dmesg has $n"
# Only the bank without interrupts is polled: the kernel took the threaded
# handlers of the other banks as requested.
n=$(dmesg | grep -c 'gpio not support irq')
[ "$n" -eq 1 ] || fail "expected only GPIO 216 polled, dmesg has $n fallbacks"
dmesg | grep -q 'gpio\[200\] invalid -16' || fail "an LED pin was not refused as busy"
unload_module gpio

cycle() {
	insmod "$MODULES/gpio.ko" $LEDS || fail "insmod gpio in cycle $1"
	"$BIN/gpio_vm_test" --gtest_brief=1 --gtest_color=no --gtest_filter=Cycle.* >/tmp/cycle.out 2>&1 ||
		{ cat /tmp/cycle.out; fail "client in cycle $1"; }
	echo "208 10101" >/sys/module/gpio_testchip/parameters/input
	echo "224 10" >/sys/module/gpio_testchip/parameters/input
	rmmod gpio || fail "rmmod gpio in cycle $1"
}
# Inputs keep bouncing from another process across loads and unloads.
(
	while :; do
		echo "209 0101" >/sys/module/gpio_testchip/parameters/input
		echo "216 10" >/sys/module/gpio_testchip/parameters/input
	done
) &
bouncer=$!
i=0
while [ $i -lt 20 ]; do cycle $i; i=$((i + 1)); done
kill $bouncer
wait $bouncer 2>/dev/null || true

grep -l gpio_task /proc/[0-9]*/comm 2>/dev/null && fail "gpio_task outlived the unloads"
unload_module gpio_testchip
unload_module kmsgbus
if dmesg | grep -E 'WARNING|BUG|Oops|scheduling while atomic|still requested'; then
	fail "dmesg not clean"
fi
taint_clean || fail "tainted: $(cat /proc/sys/kernel/tainted)"
echo "gpio suite ok"
