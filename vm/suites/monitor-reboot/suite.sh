# Action 3 against a process that survives SIGKILL (a zombie of a parent
# that never reaps): the main thread waits 60 s without feeding the
# watchdog, which expires after 10 s (soft_noboot: a log line), then the
# supervisor syncs and reboots, and the guest powers off.
. "$BIN/monitor_vm_lib.sh"

load_kmod watchdog
load_kmod softdog soft_noboot=1
load_module kmsgbus
install_main
start_console
start_supervisor monitor
"$TOOL" zombie-main >/tmp/zombie &
wait_until 60 '[ -n "$(supervised_pid)" ]' || fail "main application not supervised"
Z=$(supervised_pid)
echo "main application $Z supervised; raising 109"
"$TOOL" send ints 71 109 1 >/dev/null
wait_until 60 'exc_lines | grep -q "^109,0,1,"' || fail "no exception line"
wait_until 60 'dmesg | grep -q "softdog: Triggered - Reboot ignored"' || fail "watchdog did not expire"
echo "watchdog expired while the action waited: $(dmesg | grep 'softdog: Triggered' | tail -1)"
echo "=== suite $SUITE: expecting reboot"
wait_until 120 'console_has "restart system"' && grep "restart system" "$CONSOLE"
sleep 10
fail "no reboot within 60 s of the kill"
