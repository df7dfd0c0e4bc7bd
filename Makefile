# The two commands of the README, and the benchmark command.
.PHONY: run test bench kbuild clean

run:
	@vm/run-system

test:
	@scripts/test

bench:
	@scripts/bench

# Every kernel module against the installed kernel headers (test tier 2).
kbuild:
	@scripts/kbuild

clean:
	rm -rf build
