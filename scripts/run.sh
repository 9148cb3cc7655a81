#!/usr/bin/env bash
# Opens StockPilot. Installs what is missing and builds first. When no real shop is configured
# (no STOCKPILOT_INI and no StockPilot.ini beside the program) it starts topsim, the sandbox of
# the open platform, with the demo world on a free port and points StockPilot at it. topsim
# stops when StockPilot exits, and a stop signal to this script (INT, TERM, HUP) ends both, so
# StockPilot never outlives the sandbox it points at. The sandbox's update server offers this
# build under the next build number, signed with the test key pair of tests/update/keys: while
# "在线升级" runs Update, and the StockPilot it starts again, topsim stays up.
#
# The sandbox keeps its state in the data folder (topsim-state/: the shops as uploads changed
# them, the sessions it issued, its clock) and its port (topsim.port) from run to run, so a
# login, a harvested address and an upload survive a restart. A second run.sh while a sandbox
# window is open only brings that window forward and ends.
#
# scripts/run.sh --cli ARGS... runs stockpilot-cli with ARGS on the same data folder and
# settings instead: against the topsim of a sandbox window that is open, else against a topsim
# started for this one command. "{topsim}" in an argument stands for that topsim's address, for
# the sandbox's shop addresses: {topsim}/shop/supplier.taobao.com. Only the command's own
# output reaches stdout; installing, building and the sandbox's notes go to stderr.
set -euo pipefail
cli_args=()
if [ "${1:-}" = "--cli" ]; then
  shift
  cli_args=("$@")
  cli_mode=1
else
  cli_mode=0
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SP_BUILD_DIR:-$root/build}"
if [ "$cli_mode" -eq 1 ]; then
  # stdout belongs to the command (--json, --csv): the build's lines go to stderr.
  bash "$root/scripts/setup.sh" >&2
  bash "$root/scripts/build.sh" >&2
else
  bash "$root/scripts/setup.sh"
  bash "$root/scripts/build.sh"
fi

program="$build/src/app/StockPilot"
cli="$build/src/app/stockpilot-cli"
# Chromium inside the login browser refuses to run as root with its sandbox on.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
if [ -n "${STOCKPILOT_INI:-}" ] || [ -f "$build/src/app/StockPilot.ini" ]; then
  if [ "$cli_mode" -eq 1 ]; then exec "$cli" "${cli_args[@]}"; fi
  exec "$program"
fi

data="${STOCKPILOT_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/StockPilot-sandbox}"
mkdir -p "$data"
ini="$data/StockPilot-sandbox.ini"
# A sandbox that runs already (a window, or a command of another run.sh) serves this data
# folder: a command talks to it; a window started again is only brought forward by StockPilot
# itself (one program per data folder), and nothing of the running sandbox is touched.
if [ -f "$ini" ] && [ -f "$data/topsim.pid" ]; then
  running="$(cat "$data/topsim.pid")"
  if [[ "$running" =~ ^[0-9]+$ ]] && kill -0 "$running" 2>/dev/null &&
    [ "$(readlink "/proc/$running/exe" 2>/dev/null || true)" = "$build/sim/topsim" ]; then
    if [ "$cli_mode" -eq 0 ]; then
      exec env STOCKPILOT_INI="$ini" STOCKPILOT_HOME="$data" "$program"
    fi
    running_base="$(sed -n 's|^GatewayUrl=\(.*\)/router/rest$|\1|p' "$ini" | head -n 1)"
    cli_args=("${cli_args[@]//\{topsim\}/$running_base}")
    exec env STOCKPILOT_INI="$ini" STOCKPILOT_HOME="$data" "$cli" "${cli_args[@]}"
  fi
fi
topsim="$build/sim/topsim"
world="${SP_SANDBOX_WORLD:-$root/sim/worlds/demo}"
out="$data/topsim.out"
# Where the platform has it, a child also gets TERM when this script dies without a chance to
# pass a signal on (kill -9).
on_parent_death=()
if command -v setpriv >/dev/null 2>&1; then on_parent_death=(setpriv --pdeathsig TERM --); fi

topsim_pid=""
program_pid=""
# Asks a child to end, then makes sure it has.
stop_child() {
  local pid="$1"
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
# The process holding a lock file (QLockFile: its first line is the owner's pid) when it is
# one of this build's programs; "在线升级" starts Update and then StockPilot outside this script.
lock_owner() {
  local pid
  pid="$(head -n 1 "$1" 2>/dev/null || true)"
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  kill -0 "$pid" 2>/dev/null || return 1
  [[ "$(readlink "/proc/$pid/exe" 2>/dev/null || true)" == "$build"/* ]] || return 1
  echo "$pid"
}
update_lock="$build/src/app/Update.lock"
program_lock=""
stop_all() {
  stop_child "$program_pid"
  program_pid=""
  local pid
  # A command of stockpilot-cli started neither Update nor a window.
  if [ "$cli_mode" -eq 0 ]; then
    for lock in "$update_lock" "$program_lock"; do
      [ -n "$lock" ] || continue
      if pid="$(lock_owner "$lock")"; then kill -TERM "$pid" 2>/dev/null || true; fi
    done
  fi
  if [ -n "$topsim_pid" ]; then rm -f "$data/topsim.pid"; fi
  stop_child "$topsim_pid"
  topsim_pid=""
}
trap stop_all EXIT
# A background child of a script ignores SIGINT, so every stop signal is passed on as TERM.
trap 'stop_all; exit 130' INT
trap 'stop_all; exit 143' TERM
trap 'stop_all; exit 129' HUP

# What the update server offers: this build under the next build number, signed.
cmake --build "$build" --target StockPilotSandboxRelease >/dev/null
release="$build/sandbox-release/StockPilot"
release_version="$(cat "$build/sandbox-release/VERSION")"
keys="$root/tests/update/keys"

# Starts topsim on port $1 (0: a free one); sets port, or fails when it could not listen.
start_topsim() {
  : >"$out"
  "${on_parent_death[@]}" "$topsim" --world "$world" --state "$data/topsim-state" --port "$1" \
    --program-file "$release" --version-info "$release_version" \
    --signing-key "$keys/publisher-test.key" >"$out" 2>"$data/topsim.err" &
  topsim_pid=$!
  echo "$topsim_pid" >"$data/topsim.pid"
  port=""
  for _ in $(seq 1 100); do
    port="$(sed -n 's/^topsim listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$out" | head -n 1)"
    [ -n "$port" ] && return 0
    if ! kill -0 "$topsim_pid" 2>/dev/null; then
      wait "$topsim_pid" 2>/dev/null || true
      topsim_pid=""
      return 1
    fi
    sleep 0.1
  done
  echo "topsim did not report its port within 10 s" >&2
  exit 1
}
# The port of the last run, so the addresses the data folder holds (harvested item and shop
# addresses) stay valid; another one only when something else took it meanwhile.
saved_port="$(cat "$data/topsim.port" 2>/dev/null || true)"
[[ "$saved_port" =~ ^[0-9]+$ ]] || saved_port=0
if ! start_topsim "$saved_port"; then
  if [ "$saved_port" -eq 0 ] || ! start_topsim 0; then
    echo "topsim did not start:" >&2
    cat "$data/topsim.err" >&2
    exit 1
  fi
  echo "port $saved_port is taken: the sandbox moves to $port" >&2
fi
echo "$port" >"$data/topsim.port"

base="http://127.0.0.1:$port"
cat >"$ini" <<INI
[General]
GatewayUrl=$base/router/rest
ContainerUrl=$base/container
ContainerUrl2=$base/open/container
LoginUrl=$base/member/login.jhtml
OpenPlatformUrl=$base/open
ItemPageUrl=$base/item.htm?id=
MallItemPageUrl=$base/mall/item.htm?id=
ServiceBaseUrl=$base/
UpdateServerUrl=$base
HelpUrl=$base/helpQXN
WebSiteUrl=$base/
UpdatePublisherKey=$(cat "$keys/publisher-test.pub")
ShopAddressHint=沙箱的演示店铺: 源店铺 $base/shop/supplier.taobao.com (店铺类型 普通C店)  目标店铺 $base/shop/myshop.taobao.com (普通C店(新版旺铺))
INI
if [ "$cli_mode" -eq 1 ]; then
  echo "stockpilot-cli sandbox: topsim on $base, data in $data" >&2
  cli_args=("${cli_args[@]//\{topsim\}/$base}")
  status=0
  STOCKPILOT_INI="$ini" STOCKPILOT_HOME="$data" "$cli" "${cli_args[@]}" || status=$?
  exit "$status"
fi
echo "StockPilot sandbox: topsim on $base, data in $data"
echo "Demo shops: the supplier $base/shop/supplier.taobao.com, your shop $base/shop/myshop.taobao.com"
STOCKPILOT_INI="$ini" STOCKPILOT_HOME="$data" "${on_parent_death[@]}" "$program" &
program_pid=$!
program_lock="$data/StockPilot.lock"
status=0
wait "$program_pid" || status=$?
program_pid=""
# After "在线升级" the sandbox serves Update, then the StockPilot it may start again; each takes
# its lock a moment after the one before ends, so the sandbox stops only after 3 s without one.
idle=0
while [ "$idle" -lt 6 ]; do
  if lock_owner "$update_lock" >/dev/null || lock_owner "$program_lock" >/dev/null; then
    idle=0
  else
    idle=$((idle + 1))
  fi
  sleep 0.5
done
exit "$status"
