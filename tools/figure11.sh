#!/bin/bash
# Draws the benchmark's figure 11 from one run's output: CPU time per second against the
# moves per second the mover reached, for picker, its floor (a frame per refresh) and one
# frame per notice, each pass (the hook alone; the hook and cursor events) its own lines.
#   tools/bench.sh 11 > bench.log; tools/figure11.sh bench.log [docs/figure11.png]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
log=${1:?usage: figure11.sh BENCH_LOG [PNG]}
out=${2:-$root/docs/figure11.png}
data=$(mktemp)
trap 'rm -f "$data"' EXIT
# bench.exe prints "plot PASS MOVES PICKER FLOOR PER-NOTICE" for each rate and pass.
awk '$1 == "plot" { print $2, $3, $4, $5, $6 }' "$log" >"$data"
[ -s "$data" ] || { echo "figure11.sh: no plot lines in $log" >&2; exit 1; }
gnuplot <<GNUPLOT
set terminal pngcairo size 900,600 font ",10"
set output "$out"
set title "Figure 11: a fast mouse, CPU time per second (one run)"
set xlabel "cursor moves per second (as reached)"
set ylabel "CPU time, ms per second"
set key outside bottom center horizontal maxrows 3 spacing 1.2
set grid
set yrange [0:*]
set offsets graph 0.02, graph 0.05, graph 0.08, 0
set xrange [0:*]
hook = "< awk '\$1 == \"hook\"' $data"
both = "< awk '\$1 == \"hook+event\"' $data"
plot hook using 2:5 with linespoints lw 2 pt 9 lc rgb "#b03030" title "one frame per notice, hook", \
     both using 2:5 with linespoints lw 2 pt 8 dt 2 lc rgb "#b03030" title "one frame per notice, hook + event", \
     hook using 2:3 with linespoints lw 2 pt 7 lc rgb "#2050b0" title "picker, hook", \
     both using 2:3 with linespoints lw 2 pt 6 dt 2 lc rgb "#2050b0" title "picker, hook + event", \
     hook using 2:4 with linespoints lw 2 pt 5 lc rgb "#30a040" title "floor (a frame a refresh), hook", \
     both using 2:4 with linespoints lw 2 pt 4 dt 2 lc rgb "#30a040" title "floor, hook + event"
GNUPLOT
echo "wrote $out"
