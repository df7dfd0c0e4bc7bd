# kmsgbus on the real kernel: discovery, round trips, refusal of malformed
# datagrams, local copies and timer sends through the suite's echo module,
# the errnos of real netlink, a non-root client, and 100 load/unload cycles
# without slab growth or taint.
taint_clean || fail "tainted before the suite: $(cat /proc/sys/kernel/tainted)"
dmesg -c >/dev/null

load_module kmsgbus
# Nobody listens yet: the advertise and the probe of the load both fail.
n=$(dmesg | grep -c 'error:sock_send_netlink return < 0 | error')
[ "$n" -eq 2 ] || fail "expected 2 unheard discovery sends at load, dmesg has $n"
load_module kmsgbus_echo

run kmsgbus_vm_test --gtest_brief=1 --gtest_color=no '--gtest_filter=Kmsgbus.*:RealNetlink.*'
as_user "$BIN/kmsgbus_vm_test --gtest_brief=1 --gtest_color=no --gtest_filter=NonRoot.*" ||
	fail "non-root client"

unload_module kmsgbus_echo

# Every user socket of the protocol holds a reference on the module, so
# kmsgbus cannot go while a process is on the bus.
mkfifo /tmp/hold
"$BIN/kmsgbus_vm_test" --gtest_color=no --gtest_filter=Hold.* </tmp/hold >/tmp/hold.out 2>&1 &
holder=$!
exec 3>/tmp/hold
wait_until 60 'grep -q holding /tmp/hold.out' || fail "the holder never opened its socket"
rmmod kmsgbus 2>/dev/null && fail "kmsgbus unloaded while a bus socket was open"
exec 3>&-
wait $holder || fail "holder"

unload_module kmsgbus
run kmsgbus_vm_test --gtest_brief=1 --gtest_color=no '--gtest_filter=Unloaded.*'

cycle() {
	insmod "$MODULES/kmsgbus.ko" || fail "insmod in cycle"
	insmod "$MODULES/kmsgbus_echo.ko" || fail "insmod echo in cycle"
	rmmod kmsgbus_echo || fail "rmmod echo in cycle"
	rmmod kmsgbus || fail "rmmod in cycle"
}
# Warm the caches up, then count what 100 cycles leave behind.
i=0
while [ $i -lt 5 ]; do cycle; i=$((i + 1)); done
# Objects freed after an RCU grace period settle first.
slabs_settle
kmalloc_before=$(kmalloc_objects)
skb_before=$(slab_objects skbuff_head_cache)
i=0
while [ $i -lt 100 ]; do cycle; i=$((i + 1)); done
slabs_settle
kmalloc_after=$(kmalloc_objects)
skb_after=$(slab_objects skbuff_head_cache)
echo "kmalloc objects: $kmalloc_before -> $kmalloc_after; skbuff: $skb_before -> $skb_after"
# One object lost per cycle would show as 100; the shell's own processes
# and the kernel's caches move the count by some 40 either way.
[ $((kmalloc_after - kmalloc_before)) -lt 70 ] || fail "kmalloc slabs grew over 100 cycles"
[ $((skb_after - skb_before)) -lt 20 ] || fail "skbuff slab grew over 100 cycles"
taint_clean || fail "tainted: $(cat /proc/sys/kernel/tainted)"
echo "kmsgbus suite ok"
