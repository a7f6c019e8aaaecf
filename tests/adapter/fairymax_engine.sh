#!/bin/sh
# Debian's fairymax for the plug-in's end-to-end runs, without the lines it
# does not know and crashes on about every second time: the host dialect's
# opening "vorn", and the status request "." of an analysis (a "." that ends
# the edit mode is kept).  A crashed engine tests nothing of the plug-in;
# the plug-in's sending of those lines is tested with the fake engine.
for program in /usr/games/fairymax /usr/bin/fairymax /usr/local/bin/fairymax; do
  [ -x "$program" ] && break
done
editing=
while IFS= read -r line; do
  case "$line" in
    vorn) continue ;;
    edit) editing=1 ;;
    .) [ -n "$editing" ] || continue
       editing= ;;
  esac
  printf '%s\n' "$line"
done | exec "$program" "$@"
