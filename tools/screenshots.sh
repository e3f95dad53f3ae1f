#!/usr/bin/env bash
# Makes the README's pictures: the program in xterm under a virtual X server (Xvfb), after F1.
#   docs/run-typical.png   a run as it shows on today's machines
#   docs/run-rated.png     a run timed with a slowed clock (the test build's calcmeter-test-clock,
#                          whose time of day runs 4000 times as fast as real time)
#   docs/truecolor.png     an xterm whose theme makes black grey and yellow orange: the palette
#                          colours (left) and COLORTERM=truecolor, the PC's own colours (right)
# Needs a build with the tests (tools/test.sh makes build-tests).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-packages.sh xterm xvfb x11-apps imagemagick xfonts-base xdotool
build=${1:-build-tests}
display=:97
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp &
server=$!
trap 'kill "$server"' EXIT
sleep 1
font='-misc-fixed-medium-r-normal--20-200-75-75-c-100-iso10646-1'

# shot OUTPUT [xterm options...] -- ENVIRONMENT... PROGRAM
shot() {
  local output=$1
  shift
  local options=()
  while [ "$1" != "--" ]; do options+=("$1"); shift; done
  shift
  DISPLAY=$display LC_ALL=C.UTF-8 xterm -geometry 80x25+0+0 -u8 -bg black -fg gray -fn "$font" "${options[@]}" \
    -e env "$@" &
  local terminal=$!
  local window
  window=$(DISPLAY=$display xdotool search --sync --pid "$terminal" | head -1)
  DISPLAY=$display xdotool windowfocus --sync "$window"
  sleep 2
  DISPLAY=$display xdotool key --window "$window" F1
  sleep 4
  # Blinking cells are dark half the time: of two pictures a blink phase apart, the brighter.
  DISPLAY=$display xwd -silent -id "$window" | convert xwd:- "$output.a.png"
  sleep 0.25
  DISPLAY=$display xwd -silent -id "$window" | convert xwd:- "$output.b.png"
  if awk "BEGIN{exit !($(convert "$output.a.png" -format '%[fx:mean]' info:) >= $(convert "$output.b.png" -format '%[fx:mean]' info:))}"; then
    mv "$output.a.png" "$output"
    rm "$output.b.png"
  else
    mv "$output.b.png" "$output"
    rm "$output.a.png"
  fi
  DISPLAY=$display xdotool key --window "$window" F10 2>/dev/null || true
  wait "$terminal" || true
  echo "screenshots: $output" >&2
}

shot docs/run-typical.png -- "$build/calcmeter"
shot docs/run-rated.png -- CALCMETER_TEST_CLOCK=10:00:00.00 CALCMETER_TEST_CLOCK_RATE=4000 \
  "$build/tests/program/calcmeter-test-clock"
theme=(-xrm 'XTerm*color0: #4a4a4a' -xrm 'XTerm*color11: #ff9a00' -xrm 'XTerm*color7: #d0d0c0'
  -xrm 'XTerm*color14: #40e0d0')
shot /tmp/calcmeter-themed.png "${theme[@]}" -- "$build/calcmeter"
shot /tmp/calcmeter-truecolor.png "${theme[@]}" -- COLORTERM=truecolor "$build/calcmeter"
convert /tmp/calcmeter-themed.png /tmp/calcmeter-truecolor.png -background white -splice 8x0 +append -chop 8x0 docs/truecolor.png
rm /tmp/calcmeter-themed.png /tmp/calcmeter-truecolor.png
