#!/bin/bash
# Starts the browser on a virtual display with a private session and accessibility bus, and
# walks its accessible tree for controls without a name: once empty, once with an archive open.
# Usage: accessibility_test.sh QUILLMERE QUILLMERE_CLI WALKER
# Exit code 77 (skipped) when the X server or the accessibility pieces are not installed.
set -u
program=$1 cli=$2 walker=$3

skip() {
    echo "SKIP: $*"
    exit 77
}
[ -x /usr/bin/Xvfb ] || skip "Xvfb is not installed"
command -v dbus-daemon >/dev/null || skip "dbus-daemon is not installed"
launcher=
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [ -x "$candidate" ] && launcher=$candidate && break
done
[ -n "$launcher" ] || skip "the AT-SPI bus launcher (at-spi2-core) is not installed"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"

tmp=$(mktemp -d)
pids=()
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$tmp"
}
trap cleanup EXIT

# Settings, recent archives and runtime sockets stay in the test's folder.
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data
export XDG_CACHE_HOME=$tmp/cache XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The X server picks a free display itself and says which.
/usr/bin/Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x900x24 3>"$tmp/display" 2>"$tmp/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { echo "Xvfb did not start:"; cat "$tmp/xvfb.log"; exit 1; }
export DISPLAY=:$(head -n1 "$tmp/display")

cat >"$tmp/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$tmp/run</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$tmp/bus.conf" --nofork --print-address=3 3>"$tmp/bus" 2>"$tmp/bus.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/bus" ] && break; sleep 0.1; done
[ -s "$tmp/bus" ] || { echo "the session bus did not start"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$tmp/bus")

"$launcher" --launch-immediately >"$tmp/launcher.log" 2>&1 &
pids+=($!)

# An archive with a picture, a text and a sound, so that every preview page has been built.
mkdir "$tmp/files"
/usr/bin/python3 - "$tmp/files" <<'PY'
import struct, sys, zlib
folder = sys.argv[1]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + b"\x80\x40\x20" * 16 for _ in range(16))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 2, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
open(f"{folder}/PICTURE.PNG", "wb").write(png)
open(f"{folder}/README.TXT", "w").write("A text member.\n")
PY
(cd "$tmp/files" && "$cli" create "$tmp/SAMPLE.VCT" PICTURE.PNG README.TXT >/dev/null) ||
    { echo "could not build the sample archive"; exit 1; }

failed=0
walk() {
    local label=$1
    shift
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 \
        "$program" --browse "$@" >"$tmp/program.log" 2>&1 &
    local pid=$!
    pids+=($pid)
    echo "== $label"
    timeout 15 /usr/bin/python3 "$walker" Quillmere 10
    local rc=$?
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    if [ "$rc" -ne 0 ]; then
        failed=1
        [ "$rc" -ne 1 ] && { echo "the browser's output:"; cat "$tmp/program.log"; }
    fi
}
walk "the empty browser"
walk "an archive open" "$tmp/SAMPLE.VCT"
exit $failed
