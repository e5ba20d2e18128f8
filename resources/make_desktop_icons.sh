#!/usr/bin/env bash
# Draws the desktop icons of Lumagrid in the hicolor theme's sizes (resources/desktop/icons/...) and the
# scalable SVG beside them: the application's picture (resources/icons/128.png), a grid of four coloured
# dots on a dark tile. The files are checked in; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")/desktop"
IM=/usr/bin/convert
name=org.lumagrid.Lumagrid
mkdir -p icons/hicolor/scalable/apps
cat > icons/hicolor/scalable/apps/$name.svg <<'SVG'
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 64 64">
  <rect x="2" y="2" width="60" height="60" rx="8" ry="8" fill="#222222" stroke="#555555" stroke-width="2"/>
  <circle cx="17" cy="17" r="8" fill="#ff3030"/>
  <circle cx="47" cy="17" r="8" fill="#30ff30"/>
  <circle cx="17" cy="47" r="8" fill="#3060ff"/>
  <circle cx="47" cy="47" r="8" fill="#ffffff"/>
</svg>
SVG
# The same drawing at 256 x 256 (four times the SVG's units), scaled down for the smaller sizes.
big=$(mktemp --suffix=.png)
trap 'rm -f "$big"' EXIT
"$IM" -size 256x256 xc:none \
    -fill '#222222' -stroke '#555555' -strokewidth 8 -draw "roundrectangle 8,8 248,248 32,32" \
    -stroke none \
    -fill '#ff3030' -draw "circle 68,68 68,36" -fill '#30ff30' -draw "circle 188,68 188,36" \
    -fill '#3060ff' -draw "circle 68,188 68,156" -fill '#ffffff' -draw "circle 188,188 188,156" \
    "$big"
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p icons/hicolor/${size}x${size}/apps
    "$IM" "$big" -resize ${size}x${size} -strip PNG32:icons/hicolor/${size}x${size}/apps/$name.png
done
