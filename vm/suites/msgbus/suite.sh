# The user-space bus between processes, and with the kernel end: several
# processes (one unprivileged), discovery, routing, failures of peers, log
# records and debug lines. The test program forks its own peers.
load_module kmsgbus
load_module busecho
grep -q '^busecho ' /proc/modules || fail "busecho not loaded"
run msgbus_vm_test --gtest_brief=1
unload_module busecho
unload_module kmsgbus
echo "msgbus ok"
