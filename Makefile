# The two commands of the README, and the benchmark command.
.PHONY: run test bench clean

run:
	@scripts/run

test:
	@scripts/test

bench:
	@scripts/bench

clean:
	rm -rf build
