# Sourced by the vm tests: without QEMU the test is skipped (77), unless
# SORREL_REQUIRE_VM is set (CI), when it fails.
if ! command -v qemu-system-x86_64 >/dev/null 2>&1; then
  echo "vm: qemu-system-x86_64 not found (scripts/deps.sh installs it)"
  [ -z "${SORREL_REQUIRE_VM:-}" ] || exit 1
  exit 77
fi
