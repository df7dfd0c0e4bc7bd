# Helpers every suite.sh gets (sourced by the guest's init before the suite).
# A suite runs under sh -e semantics of its own choosing; a non-zero exit
# status of suite.sh fails it.
#
# However a suite ends (its last line, fail, a signal from the time limit),
# its exit trap stops every process left running, runs the suite's on_exit
# hooks, then unmounts what was mounted and unloads the modules loaded,
# newest first, so the next suite starts from the guest this one found. A
# suite undoes its own work on the way out; one that passed but left a
# process, a mount or a module for the trap fails.
. /t/clean.sh
guest_snapshot
on_exit_hooks=
# on_exit CMD: runs CMD (one shell command line) when the suite ends,
# after its processes are stopped; hooks run newest first.
on_exit() {
	on_exit_hooks="$1
$on_exit_hooks"
}
_suite_exit() {
	_rc=$?
	trap - EXIT
	_undone=0
	guest_stop $$ $PPID || _undone=1
	_stopped=$left_names
	if [ -n "$on_exit_hooks" ]; then
		eval "$on_exit_hooks"
	fi
	guest_unwind || _undone=1
	left_names=$_stopped
	[ $_undone -eq 0 ] || _rc=97
	if [ -n "$left_names$left_modules$left_mounts" ]; then
		echo "suite exit: stopped:$left_names; unmounted: $left_mounts; unloaded:$left_modules"
		if [ $_rc -eq 0 ]; then
			echo "FAIL: the suite left these behind"
			_rc=98
		fi
	fi
	exit $_rc
}
trap _suite_exit EXIT
trap 'exit 143' TERM INT HUP

# Programs named by "bin" lines of the suite's needs file.
BIN=/t/bin
# Modules named by "module" lines.
MODULES=/t/modules

# wait_until SECONDS 'shell condition': succeeds as soon as the condition
# holds, fails when it still does not after SECONDS (a bound for a stuck
# side, not a guess of how long things take: make it generous).
wait_until() {
	_n=0
	while ! eval "$2"; do
		_n=$((_n + 1))
		[ $_n -gt $(($1 * 10)) ] && return 1
		sleep 0.1
	done
}

# fail MESSAGE: ends the suite as failed.
fail() {
	echo "FAIL: $*"
	exit 1
}

# Modules whose licence is not the GPL's: loading one taints the kernel
# with P, which the guest then allows for the rest of the boot.
PROPRIETARY_OK="crv_af"

# load_module NAME [PARAM=VALUE...]: insmod one of our modules. One that
# taints the kernel as proprietary must be in PROPRIETARY_OK.
load_module() {
	_m=$1
	shift
	insmod "$MODULES/$_m.ko" "$@" || fail "insmod $_m"
	if grep -q P "/sys/module/$_m/taint" 2>/dev/null; then
		case " $PROPRIETARY_OK " in
		*" $_m "*) : >/run/taint_proprietary_ok ;;
		*) fail "$_m taints the kernel as proprietary" ;;
		esac
	fi
}

# unload_module NAME
unload_module() {
	rmmod "$1" || fail "rmmod $1"
}

# load_kmod NAME [PARAM=VALUE...]: modprobe a module of the booted kernel
# (named by a "kmod" line), with the modules it depends on.
load_kmod() {
	modprobe "$@" || fail "modprobe $1"
}

# as_user CMD...: runs a command as the unprivileged user "bus" (uid 1000).
# The words are joined into one shell command line.
as_user() {
	su -s /bin/sh -c "export LD_LIBRARY_PATH=/t/lib; $*" bus
}

# slab_objects CACHE...: total active objects of the named slab caches.
slab_objects() {
	_pat=$(echo "$@" | sed 's/ /|/g')
	awk -v pat="^($_pat)\$" '$1 ~ pat { n += $2 } END { print n + 0 }' /proc/slabinfo
}

# kmalloc_objects: active objects of all kmalloc caches together.
kmalloc_objects() {
	awk '$1 ~ /^kmalloc-[0-9]+k?$/ { n += $2 } END { print n + 0 }' /proc/slabinfo
}

# slabs_settle: returns once objects freed after an RCU grace period have
# come back, that is once kmalloc_objects holds still over half a second
# (a busy guest runs its grace periods late), or after 30 s.
slabs_settle() {
	_n=0
	_was=$(kmalloc_objects)
	while [ $_n -lt 60 ]; do
		sleep 0.5
		_now=$(kmalloc_objects)
		[ "$_now" = "$_was" ] && return 0
		_was=$_now
		_n=$((_n + 1))
	done
}

# kmalloc_cycles N LIMIT WHAT CMD...: runs CMD N times between two settled
# kmalloc counts, prints them, and fails the suite when they grew by LIMIT
# or more (one object lost per cycle shows as N; the kernel's own caches
# move the count by some 40 either way).
kmalloc_cycles() {
	_cycles=$1 _limit=$2 _what=$3
	shift 3
	slabs_settle
	_before=$(kmalloc_objects)
	_c=0
	while [ $_c -lt "$_cycles" ]; do
		"$@"
		_c=$((_c + 1))
	done
	slabs_settle
	_after=$(kmalloc_objects)
	echo "kmalloc objects over $_cycles $_what cycles: $_before -> $_after"
	[ $((_after - _before)) -lt "$_limit" ] || fail "kmalloc objects grew by $((_after - _before))"
}

# taint_allowed: the taint bits our modules may set: out-of-tree (4096)
# and unsigned module (8192), and proprietary module (1) once a module of
# PROPRIETARY_OK has set it.
taint_allowed() {
	if [ -e /run/taint_proprietary_ok ]; then echo 12289; else echo 12288; fi
}

# taint_clean: succeeds when the kernel carries no taint bit beyond those.
taint_clean() {
	[ $(($(cat /proc/sys/kernel/tainted) & ~$(taint_allowed))) -eq 0 ]
}

# run NAME [ARGS...]: runs a program of the suite and reports its verdict.
run() {
	_p=$1
	shift
	"$BIN/$_p" "$@" || fail "$_p exited with $?"
}
