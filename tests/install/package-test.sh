#!/usr/bin/env bash
# The Debian package as an administrator meets it: cpack builds it, it passes a reviewer's checks
# (check-package.sh: lintian, no maintainer scripts, hardening-check), its dependencies are the
# ones dpkg-shlibdeps computed, and it is unpacked into a fresh root-owned tree. There an unprivileged user in the lpadmin group, in a network namespace of
# the test's own (simulated devices on its loopback; nothing leaves it), starts each program
# offscreen through its launcher twice: the first run changes the setup tool's discovery address
# on its settings page and moves each main window, the second finds both kept. Afterwards
# nothing of the unpacked tree has changed, and the user's files are in ~/.config/veririd.
#
#   package-test.sh BUILD_DIR SESSION_DRIVER DEVSIM ARVEL_STATE EMMERT_STATE
#
# The programs are driven from inside (session-driver.cpp, preloaded). Needs root (to make the
# tree root's, to make the namespace and to drop to the user); exits 77 (skipped) otherwise.
set -uo pipefail

fail() {
    echo "package test: $*" >&2
    exit 1
}

if [ "${1:-}" = --session ]; then
    session=1
    shift
else
    session=0
fi
[ $# -eq 5 ] || fail "usage: package-test.sh BUILD_DIR SESSION_DRIVER DEVSIM ARVEL_STATE EMMERT_STATE"
build=$1 driver=$2 devsim=$3 arvel_state=$4 emmert_state=$5

user_id=65534 # nobody: an account without rights of its own
discovery_address=127.0.0.77
arvel_address=127.0.0.2
emmert_address=127.0.0.3

# ---- The session, inside the network namespace -------------------------------------------------

if [ "$session" = 1 ]; then
    work=$WORK
    root=$work/root
    home=$work/home
    runtime=$work/runtime
    lpadmin=$(getent group lpadmin | cut -d: -f3)
    pids=()
    trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done' EXIT
    # Loopback for the devices, and a link of two ends inside the namespace: the suite counts
    # the network as connected only while an interface besides loopback is up.
    ip link set lo up && ip link add veririd0 type veth peer name veririd1 &&
        ip link set veririd0 up && ip link set veririd1 up ||
        fail "cannot set up the namespace's network"

    # start_device <name> <address> <state file>: devsim on <address>:9100, once it says READY.
    start_device() {
        local folder=$work/devices/$1
        mkdir -p "$folder"
        cp "$3" "$folder/state.json"
        "$devsim" --listen "$2:9100" --state "$folder/state.json" --log "$folder/devsim.log" \
            >"$folder/out" 2>&1 &
        pids+=("$!")
        for _ in $(seq 1 400); do
            grep -qsx READY "$folder/out" && return 0
            kill -0 "${pids[-1]}" 2>/dev/null || break
            sleep 0.05
        done
        cat "$folder/out" "$folder/devsim.log" >&2
        fail "the simulated device $1 did not start"
    }
    start_device arvel "$arvel_address" "$arvel_state"
    start_device emmert "$emmert_address" "$emmert_state"

    # The user's screen: a desktop's size, so that each window can be moved and stay whole.
    screens=$work/screens.json
    echo '{"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1600, "height": 1200}]}' \
        >"$screens"
    chmod 0644 "$screens"

    # run <name> <steps> <launcher> [argument]: one start of a program as the user, driven by the
    # steps; its report is left in $work/<name>.report.
    run() {
        local name=$1 steps=$2
        shift 2
        local report=$work/$name.report log=$work/$name.log
        rm -f "$report"
        : >"$report"
        chown "$user_id:$user_id" "$report"
        setpriv --reuid="$user_id" --regid="$user_id" --groups="$lpadmin" --inh-caps=-all \
            --no-new-privs -- \
            env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 XDG_RUNTIME_DIR="$runtime" \
            QT_QPA_PLATFORM="offscreen:configfile=$screens" CUPS_SERVER=/nonexistent/cups.sock \
            LD_PRELOAD="$work/session-driver.so" VERIRID_DRIVE="$steps" \
            VERIRID_DRIVE_REPORT="$report" \
            timeout -k 5 150 "$@" >"$log" 2>&1
        local status=$?
        echo "--- $name: $* (exit $status)"
        sed 's/^/    /' "$report"
        if [ $status -ne 0 ] || ! grep -qx done "$report"; then
            sed 's/^/    | /' "$log"
            fail "$name did not run its session"
        fi
    }

    # expect <name> <line>: the report of the last run of <name> holds the line.
    expect() {
        grep -qxF "$2" "$work/$1.report" || fail "$1: expected \"$2\""
    }

    # expect_setting <file> <key=value>: the user's copy of a settings file says so.
    expect_setting() {
        local file=$home/.config/veririd/$1
        [ -f "$file" ] || fail "no user's copy $file"
        tr -d '\r' <"$file" | grep -qxF "$2" || fail "$file does not hold $2"
    }

    run setup "window;add-address $discovery_address;move 140 90;close" "$root/usr/bin/veririd-setup"
    expect_setting Brisolt.ini "DiscoveryIPAddress=$discovery_address"
    run setup "window;addresses;close" "$root/usr/bin/veririd-setup"
    expect setup "window 140 90"
    expect setup "addresses $discovery_address"

    # The device manager needs a printer and a list (without them it says so and ends).
    run devices "window;move 160 100;close" "$root/usr/bin/veririd-devices" \
        "Arvel MFP 4200,IP_$arvel_address,MainProc_Jessent.dll"
    run devices "window;close" "$root/usr/bin/veririd-devices" \
        "Arvel MFP 4200,IP_$arvel_address,MainProc_Jessent.dll"
    expect devices "window 160 100"

    run colour "window;move 180 110;close" "$root/usr/bin/veririd-colour" \
        "Arvel MFP 4200,IP_$arvel_address"
    run colour "window;close" "$root/usr/bin/veririd-colour" "Arvel MFP 4200,IP_$arvel_address"
    expect colour "window 180 110"

    run menu "window;move 200 120;close" "$root/usr/bin/veririd-menu" "Emmert,IP_$emmert_address"
    run menu "window;close" "$root/usr/bin/veririd-menu" "Emmert,IP_$emmert_address"
    expect menu "window 200 120"
    exit 0
fi

# ---- The package and the tree -------------------------------------------------------------------

[ "$(id -u)" = 0 ] || { echo "package test: skipped, it needs root"; exit 77; }
# A package is made from an optimised build with the hardening flags (scripts/package: Release).
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
hardening=$(sed -n 's/^SUITE_HARDENING:[A-Z]*=//p' "$build/CMakeCache.txt")
if [ "$build_type" = Debug ] || [ "$hardening" != ON ]; then
    echo "package test: skipped, the build is $build_type with hardening $hardening"
    exit 77
fi
for tool in cpack lintian hardening-check dpkg-deb setpriv unshare ip getent sha256sum; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs it)"
done
getent group lpadmin >/dev/null || fail "there is no lpadmin group (the cups package makes it)"

work=$(mktemp -d "${TMPDIR:-/tmp}/veririd-package-XXXXXX") || fail "no temp folder"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

echo "=== cpack"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$work"/package/veririd_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single package: ${debs[*]}"
deb=${debs[0]}

echo "=== dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends"
for needed in 'libqt6widgets6 (>=' 'libqt6uitools6 (>=' 'libcups2 (>=' 'libsnmp[0-9]* (>='; do
    grep -q -- "$needed" <<<"$depends" || fail "the package does not depend on $needed"
done

bash "$(dirname "$0")/check-package.sh" "$deb" "$build" || fail "the package check failed"

echo "=== the tree"
root=$work/root
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
for path in usr/lib/veririd/Brisolt usr/lib/veririd/BrisoltENU.html usr/lib/veririd/Brisolt.ini \
    usr/share/veririd/Brisolt.ini usr/share/veririd/ColorImage.bmp \
    usr/share/applications/veririd-setup.desktop \
    usr/share/icons/hicolor/48x48/apps/veririd-setup.png \
    usr/share/icons/hicolor/scalable/apps/veririd-colour.svg; do
    [ -e "$root/$path" ] || fail "the package does not hold $path"
done
for launcher in veririd-setup veririd-devices veririd-colour veririd-menu; do
    [ -x "$root/usr/bin/$launcher" ] || fail "the launcher $launcher does not reach a program"
    [ -f "$root/usr/share/man/man1/$launcher.1.gz" ] || fail "no manual page for $launcher"
done
# The suite folder's data files are links into /usr/share/veririd, and every link reaches a file.
[ -L "$root/usr/lib/veririd/ColorImage.bmp" ] || fail "the colour tool's picture is not a link"
dangling=$(cd "$root" && find usr -type l ! -exec test -e {} \; -print)
[ -z "$dangling" ] || fail "links that reach nothing: $dangling"

owned=$(find "$root" ! -user root -o ! -group root)
[ -z "$owned" ] || fail "not root's: $owned"

# Every entry's kind, mode, owner, link target and contents.
snapshot() {
    (cd "$root" && find . -printf '%y %m %u:%g %p %l\n' | LC_ALL=C sort &&
        find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}
snapshot >"$work/tree-before"

install -m 0644 "$driver" "$work/session-driver.so"
install -d -m 0700 -o "$user_id" -g "$user_id" "$work/home" "$work/runtime"

echo "=== the user's session"
WORK=$work unshare --net -- bash "$0" --session "$@" || fail "the session failed"

echo "=== after the session"
snapshot >"$work/tree-after"
diff "$work/tree-before" "$work/tree-after" || fail "the installed tree changed"
echo "the installed tree is unchanged"
echo "the user's files:"
(cd "$work/home" && find . -type f -printf '    %m %p\n' | LC_ALL=C sort)
outside=$(cd "$work/home" && find . -type f ! -path './.config/veririd/*' ! -path './.cache/*')
[ -z "$outside" ] || fail "files written outside ~/.config/veririd: $outside"
# Copies of the files the programs changed, and of nothing they only read (those keep following
# the shipped ones).
copies=$(cd "$work/home/.config/veririd" && find . -type f ! -name '*.lock' -printf '%P\n' |
    LC_ALL=C sort | tr '\n' ' ')
[ "$copies" = "Brisolt.ini Corvane.ini MenuDefEmmert.ini Tintora.ini " ] ||
    fail "the user's copies are not those of the changed files: $copies"
loose=$(find "$work/home/.config/veririd" -type f ! -perm 0600 ! -name '*.lock')
[ -z "$loose" ] || fail "user's files others may read: $loose"
echo "package test: passed"
