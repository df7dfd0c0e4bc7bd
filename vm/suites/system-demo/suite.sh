# The system supervising its main application, in plain lines.
. "$BIN/monitor_vm_lib.sh"

say() { echo "demo: $*"; }
show_console() { # pattern: the supervisor's own lines that match
	grep -E "$1" "$CONSOLE" | sed 's/^/  monitor says: /'
}

load_kmod watchdog
load_kmod softdog soft_noboot=1
load_module kmsgbus
say "kmsgbus loaded: the bus (netlink protocol 30) is up"
install_main
say "demo main application installed as /bin/main and /etc/init.d/main"
start_console
start_supervisor monitor
say "monitor started (pid $MON): bus handler 5000, /tmp/monitor_ready, /dev/watchdog with 10 s time-out"

/etc/init.d/main start
wait_until 60 '[ -n "$(supervised_pid)" ]' || fail "the main application did not report in"
MAIN=$(supervised_pid)
say "main application started through /etc/init.d/main; the supervisor takes over:"
show_console 'OMRA_START'

t0=$(now_ms)
sleep 5
feeds=$(awk -v from="$t0" '$1 >= from && $3 == "F"' "$WDTRACE" | wc -l)
say "watchdog fed $feeds times in the last 5 s (longest gap $(max_feed_gap $t0) ms); softdog never expired"

say "killing the main application (pid $MAIN) with SIGKILL"
kill -9 "$MAIN"
wait_until 60 '[ "$(supervised_pid)" != "$MAIN" ]' || fail "not restarted"
say "the supervisor noticed the silence, recorded the exception and restarted it:"
show_console 'exception event|OMRA_START_DONE' | tail -2
say "exception_file: $(tail -1 /tmp/exception_file)"
say "new main application pid $(supervised_pid)"

"$TOOL" log 4 "demo: hello from a bus client" >/dev/null
say "a bus client sent a log record; the ring (System V shm 444348) now holds:"
"$TOOL" ring | grep 'hello from a bus client' | sed 's/^ring: /  /'
"$TOOL" ring | grep -q 'hello from a bus client' || fail "record not in the ring"

expired=$(dmesg | grep -c 'softdog: Triggered - Reboot ignored')
kill -9 $(pid_of main) "$MON" 2>/dev/null
wait_until 60 '[ -z "$(pid_of main)$(pid_of Monitor)" ]' || fail "supervisor or main application still running"
stop_console
unload_module kmsgbus
say "the supervisor is gone: nobody feeds the watchdog, which runs out (soft_noboot: a log line, not a reset)"
wait_until 30 '[ "$(dmesg | grep -c "softdog: Triggered - Reboot ignored")" -gt "$expired" ]' ||
	fail "the watchdog did not run out"
dmesg | grep 'softdog: Triggered' | tail -1 | sed 's/^/  kernel says: /'
unload_module softdog
unload_module watchdog
say "done: powering off"
