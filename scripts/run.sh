#!/usr/bin/env bash
# Opens StockPilot. Installs what is missing and builds first. When no real shop is configured
# (no STOCKPILOT_INI and no StockPilot.ini beside the program) it starts topsim, the sandbox of
# the open platform, with the demo world on a free port and points StockPilot at it. topsim
# stops when StockPilot exits, and a stop signal to this script (INT, TERM, HUP) ends both, so
# StockPilot never outlives the sandbox it points at.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SP_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

program="$build/src/app/StockPilot"
# Chromium inside the login browser refuses to run as root with its sandbox on.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
if [ -n "${STOCKPILOT_INI:-}" ] || [ -f "$build/src/app/StockPilot.ini" ]; then
  exec "$program"
fi

data="${STOCKPILOT_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/StockPilot-sandbox}"
mkdir -p "$data"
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
stop_all() {
  stop_child "$program_pid"
  program_pid=""
  stop_child "$topsim_pid"
  topsim_pid=""
}
trap stop_all EXIT
# A background child of a script ignores SIGINT, so every stop signal is passed on as TERM.
trap 'stop_all; exit 130' INT
trap 'stop_all; exit 143' TERM
trap 'stop_all; exit 129' HUP

"${on_parent_death[@]}" "$topsim" --world "$world" --port 0 >"$out" 2>"$data/topsim.err" &
topsim_pid=$!

port=""
for _ in $(seq 1 100); do
  port="$(sed -n 's/^topsim listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$out" | head -n 1)"
  [ -n "$port" ] && break
  if ! kill -0 "$topsim_pid" 2>/dev/null; then
    echo "topsim did not start:" >&2
    cat "$data/topsim.err" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "topsim did not report its port within 10 s" >&2
  exit 1
fi

base="http://127.0.0.1:$port"
ini="$data/StockPilot-sandbox.ini"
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
INI
echo "StockPilot sandbox: topsim on $base, data in $data"
STOCKPILOT_INI="$ini" STOCKPILOT_HOME="$data" "${on_parent_death[@]}" "$program" &
program_pid=$!
status=0
wait "$program_pid" || status=$?
program_pid=""
exit "$status"
