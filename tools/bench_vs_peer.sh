#!/usr/bin/env bash
# Whole frames of every draw mode beside Mesa's llvmpipe (the peer benchmark), round after round in
# one run, and the medians: mode, ours (ms), peer (ms), peer / ours.
# Usage: tools/bench_vs_peer.sh BENCH_BINARY GLPEER_BINARY PEER_MESH_TXT [ROUNDS] [MESH_INDEX]
#   MESH_INDEX 0 = the 64,000-triangle sphere (the peer's sphere64k), 1 = the sample object
# Threads: ours at the modes' own layouts against LP_NUM_THREADS 2 (modes 0-8), 1 (9-14), 4 (15-20),
# then ours with every processor against llvmpipe's default.
set -euo pipefail
bench="$1" peer="$2" mesh="$3" rounds="${4:-3}" index="${5:-0}"
peerMode() {  # the llvmpipe frame nearest to each of our modes
  case "$1" in
    1|2|10|0|9|11|12|13|14) echo g ;;
    3|4|5|6|7|8) echo t ;;
    15) echo p ;;
    16) echo pt ;;
    *) echo a ;;
  esac
}
peerThreads() { if [ "$1" -le 8 ]; then echo 2; elif [ "$1" -le 14 ]; then echo 1; else echo 4; fi; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for setting in layout all; do
  ourThreads=-1; [ "$setting" = all ] && ourThreads=0
  for round in $(seq "$rounds"); do
    for mode in $(seq 0 20); do
      "$bench" --benchmark_filter="BM_RenderFrame/mesh:$index/mode:$mode/threads:$ourThreads/" \
        --benchmark_min_time=0.5 --benchmark_format=csv 2>/dev/null | awk -F, 'NR>1 {print $3}' >> "$work/ours-$setting-$mode"
      if [ "$setting" = layout ]; then
        env LP_NUM_THREADS="$(peerThreads "$mode")" "$peer" -m "$(peerMode "$mode")" -f 60 "$mesh" | \
          sed -n 's/.*median_ms=\([0-9.]*\).*/\1/p' >> "$work/peer-$setting-$mode"
      else
        env -u LP_NUM_THREADS "$peer" -m "$(peerMode "$mode")" -f 60 "$mesh" | \
          sed -n 's/.*median_ms=\([0-9.]*\).*/\1/p' >> "$work/peer-$setting-$mode"
      fi
    done
  done
  echo "threads: $setting (ours ${ourThreads/-1/layout}, medians of $rounds rounds)"
  echo "| mode | peer frame | ours (ms) | peer (ms) | ratio |"
  echo "|---|---|---|---|---|"
  for mode in $(seq 0 20); do
    o=$(median < "$work/ours-$setting-$mode"); p=$(median < "$work/peer-$setting-$mode")
    awk -v m="$mode" -v f="$(peerMode "$mode")" -v o="$o" -v p="$p" 'BEGIN {printf "| %d | %s | %.2f | %.2f | %.1fx |\n", m, f, o, p, p / o}'
  done
done
