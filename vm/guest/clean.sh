# What the guest looks like between suites, and how it is brought back:
# sourced by the guest's init (between suites) and by lib.sh (each suite's
# exit trap). Only shell builtins run while a scan looks at /proc, so the
# scan itself adds no process to what it finds.

# guest_snapshot: notes the modules and mounts there are now.
guest_snapshot() {
	_snap_modules=" "
	while read -r _m _; do _snap_modules="$_snap_modules$_m "; done </proc/modules
	_snap_mounts="
"
	while read -r _dev _dir _; do _snap_mounts="$_snap_mounts$_dir
"; done </proc/mounts
}

# guest_processes [KEEP_PID...]: sets $left_pids to the user processes
# other than init, pid 2 and the pids given, and $left_names to them with
# their names. Kernel threads are children of pid 2; zombies hold nothing
# and are reaped by their parent or by init.
guest_processes() {
	left_pids=
	left_names=
	_keep=" 1 2 $* "
	for _d in /proc/[0-9]*; do
		_p=${_d#/proc/}
		case "$_keep" in *" $_p "*) continue ;; esac
		_st= _pp= _nm=
		while read -r _k _v _; do
			case $_k in
			Name:) _nm=$_v ;;
			State:) _st=$_v ;;
			PPid:) _pp=$_v; break ;;
			esac
		done 2>/dev/null <"$_d/status"
		[ -z "$_pp" ] || [ "$_pp" = 2 ] || [ "$_st" = Z ] && continue
		left_pids="$left_pids $_p"
		left_names="$left_names $_p($_nm)"
	done
}

# guest_new_modules: sets $left_modules to the modules loaded since the
# snapshot, newest first (the order /proc/modules lists them in).
guest_new_modules() {
	left_modules=
	while read -r _m _; do
		case "$_snap_modules" in *" $_m "*) ;; *) left_modules="$left_modules $_m" ;; esac
	done </proc/modules
}

# guest_new_mounts: sets $left_mounts to the mount points added since the
# snapshot, newest first.
guest_new_mounts() {
	left_mounts=
	while read -r _dev _dir _; do
		case "$_snap_mounts" in *"
$_dir
"*) ;; *) left_mounts="$_dir $left_mounts" ;; esac
	done </proc/mounts
}

# guest_stop [KEEP_PID...]: kills the processes beyond the pids given and
# waits for them to go. Sets $left_pids/$left_names to what it found;
# returns 1 when some would not die.
guest_stop() {
	guest_processes "$@"
	_found_pids=$left_pids
	_found_names=$left_names
	_ok=0
	if [ -n "$left_pids" ]; then
		kill -9 $left_pids 2>/dev/null
		_n=0
		while [ $_n -lt 50 ]; do
			guest_processes "$@"
			[ -z "$left_pids" ] && break
			_n=$((_n + 1))
			sleep 0.1
		done
		[ -n "$left_pids" ] && { echo "guest: processes that will not die:$left_names"; _ok=1; }
	fi
	left_pids=$_found_pids
	left_names=$_found_names
	return $_ok
}

# guest_unwind: unmounts and unloads what came after the snapshot. Sets
# $left_mounts/$left_modules to what it found; returns 1 when something
# stayed.
guest_unwind() {
	_ok=0
	guest_new_mounts
	_found_mounts=$left_mounts
	for _dir in $left_mounts; do umount "$_dir" 2>/dev/null || umount -l "$_dir" 2>/dev/null; done
	guest_new_modules
	_found_modules=$left_modules
	# A module goes once the ones that use it are gone: a few passes.
	_pass=0
	while [ -n "$left_modules" ] && [ $_pass -lt 5 ]; do
		for _m in $left_modules; do rmmod "$_m" 2>/dev/null; done
		guest_new_modules
		_pass=$((_pass + 1))
	done
	[ -n "$left_modules" ] && { echo "guest: modules that will not unload:$left_modules"; _ok=1; }
	left_mounts=$_found_mounts
	left_modules=$_found_modules
	return $_ok
}

# guest_restore [KEEP_PID...]: both; 1 when something could not be undone.
guest_restore() {
	_rest=0
	guest_stop "$@" || _rest=1
	guest_unwind || _rest=1
	return $_rest
}
