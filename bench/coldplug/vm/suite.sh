# The coldplug dry-run walk against udevadm's on the guest's sysfs (a bench
# suite: vm/run-bench build/bench). udevadm is Debian's, with its libraries.
COLDPLUG=$BIN/coldplug UDEVADM=$BIN/udevadm $BIN/bench_coldplug --benchmark_min_time=5
