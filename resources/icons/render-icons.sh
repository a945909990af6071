#!/bin/sh
# Renders the hicolor PNGs from the SVG. Run it after changing the SVG and commit the
# results, so that building needs no SVG renderer (needs librsvg2-bin).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
name=io.github.quillot.Quillot
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$here/hicolor/${size}x${size}/apps"
  rsvg-convert --width "$size" --height "$size" --output "$here/hicolor/${size}x${size}/apps/$name.png" \
    "$here/$name.svg"
done
