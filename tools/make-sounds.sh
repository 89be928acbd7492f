#!/bin/sh
# Makes the program's own event sounds (packaging/sounds/*.wav): short shaped tones, higher for
# paces than for senses, one pitch per chamber, and a low thump for phrenic stimulation.
# Needs sox. Usage: tools/make-sounds.sh [output folder]
set -eu
OUT=${1:-$(cd "$(dirname "$0")/.." && pwd)/packaging/sounds}
mkdir -p "$OUT"
tone() { # NAME FREQUENCY SECONDS GAIN
  sox -n -r 22050 -b 16 -c 1 "$OUT/$1.wav" synth "$3" sine "$2" fade q 0.004 "$3" 0.02 gain "$4"
}
tone APace 1320 0.045 -6
tone ASense 660 0.035 -12
tone RVPace 1760 0.045 -6
tone RVSense 880 0.035 -12
tone LVPace 2090 0.045 -6
tone LVSense 1050 0.035 -12
# Hiccup: a falling low tone.
sox -n -r 22050 -b 16 -c 1 "$OUT/Hiccup.wav" synth 0.14 sine 220-110 fade q 0.01 0.14 0.06 gain -4
ls "$OUT"
