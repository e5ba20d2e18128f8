#!/usr/bin/env bash
# Draws the application's icons (resources/icons/*.png) with ImageMagick. The PNGs are checked in; run
# this only to change them.
#   128  the application: a grid of coloured dots
#   310  a single light (the grey-level test)
#   311  round blue button with a play triangle (start)
#   312  the same button with two circling arrows (refresh)
#   313  the same button with a square (stop)
#   314  a network drive with a globe (the adapter)
set -euo pipefail
cd "$(dirname "$0")/icons"
IM=/usr/bin/convert
S=64 # drawn at 64 x 64; the tool bar scales them to 32 x 32

button() { # $1 output, then extra draw arguments
    local out=$1; shift
    "$IM" -size ${S}x${S} xc:none \
        -fill '#1e5fbf' -stroke '#0d3a80' -strokewidth 3 -draw "circle 32,32 32,3" \
        -fill '#4f8fe8' -stroke none -draw "ellipse 32,22 20,12 0,360" \
        "$@" "$out"
}

button 311.png -fill white -stroke none -draw "polygon 24,17 24,47 48,32"
button 313.png -fill white -stroke none -draw "rectangle 20,20 44,44"
button 312.png -fill none -stroke white -strokewidth 5 \
    -draw "arc 16,16 48,48 200,340" -draw "arc 16,16 48,48 20,160" \
    -fill white -stroke none -draw "polygon 44,10 52,26 36,24" -draw "polygon 20,54 12,38 28,40"

"$IM" -size ${S}x${S} xc:none \
    -fill '#9aa3ad' -stroke '#4a525c' -strokewidth 2 -draw "roundrectangle 4,34 60,58 4,4" \
    -fill '#3cd070' -stroke none -draw "circle 50,46 50,42" \
    -fill '#2f8fd8' -stroke '#1a5a90' -strokewidth 2 -draw "circle 26,22 26,3" \
    -fill none -stroke '#d8ecff' -strokewidth 2 -draw "ellipse 26,22 9,19 0,360" \
    -draw "line 7,22 45,22" -draw "line 10,13 42,13" -draw "line 10,31 42,31" \
    314.png

"$IM" -size ${S}x${S} xc:none \
    -fill '#222222' -stroke '#555555' -strokewidth 2 -draw "roundrectangle 2,2 62,62 8,8" \
    -stroke none \
    -fill '#ff3030' -draw "circle 17,17 17,9" -fill '#30ff30' -draw "circle 47,17 47,9" \
    -fill '#3060ff' -draw "circle 17,47 17,39" -fill '#ffffff' -draw "circle 47,47 47,39" \
    128.png

"$IM" -size ${S}x${S} xc:none \
    -fill '#fff2a0' -stroke '#a08000' -strokewidth 3 -draw "circle 32,26 32,6" \
    -fill '#777777' -stroke '#444444' -strokewidth 2 -draw "rectangle 24,44 40,58" \
    310.png
