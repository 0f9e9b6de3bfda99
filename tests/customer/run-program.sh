#!/bin/sh
# Inside the customer's session (tools/as-customer.sh --display): starts the
# program with the given arguments and reports what the customer saw.
#   run-program.sh OUT_DIR SECONDS PROGRAM [ARGUMENTS]
# Waits up to SECONDS for an error message box ("Greška"); when one shows,
# saves a picture of the screen as OUT_DIR/box.png, answers it with Enter and
# waits for the program to end. Writes OUT_DIR/result: "box" or "no-box", then
# "exit N" (the program's status; 128+signal when it was killed, as after an
# abort), or "running" when it was still running at the end (then ended by its id).
out=$1
seconds=$2
shift 2
"$@" >"$out/stdout" 2>"$out/stderr" &
program=$!
box=""
ticks=0
while [ "$ticks" -lt $((seconds * 10)) ] && kill -0 "$program" 2>/dev/null; do
  box=$(xdotool search --onlyvisible --name '^Greška$' 2>/dev/null | head -n 1)
  [ -n "$box" ] && break
  sleep 0.1
  ticks=$((ticks + 1))
done
if [ -n "$box" ]; then
  echo box >"$out/result"
  # The box is painted a moment after it is mapped.
  sleep 0.5
  import -window root "$out/box.png" 2>/dev/null || true
  xdotool windowfocus --sync "$box" 2>/dev/null
  xdotool key --clearmodifiers Return 2>/dev/null
  ticks=0
  while [ "$ticks" -lt 100 ] && kill -0 "$program" 2>/dev/null; do
    sleep 0.1
    ticks=$((ticks + 1))
  done
else
  echo no-box >"$out/result"
fi
if kill -0 "$program" 2>/dev/null; then
  echo running >>"$out/result"
  import -window root "$out/screen.png" 2>/dev/null || true
  kill -TERM "$program"
  ticks=0
  while [ "$ticks" -lt 100 ] && kill -0 "$program" 2>/dev/null; do
    sleep 0.1
    ticks=$((ticks + 1))
  done
  kill -KILL "$program" 2>/dev/null
  wait "$program" 2>/dev/null
else
  wait "$program"
  echo "exit $?" >>"$out/result"
fi
