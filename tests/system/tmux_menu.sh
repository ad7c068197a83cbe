#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program in a real terminal (tmux at 80x24): the menu as the operator
# sees it, the keys that end it or keep it, and the terminal left as it was.
# Args: binary, source dir.
set -u
source "$2/tests/lib/fixture.bash" "$@"
keep_going
# The main menu's 24 rows as the operator must see them, trailing blanks left out.
menu=$src/tests/fixtures/main_menu.txt
[ "$(wc -l < "$menu")" = 24 ] || fail "$menu holds $(wc -l < "$menu") rows, not 24"

# start NAME TERM [LOCALE]: the program in its own session, its exit status and
# terminal modes written afterwards; the pane stays for inspection.
start() {
  local name=$1 term=$2 locale=${3:-C.UTF-8}
  start_program "$name" env "LC_ALL=$locale" "TERM=$term" "$bin" --audio-api none
}

# All 24 rows exactly: on a terminal of only 24 rows no machine notice ("Sound
# off: ...") covers the station's own.
menu_shown() {
  [ "$(pane "$1" | sed 's/ *$//')" = "$(cat "$menu")" ]
}

wait_menu() {
  local end=$((SECONDS + 30))
  while [ $SECONDS -le $end ]; do
    menu_shown "$1" && return 0
    sleep 0.1
  done
  return 1
}

# The first 23 rows hold nothing: the start-up screen.
blank() { [ -z "$(pane "$1" | head -n 23 | tr -d ' \n')" ]; }

# keeps_menu NAME KEY: KEY at the menu leaves the program there. The menu's F
# (the ID viewer) follows it: keys are read in order, so once the viewer shows,
# KEY has been taken, and it neither ended the program, nor started another
# screen (which would have taken the F), nor restarted it (a blank screen for
# the signature). Any key then leaves the viewer.
keeps_menu() {
  local name=$1 key=$2 end=$((SECONDS + 15))
  send_keys "$name" "$key" f
  while ! pane "$name" | grep -qF "===> DE PROBE"; do
    [ -s "$work/$name.exit" ] && { fail "$name: $key ended the program"; return 1; }
    blank "$name" && { fail "$name: $key restarted the program"; return 1; }
    [ $SECONDS -le $end ] || { fail "$name: $key did not keep the menu"; pane "$name"; return 1; }
    sleep 0.05
  done
  send_keys "$name" x
  wait_menu "$name" || { fail "$name: the viewer did not return to the menu after $key"; return 1; }
}


# expect_exit NAME KEY STATUS: KEY at the menu ends the program of session
# NAME (started by `start`) with STATUS.
expect_exit() {
  local name=$1 key=$2 want=$3
  if ! wait_menu "$name"; then fail "$name: menu not shown"; pane "$name"; return; fi
  send_keys "$name" "$key"
  local got
  got=$(wait_exit "$name" 15)
  [ "$got" = "$want" ] || fail "$name: $key gave status $got, wanted $want"
  check_restored "$name"
  end_session "$name"
}

# Each part below in a session of its own, all started at once and driven side by side.
mkdir -p "$work/station"
printf '"DE PROBE"\r\n' > "$work/station/IDERDAT.DAT"  # for the viewer that follows each key
start menu tmux-256color
start ascii tmux-256color C
start escape tmux-256color
start f10 tmux-256color
start shift_f10 screen
start ctrl_f10 xterm

# --- the menu, keys that keep it, a hot key inside line input, F1 ---------------
menu_part() {
  if wait_menu menu; then
    [ "$(T display -p -t menu '#{cursor_x},#{cursor_y}')" = "0,23" ] || fail "menu: cursor not at row 24, column 1"
    for key in F2 S-F2 C-F2 M-F2 G 1 Enter Up F11 S-F12 M-x PageDown; do
      keeps_menu menu "$key" || break
    done
    # Shift+F2 while a number is typed: the line is finished, the value stored,
    # and the menu comes back without the screen's confirmation.
    send_keys menu c
    if wait_for menu "Enter CW Tone Frequency desired" 15; then
      send_keys menu 8 S-F2 0 0 Enter
      wait_menu menu || { fail "menu: Shift+F2 during line input did not return to the menu"; pane menu; }
    else
      fail "menu: C did not show the tone screen"
    fi
    # Code page 437 drawn as its glyphs in a UTF-8 locale.
    send_keys menu c
    wait_for menu "Enter CW Tone Frequency desired" 15 && send_keys menu 8 0 0 Enter
    wait_for menu "            Press <──┘ ENTER when done" 15 || { fail "menu: CP437 glyphs not drawn"; pane menu; }
    # Too small a terminal asks to be enlarged; enlarged again, the screen is back.
    T resize-window -t menu -x 79 -y 24
    wait_for menu "Please enlarge this terminal to at least 80 columns by 24 rows" 15 || { fail "menu: no request to enlarge"; pane menu; }
    T resize-window -t menu -x 100 -y 23
    wait_for menu "(it has 100 by 23)." 15 || { fail "menu: request not redrawn after a resize"; pane menu; }
    T resize-window -t menu -x 80 -y 24
    wait_for menu "            Press <──┘ ENTER when done" 15 || { fail "menu: screen not redrawn after enlarging"; pane menu; }
    send_keys menu Enter
    wait_menu menu || { fail "menu: Enter did not leave the tone screen"; pane menu; }
    # F1 restarts: a blank screen while the signature plays, then the menu again.
    send_keys menu F1
    end=$((SECONDS + 15))
    until blank menu || [ $SECONDS -gt $end ]; do sleep 0.05; done
    blank menu || { fail "menu: F1 did not clear the screen for the start-up"; pane menu; }
    wait_menu menu || fail "menu: no menu after F1"
    send_keys menu M-F10
    [ "$(wait_exit menu 15)" = 0 ] || fail "menu: Alt+F10 did not end the program with status 0"
    check_restored menu
  else
    fail "menu: not shown as the operator should see it"
    diff <(pane menu | sed 's/ *$//' | head -n 23) <(head -n 23 "$menu")
  fi
  end_session menu
}

# --- outside a UTF-8 locale the glyphs have ASCII stand-ins -----------------------
ascii_part() {
  if wait_menu ascii; then
    send_keys ascii c
    wait_for ascii "Enter CW Tone Frequency desired" 15 && send_keys ascii 8 0 0 Enter
    wait_for ascii "            Press <--+ ENTER when done" 15 || { fail "ascii: no ASCII stand-ins"; pane ascii; }
    send_keys ascii F10
    [ "$(wait_exit ascii 15)" = 0 ] || fail "ascii: F10 did not end the program"
  else
    fail "ascii: menu not shown"
  fi
  end_session ascii
}

menu_part &
ascii_part &
# --- the ways out, through terminfo keys and through raw escape sequences ------
expect_exit escape Escape 0 &
expect_exit f10 F10 0 &
expect_exit shift_f10 S-F10 0 &
expect_exit ctrl_f10 C-F10 0 &
wait

pass "all menu cases passed"
