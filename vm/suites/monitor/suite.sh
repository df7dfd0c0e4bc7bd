# The supervisor for real: softdog, RTC, processes, /tmp and System V IPC.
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
sleep 1
[ "$(pid_of Monitor | wc -w)" -eq 1 ] || fail "a second supervisor kept running"

step "action 3 without a supervised process: exact name, decoys survive"
cp "$TOOL" /tmp/mainx
cp "$TOOL" /tmp/domain
/tmp/mainx idle &
decoy1=$!
/tmp/domain idle &
decoy2=$!
"$TOOL" send ints 71 109 1 >/dev/null || fail "trigger not sent"
wait_until 10 '[ -n "$(supervised_pid)" ]' || fail "no main application reported in"
MAIN=$(supervised_pid)
kill -0 $decoy1 && kill -0 $decoy2 || fail "a process merely containing 'main' was killed"
exc_lines | grep -q '^109,0,1,[0-9]*$' || fail "no exception line for 109: $(exc_lines)"
console_has "Monitor: receive OMRA_START." || fail "no OMRA_START"
kill $decoy1 $decoy2
echo "main application $MAIN supervised"

step "watchdog fed at least once a second while the main thread is free"
t0=$(now_ms)
sleep 4
gap=$(max_feed_gap $t0 $(now_ms))
echo "longest feed gap over 4 s: ${gap} ms"
[ "$gap" -gt 0 ] && [ "$gap" -le 1300 ] || fail "feed gap $gap ms"
dmesg | grep -q 'softdog: Triggered' && fail "softdog expired"

step "commands from a non-root sender are refused"
as_user "$TOOL" send ints 71 109 1 >/dev/null
as_user "$TOOL" send cmd OMRA_START_DONE 1 >/dev/null
as_user "$TOOL" send ints 70 400 3 0 0 0 >/dev/null
sleep 1
[ "$(grep -c 'Monitor: refuse msg' "$CONSOLE")" -ge 3 ] || fail "refusals not seen"
[ "$(supervised_pid)" = "$MAIN" ] && kill -0 "$MAIN" || fail "a non-root sender changed the supervision"

step "log ring: a record lands, the reader shares the semaphore, a notice every 2048 bytes"
"$TOOL" log 4 hello-ring >/dev/null
"$TOOL" ring | grep -q '^ring: <4>[0-9]*\[LOG\]\[INFO\]hello-ring$' || fail "record not in the ring"
"$TOOL" listen 95 12 >/tmp/notice &
lis=$!
wait_until 5 'grep -q listening /tmp/notice' || fail "listener not up"
sleep 1
"$TOOL" log 4 xxxxxxxxxxxxxxxxxxxx 100 >/dev/null
wait_until 5 'grep -q "^got src=5000 len=12" /tmp/notice' || fail "no LOG_NOTIFY_MSG: $(cat /tmp/notice)"
added=$(sed -n 's/^got src=5000 len=12 \([0-9]*\) .*/\1/p' /tmp/notice | head -1)
echo "notice: $(grep '^got' /tmp/notice | head -1) (bytes added, write offset, evicted)"
[ "$added" -ge 2048 ] && [ "$added" -lt 2200 ] || fail "notice says $added bytes"
kill $lis 2>/dev/null
t0=$(now_ms)
"$TOOL" ring 1500 >/dev/null &
rd=$!
sleep 0.3
"$TOOL" log 4 while-held >/dev/null
wait $rd
wait_until 3 'console_has "wait for semaphore failed."' || fail "held semaphore not noticed"
gap=$(max_feed_gap $t0 $(now_ms))
echo "reader held the semaphore 1.5 s: record dropped, longest feed gap ${gap} ms"
[ "$gap" -le 1300 ] || fail "the held semaphore stalled the main thread ($gap ms)"
"$TOOL" ring | grep -q while-held && fail "a record was added while the reader held the lock"

step "action 1 on bus silence: a killed main application is restarted by its init script"
rm -f /tmp/main_restart
kill -9 "$MAIN"
wait_until 10 '[ -e /tmp/main_restart ] && [ "$(supervised_pid)" != "$MAIN" ]' || fail "not restarted"
has_exc 110 || fail "no exception line for 110"
exc_lines | grep -q '^110,1,0,' || fail "110 line: $(exc_lines)"
MAIN=$(supervised_pid)
echo "restarted as $MAIN"

step "heartbeats stop: event 114 after 37 passes, action 1"
wait_until 5 'console_has "OMRA_START_DONE. pid:$MAIN"'
sleep 1
kill -USR1 "$MAIN"
t0=$(date +%s)
wait_until 40 'has_exc 114' || fail "no event 114"
echo "event 114 after $(($(date +%s) - t0)) s of silence"
wait_until 10 '[ "$(supervised_pid)" != "$MAIN" ]' || fail "not restarted after 114"
kill -0 "$MAIN" 2>/dev/null && fail "the silent process is still there"
MAIN=$(supervised_pid)
# Started from the timer thread, which blocks every signal: the new
# process must not inherit that mask.
grep -q '^SigBlk:[[:space:]]*0*$' /proc/$MAIN/status || fail "restarted main has $(grep SigBlk /proc/$MAIN/status)"

step "stream reports stop: event 108, action 3 respawns /bin/main"
sleep 1
kill -USR2 "$MAIN"
wait_until 40 'has_exc 108' || fail "no event 108"
exc_lines | grep -q '^108,0,1,' || fail "108 line: $(exc_lines)"
wait_until 10 '[ "$(supervised_pid)" != "$MAIN" ]' || fail "not respawned after 108"
OLD=$(supervised_pid)

step "a main application that does not die: actions give up, the watchdog is not fed meanwhile"
"$TOOL" zombie-main >/tmp/zombie &
launcher=$!
wait_until 10 '[ "$(supervised_pid)" != "$OLD" ]' || fail "zombie-main child not supervised"
Z=$(supervised_pid)
kill -9 "$OLD"
"$TOOL" send ints 61 -1 >/dev/null	# stream check off for the rest of the suite
"$TOOL" send ints 70 300 1 0 0 0 >/dev/null
rm -f /tmp/main_restart
t0=$(now_ms)
"$TOOL" send ints 71 300 1 >/dev/null
wait_until 10 'has_exc 300' || fail "no event 300"
sleep 7
t1=$(now_ms)
gap=$(max_feed_gap $t0 $t1)
echo "action 1 on the main thread waited for the process: feed gap ${gap} ms"
[ "$gap" -ge 5000 ] || fail "expected a feed gap while the main thread runs the action ($gap ms)"
[ -e /tmp/main_restart ] && fail "restarted although the process did not die"
[ "$(supervised_pid)" = "$Z" ] || fail "supervision changed"
"$TOOL" send ints 70 301 1 1 1 0 >/dev/null	# module 301, action 1, trips at the 2nd probe
t0=$(now_ms)
wait_until 10 'has_exc 301' || fail "module 301 did not trip"
sleep 8
gap=$(max_feed_gap $t0 $(now_ms))
echo "action 1 on the timer thread, main thread waits for the table lock: feed gap ${gap} ms"
[ "$gap" -ge 4000 ] || fail "expected a feed gap while the timer thread's action holds the lock ($gap ms)"
"$TOOL" send ints 70 301 1 1 0 1 >/dev/null
kill $launcher	# reaps the zombie: gone, so bus silence restarts
wait_until 15 '[ "$(supervised_pid)" != "$Z" ]' || fail "no restart after the zombie was reaped"
MAIN=$(supervised_pid)

step "one-day rule"
now=$(date +%s)
echo "302,$((now - 3600))" >/tmp/exception_reboot
echo "303,$((now - 172800))" >>/tmp/exception_reboot
"$TOOL" send ints 70 302 2 0 0 0 >/dev/null
"$TOOL" send ints 70 303 2 0 0 0 >/dev/null
"$TOOL" listen 72 6 >/tmp/report &
lis=$!
wait_until 5 'grep -q listening /tmp/report'
sleep 1
"$TOOL" send ints 71 302 1 >/dev/null
wait_until 5 'grep -q "^got src=5000 len=0" /tmp/report' || fail "no EXCEPTION_REPORT_MSG"
exc_lines | grep -q '^302,0,0,' || fail "302 line: $(exc_lines)"
kill -0 "$MAIN" || fail "a report-only event killed the application"
"$TOOL" send ints 71 303 1 >/dev/null
wait_until 10 'exc_lines | grep -q "^303,1,0,"' || fail "old request: not restarted"
wait $lis

step "exception file"
exc_lines | grep -v -E '^[0-9]+,[01],[01],[0-9]+$' && fail "malformed exception lines"
[ -e /tmp/exception_file_lock ] && fail "lock file left behind"
exc_lines | sed 's/^/exception_file: /'

step "time zone, RTC"
"$TOOL" send tz CET-1 >/dev/null || fail "time zone not sent"
run monitor_vm_tool rtc

step "the supervisor gone, the watchdog runs out: a log line, not a reset"
kill -9 $(pid_of main) 2>/dev/null
kill -9 "$MON"
wait_until 20 'dmesg | grep -q "softdog: Triggered - Reboot ignored"' || fail "softdog did not expire"
dmesg | grep softdog | tail -2
stop_console
sed -n 's/^/console: /p' "$CONSOLE" | grep -E 'OMRA_START_DONE|exception event|refuse|restart' | head -40
"$TOOL" remove-ring
unload_module kmsgbus
unload_module softdog
unload_module watchdog
echo "monitor suite ok"
