# VM suite form of the round-trip benchmark: needs the kernel end, so it
# runs in the guest, from a bench build (vm/run-tests build/bench <suite>
# with this folder staged as a suite).
load_module kmsgbus
$BIN/bench_msgbus_roundtrip --benchmark_min_time=1 2>&1 | grep -v 'sendto error\|send failed'
unload_module kmsgbus
