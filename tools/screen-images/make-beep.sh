#!/bin/sh
# Writes the scan-success sound "JQVbeep.wav" into the resource bundle with
# sox: two short sine tones, 16-bit mono at 44.1 kHz, no dither (the output is
# the same on every run).
#
#   tools/screen-images/make-beep.sh resources
set -eu
case "${1:-}" in
  --help) echo "usage: make-beep.sh OUTPUT_FOLDER"; echo "Writes JQVbeep.wav into OUTPUT_FOLDER."; exit 0 ;;
  ""|-*) echo "usage: make-beep.sh OUTPUT_FOLDER" >&2; exit 2 ;;
esac
sox -D -n -r 44100 -b 16 -c 1 "$1/JQVbeep.wav" \
  synth 0.07 sine 1568 : synth 0.11 sine 2093 fade q 0.004 0.11 0.05 gain -4
