#!/usr/bin/env bash
# One bake on two hosts that share nothing but TCP: two network namespaces
# joined by a pair of virtual Ethernet ends, each with a host name of its
# own. mpirun runs in the first and starts the second host's daemon through
# an rsh agent that enters the second namespace; the processes talk over
# TCP only, as on two machines. The bake gives one process's bytes, and a
# process killed on the second host ends it cleanly, named by its host.
# Skipped (status 77, saying why) where namespaces cannot be made.
#
# usage: two_hosts_test.sh RADIOSITY SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"

first=radiosity-a-$$
second=radiosity-b-$$
at_exit 'ip netns del "$first" 2>/dev/null; ip netns del "$second" 2>/dev/null'

if ! ip netns add "$first" 2>"$work/why" || ! ip netns add "$second" 2>>"$work/why"; then
  echo "two_hosts_test: skipped: no network namespaces can be made here ($(head -n 1 "$work/why"))"
  exit 77
fi
ip link add "rad$$a" netns "$first" type veth peer name "rad$$b" netns "$second"
ip -n "$first" addr add 10.213.0.1/24 dev "rad$$a"
ip -n "$second" addr add 10.213.0.2/24 dev "rad$$b"
for ns in "$first" "$second"; do
  ip -n "$ns" link set lo up
done
ip -n "$first" link set "rad$$a" up
ip -n "$second" link set "rad$$b" up

# The rsh agent: `agent HOST COMMAND...` runs the daemon's shell command in
# the second namespace, on a host named hostb.
cat >"$work/agent" <<AGENT
#!/bin/sh
shift
exec ip netns exec $second unshare --uts sh -c "hostname hostb; \$*"
AGENT
chmod +x "$work/agent"
printf '10.213.0.1 slots=1\n10.213.0.2 slots=1\n' >"$work/hosts"

# two_hosts ARGS...: mpirun on both hosts, one process each, TCP only
# (no shared memory between them), in the background with its messages in
# $work/log.
two_hosts() {
  ip netns exec "$first" unshare --uts sh -c 'hostname hosta; exec "$@"' sh \
    mpirun --hostfile "$work/hosts" -np 2 --mca plm_rsh_agent "$work/agent" --mca btl tcp,self \
    --mca btl_tcp_if_include 10.213.0.0/24 --mca oob_tcp_if_include 10.213.0.0/24 "$@" >"$work/log" 2>&1 &
  bake_pid=$!
}

# The bytes of one process.
scene="$source_dir/tests/golden/scene"
"$radiosity" bake --scene "$scene" --seed 31 --out "$work/one" --preview "$work/one/preview.png" \
  >"$work/log" 2>&1 || fail "the bake of one process failed"
two_hosts "$radiosity" bake --scene "$scene" --seed 31 --threads 1 --out "$work/two" --preview "$work/two/preview.png"
status=0
wait "$bake_pid" || status=$?
bake_pid=
[[ $status == 0 ]] || fail "the bake on two hosts ended with status $status"
same_files "$work/one" "$work/two" || fail "not the bytes of one process"

# A process killed on the second host, once the first pass is over.
make_scene "$work/scene" 64
two_hosts "$radiosity" bake --scene "$work/scene" --seed 8 --threads 1 --out "$work/killed"
victim=$(await_rank_bake "$bake_pid" 1 120) || fail "no process of rank 1 found"
[[ $(ip netns identify "$victim") == "$second" ]] || fail "rank 1 does not run on the second host"
await_line "$work/log" '^pass 1/8' 120 "$bake_pid" || fail "the bake did not finish its first pass"
kill -9 "$victim"
status=0
wait "$bake_pid" || status=$?
bake_pid=
[[ $status == 1 ]] || fail "status $status, not 1"
grep -q '^radiosity: rank 1 on host hostb died (signal 9, Killed); the bake ends without light files$' "$work/log" ||
  fail "rank 1 and its host not named"
if compgen -G "$work/killed/light*" >/dev/null; then
  fail "light files written"
fi
echo "two_hosts_test: two hosts over TCP give one process's bytes; a process killed on the second ends the bake"
