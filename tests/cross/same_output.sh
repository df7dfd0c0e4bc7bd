#!/bin/sh
# Runs a test program built for this machine and the same program built for
# the target (through $CAMERA_EMULATOR) with the same arguments, and fails
# unless both print exactly the same.
#
# usage: same_output.sh HOST_PROGRAM TARGET_PROGRAM [ARGS...]
set -eu
host=$1 target=$2
shift 2
[ -x "$host" ] || { echo "same_output: $host is not built (build the native tree first)" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$host" "$@" >"$out/host"
# shellcheck disable=SC2086 # the emulator's words are split on purpose
${CAMERA_EMULATOR:-} "$target" "$@" >"$out/target"
if ! cmp -s "$out/host" "$out/target"; then
	echo "same_output: $(basename "$target") prints differently on the target:"
	diff "$out/host" "$out/target" | head -40
	exit 1
fi
echo "same_output: $(basename "$target"): $(wc -l <"$out/host") lines alike"
