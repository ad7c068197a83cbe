# SPDX-License-Identifier: GPL-3.0-or-later
# Helpers for the scripts that run the real program with real sound: a private
# PulseAudio server with a null sink, and the program inside a private tmux
# server at 80x24. Sourced; sets `work` and cleans up everything on exit.

work=$(mktemp -d /tmp/cwstation-sound-XXXXXX)
pulse_pid=""
record_pid=""
tmux_socket="cwstation-$$"

# The test's own fixture may define `cleanup` again; it calls this one too.
sound_cleanup() {
  tmux -L "$tmux_socket" kill-server 2>/dev/null || true
  [ -n "$record_pid" ] && kill "$record_pid" 2>/dev/null || true
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
cleanup() { sound_cleanup; }
trap cleanup EXIT

# Starts the server; returns 1 when it cannot start at all.
start_pulse() {
  command -v pulseaudio >/dev/null && command -v pactl >/dev/null || return 1
  export PULSE_RUNTIME_PATH="$work/pulse" XDG_RUNTIME_DIR="$work/xdg"
  mkdir -m 700 -p "$PULSE_RUNTIME_PATH" "$XDG_RUNTIME_DIR"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no --disallow-exit \
    -L module-native-protocol-unix -L "module-null-sink sink_name=nul rate=48000 channels=1" \
    -L module-always-sink >"$work/pulse.log" 2>&1 &
  pulse_pid=$!
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && return 0
    kill -0 "$pulse_pid" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}

here_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# recorded FILE: the seconds a (growing) recording holds, and how many of them
# since its first sound.
recorded() { python3 "$here_lib/wav-notes.py" heard "$1"; }

# Ends the test, skipped, on a machine where no PulseAudio server starts.
skip_without_pulse() {
  echo "SKIP: pulseaudio cannot start here"
  cat "$work/pulse.log" 2>/dev/null || true
  exit 0
}

# Records the null sink's monitor, sample exact, into $1; returns once samples arrive.
start_monitor_recording() {
  parecord --device=nul.monitor --rate=48000 --channels=1 --format=s16le --file-format=wav \
    --latency-msec=10 "$1" &
  record_pid=$!
  for _ in $(seq 200); do
    awk '{ exit !($1 > 0.05) }' <<<"$(recorded "$1" 2>/dev/null)" && return 0
    sleep 0.05
  done
  echo "the monitor recording never started"
  return 1
}

stop_monitor_recording() {
  kill "$record_pid" 2>/dev/null || true
  wait "$record_pid" 2>/dev/null || true
  record_pid=""
}

# Runs "$@" in the working directory $work/station inside tmux; its exit status
# lands in $work/status.
start_program() {
  mkdir -p "$work/station"
  local cmd=""
  for a in "$@"; do cmd+=" $(printf '%q' "$a")"; done
  tmux -L "$tmux_socket" -f /dev/null new-session -d -x 80 -y 24 -c "$work/station" \
    -e "PULSE_RUNTIME_PATH=${PULSE_RUNTIME_PATH:-}" -e "XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-}" \
    -e "ASAN_OPTIONS=${ASAN_OPTIONS:-}" \
    "$cmd; echo \$? > $work/status; sleep 600"
}

program_pid() {
  local shell_pid
  shell_pid=$(tmux -L "$tmux_socket" display-message -p '#{pane_pid}')
  pgrep -P "$shell_pid" -x "$(basename "$1")" | head -1
}

# Lines the terminal wrapped read as one.
screen_text() { tmux -L "$tmux_socket" capture-pane -p -J; }
send_keys() { tmux -L "$tmux_socket" send-keys "$@"; }

# Waits up to $2 seconds (default 30) for the screen to show $1.
wait_for_screen() {
  for _ in $(seq $((${2:-30} * 10))); do
    screen_text | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "screen never showed: $1"
  screen_text
  return 1
}

# Waits up to 30 s for the program to end; prints its exit status.
wait_for_exit() {
  for _ in $(seq 300); do
    [ -s "$work/status" ] && { cat "$work/status"; return 0; }
    sleep 0.1
  done
  echo "program did not end"
  screen_text
  return 1
}
