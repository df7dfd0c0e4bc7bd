# crv_af on a real kernel: a licence that taints the kernel as proprietary
# (the guest allows it for this module only), one "af_tsk" thread per id,
# /proc "medial/vendor/af", a libispctl client on "/dev/crv_isp" whose
# commands start searches that converge on the simulated lens, the
# parameter files, and load/unload cycles that leave nothing behind.
on_exit '[ -n "$done" ] || dmesg | tail -30'
threads() { grep -l '^af_tsk$' /proc/[0-9]*/comm 2>/dev/null | wc -l; }
proc=/proc/medial/vendor/af
dmesg -c >/dev/null

load_module oshim
load_module lldev_comm
load_module crv_isp
load_module crv_af
grep -q P /sys/module/crv_af/taint || fail "crv_af does not carry its proprietary licence"
[ "$(cat /sys/module/crv_af/parameters/af_id_list)" = 5 ] || fail "af_id_list"
[ "$(threads)" = 2 ] || fail "$(threads) af_tsk threads for ids 0 and 2"
for e in info cmd dbglevel help; do [ -e $proc/$e ] || fail "no $proc/$e"; done
grep -q '^CRV_AF v1.0.0.0$' $proc/info || fail "info: $(cat $proc/info)"
grep -q '^ AF config : null$' $proc/info || fail "info: no configuration yet"

# /proc commands and their limits
echo "w max_search_cnt 0 50" >$proc/cmd
echo "r max_search_cnt 0" >$proc/cmd
[ "$(cat $proc/cmd)" = "AF max search count: 90" ] || fail "max_search_cnt not limited to 90"
echo "w max_search_cnt 0 200" >$proc/cmd
echo "r nosuch 0" >$proc/cmd
dmesg | grep -q '\[AF_ERR\]: => r nosuch 0 is not in r_cmd_list!' || fail "no not-in-list line"
echo 4 >$proc/dbglevel
grep -q 'af_debug_level = 4' $proc/dbglevel || fail "dbglevel"
echo 3 >$proc/dbglevel
cat $proc/cmd >/dev/null

load_module af_frames
run af_vm_test --gtest_brief=1 --gtest_color=no
grep -q '^ AF state  : AF_STE_CONVERGE$' $proc/info || fail "id 0 did not converge: $(cat $proc/info)"
dmesg | grep -q 'motor drv register OK' || fail "the motor table was never taken"
unload_module af_frames

# Load and unload again and again: threads end, memory comes back.
unload_module crv_af
[ "$(threads)" = 0 ] || fail "af_tsk threads left"
[ ! -e $proc ] || fail "$proc left"
load_module crv_af af_id_list=0x3f
[ "$(threads)" = 6 ] || fail "$(threads) threads for six ids"
unload_module crv_af
af_cycle() {
	load_module crv_af
	unload_module crv_af
}
kmalloc_cycles 40 70 load/unload af_cycle

unload_module crv_isp
unload_module lldev_comm
unload_module oshim
dmesg | grep -qE 'unloaded with|flag/semaphore ids left' && fail "a stand-in reports leftovers"
done=1
echo "af ok"
