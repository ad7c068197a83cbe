# SPDX-License-Identifier: GPL-3.0-or-later
# The one fixture of the system tests and of the figure scripts: a scratch
# directory, a clean-up stack run at exit, one `fail`, a station directory, the
# program in a private tmux server, a private PulseAudio server with a null
# sink, and a rigctld with Hamlib's dummy rig on a free loopback port.
#
#   source "$src/tests/lib/fixture.bash" PROGRAM SOURCE-DIR
#
# Sets `bin` (the program, resolved), `src` (the source tree), `lib` (this
# directory, with the helpers that the tests and the scripts share), `here`
# (the directory of the script that sourced it) and `work` (a fresh scratch
# directory). At exit every process and server the fixture started, and every
# command given to `on_exit`, is ended, last first, then `work` is removed.
#
# A check that fails calls `fail`: the run ends there with status 1; after
# `keep_going` it goes on, and ends with status 1 however it exits. A failure
# inside a subshell counts as well. A test that cannot run its real component
# calls `skip` (status 77, which ctest shows as a skip), never passes.

bin=$(realpath "$1")
src=$(realpath "$2")
lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d -t cwstation-test.XXXXXX)

# --- clean-up and outcome ----------------------------------------------------

fixture_cleanups=()
fixture_keep_going=no
fixture_parts_skipped=""

# on_exit COMMAND...: run (through eval, so with the values variables have then)
# when the script exits, before what was given earlier.
on_exit() { fixture_cleanups+=("$*"); }

# ended PID: true once process PID is gone, or a zombie that its parent has yet to reap.
ended() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  [ "$(cut -d' ' -f1 <<< "${stat##*) }")" = Z ]
}

# stop_process PID: ends a process the script started, if it still runs:
# SIGTERM (with SIGCONT, for one that was stopped), SIGKILL after 5 s.
stop_process() {
  local pid=${1:-} i
  [ -n "$pid" ] || return 0
  if kill -TERM "$pid" 2>/dev/null; then
    kill -CONT "$pid" 2>/dev/null || true
    for ((i = 0; i < 100; i++)); do
      ended "$pid" && break
      sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
}

# descendants PID: the pids of every process below PID.
descendants() {
  local pids=$1 pid
  while [ -n "$pids" ]; do
    pids=$(for pid in $pids; do ps -o pid= --ppid "$pid" || true; done | tr -d ' ')
    [ -z "$pids" ] || echo $pids
  done
}

# track PID...: processes the script started, ended at exit.
track() {
  local p
  for p in "$@"; do on_exit stop_process "$p"; done
}

fixture_exit() {
  local status=$? i
  set +e
  for ((i = ${#fixture_cleanups[@]} - 1; i >= 0; i--)); do
    eval "${fixture_cleanups[i]}" > /dev/null 2>&1
  done
  if [ "$(failure_count)" -ne 0 ]; then
    status=1
  elif [ "$status" = 0 ] && [ -n "$fixture_parts_skipped" ]; then
    status=77
  fi
  cd / && rm -rf "$work"
  exit "$status"
}
# Bash runs it on SIGTERM, SIGINT and SIGHUP too.
trap fixture_exit EXIT

failure_count() { if [ -f "$work/.failures" ]; then wc -l < "$work/.failures"; else echo 0; fi; }

# After this, a failed check no longer ends the run.
keep_going() { fixture_keep_going=yes; }

# fail MESSAGE: a check that failed.
fail() {
  echo "FAIL: $*" >&2
  echo x >> "$work/.failures"
  [ "$fixture_keep_going" = yes ] || exit 1
  return 0
}

# pass MESSAGE: the end of a run that kept going: MESSAGE and status 0 when every
# check held, otherwise how many failed and status 1.
pass() {
  local n
  n=$(failure_count)
  if [ "$n" -ne 0 ]; then
    echo "$n failure(s)"
    exit 1
  fi
  echo "$*"
  exit 0
}

# skip REASON: the test cannot run its real component here.
skip() {
  echo "SKIP: $*"
  exit 77
}

# skip_part REASON: a part of the test cannot run here; the rest runs, and a
# run that passes ends as a skip.
skip_part() {
  echo "SKIP (this part): $*"
  fixture_parts_skipped+="$*; "
}

# need COMMAND PACKAGE: skips the test where COMMAND is not installed.
need() { command -v "$1" > /dev/null || skip "no $1 here (package $2)"; }

# wait_until SECONDS COMMAND...: true once COMMAND succeeds, polled every 50 ms;
# false when SECONDS pass first.
wait_until() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -le $end ] || return 1
    sleep 0.05
  done
}

now() { date +%s.%N; }

# --- the station directory ---------------------------------------------------

# make_station [DIR]: ten practice files whose first lines name themselves, and
# the ID "DE TEST"; DIR is $work/station unless given.
make_station() {
  local dir=${1:-$work/station} g n
  mkdir -p "$dir"
  for g in B C; do
    for n in 1 2 3 4 5; do
      printf 'QSO %s%s K\r\nSECOND LINE IS NEVER KEYED\r\n' "$g" "$n" > "$dir/1$g-$n"
    done
  done
  printf '"DE TEST"\r\n' > "$dir/IDERDAT.DAT"
}

# --- the program in a terminal: a private tmux server --------------------------

# The server's socket lies in the scratch directory; it is killed at exit.
T() { tmux -f /dev/null -S "$work/tmux.sock" "$@"; }

# start_program NAME [-y ROWS] [-c DIR] COMMAND...: COMMAND (the program, or a
# wrapper that runs it) in a new tmux session NAME, 80 columns by ROWS (24), in
# DIR ($work/station, made if missing). When COMMAND ends, its status is written
# to $work/NAME.exit, then the terminal's modes to $work/NAME.stty; the pane stays.
start_program() {
  local name=$1 rows=24 dir=$work/station v
  shift
  need tmux tmux
  while :; do
    case $1 in
      -y) rows=$2; shift 2 ;;
      -c) dir=$2; shift 2 ;;
      *) break ;;
    esac
  done
  local env=()
  for v in PULSE_RUNTIME_PATH PULSE_COOKIE XDG_RUNTIME_DIR ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS; do
    [ -z "${!v+set}" ] || env+=(-e "$v=${!v}")
  done
  mkdir -p "$dir"
  rm -f "$work/$name.exit" "$work/$name.stty"
  # tmux can miss a pane's child ending, so the pane's own shell reports it.
  T new-session -d -s "$name" -x 80 -y "$rows" -c "$dir" "${env[@]}" \
    bash -c '"${@:3}"; echo $? > "$1"; stty -a > "$2"; exec sleep 600' \
    session "$work/$name.exit" "$work/$name.stty" "$@"
}

send_keys() { local name=$1; shift; T send-keys -t "$name" "$@"; }
end_session() { T kill-session -t "$1" 2>/dev/null || true; }

# pane NAME: the rows as shown. screen_text NAME: the same, each line the
# terminal wrapped read as one.
pane() { T capture-pane -p -t "$1"; }
screen_text() { T capture-pane -p -J -t "$1"; }

# wait_for NAME TEXT [SECONDS]: true once the screen shows TEXT (within 30 s).
wait_for() {
  local end=$((SECONDS + ${3:-30}))
  until screen_text "$1" | grep -qF -- "$2"; do
    [ $SECONDS -le $end ] || return 1
    sleep 0.1
  done
}

# expect_screen NAME TEXT [SECONDS]: wait_for, or a failure that shows the screen.
expect_screen() {
  wait_for "$@" || fail "$1: the screen never showed '$2': $(screen_text "$1")"
}

# wait_exit NAME [SECONDS]: prints the status COMMAND ended with, or "none" when
# it has not ended within SECONDS (30).
wait_exit() {
  local end=$((SECONDS + ${2:-30}))
  until [ -s "$work/$1.exit" ]; do
    [ $SECONDS -le $end ] || { echo none; return 0; }
    sleep 0.1
  done
  cat "$work/$1.exit"
}

# program_pid NAME: the program's process in session NAME (the pane's child, or
# a wrapper's), once it has appeared, within 10 s; nothing when it never does.
program_pid() {
  local end=$((SECONDS + 10)) shell pid
  while [ $SECONDS -le $end ]; do
    shell=$(T display -p -t "$1" '#{pane_pid}' 2>/dev/null) || shell=""
    if [ -n "$shell" ]; then
      for pid in $shell $(descendants "$shell"); do
        [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$bin" ] && { echo "$pid"; return 0; }
      done
    fi
    sleep 0.1
  done
}

# end_terminals: the tmux server goes, and with it what runs in its panes: the
# programs there have ended (SIGKILL after 10 s) when it returns.
end_terminals() {
  [ -S "$work/tmux.sock" ] || return 0
  local pids="" pid i
  for pid in $(T list-panes -a -F '#{pane_pid}' 2>/dev/null); do pids+=" $pid $(descendants "$pid")"; done
  T kill-server 2>/dev/null || true
  for pid in $pids; do
    for ((i = 0; i < 200; i++)); do
      ended "$pid" && continue 2
      sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
  done
}

# caught PID SIG: true once process PID has a handler for signal SIG (a number).
caught() {
  local mask
  mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && (( (16#$mask >> ($2 - 1)) & 1 ))
}

# check_restored NAME: after the program, the shell's terminal modes are back,
# the screen is the normal one and the cursor visible.
check_restored() {
  local name=$1 mode end=$((SECONDS + 10))
  # The session writes them right after the exit status.
  while [ ! -s "$work/$name.stty" ] && [ $SECONDS -le $end ]; do sleep 0.1; done
  [ -s "$work/$name.stty" ] || { fail "$name: no terminal modes after exit"; return 0; }
  for mode in icanon echo isig ixon icrnl; do
    grep -qE "(^| )$mode( |$)" "$work/$name.stty" ||
      fail "$name: mode $mode not restored: $(tr '\n' ' ' < "$work/$name.stty")"
  done
  [ "$(T display -p -t "$name" '#{alternate_on}')" = 0 ] || fail "$name: still on the alternate screen"
  [ "$(T display -p -t "$name" '#{cursor_flag}')" = 1 ] || fail "$name: cursor left hidden"
}

# --- a service manager's socket ------------------------------------------------

# listen_notify DIR: DIR/notify.sock, a NOTIFY_SOCKET of the script's own, whose
# messages go to DIR/messages, one a line with the monotonic time it came
# (tests/system/notify_listen.py); returns once it listens. It ends at exit, or
# once DIR holds a file named stop.
listen_notify() {
  mkdir -p "$1"
  python3 "$src/tests/system/notify_listen.py" "$1/notify.sock" "$1/messages" &
  track $!
  wait_until 5 test -S "$1/notify.sock" || fail "the listener made no socket in $1"
}

# --- real sound: a private PulseAudio server with a null sink ---------------------

pulse_pid="" awake_pid="" monitor_pids=()
on_exit 'stop_monitor_recording; stop_process "$awake_pid"; stop_process "$pulse_pid"'

# start_pulse: the server, with the null sink "nul", reachable only through
# this script's environment; false when it cannot start. Its cookie is its
# own too: servers that start side by side would otherwise each write the
# one in the home directory while the others' clients read it.
start_pulse() {
  command -v pulseaudio > /dev/null && command -v pactl > /dev/null || return 1
  export PULSE_RUNTIME_PATH="$work/pulse" XDG_RUNTIME_DIR="$work/xdg" PULSE_COOKIE="$work/pulse/cookie"
  mkdir -m 700 -p "$PULSE_RUNTIME_PATH" "$XDG_RUNTIME_DIR"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no --disallow-exit \
    -L "module-native-protocol-unix auth-cookie=$PULSE_COOKIE" \
    -L "module-null-sink sink_name=nul rate=48000 channels=1" \
    -L module-always-sink >> "$work/pulse.log" 2>&1 &
  pulse_pid=$!
  local i
  for ((i = 0; i < 100; i++)); do
    pactl info > /dev/null 2>&1 && return 0
    kill -0 "$pulse_pid" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}

# need_pulse: start_pulse, or the test is skipped.
need_pulse() {
  command -v parecord > /dev/null || skip "no parecord here (package pulseaudio-utils)"
  start_pulse || skip "pulseaudio cannot start here: $(cat "$work/pulse.log")"
}

# stop_pulse: the server goes away (and is reaped).
stop_pulse() {
  kill "$pulse_pid" 2>/dev/null || true
  wait "$pulse_pid" 2>/dev/null || true
  pulse_pid=""
}

sink_running() { pactl list short sinks 2>/dev/null | grep -Eq '^[0-9]+[[:space:]]+nul[[:space:]].*RUNNING'; }

# keep_sink_awake [LATENCY-MS]: a stream of silence, so that a new stream plays
# at once, as on a desktop that makes sounds; returns once the sink runs.
# stop_keep_awake ends it.
keep_sink_awake() {
  pacat --latency-msec="${1:-100}" --rate=48000 --channels=1 < /dev/zero &
  awake_pid=$!
  wait_until 10 sink_running || fail "the null sink does not run with a stream of silence: $(pactl list short sinks)"
}
stop_keep_awake() { stop_process "$awake_pid"; awake_pid=""; }

# recorded FILE: the seconds a (growing) recording holds, and how many of them
# since its first sound.
recorded() { python3 "$lib/wav-notes.py" heard "$1"; }

# start_monitor_recording FILE [SINK [FILE SINK]...]: records the monitor of
# each SINK (nul), sample exact, into its FILE; returns once samples arrive in
# every FILE, false when one has none within 10 s.
start_monitor_recording() {
  local files=() file i
  while [ $# -gt 0 ]; do
    files+=("$1")
    parecord --device="${2:-nul}.monitor" --rate=48000 --channels=1 --format=s16le --file-format=wav \
      --latency-msec=10 "$1" &
    monitor_pids+=($!)
    shift $(($# > 1 ? 2 : 1))
  done
  for file in "${files[@]}"; do
    for ((i = 0; i < 200; i++)); do
      awk '{ exit !($1 > 0.05) }' <<< "$(recorded "$file" 2>/dev/null)" && continue 2
      sleep 0.05
    done
    echo "the monitor recording $file never started" >&2
    return 1
  done
}

# stop_monitor_recording: every monitor recording ends, its file whole.
stop_monitor_recording() {
  local p
  for p in "${monitor_pids[@]}"; do kill -INT "$p" 2>/dev/null || true; done
  for p in "${monitor_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  monitor_pids=()
}

# --- a transmitter: rigctld with Hamlib's dummy rig --------------------------------

rig_port="" rigctld_pid="" probe_pid=""
on_exit 'stop_process "$probe_pid"; stop_process "$rigctld_pid"'
# The terminals' programs end before the servers they play through, which
# they would otherwise try again, making their runtime directories anew.
on_exit end_terminals

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
# make_token FILE: a fresh bearer token for the web page's switch, readable by its owner alone.
make_token() { (umask 077; head -c 32 /dev/urandom | base64 | tr -d '/+=\n' > "$1"); chmod 600 "$1"; }

# ptt_now: the dummy rig's PTT as rigctld tells it (0 or 1).
ptt_now() {
  local v
  exec 3<> "/dev/tcp/127.0.0.1/$rig_port" || return 1
  echo t >&3
  read -r v <&3
  exec 3>&-
  echo "$v"
}

# start_rigctld: rigctld on a free loopback port, `rig_port`, answering with
# its PTT unkeyed; false when it does not (its log in $work/rigctld.log).
start_rigctld() {
  local try i
  for try in 1 2 3; do
    rig_port=$(free_port)
    rigctld -m 1 -P RIG -T 127.0.0.1 -t "$rig_port" >> "$work/rigctld.log" 2>&1 &
    rigctld_pid=$!
    for ((i = 0; i < 100; i++)); do
      # Another's server on the port it was given: ours ends; then another port.
      kill -0 "$rigctld_pid" 2>/dev/null || break
      [ "$(ptt_now 2>/dev/null)" = 0 ] && return 0
      sleep 0.1
    done
    stop_process "$rigctld_pid"
    rigctld_pid=""
  done
  return 1
}

# wait_ptt STATE SECONDS: true once rigctld tells PTT STATE, false after SECONDS.
wait_ptt() {
  local i
  for ((i = 0; i < $2 * 20; i++)); do
    [ "$(ptt_now)" = "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

# probe_start NAME: the PTT and the null sink's monitor watched on one clock
# (ptt_probe.py) into $work/NAME.json; returns once both are watched.
# probe_end: lets the device's buffers play out, then stops the probe.
probe_start() {
  rm -f "$work/stop" "$work/probe.ready"
  python3 "$lib/ptt_probe.py" "$rig_port" "$work/$1.json" "$work/stop" "$work/probe.ready" &
  probe_pid=$!
  local i
  for ((i = 0; i < 200; i++)); do
    [ -e "$work/probe.ready" ] && return 0
    kill -0 "$probe_pid" 2>/dev/null || break
    sleep 0.05
  done
  fail "the PTT probe never started watching"
}
probe_end() {
  sleep 0.6
  touch "$work/stop"
  wait "$probe_pid"
  probe_pid=""
}
