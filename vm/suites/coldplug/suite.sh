# coldplug on a real sysfs: a dry run over a read-only bind of /sys causes
# no event, and a real run causes one "add" uevent for every path it prints.
COLDPLUG=$BIN/coldplug run coldplug_vm_test
# The program ends with status 0 whatever the options.
$BIN/coldplug -x 2>/dev/null || fail "-x: status $?"
[ "$($BIN/coldplug -h | head -1)" = "Usage: coldplug OPTIONS" ] || fail "-h"
echo "coldplug ok"
