# crv_vstrm_csitx on a real kernel: the /proc entry, its commands with
# frames ended by the driver stand-in in softirq context, unload with the
# transmitter left open and frames in flight, and load/unload cycles. The
# stand-ins report at their unload what a client left behind.
cleanup() {
	[ -n "$done" ] || dmesg | grep -E 'ERR:|WRN:' | tail -20
	for m in crv_vstrm_csitx vstrm_common lldev_csi_tx oshim; do
		grep -q "^$m " /proc/modules && rmmod $m
	done
}
on_exit cleanup
dmesg -c >/dev/null

load_module oshim
# A frame ends some 10 ms after it is sent; a client waiting for one
# gives up only when the guest is stuck, not when it is merely slow.
load_module lldev_csi_tx wait_ms=30000
load_module vstrm_common
load_module crv_vstrm_csitx
run csitx_vm_test --gtest_brief=1 --gtest_color=no --gtest_filter=-*LeaveOpen*
dmesg | grep -q 'ERR:vstrm_csi_tx_open() clock_rate(1800000001) should not exceed 1800000000' ||
	fail "no clock-rate refusal"
dmesg | grep -q 'ERR:vstrm_send_csi_frame_auto() fail to find free map' || fail "no free-map line"

run csitx_vm_test --gtest_brief=1 --gtest_color=no --gtest_filter=*LeaveOpen*
unload_module crv_vstrm_csitx
[ ! -e /proc/crv_csi_tx ] || fail "/proc/crv_csi_tx left"

# Load and unload again and again: nothing piles up, nothing is left.
i=0
while [ $i -lt 50 ]; do
	load_module crv_vstrm_csitx
	[ -e /proc/crv_csi_tx ] || fail "no /proc/crv_csi_tx"
	unload_module crv_vstrm_csitx
	i=$((i + 1))
done

unload_module vstrm_common
unload_module lldev_csi_tx
unload_module oshim
if dmesg | grep -E 'WRN:(vb_standin_exit|csi_tx_standin_exit|oshim_exit)|not locked'; then
	fail "a stand-in reports what the module left behind"
fi
done=1
echo "csitx ok"
