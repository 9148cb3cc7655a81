#!/usr/bin/env bash
# The Debian packages end to end: builds them (scripts/package.sh), checks them with lintian,
# unpacks both into a fresh root and uses what a user gets there: the programs' versions and
# help, the manual pages against --help, the metainfo, the menu entry, the bash completion,
# the maintainer scripts (on a root of their own, through DPKG_ROOT), Update refusing the
# packaged folder, and StockPilot itself opened on the offscreen platform against the
# packaged topsim. With a build folder as its argument it also installs that build with
# `cmake --install --prefix` into a folder of its own and starts the programs from there.
# Every check that fails is named; the script fails when any did.
set -uo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-}"
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
ok() { echo "ok: $*"; }

debs="$(SP_JOBS="${SP_JOBS:-2}" bash "$src/scripts/package.sh" | grep '\.deb$')" || {
  echo "FAIL: scripts/package.sh"
  exit 1
}
main_deb="$(grep '/stockpilot_' <<<"$debs")"
sandbox_deb="$(grep '/stockpilot-sandbox_' <<<"$debs")"
[ -f "$main_deb" ] && [ -f "$sandbox_deb" ] || { echo "FAIL: packages missing: $debs"; exit 1; }
ok "built $(basename "$main_deb") and $(basename "$sandbox_deb")"

# Depends come from dpkg-shlibdeps: the Qt libraries the programs link appear by package.
depends="$(dpkg-deb -f "$main_deb" Depends)"
for want in libqt6core6 libqt6widgets6 libqt6webenginecore6 libnettle8 passwd; do
  grep -q "$want" <<<"$depends" || fail "Depends lacks $want: $depends"
done
grep -q libqt6core6 <<<"$(dpkg-deb -f "$sandbox_deb" Depends)" || fail "sandbox Depends"

# lintian: clean but for the overrides the packages carry (packaging/debian/*.lintian-overrides).
if lintian --fail-on error,warning --tag-display-limit 0 $debs >"$work/lintian.txt" 2>&1; then
  ok "lintian"
else
  cat "$work/lintian.txt"
  fail "lintian"
fi

root="$work/root"
mkdir -p "$root"
dpkg-deb -x "$main_deb" "$root" && dpkg-deb -x "$sandbox_deb" "$root" || fail "dpkg-deb -x"
prog="$root/opt/stockpilot"
for f in StockPilot stockpilot-cli Update StockPilot.packaged topsim worlds/demo/sellers.json \
  ../../usr/share/applications/com.example.StockPilot.desktop \
  ../../usr/share/metainfo/com.example.StockPilot.metainfo.xml \
  ../../usr/share/icons/hicolor/scalable/apps/com.example.StockPilot.svg \
  ../../usr/share/icons/hicolor/48x48/apps/com.example.StockPilot.png \
  ../../usr/share/man/man1/stockpilot.1.gz ../../usr/share/man/man1/stockpilot-cli.1.gz \
  ../../usr/share/bash-completion/completions/stockpilot-cli \
  ../../usr/lib/systemd/system/stockpilot-sync@.service \
  ../../usr/lib/systemd/system/stockpilot-sync@.timer; do
  [ -e "$prog/$f" ] || fail "not installed: ${f#../../}"
done
dpkg-deb -c "$main_deb" | grep -q 'topsim' && fail "topsim is in the main package"
[ "$(readlink "$root/usr/bin/stockpilot")" = /opt/stockpilot/StockPilot ] || fail "link stockpilot"
[ "$(readlink "$root/usr/bin/stockpilot-cli")" = /opt/stockpilot/stockpilot-cli ] ||
  fail "link stockpilot-cli"
grep -q '^ExecStart=/usr/bin/stockpilot-cli sync --account %I' \
  "$root/usr/lib/systemd/system/stockpilot-sync@.service" || fail "unit's ExecStart"

export QT_QPA_PLATFORM=offscreen
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/stockpilot-package-bus
cli="$prog/stockpilot-cli"
version="$("$cli" --version)"
if [[ "$version" =~ ^stockpilot-cli\ [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+\ \(commit\ [0-9a-z-]+,\ [0-9]{4}-[0-9]{2}-[0-9]{2}\)$ ]]; then
  ok "$version"
else
  fail "stockpilot-cli --version: $version"
fi
"$cli" --help | grep -q '退出码' || fail "stockpilot-cli --help"

# The manual pages render and say what --help says.
for page in stockpilot stockpilot-cli; do
  MANWIDTH=100 man -l "$root/usr/share/man/man1/$page.1.gz" >"$work/$page.txt" 2>"$work/$page.err" &&
    [ -s "$work/$page.txt" ] && [ ! -s "$work/$page.err" ] || fail "man -l $page: $(cat "$work/$page.err")"
done
python3 "$src/packaging/tests/check-manpage.py" "$cli" "$root/usr/share/man/man1/stockpilot-cli.1.gz" ||
  fail "stockpilot-cli(1) differs from --help"
grep -q 'stockpilot-cli' "$work/stockpilot.txt" || fail "stockpilot(1) names stockpilot-cli"

appstreamcli validate --strict --no-net "$root/usr/share/metainfo/com.example.StockPilot.metainfo.xml" ||
  fail "appstreamcli validate"
desktop-file-validate "$root/usr/share/applications/com.example.StockPilot.desktop" ||
  fail "desktop-file-validate"

# The packaged program folder keeps no data: without STOCKPILOT_HOME the user's own folder.
export HOME="$work/user"
unset XDG_DATA_HOME STOCKPILOT_HOME STOCKPILOT_INI
mkdir -p "$HOME"
printf 'pw-8472\n' | "$cli" account add 店铺A >/dev/null || fail "account add"
[ -f "$HOME/.local/share/StockPilot/TBData/TBData.db" ] || fail "data folder of a packaged install"

# Completion: commands, subcommands, option values and account names.
complete_line() {
  (
    PATH="$prog:$PATH"
    # shellcheck disable=SC1091
    source "$root/usr/share/bash-completion/completions/stockpilot-cli"
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _stockpilot_cli
    printf '%s\n' "${COMPREPLY[@]}"
  )
}
expect_completion() {
  local want="$1"
  shift
  local got
  got="$(complete_line "$@" | sort | tr '\n' ' ')"
  [ "$got" = "$want " ] && ok "completion of '$*'" || fail "completion of '$*': '$got', not '$want '"
}
expect_completion "history" stockpilot-cli hi
expect_completion "export show undo" stockpilot-cli history ""
expect_completion "price stock" stockpilot-cli upload ""
expect_completion "full incremental" stockpilot-cli upload stock --mode ""
expect_completion "--dry-run" stockpilot-cli upload stock --dr
expect_completion "店铺A" stockpilot-cli sync --account ""
expect_completion "店铺A" stockpilot-cli account remove ""

# Update in the packaged folder names the package manager's command and touches nothing.
before="$(sha256sum "$prog/StockPilot")"
STOCKPILOT_UPDATE_SCRIPT="$work/update.script" "$prog/Update"
code=$?
[ "$code" -eq 3 ] || fail "Update in the packaged folder ended with $code"
grep -q 'apt install --only-upgrade stockpilot' "$work/update.script.record" ||
  fail "Update does not name the command: $(cat "$work/update.script.record" 2>/dev/null)"
[ "$before" = "$(sha256sum "$prog/StockPilot")" ] || fail "Update changed the program"
ls "$prog" | grep -q '~$' && fail "Update left a file in the program folder"

# The maintainer scripts on a root of their own: postinst makes the user and its folder,
# remove keeps them, purge takes them away.
sys="$work/sysroot"
mkdir -p "$sys/etc" "$work/control"
printf 'root:x:0:0:root:/root:/bin/bash\n' >"$sys/etc/passwd"
printf 'root:x:0:\n' >"$sys/etc/group"
printf 'root:*:19000:0:99999:7:::\n' >"$sys/etc/shadow"
printf 'root:*::\n' >"$sys/etc/gshadow"
dpkg-deb -e "$main_deb" "$work/control"
DPKG_ROOT="$sys" sh "$work/control/postinst" configure || fail "postinst configure"
DPKG_ROOT="$sys" sh "$work/control/postinst" configure || fail "postinst configure, twice"
grep -q '^stockpilot:x:[0-9]*:[0-9]*:StockPilot sync:/var/lib/stockpilot:/usr/sbin/nologin$' "$sys/etc/passwd" ||
  fail "postinst user: $(cat "$sys/etc/passwd")"
[ "$(grep -c '^stockpilot:' "$sys/etc/passwd")" -eq 1 ] || fail "postinst made the user twice"
[ -d "$sys/var/lib/stockpilot" ] || fail "postinst folder"
uid="$(grep '^stockpilot:' "$sys/etc/passwd" | cut -d: -f3)"
[ "$(stat -c %u:%a "$sys/var/lib/stockpilot")" = "$uid:750" ] || fail "postinst folder owner"
DPKG_ROOT="$sys" sh "$work/control/postrm" remove || fail "postrm remove"
grep -q '^stockpilot:' "$sys/etc/passwd" || fail "postrm remove took the user"
DPKG_ROOT="$sys" sh "$work/control/postrm" purge || fail "postrm purge"
grep -q '^stockpilot:' "$sys/etc/passwd" "$sys/etc/group" && fail "postrm purge left the user"
[ -e "$sys/var/lib/stockpilot" ] && fail "postrm purge left the folder"

# StockPilot from the package, against the packaged sandbox, on the offscreen platform. It
# deletes StockPilot.bak~ once its main window has shown.
"$prog/topsim" --port 0 >"$work/topsim.out" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 100); do
  port="$(sed -n 's/^topsim listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/topsim.out")"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "packaged topsim did not start: $(cat "$work/topsim.out")"
base="http://127.0.0.1:$port"
cat >"$work/sandbox.ini" <<INI
[General]
GatewayUrl=$base/router/rest
ContainerUrl=$base/container
ContainerUrl2=$base/open/container
LoginUrl=$base/member/login.jhtml
ItemPageUrl=$base/item.htm?id=
MallItemPageUrl=$base/mall/item.htm?id=
ServiceBaseUrl=$base/
UpdateServerUrl=$base
HelpUrl=$base/helpQXN
WebSiteUrl=$base/
OpenPlatformUrl=$base/open
INI
touch "$prog/StockPilot.bak~"
STOCKPILOT_INI="$work/sandbox.ini" QTWEBENGINE_DISABLE_SANDBOX=1 \
  QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --no-sandbox" "$root/usr/bin/../../opt/stockpilot/StockPilot" \
  >"$work/stockpilot.out" 2>&1 &
gui=$!
pids+=("$gui")
for _ in $(seq 300); do
  [ -e "$prog/StockPilot.bak~" ] || break
  kill -0 "$gui" 2>/dev/null || break
  sleep 0.1
done
if [ -e "$prog/StockPilot.bak~" ]; then
  fail "StockPilot did not show its main window: $(cat "$work/stockpilot.out")"
else
  ok "StockPilot showed its main window"
fi
kill -TERM "$gui" 2>/dev/null
wait "$gui"
code=$?
[ "$code" -eq 0 ] || fail "StockPilot ended with $code: $(tail -5 "$work/stockpilot.out")"

# A portable install into any folder: programs in DIR/lib/stockpilot, relative links in DIR/bin,
# the unit naming that folder's stockpilot-cli.
if [ -n "$build" ]; then
  prefix="$work/prefix with space"
  if cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    "$prefix/bin/stockpilot-cli" --version | grep -q "^stockpilot-cli " || fail "prefix: stockpilot-cli --version"
    [ "$(readlink "$prefix/bin/stockpilot")" = ../lib/stockpilot/StockPilot ] || fail "prefix: link"
    [ -e "$prefix/lib/stockpilot/StockPilot.packaged" ] && fail "prefix: a portable install is marked packaged"
    grep -q "^ExecStart=$prefix/bin/stockpilot-cli " "$prefix/lib/systemd/system/stockpilot-sync@.service" ||
      fail "prefix: unit's ExecStart"
    ok "cmake --install --prefix"
  else
    cat "$work/install.log"
    fail "cmake --install --prefix"
  fi
fi

if [ "$failed" -eq 0 ]; then echo "package test: all checks passed"; fi
exit "$failed"
