#!/usr/bin/env bash
# Tessaran in real hosts from Debian, loaded from the Debian package unpacked into a temporary
# folder: Ardour 7 driven headless by ardour7-lua (Dummy backend), both formats, and jalv on a
# JACK server with the dummy driver (LV2). Every file any of them writes stays under a temporary
# HOME and TMPDIR in one work folder beside the package, removed at the end (a run killed outright
# leaves it; the next run removes it).
# usage: tests/hosts-real/run.sh PACKAGE.deb
#        tests/hosts-real/run.sh --installed HOME   the plug-ins a `make install` put into HOME
#   HOSTS="ardour" or "jalv"   runs only that host
#   HOSTS_TIME_LIMIT=SECONDS   bounds the whole battery (default 2700)
#   ARDOUR_CRASH_LIMIT=N       Ardour crashes of the known kind allowed in all (default 6)
#   KEEP_HOSTS_WORK=1          keeps the work folder
#
# Every process it starts runs in the background under `timeout` (its own process group, bounded
# by the time left), so Ctrl-C, SIGTERM, SIGHUP or a closed output (SIGPIPE) ends the battery at
# once and the cleanup stops exactly those processes.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
uri=https://glimmerfold.audio/plugins/tessaran
hosts=${HOSTS:-ardour jalv}
deadline=$((SECONDS + ${HOSTS_TIME_LIMIT:-2700}))
failed=0
pids=()    # started here and not yet reaped
jalv_pid=
jack_pid=

wants() { [[ " $hosts " == *" $1 "* ]]; }

#--- the tools first, so a machine without the hosts fails once, clearly ---------------------------
python=/usr/bin/python3 # Debian's, with python3-numpy, whatever else is first on the PATH
need=(dpkg-deb dpkg-query timeout Xvfb "$python")
wants ardour && need+=(ardour7-lua /usr/lib/ardour7/ardour-vst3-scanner /usr/lib/ardour7/luasession gdb)
wants jalv && need+=(jalv jalv.gtk3 jackd jack_lsp jack_connect jack_disconnect jack_rec jack_simple_client stdbuf)
missing=()
for tool in "${need[@]}"; do command -v "$tool" > /dev/null || missing+=("$tool"); done
"$python" -c "import numpy" 2> /dev/null || missing+=("python3-numpy")
wants ardour && [ ! -f "/usr/share/ardour7/export/BWAV 32float Export.format" ] && missing+=("Ardour's export formats")
if [ ${#missing[@]} -gt 0 ]; then
    echo "REAL HOSTS: missing ${missing[*]}; install them with: scripts/install-deps.sh --extra @hosts" \
         "(make test-hosts does that)" >&2
    exit 2
fi
installed=
if [ $# = 2 ] && [ "$1" = --installed ] && [ -d "$2/.lv2/Tessaran.lv2" ]; then
    installed=$(readlink -f "$2")
    deb=$installed # the work folder goes beside it
elif [ $# = 1 ] && [ -f "$1" ]; then
    deb=$(readlink -f "$1")
else
    echo "usage: $0 PACKAGE.deb | --installed HOME" >&2
    exit 2
fi
presets_dir=$(cd "$here/../../assets/presets" && pwd)

# The work folder is named after this process; one whose process is gone was left by a run
# killed outright.
for old in "$(dirname "$deb")"/hosts-real-*; do
    [ -d "$old" ] || continue
    pid=${old##*-}
    [[ $pid =~ ^[0-9]+$ ]] && ! kill -0 "$pid" 2> /dev/null && rm -rf "$old"
done
work=$(dirname "$deb")/hosts-real-$$
rm -rf "$work"
mkdir -p "$work" || exit 1
export HOME=$work/home TMPDIR=$work/tmp
mkdir -p "$HOME" "$TMPDIR"
cd "$work" || exit 1
ulimit -c "$(ulimit -Hc)" # a crashed host leaves a core in its working folder, for its backtrace

#--- processes ----------------------------------------------------------------------------------
remaining() { echo $((deadline - SECONDS)); }

forget() {
    local i
    for i in "${!pids[@]}"; do [ "${pids[i]}" = "$1" ] && unset 'pids[i]'; done
    pids=("${pids[@]}")
}

running() { [[ " $(jobs -rp | tr '\n' ' ') " == *" $1 "* ]]; }

# background OUT COMMAND...: starts the command under timeout (kill delay 10 s, at most the time
# left), output to OUT, stdin from /dev/null; its PID in $!.
background() {
    local out=$1
    shift
    timeout -k 10 "$(remaining)" "$@" > "$out" 2>&1 < /dev/null 3>&- &
    pids+=($!)
}

# stop PID: ends a process this script started and has not reaped (SIGTERM, which timeout passes
# on to its whole group; then SIGKILL to that group after 15 s) and reaps it. Others are left alone.
stop() {
    local pid=$1 _
    [[ " ${pids[*]} " == *" $pid "* ]] || return 0
    if running "$pid"; then
        kill -TERM "$pid" 2> /dev/null
        for _ in $(seq 150); do running "$pid" || break; sleep 0.1; done
        running "$pid" && kill -KILL "$pid" "-$pid" 2> /dev/null
    fi
    wait "$pid" 2> /dev/null
    local status=$?
    forget "$pid"
    return $status
}

# bounded SECONDS COMMAND...: runs the command to its end, at most SECONDS (and the time left),
# and returns its status (124 if it ran out of time). Output goes where the caller's goes.
bounded() {
    local limit=$1
    shift
    [ "$limit" -gt "$(remaining)" ] && limit=$(remaining)
    if [ "$limit" -le 0 ]; then
        echo "the battery ran out of time (HOSTS_TIME_LIMIT) before: $*" >&2
        return 124
    fi
    timeout -k 10 "$limit" "$@" < /dev/null 3>&- &
    local pid=$!
    pids+=($pid)
    wait "$pid"
    local status=$?
    forget "$pid"
    return $status
}

# jalv makes a state folder /tmp/jalv-XXXXXX whatever TMPDIR says, and leaves it behind. The
# folders that appear while one of ours starts are taken as its own and removed once it has gone
# (only when empty: a state folder of someone else's jalv starting at the same moment stays).
jalv_dirs=()
jalv_before=() # the folders there as a jalv of ours starts, until its own is noted
jalv_folders() { compgen -G "/tmp/jalv-*" | sort; }
jalv_starting() { jalv_before=("$(jalv_folders)"); }
note_jalv_folders() { # those new since jalv_starting are ours
    local folder
    [ ${#jalv_before[@]} -gt 0 ] || return 0
    while read -r folder; do [ -n "$folder" ] && jalv_dirs+=("$folder"); done \
        < <(comm -13 <(printf '%s\n' "${jalv_before[0]}") <(jalv_folders))
    jalv_before=()
}
remove_jalv_folders() {
    local folder
    note_jalv_folders
    for folder in "${jalv_dirs[@]}"; do
        rmdir "$folder" 2> /dev/null || [ ! -e "$folder" ] || echo "NOTE jalv's $folder is not empty; left there"
    done
    jalv_dirs=()
}

cleanup() {
    trap '' INT TERM HUP PIPE
    exec 3>&- 2> /dev/null
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop "${pids[i]}"; done
    remove_jalv_folders
    if [ "${KEEP_HOSTS_WORK:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}
interrupted() {
    # A signal that lands as bash forks a command substitution can run this trap in the child;
    # the script itself must stop, so the child passes the signal on.
    if [ "$BASHPID" != "$$" ]; then
        kill -"$1" $$
        exit $((128 + $2))
    fi
    trap '' INT TERM HUP PIPE # a closed output must not bring this back while it ends
    echo "REAL HOSTS: interrupted by SIG$1; stopping what runs" 2> /dev/null
    exit $((128 + $2))
}
trap cleanup EXIT
trap 'interrupted INT 2' INT
trap 'interrupted TERM 15' TERM
trap 'interrupted HUP 1' HUP
trap 'interrupted PIPE 13' PIPE

check() { # check DESCRIPTION COMMAND...: runs the command, reports and counts the outcome
    local what=$1
    shift
    if "$@"; then echo "CHECK ok $what"; else echo "CHECK FAIL $what"; failed=1; fi
}

audio() { bounded 120 "$python" "$here/audio_check.py" "$@"; }

latency_at() { echo $(( (rate * 15 + 5000) / 10000 )); } # 1.5 ms, rounded

versions() {
    echo "Ardour: $(dpkg-query -W -f '${Version}' ardour 2> /dev/null), jalv: $(dpkg-query -W -f '${Version}' jalv 2> /dev/null)," \
         "JACK: $(dpkg-query -W -f '${Version}' jackd2 2> /dev/null)"
}

if [ -n "$installed" ]; then
    echo "== the plug-ins installed into $installed; $(versions)"
    lv2=$installed/.lv2
    vst3=$installed/.vst3/Tessaran.vst3
    render=$installed/.local/bin/tessaran-render
else
    echo "== $(basename "$deb"), unpacked into $work/root; $(versions)"
    bounded 120 dpkg-deb -x "$deb" "$work/root" || exit 1
    lv2=$work/root/usr/lib/lv2
    vst3=$work/root/usr/lib/vst3/Tessaran.vst3
    render=$work/root/usr/bin/tessaran-render
fi
export LV2_PATH=$lv2:/usr/lib/lv2

# One virtual display for every host that wants one.
timeout -k 10 "$(remaining)" Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp > "$work/display" 2> "$work/xvfb.log" < /dev/null &
pids+=($!)
for _ in $(seq 300); do [ -s "$work/display" ] || ! running "${pids[-1]}" && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "REAL HOSTS: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(head -1 "$work/display")

#---------------------------------------------------------------------------------------------------
if wants ardour; then
echo "== Ardour 7 (ardour7-lua, Dummy backend)"
mkdir -p "$HOME/.config/ardour7/scripts" "$HOME/.config/ardour7/export"
cp "$here/test_tone.lua" "$HOME/.config/ardour7/scripts/"
# A float WAV export format and a preset naming it, which the battery asks for by its id.
sed -e 's/name="BWAV 32float Export" id="[^"]*"/name="Tessaran Test Float WAV" id="0f3c8e2a-5b7d-4d9e-a1c6-2e8f4b6d9a13"/' \
    -e 's/"broadcast-info" value="true"/"broadcast-info" value="false"/' \
    "/usr/share/ardour7/export/BWAV 32float Export.format" > "$HOME/.config/ardour7/export/tessaran-test.format"
cat > "$HOME/.config/ardour7/export/tessaran-test.preset" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="6d0f7a52-4d0c-4c55-9a35-7e3b1f2b7a10" name="Tessaran Test">
  <ExportFormat id="0f3c8e2a-5b7d-4d9e-a1c6-2e8f4b6d9a13"/>
  <ExportFilename>
    <Folder relative="0" path="/tmp"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
XML
# Ardour finds VST3 plug-ins on its search path through the cache its scanner writes; the path
# points at the unpacked package. The cache must be newer than the module, to the second.
cat > "$HOME/.config/ardour7/config" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="plugin-path-vst3" value="$(dirname "$vst3")"/>
  </Config>
</Ardour>
XML
touch -d '1 minute ago' "$vst3"/Contents/*-linux/Tessaran.so
LD_LIBRARY_PATH=/usr/lib/ardour7 bounded 120 /usr/lib/ardour7/ardour-vst3-scanner -f "$vst3" > "$work/vst3-scan.log" 2>&1
check "Ardour's VST3 scanner accepts the bundle" grep -q "Found Plugin: Tessaran" "$work/vst3-scan.log"

# Ardour 7.3's headless export corrupts its heap now and then, more often on a busy machine, also
# with no plug-in loaded; glibc finds the damage at a later malloc or free and aborts ("free():
# invalid next size", "munmap_chunk(): invalid pointer"...) or the allocator itself segfaults,
# while Ardour frees the export's objects (ARDOUR::PortExportChannel, ExportProfileManager), in
# its export thread, or as the session is torn down after the export. Only that crash is run
# again, at most three times per step: the step's export had started, the process was killed by
# SIGABRT or SIGSEGV, and the crashing thread's backtrace (from its core) stops in glibc's
# allocator, runs through Ardour's export code or its session teardown, and has no frame in
# Tessaran's libraries. (A heap our plug-in corrupted could still end there; the crash count below
# is the guard.) Without a core file, only SIGABRT with glibc's heap message counts.
ardour_crashes=0
crash_limit=${ARDOUR_CRASH_LIMIT:-6}
heap_abort='^(malloc|free|realloc|munmap_chunk|malloc_consolidate|_int_malloc|_int_free)\(\): |^double free or corruption|^corrupted (size|double-linked)'

# known_ardour_crash STATUS LOG FOLDER: true for the known crash; what it found goes in $why.
known_ardour_crash() {
    local status=$1 log=$2 dir=$3 core frames trace=$3/backtrace.txt
    why=
    [ "$status" = 134 ] || [ "$status" = 139 ] || return 1
    grep -q "^BOUNCE" "$log" || { why="before its export started"; return 1; }
    core=$(compgen -G "$dir/core*" | head -1)
    if [ -z "$core" ]; then
        why="no core file for a backtrace (core_pattern $(cat /proc/sys/kernel/core_pattern))"
        [ "$status" = 134 ] && grep -qE "$heap_abort" "$log"
        return
    fi
    bounded 180 gdb -q -batch -nx -ex bt /usr/lib/ardour7/luasession "$core" > "$trace" 2>&1
    [ "${KEEP_HOSTS_WORK:-0}" = 1 ] || rm -f "$core"
    frames=$(grep -E '^#[0-9]' "$trace")
    why="backtrace: $(grep -oE '( in |^#[0-9]+ +)[A-Za-z_][A-Za-z0-9_:~]*' <<<"$frames" | sed -E 's/^( in |#[0-9]+ +)//' \
                       | grep -vE '^(__|raise|abort|start_thread|clone)' | uniq | head -6 | tr '\n' ' ')"
    if grep -q "Tessaran\.so" <<<"$frames"; then
        why="$why; the crashing thread runs Tessaran's code"
        return 1
    fi
    grep -qE '\b(malloc_printerr|unlink_chunk|_int_malloc|_int_free|malloc_consolidate)\b' <<<"$frames" || return 1
    grep -qE 'ARDOUR::([A-Za-z]*Export[A-Za-z]*::|Session::destroy)' <<<"$frames" || return 1
    [ "$status" = 139 ] || grep -qE "$heap_abort" "$log"
}

ardour_step() { # FORMAT RATE STEP
    local format=$1 rate=$2 step=$3 out=$work/ardour-$1 attempt status log dir why
    local before=$out/session-before-$step
    mkdir -p "$out"
    # A step that opens the saved session starts every attempt from the session as it was saved.
    case $step in list | create) ;; *) rm -rf "$before" && cp -a "$out/session" "$before" ;; esac
    for attempt in 1 2 3 4; do
        log=$out/$step-$rate-$attempt.log
        dir=$out/run-$step-$rate-$attempt
        mkdir -p "$dir"
        # Nothing an earlier attempt left: a new session needs a folder that is not there, a
        # retried one gets the saved session back, a bounce an empty folder.
        rm -rf "$out/export-$step"
        case $step in
        list) rm -rf "$out/session-list-$rate" ;;
        create) rm -rf "$out/session" ;;
        *) [ "$attempt" = 1 ] || { rm -rf "$out/session" && cp -a "$before" "$out/session"; } ;;
        esac
        cd "$dir" || return 1
        TSR_FORMAT=$format TSR_RATE=$rate TSR_OUT=$out TSR_STEP=$step \
            bounded 300 ardour7-lua "$here/ardour_battery.lua" > "$log" 2>&1
        status=$?
        cd "$work" || return 1
        if [ $status = 0 ] && grep -q "^DONE" "$log"; then break; fi
        why=
        if [ $status = 0 ] || ! known_ardour_crash $status "$log" "$dir"; then
            echo "NOTE ardour7-lua failed in the $format $step step at $rate Hz (status $status${why:+; $why}); its log:"
            tail -20 "$log" | sed 's/^/    /'
            break
        fi
        ardour_crashes=$((ardour_crashes + 1))
        echo "NOTE Ardour crashed on its heap in or after its export in the $format $step step at $rate Hz (status $status," \
             "attempt $attempt): $(grep -E "$heap_abort" "$log" | head -1); $why"
    done
    rm -rf "$before"
    grep -E "^(CHECK|LIST|LATENCY|NOTE|HELD|PRESETS)" "$log"
    grep -q "^CHECK FAIL" "$log" && failed=1
    check "ardour7-lua ran the $format $step step at $rate Hz to its end" \
        bash -c '[ "$1" = 0 ] && grep -q "^DONE" "$2"' _ "$status" "$log"
}

wav_of() { ls "$work/ardour-$1/export-$2"/*.wav 2> /dev/null | head -1; }

for format in LV2 VST3; do
    for rate in 44100 96000; do
        ardour_step "$format" "$rate" list
    done
    for step in create defaults ring200 loud reopened bypassed-null active-null; do
        ardour_step "$format" 48000 "$step"
    done
    if [ "$format" = LV2 ]; then
        ardour_step LV2 48000 preset
        # "Voice - Robot Grit": a 42 Hz square carrier (odd harmonics) around the 1 kHz tone, some
        # of it dry: the power stays within 300 Hz of 1 kHz, where the defaults' 560 and 1440 Hz are not.
        check "LV2 in Ardour: \"Voice - Robot Grit\" from Ardour's preset list puts the tone's power within 300 Hz of 1 kHz" \
            audio bands "$(wav_of LV2 preset)" --skip 0.25 1000 --width 600
        ardour_step LV2 48000 user-preset
        check "LV2 in Ardour: a user preset Ardour saved brings the saved sound back over a factory preset (800 and 1200 Hz)" \
            audio bands "$(wav_of LV2 user-preset)" --skip 0.25 800 1200
    fi

    # A 1 kHz tone at -12 dBFS through the defaults (ring carrier 440 Hz) lands at 560 and
    # 1440 Hz; with the carrier set to 200 Hz through the host, at 800 and 1200 Hz.
    check "$format in Ardour: the defaults move a 1 kHz tone to 560 and 1440 Hz" audio bands "$(wav_of $format defaults)" --skip 0.25 560 1440
    check "$format in Ardour: not silent" audio level "$(wav_of $format defaults)" --skip 0.25 --min-rms -30
    check "$format in Ardour: Ring Carrier Frequency 200 Hz set through the host moves it to 800 and 1200 Hz" \
        audio bands "$(wav_of $format ring200)" --skip 0.25 800 1200
    check "$format in Ardour: a full-scale tone 12 dB hotter stays under the -0.3 dBFS ceiling" \
        audio level "$(wav_of $format loud)" --skip 0.25 --min-rms -12 --max-peak -0.299
    check "$format in Ardour: the reopened session sounds as saved (800 and 1200 Hz)" \
        audio bands "$(wav_of $format reopened)" --skip 0.25 800 1200
    # The first latency's worth of the bounce is what the plug-in held from before it began.
    check "$format in Ardour: bypassed through its own bypass, the plug-in passes its input bit for bit, $(rate=48000 latency_at) samples later (the null test is silent)" \
        audio silent "$(wav_of $format bypassed-null)" --skip-frames "$(rate=48000 latency_at)"
    check "$format in Ardour: active, the null test is not silent" \
        audio level "$(wav_of $format active-null)" --skip 0.25 --min-rms -30 --max-peak 12
done
# Clean, restored with the session (the plug-in's state in the saved session set to it): the
# session opens in Clean, and the bypassed null test is silent at Clean's latency, which the Lua
# step reads from Ardour and checks is more than the look-ahead. Two bounces per format only: each
# is another chance for Ardour's own export crash.
for format in LV2 VST3; do
    if [ $format = LV2 ]; then
        saved=$(find "$work/ardour-LV2/session/plugins" -name state.ttl 2> /dev/null | sort -V | tail -1)
    else
        saved=$work/ardour-VST3/session/battery.ardour
    fi
    check "$format in Ardour: the plug-in's state in the saved session is set to Clean" \
        bounded 60 "$python" "$here/set_quality.py" clean "${saved:-none}"
    for step in bypassed-null active-null; do
        ardour_step "$format" 48000 "clean-$step"
        rm -rf "$work/ardour-$format/export-clean-$step"
        mv "$work/ardour-$format/export-$step" "$work/ardour-$format/export-clean-$step" 2> /dev/null
    done
    clean_latency=$(sed -n 's/^LATENCY .* Clean: \([0-9]*\) samples$/\1/p' "$work/ardour-$format"/clean-bypassed-null-48000-*.log | tail -1)
    check "$format in Ardour, Clean: bypassed, the plug-in passes its input bit for bit, ${clean_latency:-?} samples later (the null test is silent)" \
        audio silent "$(wav_of $format clean-bypassed-null)" --skip-frames "${clean_latency:-999999}"
    check "$format in Ardour, Clean: active, the null test is not silent" \
        audio level "$(wav_of $format clean-active-null)" --skip 0.25 --min-rms -30 --max-peak 12
    # Back to Standard, as the jalv battery expects Ardour's LV2 state to be.
    [ -n "$saved" ] && bounded 60 "$python" "$here/set_quality.py" standard "$saved"
done
echo "NOTE Ardour crashed $ardour_crashes time(s) on its heap in or after its export in this battery; each such step was run again"
check "Ardour crashed at most $crash_limit times (ARDOUR_CRASH_LIMIT)" [ $ardour_crashes -le "$crash_limit" ]
fi

#---------------------------------------------------------------------------------------------------
if wants jalv; then
echo "== jalv on JACK (dummy driver)"
jack() { timeout -k 2 10 "$@" 3>&-; } # JACK's small clients, bounded in case the server hangs

jack_server() { # RATE: starts a JACK server named after this run and the rate, waits until it answers
    local name=tessaran-$$-$1 _
    export JACK_DEFAULT_SERVER=$name
    background "$work/jackd-$1.log" jackd --no-realtime -n "$name" -d dummy -r "$1" -p 256
    jack_pid=$!
    for _ in $(seq 100); do
        jack jack_lsp > /dev/null 2>&1 && return 0
        running "$jack_pid" || break
        sleep 0.1
    done
    echo "JACK server $name did not start:"
    cat "$work/jackd-$1.log"
    return 1
}

stop_jack() {
    [ -n "$jack_pid" ] && stop "$jack_pid"
    jack_pid=
}

wait_for_port() { # PORT [PID that must stay alive]
    local _
    for _ in $(seq 100); do
        jack jack_lsp 2> /dev/null | grep -qx "$1" && return 0
        [ -n "${2:-}" ] && ! running "$2" && return 1
        sleep 0.1
    done
    return 1
}

jalv_log() { echo "$work/jalv-$1.log"; }

# jalv's console front end reads commands on fd 3 of this script, through a FIFO.
start_jalv() { # NAME [jalv options...]
    local name=$1
    shift
    rm -f "$work/jalv.fifo"
    mkfifo "$work/jalv.fifo"
    jalv_starting
    timeout -k 10 "$(remaining)" stdbuf -oL jalv -n "$name" "$@" "$uri" < "$work/jalv.fifo" > "$(jalv_log "$name")" 2>&1 &
    jalv_pid=$!
    pids+=($jalv_pid)
    exec 3> "$work/jalv.fifo"
    wait_for_port "$name:audio_out_1" "$jalv_pid"
    local up=$?
    note_jalv_folders
    [ $up = 0 ] && return 0
    jalv_gone "$name"
    return 1
}

# jalv_gone NAME: jalv is no longer there to be told anything; says so with its log.
jalv_gone() {
    check "jalv ($1) runs until it is told to quit" false
    echo "jalv's log:"
    sed 's/^/    /' "$(jalv_log "$1")"
    exec 3>&-
    stop "$jalv_pid"
    jalv_pid=
    remove_jalv_folders
}

# send NAME COMMAND: one console command; a write to a jalv that has died fails here (in a
# subshell, so the broken pipe ends only the write), and that is reported.
send() {
    if running "$jalv_pid" && (printf '%s\n' "$2" >&3) 2> /dev/null; then return 0; fi
    jalv_gone "$1"
    return 1
}

stop_jalv() { # NAME
    local _
    [ -n "$jalv_pid" ] || return 0
    send "$1" quit || return 1
    exec 3>&-
    for _ in $(seq 100); do running "$jalv_pid" || break; sleep 0.1; done
    stop "$jalv_pid"
    jalv_pid=
    remove_jalv_folders
}

record() { # FILE: two seconds of the source and the plug-in's outputs
    bounded 30 jack_rec -f "$1" -d 2 -b 32 jack_simple_client:output1 tsr:audio_out_1 tsr:audio_out_2 > /dev/null 2>&1
}

connect_tone() {
    jack jack_connect jack_simple_client:output1 tsr:audio_in_1
    jack jack_connect jack_simple_client:output1 tsr:audio_in_2
}

# The plug-in's sound and bypass in the running jalv: jack_simple_client plays a sine (one cycle
# in 200 samples: 240 Hz at 48 kHz) into both inputs; jack_rec records it beside the plug-in's
# outputs, sample-aligned.
sound_and_bypass() {
    connect_tone
    sleep 0.3
    record "$work/jalv-defaults.wav"
    # 240 Hz against the 440 Hz carrier: 200 and 680 Hz.
    check "LV2 in jalv: the defaults move a 240 Hz tone to 200 and 680 Hz" \
        audio bands "$work/jalv-defaults.wav" --skip 0.25 --channels 1,2 200 680
    send tsr "set enabled 0" || return
    sleep 0.3
    # A period the busy server did not give jalv in time comes out as a glitch of that one
    # period; the plug-in's own fault would show in every period. Up to three takes, then up
    # to 2 % of the periods may be such glitches.
    for take in 1 2 3; do
        record "$work/jalv-bypassed.wav"
        audio delayed "$work/jalv-bypassed.wav" --source 0 --output 1 --delay "$(latency_at)" && break
    done
    check "LV2 in jalv: bypassed through the lv2:enabled port, the output is the input 72 samples later, bit for bit" \
        audio delayed "$work/jalv-bypassed.wav" --source 0 --output 1 --delay "$(latency_at)" --period 256 --glitches 0.02
}

# Clean in jalv: a copy of the LV2 state Ardour saved, set to Clean. jalv reports Clean's latency
# (more than the look-ahead), the sound is the state's, and bypassed the output is the input
# exactly that much later, bit for bit.
clean_in_jalv() { # STATE.TTL
    local dir=$work/jalv-clean-state reported
    rm -rf "$dir" && cp -a "$(dirname "$1")" "$dir"
    check "LV2 in jalv: a copy of Ardour's state set to Clean" bounded 60 "$python" "$here/set_quality.py" clean "$dir/state.ttl"
    start_jalv tsr -l "$dir" || { check "jalv loads the Clean state" false; return; }
    sleep 0.5
    reported=$(jack jack_lsp -l tsr:audio_out_1 | sed -n 's/.*playback latency = \[ \([0-9]*\) .*/\1/p')
    echo "LATENCY jalv 48000 Hz Clean: ${reported:-none} samples"
    check "jalv, Clean: the plug-in reports more than 1.5 ms (${reported:-none} samples)" [ "${reported:-0}" -gt "$(latency_at)" ]
    connect_tone
    sleep 0.3
    record "$work/jalv-clean.wav"
    check "LV2 in jalv, Clean: the state loads, carrier 200 Hz: 40 and 440 Hz" \
        audio bands "$work/jalv-clean.wav" --skip 0.25 --channels 1,2 40 440
    send tsr "set enabled 0" || return
    sleep 0.3
    for take in 1 2 3; do
        record "$work/jalv-clean-bypassed.wav"
        audio delayed "$work/jalv-clean-bypassed.wav" --source 0 --output 1 --delay "${reported:-0}" && break
    done
    check "LV2 in jalv, Clean: bypassed, the output is the input ${reported:-?} samples (the reported latency) later, bit for bit" \
        audio delayed "$work/jalv-clean-bypassed.wav" --source 0 --output 1 --delay "${reported:-0}" --period 256 --glitches 0.02
    stop_jalv tsr
}

# A factory preset from jalv's own list, against the renderer with the same file: applied while
# the plug-in runs at its defaults with its inputs silent, then the tone is connected. The stages
# start afresh at the period after the preset and the values glide from where a fresh start has
# them, so from there on the outputs must be the renderer's for that much silence and then the
# tone, bit for bit, the reported latency later.
preset_against_renderer() {
    local name="Voice - Robot Grit" preset=$uri/preset/voice-robot-grit rec _ listed
    send tsr presets || return
    sleep 0.5
    listed=$(grep -o "$uri/preset/[a-z0-9-]* (" "$(jalv_log tsr)" | sort -u | wc -l)
    echo "PRESETS jalv lists $listed presets, among them: $(grep -o -m1 "$preset (.*)" "$(jalv_log tsr)")"
    check "LV2 in jalv: the host's preset list holds the 35 factory presets" [ "$listed" = 35 ]
    jack jack_disconnect jack_simple_client:output1 tsr:audio_in_1
    jack jack_disconnect jack_simple_client:output1 tsr:audio_in_2
    send tsr "set enabled 1" || return
    sleep 0.5
    background "$work/jalv-preset-rec.log" jack_rec -f "$work/jalv-preset.wav" -d 3 -b 32 \
        jack_simple_client:output1 tsr:audio_out_1 tsr:audio_out_2
    rec=$!
    sleep 0.3
    send tsr "preset $preset" || return
    sleep 0.2
    connect_tone
    for _ in $(seq 100); do running "$rec" || break; sleep 0.1; done
    stop "$rec"
    check "LV2 in jalv: \"$name\" applied from jalv's preset list sounds as tessaran-render --preset gives it, ${reported:-$(latency_at)} samples (the reported latency) later, bit for bit" \
        audio rendered "$work/jalv-preset.wav" --renderer "$render" --preset "$presets_dir/$name.tspreset" \
        --delay "${reported:-$(latency_at)}" --period 256 --glitches 0.02
}

# What the host's view receives: jalv's GTK front end forwards the plug-in's messages to its
# (generic) interface and -d dumps them. The last value reported for each property counts.
values_in() { # LOG: "symbol value" for each property, the last value reported
    [ -f "$1" ] || return 0 # the view has not written anything yet
    awk '/patch:property/ { p = $2 } /patch:value/ { v = $2; gsub(/"|\^\^xsd:float/, "", v); if (p != "") print p, v; p = "" }' "$1" \
        | sed "s|<$uri:||; s|>||" | awk '{ last[$1] = $2 } END { for (p in last) print p, last[p] }' | sort
}
heard() { # VALUES EXPECTED-FREQUENCY: all 195 values there, ringFrequency and amDepth as expected
    [ "$(grep -c . <<<"$1")" = 195 ] && awk -v e="$2" '
        $1 == "ringFrequency" { f = ((($2 - e) ^ 2) < 0.01) } $1 == "amDepth" { d = ($2 == 100) } END { exit !(f && d) }' <<<"$1"
}
host_view() { # RUN EXPECTED-FREQUENCY [jalv options...]: jalv.gtk3 runs until it has heard them (or a minute)
    local run=$1 expected=$2 log=$work/jalv-view-$1.log view values count frequency depth _
    shift 2
    jalv_starting
    background "$log" stdbuf -oL jalv.gtk3 -g -d --jack-name tsr-view "$@" "$uri"
    view=$!
    for _ in $(seq 300); do
        heard "$(values_in "$log")" "$expected" && break
        running "$view" || break
        sleep 0.2
    done
    note_jalv_folders
    # jalv handles SIGTERM: it closes the plug-in and quits.
    stop "$view"
    remove_jalv_folders
    values=$(values_in "$log")
    count=$(grep -c . <<<"$values")
    frequency=$(awk '$1 == "ringFrequency" { print $2 }' <<<"$values")
    depth=$(awk '$1 == "amDepth" { print $2 }' <<<"$values")
    echo "VIEW jalv $run: $count values reported; ringFrequency $frequency, amDepth $depth"
    check "LV2 in jalv ($run): the host hears all 195 values, ringFrequency $expected, amDepth 100" \
        heard "$values" "$expected"
}

for rate in 44100 48000 96000; do
    jack_server $rate || { failed=1; stop_jack; continue; }
    tone=
    if [ $rate = 48000 ]; then
        background "$work/tone.log" jack_simple_client
        tone=$!
        wait_for_port jack_simple_client:output1 "$tone" || check "jack_simple_client plays" false
    fi
    if start_jalv tsr; then
        reported=$(jack jack_lsp -l tsr:audio_out_1 | sed -n 's/.*playback latency = \[ \([0-9]*\) .*/\1/p')
        echo "LATENCY jalv $rate Hz: ${reported:-none} samples"
        check "jalv at $rate Hz: the plug-in reports 1.5 ms ($(latency_at) samples)" [ "${reported:-x}" = "$(latency_at)" ]
        [ $rate = 48000 ] && sound_and_bypass && preset_against_renderer
        stop_jalv tsr
    else
        check "jalv at $rate Hz loads the plug-in" false
    fi
    if [ $rate = 48000 ]; then
        # The state Ardour saved for the plug-in (Ring Carrier Frequency 200 Hz set through Ardour);
        # without Ardour, a state folder as a host writes one, with the plug-in's block holding the
        # same change.
        state=$(find "$work/ardour-LV2/session/plugins" -name state.ttl 2> /dev/null | sort -V | tail -1)
        saver="Ardour saved"
        wants ardour && check "Ardour saved an LV2 state for the plug-in" [ -n "$state" ]
        if [ -z "$state" ] && ! wants ardour; then
            state=$(python3 "$here/lv2_state.py" "$work/made-state" "$uri" ringFrequency=200) || state=
            saver="a host's state folder holds"
            check "a state folder for jalv is made" [ -n "$state" ]
        fi
        if [ -n "$state" ] && start_jalv tsr -l "$(dirname "$state")"; then
            connect_tone
            sleep 0.3
            record "$work/jalv-state.wav"
            check "LV2 in jalv: the state $saver loads, carrier 200 Hz: 40 and 440 Hz" \
                audio bands "$work/jalv-state.wav" --skip 0.25 --channels 1,2 40 440
            stop_jalv tsr
        fi
        [ -n "$state" ] && clean_in_jalv "$state"
        stop "$tone"
        # Fresh: every default; from Ardour's state: the loaded values.
        host_view defaults 440
        [ -n "$state" ] && host_view state 200 -l "$(dirname "$state")"
    fi
    stop_jack
done
fi

if [ $failed -eq 0 ]; then echo "REAL HOSTS OK ($(versions))"; else echo "REAL HOSTS: SOME CHECKS FAILED"; fi
exit $failed
