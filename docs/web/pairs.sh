#!/usr/bin/env bash
# Draws each page below with the web view (mochuan-render-page) and with
# headless Chromium at the same width and puts the two side by side in
# docs/web/<name>.png (the web view on the left). Needs the Debian
# documentation packages named beside the pages, chromium and optipng, and a
# built build-test/ (or BUILD=folder).
#
#   docs/web/pairs.sh [name...]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-build-test}
WIDTH=${WIDTH:-720}
HEIGHT=${HEIGHT:-960}
TOOL=${TOOL:-$BUILD/mochuan-render-page}
OUT=docs/web
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name  folder  page  (package)
PAGES=(
  "reference-zh-cn /usr/share/debian-reference ch01.zh-cn.html"        # debian-reference-zh-cn
  "reference-tables-zh-cn /usr/share/debian-reference ch02.zh-cn.html" # debian-reference-zh-cn
  "reference-en /usr/share/debian-reference ch09.en.html"              # debian-reference-en
  "handbook-zh-cn /usr/share/doc/debian-handbook/html/zh-CN apt.html"  # debian-handbook
  "python-tutorial /usr/share/doc/python3-doc/html tutorial/controlflow.html"  # python3-doc
  "python-library /usr/share/doc/python3-doc/html library/stdtypes.html"       # python3-doc
  "git-manual /usr/share/doc/git-doc user-manual.html"                # git-doc
  "sqlite-types /usr/share/doc/sqlite3 datatype3.html"                # sqlite3-doc
  "cmake-language /usr/share/doc/cmake-data/html manual/cmake-language.7.html"  # cmake-doc
  "policy /usr/share/doc/debian-policy/policy.html ch-source.html"    # debian-policy
  "copyright-format /usr/share/doc/debian-policy copyright-format-1.0.html"    # debian-policy
  "cairo-fonts /usr/share/gtk-doc/html/cairo cairo-text.html"         # libcairo2-doc
)

for entry in "${PAGES[@]}"; do
  read -r name root page <<<"$entry"
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
  # A page#fragment is drawn from its target down; Chromium's picture of the
  # whole page above it is cut at the same place (headless screenshots do
  # not scroll to fragments).
  top=$("$TOOL" "$root" "$page" "$WIDTH" "$HEIGHT" "$work/ours.png" | sed -n 's/.*top \([0-9]*\).*/\1/p')
  chromium --headless --no-sandbox --disable-gpu --disable-background-networking --disable-component-update \
    --disable-sync --no-first-run --hide-scrollbars --user-data-dir="$work/profile" \
    --window-size="$WIDTH,$((HEIGHT + ${top:-0}))" --screenshot="$work/chromium.png" "file://$root/${page%%#*}" \
    >/dev/null 2>&1
  "$TOOL" --pair "$work/ours.png" "$work/chromium.png" "$OUT/$name.png" "${top:-0}"
  if command -v optipng >/dev/null 2>&1; then optipng -quiet -o2 "$OUT/$name.png"; fi
  echo "$OUT/$name.png"
done
