#!/usr/bin/env bash
# Renders the application icon's PNG sizes from the SVG (rsvg-convert, Debian's librsvg2-bin).
# Run after changing the SVG and commit the PNGs: the build and the package take them as they are.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" com.example.StockPilot.svg -o "hicolor/${size}x${size}.png"
done
