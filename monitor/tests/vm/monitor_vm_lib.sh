# Helpers of the supervisor suites in the VM (sourced from $BIN).
TOOL=$BIN/monitor_vm_tool
CONSOLE=/tmp/console.log
export WDTRACE=/tmp/wdtrace

# pid_of NAME: pids whose comm is exactly NAME.
pid_of() {
	for _d in /proc/[0-9]*; do
		[ "$(cat "$_d/comm" 2>/dev/null)" = "$1" ] && echo "${_d#/proc/}"
	done
}

exc_lines() { cat /tmp/exception_file 2>/dev/null; }
has_exc() { exc_lines | grep -q "^$1,"; }

# Supervisor output lands in $CONSOLE: /dev/console is bound to it, so
# "ENABLE_PRINT" sends the supervisor's lines where the suite can read them.
console_has() { grep -q "$1" "$CONSOLE"; }

# max_feed_gap FROM_MS [TO_MS]: longest time without a watchdog feed in
# the window, in milliseconds; with TO_MS the window's ends count as well
# (the shim notes every keep-alive).
max_feed_gap() {
	awk -v from="$1" -v to="${2:-0}" '
		BEGIN { last = from }
		$3 == "F" && $1 >= from && (to == 0 || $1 <= to) { if ($1 - last > max) max = $1 - last; last = $1 }
		END { if (to > 0 && to - last > max) max = to - last; print max + 0 }' "$WDTRACE"
}

# select_returns FROM_MS: how often the supervisor's main loop came back
# from its select since FROM_MS.
select_returns() {
	awk -v from="$1" -v pid="$MON" '$2 == pid && $3 == "R" && $1 >= from { n++ } END { print n + 0 }' "$WDTRACE"
}

# feeds_missed FROM_MS: returns of the supervisor's select since FROM_MS
# that were not followed by a feed before its next select, plus selects
# that would wait longer than a second: 0 means the watchdog was fed at
# least once a second while the main thread was free.
feeds_missed() {
	awk -v from="$1" -v pid="$MON" '
		$2 != pid || $1 < from { next }
		$3 == "S" { if (pending) missed++; pending = 0; if ($4 < 0 || $4 > 1000) missed++ }
		$3 == "R" { pending = 1 }
		$3 == "F" { pending = 0 }
		END { print missed + 0 }' "$WDTRACE"
}

now_ms() { awk '{ printf "%d\n", $1 * 1000 }' /proc/uptime; }

install_main() {
	cp "$TOOL" /bin/main
	mkdir -p /etc/init.d
	cat >/etc/init.d/main <<'SH'
#!/bin/sh
case "$1" in
start) /bin/main & ;;
esac
SH
	chmod +x /etc/init.d/main
}

start_console() {
	: >"$CONSOLE"
	mount -o bind "$CONSOLE" /dev/console || fail "cannot bind /dev/console"
	on_exit stop_console
}
stop_console() {
	umount /dev/console 2>/dev/null
}

start_supervisor() { # program
	on_exit '"$TOOL" remove-ring'
	LD_PRELOAD=$BIN/libmonitor_wdtrace.so "$BIN/$1" || fail "$1 did not start"
	wait_until 10 '[ -e /tmp/monitor_ready ]' || fail "no /tmp/monitor_ready"
	MON=$(pid_of Monitor)
	[ -n "$MON" ] || fail "no process named Monitor"
	"$TOOL" send cmd ENABLE_PRINT 0 >/dev/null || fail "ENABLE_PRINT not sent"
	wait_until 5 'console_has "Monitor: enable print."' || fail "no console output"
}

supervised_pid() { # the pid of the last OMRA_START_DONE
	sed -n 's/.*receive OMRA_START_DONE. pid:\([0-9]*\).*/\1/p' "$CONSOLE" | tail -1
}

# A failure shows the supervisor's last lines as well.
fail() {
	echo "FAIL: $*"
	[ -f "$CONSOLE" ] && tail -30 "$CONSOLE" | sed 's/^/console: /'
	exit 1
}
