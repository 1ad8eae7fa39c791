# The screen of a run as the golden transcript keeps it: every time line with
# its seconds masked, and of each run of result rows longer than nine the
# first three and the last six, with the count of the rows left out between.
function flush(   i) {
  if (rows <= 9) {
    for (i = 1; i <= rows; i++) print row[i]
  } else {
    for (i = 1; i <= 3; i++) print row[i]
    print "[" rows - 9 " result rows]"
    for (i = rows - 5; i <= rows; i++) print row[i]
  }
  rows = 0
}
/^tempo di calcolo: [-. 0-9D+]+ secondi$/ { flush(); print "tempo di calcolo: # secondi"; next }
/ PRIMO$/ { row[++rows] = $0; next }
{ flush(); print }
END { flush() }
