# The field bench's plot: the channel's use as the field grows, measured beside what
# pure ALOHA and non-persistent CSMA expect. Run by the bench's target:
#   gnuplot -e "data='field.tsv'; out='field.png'" bench/field_plot.gp
set terminal pngcairo size 900,560 font "DejaVu Sans,11"
set output out
set title "Beacons sharing one channel: what reaches one locator"
set xlabel "beacons on the field"
set ylabel "share of the time"
set logscale x 2
set xrange [0.8:40]
set xtics (1, 2, 4, 8, 16, 20, 32)
set yrange [0:70]
set format y "%.0f %%"
set grid
set key top left opaque box
plot data index 1 using 1:($2*100) with lines dashtype 3 linewidth 1.5 linecolor "gray40" title "offered: each beacon as it sends alone", \
     data index 1 using 1:($3*100) with lines linewidth 2 linecolor "orange-red" title "pure ALOHA expects (peak 18.4 %)", \
     data index 1 using 1:($4*100) with lines linewidth 2 linecolor "royalblue" title "non-persistent CSMA expects", \
     data index 0 using 1:($3*100) with linespoints pointtype 7 linewidth 1.5 linecolor "gray20" title "measured: sent (air time summed, past the top from 8 on)", \
     data index 0 using 1:($4*100) with linespoints pointtype 5 linewidth 2 linecolor "forest-green" title "measured: taken by the locator"
