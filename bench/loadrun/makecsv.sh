# The load benchmarks' CSV file, sourced by run.sh and concurrent.sh (bench_csvreader writes the same
# rows as its "load" file).
makecsv() { # $1 rows, $2 file
  awk -v n="$1" 'BEGIN {
    print "id:K,amount:F,name,city";
    for (i = 0; i < n; i++)
      printf "%d,%.2f,Zoë Ångström %d,Besançon %d\n", i, (i % 100000) / 7.0, i, i % 500
  }' > "$2"
}
