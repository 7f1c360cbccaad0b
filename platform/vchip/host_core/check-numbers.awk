# Refuses numbers written by hand in the host core's assembly: every offset and
# constant there comes from the generated include (host_core_constants.s), so that
# a change of layout or cost cannot leave the assembly behind. Reads an assembly
# source (.S), or with `strings=1` the string literals of a script that prints
# assembly. Allowed: 0 and 1 (zero, a flag, one less), numeric local labels, and
# digits inside names. Exits 1, naming each line, where anything else is found.

function check(text, line,    rest) {
  rest = text
  gsub(/"/, " ", rest)
  gsub(/\\[tn]/, " ", rest)           # escapes inside the scripts' strings
  gsub(/(^|[^0-9A-Za-z_])[0-9]+[fb]([^0-9A-Za-z_]|$)/, " ", rest)  # local label references
  gsub(/^[ \t]*[0-9]+:/, " ", rest)  # local labels
  gsub(/%?[A-Za-z_.][A-Za-z0-9_.]*/, " ", rest)  # names, registers, directives
  gsub(/(^|[^0-9])[01]([^0-9]|$)/, " ", rest)
  if (rest ~ /[0-9]/) {
    print FILENAME ":" line ": a number written by hand: " text > "/dev/stderr"
    failed = 1
  }
}

{
  text = $0
  if (strings) {
    if (text !~ /^[ \t]*(print|printf)[ \t(]/ && text !~ /[;{][ \t]*print[ \t(]/) next
    # Only what the script prints: its string literals.
    literals = ""
    while (match(text, /"([^"\\]|\\.)*"/)) {
      literals = literals " " substr(text, RSTART, RLENGTH)
      text = substr(text, RSTART + RLENGTH)
    }
    text = literals
  } else {
    sub(/\/\/.*$/, "", text)
    sub(/[ \t]#[^i].*$/, "", text)
    if (text ~ /^[ \t]*#include/) next
  }
  check(text, FNR)
}

END { exit failed }
