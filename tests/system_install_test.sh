#!/usr/bin/env bash
# `cmake --install` run by root into the system the build was configured
# for, in a throwaway Debian root (debian_root.sh), never on this machine:
# the port helper gets the group brimo, owner root:brimo, mode 0750 and the
# capability cap_sys_rawio, as the Debian package gives it, and the shipped
# port policy is installed where there is none. Needs root.
#
# usage: system_install_test.sh <source directory> <build directory> <helper path, installed>
#                               <group> <cache directory of Debian roots> <work directory>
#                               <port policy, installed> <port policy, as shipped>
set -euo pipefail
source_dir=$(realpath "$1") build=$(realpath "$2") helper=$3 group=$4 root_cache=$5 work=$6
policy=$7 shipped_policy=$8
mkdir -p "$work"
work=$(realpath "$work")
debian_root=$source_dir/tests/debian_root.sh
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

"$debian_root" prepare "$root_cache" cmake-install cmake adduser libcap2-bin
root=$work/root
"$debian_root" copy "$root_cache" cmake-install "$root"
in_root() { "$debian_root" run --bind "$source_dir" --bind "$build" "$root" "$@"; }

in_root cmake --install "$build" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install failed in the Debian root"; }
[ -f "$root$helper" ] || fail "cmake --install did not install $helper"
grep -q "equivalent to$" "$work/install.log" && grep -q "^root: a member" "$work/install.log" ||
  fail "cmake --install did not say what membership of $group grants: $(cat "$work/install.log")"

gid=$(in_root getent group "$group" | cut -d: -f3 || true)
[ -n "$gid" ] || fail "there is no group $group after cmake --install"
[ -z "$gid" ] || [ "$gid" -lt 1000 ] || fail "the group $group is no system group (gid $gid)"
owner_and_mode=$(in_root stat -c '%U:%G %a' "$helper")
[ "$owner_and_mode" = "root:$group 750" ] || fail "$helper is $owner_and_mode, not root:$group 750"
capabilities=$(in_root getcap "$helper")
[[ "$capabilities" == *"cap_sys_rawio=ep"* ]] || fail "$helper holds '$capabilities', not cap_sys_rawio=ep"

# The shipped port policy, root's alone and readable by the helper, which
# runs as the user.
[ "$(in_root stat -c '%U:%G %a' "$policy" "$(dirname "$policy")" 2>&1)" = \
  "$(printf 'root:root 644\nroot:root 755')" ] ||
  fail "$policy and its directory are $(in_root stat -c '%U:%G %a' "$policy" "$(dirname "$policy")" 2>&1)"
cmp -s "$root$policy" "$shipped_policy" || fail "$policy is not the shipped policy"

# Installing again fails nothing and changes nothing: not the group, and
# not an administrator's own port policy.
printf '378-37A rw\n' >"$root$policy"
in_root cmake --install "$build" >>"$work/install.log" 2>&1 || fail "a second cmake --install failed"
[ "$(in_root getent group "$group" | cut -d: -f3)" = "$gid" ] || fail "the group was made anew"
[ "$(cat "$root$policy")" = 378-37A\ rw ] || fail "a second cmake --install replaced $policy"

# Inside a root, / is no mount point, as in a chroot: the throwaway roots
# cannot be made there, and say why rather than blaming debootstrap.
status=0
said=$(in_root bash "$source_dir/tests/debian_root.sh" run / true 2>&1) || status=$?
{ [ "$status" -ne 0 ] && [[ "$said" == *"/ is not a mount point"* ]]; } ||
  fail "debian_root.sh where / is no mount point ended with status $status and said: $said"

[ "$failures" -gt 0 ] || rm -rf "$root"
[ "$failures" -eq 0 ] || exit 1
echo "cmake --install gives the port helper its group, mode and capability"
