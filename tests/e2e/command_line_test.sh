#!/usr/bin/env bash
# The command line of the real binary with no display: each case's standard output exactly, a pattern its
# standard error must match (empty: nothing at all on it) and its exit status, with the user's templates read
# from a settings.json that the program never writes.
# Usage: command_line_test.sh <tintwell binary, or tests/windows/wine_app.sh with TINTWELL_WINE_EXE set>
set -euo pipefail
binary=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
export XDG_CONFIG_HOME=$work/config HOME=$work/home
mkdir -p "$XDG_CONFIG_HOME/tintwell" "$HOME"
settings=$XDG_CONFIG_HOME/tintwell/settings.json

good_settings='{
  "shown_forms": ["hex", "kotlin", "oklch", "gone-in-this-version"],
  "templates": [
    {"name": "kotlin", "template": "Color(0x{AHEX})"},
    {"name": "hex", "template": "a built-in name: never used"},
    {"name": "broken", "template": "rgb({r} {q})"},
    {"name": "glsl-percent", "template": "vec3({srgb.r:.2}, {g%}, {{{b}}})"}
  ]
}'
built_in_names='hex
rgb
hsl
hwb
lab
lch
oklab
oklch
display-p3
srgb-linear
swift-uicolor
swiftui
android
qt
xaml
glsl-vec3
glsl-vec4
css-variable'
usage_pattern='^tintwell: .*Usage: tintwell \[--convert COLOR'

# expect STATUS STDOUT STDERR_PATTERN -- ARGUMENTS...   (STDOUT ~PATTERN: a pattern its lines joined by spaces match)
expect() {
  local status=$1 out=$2 err_pattern=$3 got=0
  shift 4
  env -u DISPLAY -u WAYLAND_DISPLAY "$binary" "$@" >"$work/out" 2>"$work/err" || got=$?
  if [[ -n ${TINTWELL_WINE_EXE:-} ]]; then  # the Windows C library writes line ends as CR LF
    sed -i 's/\r$//' "$work/out" "$work/err"
  fi
  local what="tintwell $*"
  [[ $got == "$status" ]] || { echo "FAIL: $what: exit status $got, expected $status"; failures=$((failures + 1)); }
  if [[ $out == '~'* ]]; then
    tr '\n' ' ' <"$work/out" | grep -Eq -- "${out#'~'}" ||
      { echo "FAIL: $what: standard output does not match ${out#'~'}: $(cat "$work/out")"; failures=$((failures + 1)); }
  elif [[ $(cat "$work/out") != "$out" ]]; then
    echo "FAIL: $what: standard output:"
    cat "$work/out"
    echo "--- expected:"
    echo "$out"
    failures=$((failures + 1))
  fi
  if [[ -z $err_pattern ]]; then
    [[ ! -s $work/err ]] || { echo "FAIL: $what: standard error: $(cat "$work/err")"; failures=$((failures + 1)); }
  else
    tr '\n' ' ' <"$work/err" | grep -Eq -- "$err_pattern" ||
      { echo "FAIL: $what: standard error does not match $err_pattern: $(cat "$work/err")"; failures=$((failures + 1)); }
  fi
}

# No settings file: the built-in forms (colorjs.io gives these numbers); a wide colour kept wide, or mapped.
expect 0 '#ab5a9a' '' -- --convert 'lab(50% 40 -20)' --to hex
expect 0 'rgb(51 102 153)' '' -- --convert 'hsl(210 50% 40%)' --to=rgb
expect 0 'lab(50 40 -20)' '' -- --convert='lab(50% 40 -20)' --to lab
expect 0 'Color(0xFFFF8800)' '' -- --convert ff8800 --to android
expect 0 'oklch(0.6486 0.2995 28.96)' '' -- --convert 'color(display-p3 1 0 0 / 1)' --to oklch
expect 0 '#ff0b0c' '' -- --convert 'color(display-p3 1 0 0)' --to hex
expect 0 '~^hex: #336699 rgb: rgb\(51 102 153\) hsl: .* glsl-vec4: vec4\(0\.2, 0\.4, 0\.6, 1\.0\) css-variable: --color: #336699; $' '' -- \
  --convert '#336699'
expect 0 "$built_in_names" '' -- --list-forms

printf '%s' "$good_settings" >"$settings"
expect 0 'Color(0xFF336699)' '' -- --convert '#336699' --to kotlin
expect 0 'vec3(0.20, 40%, {153})' '' -- --convert '#336699' --to glsl-percent
expect 0 '#336699' '' -- --convert '#336699' --to hex
expect 0 "$(printf 'hex: #336699\nkotlin: Color(0xFF336699)\noklch: oklch(0.4993 0.0987 250.43)')" '' -- --convert 336699
expect 0 "$built_in_names
kotlin
broken
glsl-percent" '' -- --list-forms
expect 2 '' '^tintwell: template "broken": unknown placeholder \{q\} $' -- --convert red --to broken
expect 2 '' '^tintwell: no form or template is called "Kotlin" \(tintwell --list-forms lists them\) $' -- \
  --convert red --to Kotlin

# Bad input: the colour, the arguments.
expect 2 '' '^tintwell: Color parsing failed $' -- --convert 'not a colour' --to hex
expect 2 '' '^tintwell: Color parsing failed $' -- --convert 'rgb(1 2)'
expect 2 '' "$usage_pattern" -- --frobnicate
expect 2 '' "$usage_pattern" -- --convert
expect 2 '' "$usage_pattern" -- --to hex
expect 2 '' "$usage_pattern" -- --convert red --list-forms
expect 2 '' "$usage_pattern" -- --convert red --to hex --to rgb
expect 2 '' "$usage_pattern" -- --convert red extra
expect 0 '~^Usage: tintwell .*--list-forms.*Exit status: 0 done, 1 nothing to print, 2 bad input\. $' '' -- --help
expect 0 '~^Usage: tintwell ' '' -- -h --frobnicate

# The colour is data: nothing it says is run or opened.
expect 2 '' 'Color parsing failed' -- --convert "\$(touch $work/ran); touch $work/ran"
expect 2 '' 'Color parsing failed' -- --convert "$settings"
[[ ! -e $work/ran ]] || { echo "FAIL: the colour text was run"; failures=$((failures + 1)); }

# Shown forms that name nothing known: nothing to print.
printf '{"shown_forms": ["gone-in-this-version"]}' >"$settings"
expect 1 '' '' -- --convert red

# A bad settings file is named, the defaults used, and the file left as it is.
printf '{"templates": "not a list"}' >"$settings"
expect 0 '#ff0000' '^tintwell: settings.json is not valid: "templates" is not a list; using the defaults $' -- \
  --convert red --to hex
[[ $(cat "$settings") == '{"templates": "not a list"}' ]] || { echo "FAIL: settings.json changed"; failures=$((failures + 1)); }
leftovers=$(cd "$XDG_CONFIG_HOME/tintwell" && ls -A)
[[ $leftovers == settings.json ]] || { echo "FAIL: the command line wrote into the configuration: $leftovers"; failures=$((failures + 1)); }

if ((failures > 0)); then
  echo "$failures failures"
  exit 1
fi
echo "command line as expected"
