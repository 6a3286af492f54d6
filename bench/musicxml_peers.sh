#!/bin/sh
# The MusicXML import benchmark beside its peers on the same file: MuseScore 3
# (offscreen, converting to its own format), the Verovio toolkit under
# Node.js (loading the file and laying out every page) and xmllint --noout.
# Each peer's time is its processor time (user + system) on the score minus
# its time on a one-measure file, so start-up is left out; the program's
# time is the benchmark's processor time for import and layout.
#
#   bench/musicxml_peers.sh [score.musicxml] [build folder]
#
# Without a score, the benchmark's generated 22-part score is used. Peers
# that are not installed are left out of the ratios. VEROVIO_NODE_PATH names
# the node_modules folder that holds the npm verovio package.
set -eu
score="${1:-}"
build="${2:-build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ -z "$score" ]; then
  score="$work/generated.musicxml"
  MELVANE_MUSICXML_SAVE="$score" "$build/melvane_bench" --benchmark_filter=MusicXML \
    --benchmark_min_time=0.01 >/dev/null 2>&1
fi

cat > "$work/one.musicxml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="3.1"><part-list><score-part id="P1"><part-name>One</part-name></score-part></part-list>
<part id="P1"><measure number="1"><attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>
<clef><sign>G</sign><line>2</line></clef></attributes><note><pitch><step>C</step><octave>4</octave></pitch>
<duration>4</duration><type>whole</type></note></measure></part></score-partwise>
XML

# Processor seconds of a shell command (its children included), the best of three.
cpu() {
  best=""
  for _ in 1 2 3; do
    t=$(/usr/bin/time -f "%U %S" -o "$work/time" sh -c "$1" >/dev/null 2>&1; awk '{print $1 + $2}' "$work/time")
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best="$t"; fi
  done
  echo "$best"
}

ours=$(MELVANE_MUSICXML_FILE="$score" "$build/melvane_bench" --benchmark_filter=MusicXML \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null \
  | grep '_median' | awk -F, '{print $4 / 1000}')
echo "Melvane import and layout: ${ours} s (processor)"

ratio() {
  name="$1"; full="$2"; one="$3"
  net=$(awk "BEGIN{print $full - $one}")
  echo "$name: ${net} s net (${full} s, start-up ${one} s); Melvane / $name = $(awk "BEGIN{printf \"%.3f\", $ours / ($net > 0 ? $net : 1e-9)}")"
}

if command -v xmllint >/dev/null 2>&1; then
  ratio "xmllint --noout" "$(cpu "xmllint --noout '$score'")" "$(cpu "xmllint --noout '$work/one.musicxml'")"
else
  echo "xmllint: not installed (libxml2-utils)"
fi

if command -v musescore3 >/dev/null 2>&1; then
  ms="QT_QPA_PLATFORM=offscreen musescore3 -o '$work/out.mscz'"
  ratio "MuseScore 3" "$(cpu "$ms '$score'")" "$(cpu "$ms '$work/one.musicxml'")"
else
  echo "MuseScore 3: not installed (musescore3)"
fi

if command -v node >/dev/null 2>&1 && NODE_PATH="${VEROVIO_NODE_PATH:-}" node -e "require('verovio')" 2>/dev/null; then
  cat > "$work/verovio.js" <<'JS'
const verovio = require('verovio');
const fs = require('fs');
verovio.module.onRuntimeInitialized = () => {
  const toolkit = new verovio.toolkit();
  toolkit.loadData(fs.readFileSync(process.argv[2], 'utf8'));
  for (let page = 1; page <= toolkit.getPageCount(); ++page)
    toolkit.renderToSVG(page);
};
JS
  vr="NODE_PATH='${VEROVIO_NODE_PATH:-}' node '$work/verovio.js'"
  ratio "Verovio" "$(cpu "$vr '$score'")" "$(cpu "$vr '$work/one.musicxml'")"
else
  echo "Verovio: not installed (npm verovio under Node.js)"
fi
