#!/bin/bash
# A scripted WinBoard engine for the plug-in's tests.  It writes every line
# it reads to received.txt in its working directory and answers as its
# first argument says:
#   moves     thinks a little on "go" and moves; answers "analyze", "." and "?"
#   dies      prints one thinking line on "go" and ends at once
#   silent    never answers and ignores "quit" (it ends at the end of input)
#   stubborn  like silent, but also ignores the end of its input
#   refuses   knows no "edit": answers it and the lines of a set-up with
#             "Illegal move: LINE", and moves on "go" from its own board
#   forks     starts a helper process of its own (its id in helper.pid), then
#             ignores its input, "quit" and SIGTERM
mode="$1"
: > received.txt
if [ "$mode" = forks ]; then
  sleep 300 &
  echo $! > helper.pid
  trap '' TERM
  while true; do sleep 1; done
fi
if [ "$mode" = stubborn ]; then
  trap '' TERM
  while true; do
    if IFS= read -r line; then printf '%s\n' "$line" >> received.txt; else sleep 0.1; fi
  done
fi
editing=no
while IFS= read -r line; do
  printf '%s\n' "$line" >> received.txt
  # In edit mode "." only ends the edit.
  if [ "$editing" = yes ]; then
    [ "$line" = . ] && editing=no
    continue
  fi
  case "$mode:$line" in
    refuses:edit | "refuses:#" | refuses:c | refuses:. | refuses:[PNBRQK][a-h][1-8])
      printf 'Illegal move: %s\n' "$line" ;;
    refuses:go) printf ' 1 20 0 10 e2e4\nmove e2e4\n' ;;
    *:edit) editing=yes ;;
    moves:go) printf ' 1 20 0 10 e2e4\n 5 15 150 12345 e2e4 e8d7\r\nmove e2e4\n' ;;
    moves:analyze) printf ' 6 30 0 500 e2e3\n' ;;
    moves:.) printf 'stat01: 10 500 6 3 20\n' ;;
    "moves:?") printf 'move e2e3\n' ;;
    dies:go) printf ' 5 20 0 10 e2e4\n'; exit 0 ;;
    silent:quit) ;;
    *:quit) exit 0 ;;
  esac
done
