#!/usr/bin/env bash
# Proves the hardware driver and its port helper on x86 port hardware
# emulated by QEMU: boots Debian's cloud kernel with an initramfs of busybox,
# the guest test program, the driver and the helper, installed where the
# program looks for them (the helper root:<group>, mode 0750, with the file
# capability cap_sys_rawio), the port policy as shipped, and users in and out
# of the group. Runs the tests as root without the helper; as root who forks
# a child that gives up root; as a user holding the capability himself; as a
# member of the group through the helper, under the shipped policy, under a
# narrow one, an unsafe one and none at all, with the helper lacking its
# capability or missing; as a non-member, and as a member whose session
# began before he joined; brimo-io, as a member under a policy
# (brimo_io_guest_test.sh); the simulated I/O space shared by a plain
# user's programs; and once more in a kernel booted with
# lockdown=integrity; and the helper's pauses in a guest whose clock counts
# its instructions. Fails, never skips, when QEMU, busybox or the kernel
# cannot be had.
#
# usage: qemu_test.sh <guest test program> <run_as> <hardware driver> <port helper>
#                     <simulated driver> <driver directory of the installed program>
#                     <port policy file> <port policy as shipped> <port group> <kernel>
#                     <work directory> <brimo-io>
set -euo pipefail
test_program=$1 run_as=$2 hardware_driver=$3 helper=$4 simulated_driver=$5 driver_dir=$6
policy=$7 shipped_policy=$8 group=$9 kernel=${10} work=${11} brimo_io=${12}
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

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The helper holds a capability, so it must load nothing at run time beyond
# the libraries it is linked with: no dlopen, and no library search path of
# its own.
if readelf --dyn-syms -W "$helper" | grep -Eqw 'dlopen|dlmopen'; then
  fail "the port helper $helper can load libraries at run time (it uses dlopen)"
fi
if readelf -d "$helper" | grep -Eq 'RUNPATH|RPATH'; then
  fail "the port helper $helper names a library search path of its own"
fi

# The guest's files.
root=$work/initramfs
rm -rf "$root" && mkdir -p "$root"/{bin,dev,etc,proc,sys,tmp,tests,simulated}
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
copy_with_libraries "$helper" "$driver_dir/brimo-port-helper"
copy_with_libraries "$setcap" /bin/setcap
copy_with_libraries "$run_as" /bin/run_as
copy_with_libraries "$brimo_io" /tests/brimo-io
cp "$(dirname "$0")/brimo_io_guest_test.sh" "$root/tests/"
cp "$simulated_driver" "$root/simulated/libzkbrimo.so"
cp "$shipped_policy" "$root/tests/shipped-policy"

# alice is in the group, and this session has it; bob is not in it; carol
# was added to it after her session began.
cat > "$root/etc/passwd" <<'PASSWD'
root:x:0:0:root:/root:/bin/sh
alice:x:1000:1000:Alice:/tmp:/bin/sh
bob:x:1001:1001:Bob:/tmp:/bin/sh
carol:x:1002:1002:Carol:/tmp:/bin/sh
nobody:x:65534:65534:nobody:/nonexistent:/bin/false
PASSWD
cat > "$root/etc/group" <<GROUP
root:x:0:
$group:x:900:alice,carol
alice:x:1000:
bob:x:1001:
carol:x:1002:
nogroup:x:65534:
GROUP
printf 'passwd: files\ngroup: files\n' > "$root/etc/nsswitch.conf"

# What brimo-io writes to the debug console, after the test program's text.
brimo_io_text="brimo-io wrote this under the port policy"
cat > "$root/init" <<INIT
#!/bin/busybox sh
/bin/busybox --install -s /bin
# The files are root's alone, whoever built them: the helper trusts a port
# policy only in directories that no one else may write.
chown -R 0:0 / 2>/dev/null
chmod -R go-w / 2>/dev/null
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t securityfs security /sys/kernel/security
mount -t tmpfs tmp /tmp
chmod 1777 /tmp
helper=$driver_dir/brimo-port-helper
policy=$policy
group=$group
tests=/tests/hardware_port_tests
brimo_io_text='$brimo_io_text'
INIT
cat >> "$root/init" <<'INIT'
run() {
  name=$1; shift
  "$@"
  echo "BRIMO-RUN $name: $?"
}
as_alice() { run_as 1000 1000 900 "$@"; }
chown 0:900 "$helper"
chmod 0750 "$helper"
setcap cap_sys_rawio=ep "$helper"
ship_policy() { cp /tests/shipped-policy "$policy" && chmod 0644 "$policy"; }
mkdir -p "$(dirname "$policy")"
ship_policy
case " $(cat /proc/cmdline) " in
  *" brimo=timing "*)
    run timing as_alice $tests --gtest_filter='ThroughTheHelper.PausesBetweenWritesKeepTheScriptsTime'
    ;;
  *" brimo=lockdown "*)
    run lockdown $tests --gtest_filter='Lockdown.*'
    run lockdown-member as_alice $tests --gtest_filter='Lockdown.*'
    ;;
  *)
    # Root has the ports itself, and needs no helper.
    mv "$helper" "$helper.away"
    run root $tests --gtest_filter='HardwarePorts.*'
    mv "$helper.away" "$helper"
    run fork $tests --gtest_filter='WithoutPrivilege.*'
    # Installed with the capability, run by a user. The loader ignores
    # LD_LIBRARY_PATH for such a program, so the simulated driver named
    # there must not be loaded: the test register would read all ones.
    cp $tests /tmp/capable
    setcap cap_sys_rawio+ep /tmp/capable
    LD_LIBRARY_PATH=/simulated run capability run_as 65534 65534 - /tmp/capable \
      --gtest_filter='HardwarePorts.EveryWidth*:HardwarePorts.TheUart*:HardwarePorts.Refuses*'
    run member as_alice $tests --gtest_filter='HardwarePorts.*:ThroughTheHelper.*'
    run non-member run_as 1001 1001 - $tests --gtest_filter='NotInTheGroup.*'
    run not-in-session run_as 1002 1002 - $tests --gtest_filter='GroupNotInSession.*'
    # The simulated machine that a plain user's programs share, in a runtime
    # directory of his own, needs no privilege: what one brimo-io writes, the
    # next reads, until sim reset.
    mkdir -m 0700 /tmp/runtime-bob && chown 1001:1001 /tmp/runtime-bob
    XDG_RUNTIME_DIR=/tmp/runtime-bob LD_LIBRARY_PATH=/simulated run shared-space \
      run_as 1001 1001 - /bin/sh -c '
        io=/tests/brimo-io
        $io write 0x300 0x5A && written=$($io read 0x300) && $io sim reset &&
          reset=$($io read 0x300) && file=$(stat -c "%a %u" "$XDG_RUNTIME_DIR/brimo-io-space-4") &&
          [ "$written $reset $file" = "&H5A &H0 600 1001" ] ||
          { echo "FAIL: shared space: read &H5A? $written, then &H0? $reset; file 600 1001? $file"
            exit 1; }'
    # brimo-io under a policy of its own, then with that file made unsafe,
    # then without it.
    printf '# brimo-io\nE0-E3 rw\nE9 rw\n3F8-3FE r\n3FF rw\n' > "$policy"
    chmod 0644 "$policy"
    brimo_io_test() {
      as_alice /bin/sh /tests/brimo_io_guest_test.sh /tests/brimo-io "$policy" "$group" \
        "$brimo_io_text" "$1"
    }
    run brimo-io brimo_io_test member
    # brimo-io's own run of a script of 20,000 dword reads at the test
    # device, as root and as alice through the helper, each started the
    # same way and timed by the guest's clock to the microsecond; five
    # rounds, taking turns.
    i=0
    while [ $i -lt 20000 ]; do echo 'read -32 0xE0'; i=$((i + 1)); done >/tmp/reads.txt
    chmod 0644 /tmp/reads.txt
    echo 'read -32 0xE0' >/tmp/read.txt
    chmod 0644 /tmp/read.txt
    now() { adjtimex | awk '/tv_sec/ { s = $2 } /tv_usec/ { u = $2 } END { printf "%d.%06d", s, u }'; }
    io_speed() {  # who, the script, then the command that runs brimo-io as them
      who=$1 script=$2
      shift 2
      start=$(now)
      "$@" /tests/brimo-io run "$script" >/dev/null
      end=$(now)
      echo "BRIMO-IO-SPEED $who: $start $end"
    }
    as_root() { run_as 0 0 - "$@"; }
    for round in 1 2 3 4 5; do
      # The start alone (a script of one read), then the whole script.
      io_speed root-start /tmp/read.txt as_root
      io_speed root /tmp/reads.txt as_root
      io_speed member-start /tmp/read.txt as_alice
      io_speed member /tmp/reads.txt as_alice
    done
    chgrp 900 "$policy"
    chmod 0664 "$policy"
    run brimo-io-unsafe-policy brimo_io_test unsafe-policy
    rm "$policy"
    run brimo-io-missing-policy brimo_io_test missing-policy
    printf '# the parallel port, and the UART for reading\n378-37A rw\n3F8-3FF r\n' > "$policy"
    chmod 0644 "$policy"
    run policy as_alice $tests --gtest_filter='UnderThePolicy.*'
    chgrp 900 "$policy"
    chmod 0664 "$policy"
    run unsafe-policy as_alice $tests --gtest_filter='UnsafePolicy.*'
    rm "$policy"
    run missing-policy as_alice $tests --gtest_filter='MissingPolicy.*'
    ship_policy
    setcap -r "$helper"
    run no-capability as_alice $tests --gtest_filter='HelperWithoutCapability.*'
    rm "$helper"
    run no-helper as_alice $tests --gtest_filter='HelperMissing.*'
    ;;
esac
poweroff -f
INIT
chmod +x "$root/init"
(cd "$root" && find . | "$busybox" cpio -o -H newc 2>/dev/null | gzip -1) > "$work/initramfs.cpio.gz"

boot() {  # mode, console log, debug console file, kernel arguments, QEMU options
  rm -f "$3"
  # shellcheck disable=SC2086  # the options, word by word
  timeout 300 qemu-system-x86_64 -accel tcg ${5:-} -machine pc -m 256M -nodefaults -no-reboot \
    -display none -serial stdio -kernel "$kernel" -initrd "$work/initramfs.cpio.gz" \
    -append "console=ttyS0 panic=-1 quiet $4 brimo=$1" \
    -device pc-testdev -chardev file,id=debugcon,path="$3" \
    -device isa-debugcon,iobase=0xe9,chardev=debugcon > "$2" 2>&1 ||
    die "QEMU failed or timed out (mode $1); see $2"
}

expect_runs() {  # console log, run names
  local log=$1
  shift
  for name in "$@"; do
    grep -q "BRIMO-RUN $name: 0" "$log" || fail "the $name run did not pass; see $log"
  done
  if grep -q "Running 0 tests" "$log"; then fail "a run in $log selected no test"; fi
}

boot normal "$work/console.log" "$work/debugcon.txt" ""
expect_runs "$work/console.log" root fork capability member non-member not-in-session \
  shared-space brimo-io brimo-io-unsafe-policy brimo-io-missing-policy policy unsafe-policy missing-policy \
  no-capability no-helper
grep "FAIL: brimo-io" "$work/console.log" >&2 || true
# Root and alice each write the text once, then alice's brimo-io its own;
# whatever else the runs tried to write there was refused.
text=$("$test_program" --debugcon-text)
printf '%s\n%s\n%s\n' "$text" "$text" "$brimo_io_text" > "$work/debugcon.expected"
cmp -s "$work/debugcon.expected" "$work/debugcon.txt" ||
  fail "the debug console received '$(cat "$work/debugcon.txt" 2>/dev/null)', not '$(cat "$work/debugcon.expected")'"

boot lockdown "$work/console-lockdown.log" "$work/debugcon-lockdown.txt" lockdown=integrity
expect_runs "$work/console-lockdown.log" lockdown lockdown-member

# The helper's pauses once more, in a guest whose clock counts its own
# instructions (a nanosecond each) rather than the host's time: the
# intervals then show what the guest does, not how the host shares its
# processors with QEMU.
boot timing "$work/console-timing.log" "$work/debugcon-timing.txt" "" "-icount shift=0"
expect_runs "$work/console-timing.log" timing

grep -h "unprivileged read:" "$work/console.log" || true
# Runs of steps: root's reads against alice's through the helper, the
# helper's pauses, and a run stopped by SIGINT.
grep -h "BRIMO-PAUSES\|BRIMO-STOP\|BRIMO-SPEED" "$work/console.log" || true
sed -n 's/.*BRIMO-PAUSES/the same by a clock of the guest'"'"'s instructions (-icount shift=0):/p' \
  "$work/console-timing.log"
io_seconds() {  # who: the seconds of brimo-io's best run of the script
  sed -n "s/.*BRIMO-IO-SPEED $1: \([0-9.]*\) \([0-9.]*\).*/\1 \2/p" "$work/console.log" |
    awk '{ t = $2 - $1; if (NR == 1 || t < best) best = t } END { if (NR) printf "%.3f", best }'
}
io_root=$(io_seconds root) io_member=$(io_seconds member)
io_root_start=$(io_seconds root-start) io_member_start=$(io_seconds member-start)
if [ -n "$io_root" ] && [ -n "$io_member" ] && [ -n "$io_root_start" ] && [ -n "$io_member_start" ]; then
  awk -v r="$io_root" -v m="$io_member" -v rs="$io_root_start" -v ms="$io_member_start" 'BEGIN {
    printf "a script of 20000 reads by brimo-io, best of five: member through the helper %.3f s, root %.3f s: %.2f times;", m, r, (r > 0 ? m / r : 0)
    printf " less the start (a script of one read: member %.3f s, root %.3f s): %.2f times\n", ms, rs, (r - rs > 0 ? (m - ms) / (r - rs) : 0) }'
else
  fail "no figures for brimo-io's runs of the script in $work/console.log"
fi
root_ms=$(sed -n 's/.*BRIMO-SPEED uid 0: .*: \([0-9.]*\) ms.*/\1/p' "$work/console.log")
member_ms=$(sed -n 's/.*BRIMO-SPEED uid 1000: .*: \([0-9.]*\) ms.*/\1/p' "$work/console.log")
if [ -n "$root_ms" ] && [ -n "$member_ms" ]; then
  awk -v r="$root_ms" -v m="$member_ms" 'BEGIN {
    printf "20000 reads in runs: member through the helper %.1f ms, root %.1f ms: %.2f times\n", m, r, m / r }'
else
  fail "no speed figures for root's and alice's runs of reads in $work/console.log"
fi
[ "$failures" -eq 0 ] || exit 1
echo "the hardware driver and its port helper work on QEMU's port hardware"
