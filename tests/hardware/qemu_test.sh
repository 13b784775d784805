#!/usr/bin/env bash
# Proves the hardware driver on x86 port hardware emulated by QEMU: boots
# Debian's cloud kernel with an initramfs of busybox, the guest test program
# and the driver, installed where the program looks for it; runs the tests as
# root, as an unprivileged user holding only the cap_sys_rawio file
# capability, and once more in a kernel booted with lockdown=integrity.
# Fails, never skips, when QEMU, busybox or the kernel cannot be had.
#
# usage: qemu_test.sh <guest test program> <run_as> <hardware driver> <simulated driver>
#                     <driver directory of the installed program> <kernel> <work directory>
set -euo pipefail
test_program=$1 run_as=$2 hardware_driver=$3 simulated_driver=$4 driver_dir=$5 kernel=$6 work=$7
mkdir -p "$work"
work=$(cd "$work" && pwd)

die() { echo "FAIL: $*" >&2; exit 1; }
command -v qemu-system-x86_64 >/dev/null || die "qemu-system-x86_64 is missing (Debian package qemu-system-x86)"
busybox=/bin/busybox
file -L "$busybox" 2>/dev/null | grep -q 'statically linked' ||
  die "$busybox is not a static busybox (Debian package busybox-static)"
setcap=$(command -v setcap || true)
[ -n "$setcap" ] || setcap=/usr/sbin/setcap
[ -x "$setcap" ] || die "setcap is missing (Debian package libcap2-bin)"

[ -s "$kernel" ] || die "no kernel at $kernel: scripts/test.sh fetches Debian's cloud kernel there"

# The guest's files.
root=$work/initramfs
rm -rf "$root" && mkdir -p "$root"/{bin,dev,proc,sys,tmp,tests,simulated}
cp "$busybox" "$root/bin/busybox"
copy_with_libraries() {  # a dynamic program or library, with everything it loads
  local file=$1 target=$2
  mkdir -p "$root$(dirname "$target")"
  cp "$file" "$root$target"
  ldd "$file" | grep -o '/[^ ]*' | while read -r library; do
    mkdir -p "$root$(dirname "$library")"
    cp -L "$library" "$root$library"
  done
}
copy_with_libraries "$test_program" /tests/hardware_port_tests
copy_with_libraries "$hardware_driver" "$driver_dir/libzkbrimo.so"
copy_with_libraries "$setcap" /bin/setcap
copy_with_libraries "$run_as" /bin/run_as
cp "$simulated_driver" "$root/simulated/libzkbrimo.so"

cat > "$root/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t securityfs security /sys/kernel/security
mount -t tmpfs tmp /tmp
run() {
  name=$1; shift
  "$@"
  echo "BRIMO-RUN $name: $?"
}
case " $(cat /proc/cmdline) " in
  *" brimo=lockdown "*)
    run lockdown /tests/hardware_port_tests --gtest_filter='Lockdown.*'
    ;;
  *)
    run root /tests/hardware_port_tests --gtest_filter='HardwarePorts.*'
    # Alone, so that nothing but the test itself has used the ports before.
    run fork /tests/hardware_port_tests --gtest_filter='WithoutPrivilege.*'
    # Installed with the capability, run by a user. The loader ignores
    # LD_LIBRARY_PATH for such a program, so the simulated driver named
    # there must not be loaded: the test register would read all ones.
    cp /tests/hardware_port_tests /tmp/capable
    setcap cap_sys_rawio+ep /tmp/capable
    LD_LIBRARY_PATH=/simulated run capability run_as 65534 /tmp/capable \
      --gtest_filter='HardwarePorts.EveryWidth*:HardwarePorts.TheUart*:HardwarePorts.Refuses*'
    ;;
esac
poweroff -f
INIT
chmod +x "$root/init"
(cd "$root" && find . | "$busybox" cpio -o -H newc 2>/dev/null | gzip -1) > "$work/initramfs.cpio.gz"

boot() {  # mode, console log, debug console file
  rm -f "$3"
  timeout 300 qemu-system-x86_64 -accel tcg -machine pc -m 256M -nodefaults -no-reboot \
    -display none -serial stdio -kernel "$kernel" -initrd "$work/initramfs.cpio.gz" \
    -append "console=ttyS0 panic=-1 quiet $4 brimo=$1" \
    -device pc-testdev -chardev file,id=debugcon,path="$3" \
    -device isa-debugcon,iobase=0xe9,chardev=debugcon > "$2" 2>&1 ||
    die "QEMU failed or timed out (mode $1); see $2"
}

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_run() {  # console log, run name
  grep -q "BRIMO-RUN $2: 0" "$1" || fail "the $2 run did not pass; see $1"
}

boot normal "$work/console.log" "$work/debugcon.txt" ""
expect_run "$work/console.log" root
expect_run "$work/console.log" fork
expect_run "$work/console.log" capability
"$test_program" --debugcon-text > "$work/debugcon.expected"
cmp -s "$work/debugcon.expected" "$work/debugcon.txt" ||
  fail "the debug console received '$(cat "$work/debugcon.txt" 2>/dev/null)', not '$(cat "$work/debugcon.expected")'"

boot lockdown "$work/console-lockdown.log" "$work/debugcon-lockdown.txt" lockdown=integrity
expect_run "$work/console-lockdown.log" lockdown

grep -h "unprivileged read:" "$work/console.log" || true
[ "$failures" -eq 0 ] || exit 1
echo "the hardware driver works on QEMU's port hardware"
