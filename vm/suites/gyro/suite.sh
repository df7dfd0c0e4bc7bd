# crv_gyro_spi and crv_gyro_icm42607 on a real kernel without the gyro's
# controller: they load after their providers, the sensor driver registers
# its object with the aggregation module and withdraws it at unload, its
# operations fail cleanly while the SPI driver has no device, a device of
# the driver's name is probed and refused, and load/unload cycles leave
# nothing behind.
show_log() {
	[ -n "$done" ] || dmesg | tail -30
}
on_exit show_log
dmesg -c >/dev/null

load_module oshim
load_module lldev_comm
load_module crv_gyro_spi
[ "$(cat /sys/module/crv_gyro_spi/parameters/gyro_spi_debug_level)" = 5 ] ||
	fail "gyro_spi_debug_level"
[ "$(cat /sys/module/crv_gyro_spi/version)" = 1.00.004 ] || fail "crv_gyro_spi version"
[ -d /sys/bus/platform/drivers/crv_gyro ] || fail "no platform driver crv_gyro"
load_module imu_hub
load_module crv_gyro_icm42607
[ "$(cat /sys/module/crv_gyro_icm42607/version)" = 1.01.004 ] || fail "crv_gyro_icm42607 version"
load_module gyro_vm

# Without a probed controller every SPI call refuses, so the sensor never
# answers: open fails with -5, the rest as the operations object promises.
echo 1 >/sys/module/gyro_vm/parameters/open || fail "open"
dmesg | grep -q 'gyro_vm: open -5 get_cfg -17 set_cfg -17 null -33 mode -5' ||
	fail "operations: $(dmesg | grep gyro_vm: | tail -1)"
dmesg | grep -q 'ERR:gyro_open() gyroid = 0x0' || fail "no gyroid line"
dmesg | grep -q 'spi_open: spi_open: spi_platform_init() never exec' || fail "no never-exec line"

# A device of the driver's name: the probe queries the pin mux, then finds
# no device-tree match (the x86 kernel has no device tree) and unwinds.
dmesg -c >/dev/null
echo 1 >/sys/module/gyro_vm/parameters/probe || fail "probe"
dmesg | grep -q 'crv_gyro_spi_probe: get pinmux 0x' || fail "no pinmux line"
dmesg -r | grep -q '^<4>.*crv_gyro_spi_probe: Platform device not found' ||
	fail "no refusal at warning level"
dmesg | grep -q 'gyro_vm: device crv_gyro bound 0' || fail "device bound"
unload_module gyro_vm

# The object is withdrawn at unload: the aggregation stand-in reports a
# sensor still registered when it is unloaded itself.
unload_module crv_gyro_icm42607
dmesg -c >/dev/null
gyro_cycle() {
	load_module crv_gyro_icm42607
	unload_module crv_gyro_icm42607
	unload_module crv_gyro_spi
	load_module crv_gyro_spi
}
kmalloc_cycles 50 50 load/unload gyro_cycle

unload_module crv_gyro_spi
unload_module imu_hub
unload_module lldev_comm
unload_module oshim
if dmesg | grep -E 'WRN:(imu_hub_exit|oshim_exit)'; then
	fail "a stand-in reports what the drivers left behind"
fi
taint_clean || fail "tainted: $(cat /proc/sys/kernel/tainted)"
done=1
echo "gyro ok"
