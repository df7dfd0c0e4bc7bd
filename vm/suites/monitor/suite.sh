# The supervisor for real: softdog, RTC, processes, /tmp and System V IPC.
# Every check waits for the line, file or state it expects, with a generous
# bound; what the watchdog feeding needs is read from the shim's trace of
# the main loop, not measured against a clock. Only the actions' own waits
# (the kill wait, a tenth of the product's) are timed, from below.
. "$BIN/monitor_vm_lib.sh"

step() { echo "--- $*"; }
dmesg -c >/dev/null	# the watchdog lines below are this suite's

load_kmod watchdog
load_kmod softdog soft_noboot=1
load_module kmsgbus
install_main
start_console
start_supervisor monitor_fast
step "supervisor $MON up, watchdog opened"

# A second supervisor cannot take handler 5000; its parent has exited 0.
"$BIN/monitor_fast" || fail "second start: parent status $?"
wait_until 30 '[ "$(pid_of Monitor | wc -w)" -eq 1 ]' || fail "a second supervisor kept running"

step "action 3 without a supervised process: exact name, decoys survive"
cp "$TOOL" /tmp/mainx
cp "$TOOL" /tmp/domain
/tmp/mainx idle &
decoy1=$!
/tmp/domain idle &
decoy2=$!
"$TOOL" send ints 71 109 1 >/dev/null || fail "trigger not sent"
wait_until 60 '[ -n "$(supervised_pid)" ]' || fail "no main application reported in"
MAIN=$(supervised_pid)
kill -0 $decoy1 && kill -0 $decoy2 || fail "a process merely containing 'main' was killed"
exc_lines | grep -q '^109,0,1,[0-9]*$' || fail "no exception line for 109: $(exc_lines)"
console_has "Monitor: receive OMRA_START." || fail "no OMRA_START"
kill $decoy1 $decoy2
echo "main application $MAIN supervised"

step "watchdog fed after every return of the 1-second select while the main thread is free"
t0=$(now_ms)
wait_until 60 '[ "$(select_returns $t0)" -ge 5 ]' || fail "the main loop does not come round"
missed=$(feeds_missed $t0)
echo "$(select_returns $t0) returns of the select, $missed without a feed; longest feed gap $(max_feed_gap $t0) ms"
[ "$missed" -eq 0 ] || fail "$missed select returns without a feed (or a wait above 1 s)"
dmesg | grep -q 'softdog: Triggered' && fail "softdog expired"

step "commands from a non-root sender are refused"
refused=$(grep -c 'Monitor: refuse msg' "$CONSOLE")
as_user "$TOOL" send ints 71 109 1 >/dev/null
as_user "$TOOL" send cmd OMRA_START_DONE 1 >/dev/null
as_user "$TOOL" send ints 70 400 3 0 0 0 >/dev/null
wait_until 30 '[ "$(grep -c "Monitor: refuse msg" "$CONSOLE")" -ge $((refused + 3)) ]' || fail "refusals not seen"
[ "$(supervised_pid)" = "$MAIN" ] && kill -0 "$MAIN" || fail "a non-root sender changed the supervision"

step "supervision is claimed only by root or by /bin/main itself: a non-root impostor is refused"
# Another program naming its own pid: both claims refused, nothing changes.
cp "$TOOL" /tmp/impostor
refused=$(grep -c 'Monitor: refuse msg(38)' "$CONSOLE")
as_user /tmp/impostor send cmd OMRA_START_DONE self >/dev/null
as_user /tmp/impostor send cmd OMRA_NO_RESTART self >/dev/null
wait_until 30 '[ "$(grep -c "Monitor: refuse msg(38)" "$CONSOLE")" -ge $((refused + 2)) ]' ||
	fail "the impostor's claims were not refused"
console_has "receive OMRA_NO_RESTART" && fail "an impostor ended the supervision"
[ "$(supervised_pid)" = "$MAIN" ] || fail "an impostor took over the supervision"
grep 'Monitor: refuse msg(38)' "$CONSOLE" | tail -2 | sed 's/^/  /' 

step "log ring: a record lands, the reader shares the semaphore, a notice every 2048 bytes"
"$TOOL" log 4 hello-ring >/dev/null
wait_until 30 '"$TOOL" ring | grep -q "^ring: <4>[0-9]*\[LOG\]\[INFO\]hello-ring$"' || fail "record not in the ring"
# The listener's advertise reaches the supervisor before the records do.
"$TOOL" listen 95 600 >/tmp/notice &
lis=$!
wait_until 30 'grep -q listening /tmp/notice' || fail "listener not up"
"$TOOL" log 4 xxxxxxxxxxxxxxxxxxxx 100 >/dev/null
wait_until 30 'grep -q "^got src=5000 len=12" /tmp/notice' || fail "no LOG_NOTIFY_MSG: $(cat /tmp/notice)"
added=$(sed -n 's/^got src=5000 len=12 \([0-9]*\) .*/\1/p' /tmp/notice | head -1)
echo "notice: $(grep '^got' /tmp/notice | head -1) (bytes added, write offset, evicted)"
[ "$added" -ge 2048 ] && [ "$added" -lt 2200 ] || fail "notice says $added bytes"
kill $lis 2>/dev/null
# A reader holds the semaphore until told: the record is dropped after the
# bounded wait, and the main loop goes on feeding while the reader holds.
mkfifo /tmp/ringhold
"$TOOL" ring hold </tmp/ringhold >/tmp/ringheld &
rd=$!
exec 4>/tmp/ringhold
wait_until 30 'grep -q "^ring: held" /tmp/ringheld' || fail "the reader did not take the semaphore"
"$TOOL" log 4 while-held >/dev/null
wait_until 30 'console_has "wait for semaphore failed."' || fail "held semaphore not noticed"
t0=$(now_ms)
wait_until 60 '[ "$(select_returns $t0)" -ge 3 ]' || fail "the held semaphore stalled the main loop"
[ "$(feeds_missed $t0)" -eq 0 ] || fail "the main loop stopped feeding while the reader held the semaphore"
exec 4>&-
wait $rd
echo "reader held the semaphore: record dropped, the main loop fed on ($(select_returns $t0) returns meanwhile)"
"$TOOL" ring | grep -q while-held && fail "a record was added while the reader held the lock"

step "action 1 on bus silence: a killed main application is restarted by its init script"
rm -f /tmp/main_restart
kill -9 "$MAIN"
wait_until 60 '[ -e /tmp/main_restart ] && [ "$(supervised_pid)" != "$MAIN" ]' || fail "not restarted"
has_exc 110 || fail "no exception line for 110"
exc_lines | grep -q '^110,1,0,' || fail "110 line: $(exc_lines)"
MAIN=$(supervised_pid)
echo "restarted as $MAIN"

step "heartbeats stop: event 114 after 37 passes, action 1"
# The check counts once the supervisor has seen a heartbeat of this pid.
wait_until 60 'console_has "main: pid $MAIN first heartbeat sent"' || fail "no heartbeat from $MAIN"
kill -USR1 "$MAIN"
t0=$(date +%s)
wait_until 120 'has_exc 114' || fail "no event 114"
echo "event 114 after $(($(date +%s) - t0)) s of silence"
wait_until 60 '[ "$(supervised_pid)" != "$MAIN" ]' || fail "not restarted after 114"
kill -0 "$MAIN" 2>/dev/null && fail "the silent process is still there"
MAIN=$(supervised_pid)
# Started from the timer thread, which blocks every signal: the new
# process must not inherit that mask.
grep -q '^SigBlk:[[:space:]]*0*$' /proc/$MAIN/status || fail "restarted main has $(grep SigBlk /proc/$MAIN/status)"

step "stream reports stop: event 108, action 3 respawns /bin/main"
kill -USR2 "$MAIN"
wait_until 120 'has_exc 108' || fail "no event 108"
exc_lines | grep -q '^108,0,1,' || fail "108 line: $(exc_lines)"
wait_until 60 '[ "$(supervised_pid)" != "$MAIN" ]' || fail "not respawned after 108"
OLD=$(supervised_pid)

step "a main application that does not die: actions give up, the watchdog is not fed meanwhile"
"$TOOL" zombie-main >/tmp/zombie &
launcher=$!
wait_until 60 '[ "$(supervised_pid)" != "$OLD" ]' || fail "zombie-main child not supervised"
Z=$(supervised_pid)
kill -9 "$OLD"
"$TOOL" send ints 61 -1 >/dev/null	# stream check off for the rest of the suite
"$TOOL" send ints 70 300 1 0 0 0 >/dev/null
rm -f /tmp/main_restart
t0=$(now_ms)
"$TOOL" send ints 71 300 1 >/dev/null
wait_until 60 'has_exc 300' || fail "no event 300"
# The action waits 6 s for the process on the main thread, then gives up:
# the feeds stop that long and come back.
wait_until 120 '[ "$(max_feed_gap $t0)" -ge 5000 ]' ||
	fail "expected a feed gap while the main thread runs the action ($(max_feed_gap $t0) ms)"
echo "action 1 on the main thread waited for the process: feed gap $(max_feed_gap $t0) ms"
[ -e /tmp/main_restart ] && fail "restarted although the process did not die"
[ "$(supervised_pid)" = "$Z" ] || fail "supervision changed"
"$TOOL" send ints 70 301 1 1 1 0 >/dev/null	# module 301, action 1, trips at the 2nd probe
t0=$(now_ms)
wait_until 60 'has_exc 301' || fail "module 301 did not trip"
wait_until 120 '[ "$(max_feed_gap $t0)" -ge 4000 ]' ||
	fail "expected a feed gap while the timer thread's action holds the lock ($(max_feed_gap $t0) ms)"
echo "action 1 on the timer thread, main thread waits for the table lock: feed gap $(max_feed_gap $t0) ms"
"$TOOL" send ints 70 301 1 1 0 1 >/dev/null
kill $launcher	# reaps the zombie: gone, so bus silence restarts
wait_until 60 '[ "$(supervised_pid)" != "$Z" ]' || fail "no restart after the zombie was reaped"
MAIN=$(supervised_pid)

step "one-day rule"
now=$(date +%s)
echo "302,$((now - 3600))" >/tmp/exception_reboot
echo "303,$((now - 172800))" >>/tmp/exception_reboot
"$TOOL" send ints 70 302 2 0 0 0 >/dev/null
"$TOOL" send ints 70 303 2 0 0 0 >/dev/null
"$TOOL" listen 72 600 >/tmp/report &
lis=$!
wait_until 30 'grep -q listening /tmp/report' || fail "listener not up"
"$TOOL" send ints 71 302 1 >/dev/null
wait_until 30 'grep -q "^got src=5000 len=0" /tmp/report' || fail "no EXCEPTION_REPORT_MSG"
exc_lines | grep -q '^302,0,0,' || fail "302 line: $(exc_lines)"
kill -0 "$MAIN" || fail "a report-only event killed the application"
"$TOOL" send ints 71 303 1 >/dev/null
wait_until 60 'exc_lines | grep -q "^303,1,0,"' || fail "old request: not restarted"
kill $lis
wait $lis 2>/dev/null

step "exception file"
exc_lines | grep -v -E '^[0-9]+,[01],[01],[0-9]+$' && fail "malformed exception lines"
[ -e /tmp/exception_file_lock ] && fail "lock file left behind"
exc_lines | sed 's/^/exception_file: /'

step "time zone, RTC"
"$TOOL" send tz CET-1 >/dev/null || fail "time zone not sent"
run monitor_vm_tool rtc

step "a main application of another user, running /bin/main, claims supervision and ends it"
wait_until 60 '[ -n "$(supervised_pid)" ] && kill -0 "$(supervised_pid)"' || fail "nobody supervised"
OLD=$(supervised_pid)
as_user /bin/main &
wait_until 60 '[ "$(supervised_pid)" != "$OLD" ]' || fail "the non-root main application was not accepted"
U=$(supervised_pid)
grep -q '^Uid:[[:space:]]*1000[[:space:]]' /proc/$U/status || fail "the supervised $U does not run as uid 1000"
echo "non-root /bin/main $U supervised"
kill -HUP "$U"
wait_until 60 'console_has "receive OMRA_NO_RESTART"' || fail "its OMRA_NO_RESTART was not accepted"
echo "its OMRA_NO_RESTART ended the supervision"

step "the supervisor gone, the watchdog runs out: a log line, not a reset"
kill -9 $(pid_of main) 2>/dev/null
kill -9 "$MON"
wait_until 60 'dmesg | grep -q "softdog: Triggered - Reboot ignored"' || fail "softdog did not expire"
dmesg | grep softdog | tail -2
stop_console
sed -n 's/^/console: /p' "$CONSOLE" | grep -E 'OMRA_START_DONE|exception event|refuse|restart' | head -40
"$TOOL" remove-ring
unload_module kmsgbus
unload_module softdog
unload_module watchdog
echo "monitor suite ok"
