# The two commands of the README, and the benchmark command.
.PHONY: run test bench kbuild modules modules_install clean

run:
	@vm/run-system

test:
	@scripts/test

bench:
	@scripts/bench

# Every kernel module against every kernel of the test tier (tier 2).
kbuild:
	@TIERS=2 scripts/test

# The deliverable modules for an integrator's kernel: KERNELDIR, ARCH,
# CROSS_COMPILE, KBUILD_EXTRA_SYMBOLS; INSTALL_MOD_PATH (or DESTDIR).
modules:
	@scripts/kbuild --modules

modules_install:
	@scripts/kbuild --install

clean:
	rm -rf build
