#!/usr/bin/env bash
# The demo: builds if needed, starts the simulated chip and opens the window on it in demo/.
# Without a display it flashes the simulated chip with tarnwell-cli and checks what arrived.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
scripts/install-deps.sh

[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target tarnwell tarnwell-cli tarnwell-chipsim

mkdir -p demo
image=$root/demo/sample-firmware.img
received=$root/demo/received.img
rm -f "$received" demo/chipsim.log
# Random bytes and a readable trailer; the trailer's last byte is not the XMODEM pad 0x1A,
# which the chip strips from the end of an image.
head -c 300000 /dev/urandom > "$image"
printf '\nTARNWELL SAMPLE IMAGE %s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" >> "$image"

# Pacing makes the progress visible. In the window, boot-on-reopen lets the download's port swap
# reach the bootloader after the console was opened, as a board with its boot key held would.
# The flasher opens the port once, without a console first, so there the chip starts in its
# bootloader: a board powered up with its boot key held.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  entry=--boot-on-reopen
else
  entry=--bootloader
fi
build/tarnwell-chipsim "$entry" --pace --image-out "$received" > demo/chipsim.log &
chip=$!
trap 'kill "$chip" 2>/dev/null || true' EXIT

# Its first line is the port; read succeeds only once that line is complete.
port=
until read -r port 2>/dev/null < demo/chipsim.log; do
  kill -0 "$chip" 2>/dev/null || { echo "The simulated chip did not start." >&2; exit 1; }
  sleep 0.1
done
echo "Simulated chip on $port (its events: demo/chipsim.log)"

printf '[upload]\nhex = %s\nport = %s\nSerialBaudRate = 115200\nUpgradeBaudRate = 2000000\n' \
  "$(basename "$image")" "$port" > demo/w800.ini

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Press 打开串口 (open port), then 下载 (download)."
  (cd demo && ../build/tarnwell)
  exit
fi

echo "No display: flashing the simulated chip with tarnwell-cli."
# A pseudo-terminal has no RTS line, so the reset pulse that follows a flash is left out.
status=0
build/tarnwell-cli flash -p "$port" --no-reset "$image" || status=$?
if cmp -s "$image" "$received"; then
  echo "OK: the simulated chip received the sample image unchanged ($(stat -c %s "$image") bytes)."
else
  echo "MISMATCH: demo/received.img differs from demo/sample-firmware.img." >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
