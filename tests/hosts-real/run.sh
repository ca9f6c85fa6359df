#!/usr/bin/env bash
# Tessaran in real hosts from Debian, loaded from the Debian package unpacked into a temporary
# folder: Ardour 7 driven headless by ardour7-lua (Dummy backend), both formats, and jalv on a
# JACK server with the dummy driver (LV2). Every file any of them writes stays under a temporary
# HOME, removed at the end.
# usage: tests/hosts-real/run.sh PACKAGE.deb      (HOSTS="ardour" or "jalv" runs only that host)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deb=$(readlink -f "$1")
work=$(mktemp -d /tmp/tessaran-hosts-XXXXXX)
export HOME=$work/home
mkdir -p "$HOME"
python=/usr/bin/python3
uri=https://glimmerfold.audio/plugins/tessaran
failed=0
started=()

cleanup() {
    exec 3>&- 2>/dev/null
    # Only the processes this script started, newest first.
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do
        kill "${started[i]}" 2>/dev/null
    done
    for pid in "${started[@]}"; do
        wait "$pid" 2>/dev/null
    done
    if [ "${KEEP_HOSTS_WORK:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

check() { # check DESCRIPTION COMMAND...: runs the command, reports and counts the outcome
    local what=$1
    shift
    if "$@"; then echo "CHECK ok $what"; else echo "CHECK FAIL $what"; failed=1; fi
}

audio() { "$python" "$here/audio_check.py" "$@"; }

latency_at() { echo $(( (rate * 15 + 5000) / 10000 )); } # 1.5 ms, rounded

versions() {
    echo "Ardour: $(dpkg-query -W -f '${Version}' ardour), jalv: $(dpkg-query -W -f '${Version}' jalv)," \
         "JACK: $(dpkg-query -W -f '${Version}' jackd2)"
}

echo "== $(basename "$deb"), unpacked into $work/root; $(versions)"
dpkg-deb -x "$deb" "$work/root" || exit 1
lv2=$work/root/usr/lib/lv2
vst3=$work/root/usr/lib/vst3/Tessaran.vst3
export LV2_PATH=$lv2:/usr/lib/lv2

hosts=${HOSTS:-ardour jalv}

#---------------------------------------------------------------------------------------------------
if [[ " $hosts " == *" ardour "* ]]; then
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
    <Option name="plugin-path-vst3" value="$work/root/usr/lib/vst3"/>
  </Config>
</Ardour>
XML
touch -d '1 minute ago' "$vst3/Contents/x86_64-linux/Tessaran.so"
LD_LIBRARY_PATH=/usr/lib/ardour7 xvfb-run -a /usr/lib/ardour7/ardour-vst3-scanner -f "$vst3" > "$work/vst3-scan.log" 2>&1
check "Ardour's VST3 scanner accepts the bundle" grep -q "Found Plugin: Tessaran" "$work/vst3-scan.log"

# One step of the battery in its own ardour7-lua run, its checks counted. Ardour 7.3's headless
# export dies now and then with heap corruption, more often the busier the machine, also with no
# plug-in or only Ardour's own loaded; so a run that dies before its last line is run again, up
# to eight times, and every such death is logged.
ardour_crashes=0
ardour_step() { # FORMAT RATE STEP
    local format=$1 rate=$2 step=$3 out=$work/ardour-$1 attempt status log
    mkdir -p "$out"
    for attempt in 1 2 3 4 5 6 7 8; do
        log=$out/$step-$rate-$attempt.log
        TSR_FORMAT=$format TSR_RATE=$rate TSR_OUT=$out TSR_STEP=$step \
            timeout 300 xvfb-run -a ardour7-lua "$here/ardour_battery.lua" > "$log" 2>&1
        status=$?
        [ $status = 0 ] && grep -q "^DONE" "$log" && break
        ardour_crashes=$((ardour_crashes + 1))
        echo "NOTE ardour7-lua died in the $format $step step at $rate Hz (status $status, attempt $attempt):" \
             "$(grep -E "corrupt|free\(\)|Error|Segmentation|Abort" "$log" | head -1)"
    done
    grep -E "^(CHECK|LIST|LATENCY|NOTE)" "$log"
    grep -q "^CHECK FAIL" "$log" && failed=1
    check "ardour7-lua ran the $format $step step at $rate Hz to its end" bash -c '[ "$1" = 0 ] && grep -q "^DONE" "$2"' _ "$status" "$log"
}

wav_of() { ls "$work/ardour-$1/export-$2"/*.wav 2>/dev/null | head -1; }

for format in LV2 VST3; do
    for rate in 44100 96000; do
        ardour_step "$format" "$rate" list
    done
    for step in create defaults ring200 loud reopened bypassed-null active-null; do
        ardour_step "$format" 48000 "$step"
    done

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
    check "$format in Ardour: bypassed, the plug-in passes its input bit for bit (the null test is silent)" \
        audio silent "$(wav_of $format bypassed-null)"
    check "$format in Ardour: active, the null test is not silent" \
        audio level "$(wav_of $format active-null)" --skip 0.25 --min-rms -30 --max-peak 12
done
echo "NOTE Ardour died $ardour_crashes time(s) in this battery and was run again"
fi

#---------------------------------------------------------------------------------------------------
if [[ " $hosts " == *" jalv "* ]]; then
echo "== jalv on JACK (dummy driver)"
jack_server() { # RATE: starts a JACK server named after the rate, waits until it answers
    local name=tessaran-$1
    jackd --no-realtime -n "$name" -d dummy -r "$1" -p 256 > "$work/jackd-$1.log" 2>&1 &
    started+=($!)
    export JACK_DEFAULT_SERVER=$name
    for _ in $(seq 1 50); do
        jack_lsp > /dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "JACK server $name did not start"; cat "$work/jackd-$1.log"
    return 1
}

wait_for_port() {
    for _ in $(seq 1 100); do
        jack_lsp 2>/dev/null | grep -qx "$1" && return 0
        sleep 0.1
    done
    return 1
}

# jalv's console front end reads commands on fd 3 of this script, through a FIFO.
start_jalv() { # NAME [jalv options...]
    local name=$1
    shift
    rm -f "$work/jalv.fifo"
    mkfifo "$work/jalv.fifo"
    jalv -n "$name" "$@" "$uri" < "$work/jalv.fifo" > "$work/jalv-$name.log" 2>&1 &
    started+=($!)
    jalv_pid=$!
    exec 3> "$work/jalv.fifo"
    wait_for_port "$name:audio_out_1"
}

stop_jalv() {
    echo quit >&3 2>/dev/null
    exec 3>&-
    for _ in $(seq 1 50); do kill -0 "$jalv_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$jalv_pid" 2>/dev/null
    wait "$jalv_pid" 2>/dev/null
}

stop_jack() {
    local pid=${started[-1]}
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    unset 'started[-1]'
}

for rate in 44100 48000 96000; do
    jack_server $rate || { failed=1; continue; }
    if start_jalv tsr; then
        reported=$(jack_lsp -l tsr:audio_out_1 | sed -n 's/.*playback latency = \[ \([0-9]*\) .*/\1/p')
        echo "LATENCY jalv $rate Hz: ${reported:-none} samples"
        check "jalv at $rate Hz: the plug-in reports 1.5 ms ($(latency_at) samples)" [ "${reported:-x}" = "$(latency_at)" ]
    else
        check "jalv at $rate Hz loads the plug-in" false
        cat "$work/jalv-tsr.log"
    fi
    if [ $rate = 48000 ]; then
        # jack_simple_client plays a sine (one cycle in 200 samples: 240 Hz at 48 kHz) into both
        # inputs; jack_rec records it beside the plug-in's outputs, sample-aligned.
        jack_simple_client > /dev/null 2>&1 &
        started+=($!)
        tone=$!
        wait_for_port jack_simple_client:output1
        record() { # FILE: two seconds of the source and the plug-in's outputs
            jack_rec -f "$1" -d 2 -b 32 jack_simple_client:output1 tsr:audio_out_1 tsr:audio_out_2 > /dev/null 2>&1
        }
        connect_tone() {
            jack_connect jack_simple_client:output1 tsr:audio_in_1
            jack_connect jack_simple_client:output1 tsr:audio_in_2
        }
        connect_tone
        sleep 0.3
        record "$work/jalv-defaults.wav"
        # 240 Hz against the 440 Hz carrier: 200 and 680 Hz.
        check "LV2 in jalv: the defaults move a 240 Hz tone to 200 and 680 Hz" \
            audio bands "$work/jalv-defaults.wav" --skip 0.25 --channels 1,2 200 680
        echo "set enabled 0" >&3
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
        stop_jalv

        # The state Ardour saved for the plug-in (Ring Carrier Frequency 200 Hz set through Ardour).
        state=$(find "$work/ardour-LV2/session/plugins" -name state.ttl 2>/dev/null | sort -V | tail -1)
        if [[ " $hosts " == *" ardour "* ]]; then
            check "Ardour saved an LV2 state for the plug-in" [ -n "$state" ]
        fi
        if [ -n "$state" ] && start_jalv tsr -l "$(dirname "$state")"; then
            connect_tone
            sleep 0.3
            record "$work/jalv-state.wav"
            check "LV2 in jalv: the state Ardour saved loads, carrier 200 Hz: 40 and 440 Hz" \
                audio bands "$work/jalv-state.wav" --skip 0.25 --channels 1,2 40 440
            stop_jalv
        fi
        kill "$tone" 2>/dev/null

        # What the host's view receives: jalv's GTK front end forwards the plug-in's messages to
        # its (generic) interface and -d dumps them. Fresh: every default; from Ardour's state:
        # the loaded values.
        for run in defaults state; do
            options=()
            if [ $run = state ]; then
                [ -n "$state" ] || continue
                options=(-l "$(dirname "$state")")
            fi
            timeout 8 xvfb-run -a stdbuf -oL jalv.gtk3 -g -d --jack-name tsr-view "${options[@]}" "$uri" \
                > "$work/jalv-view-$run.log" 2>&1
            values=$(awk '/patch:property/ { p = $2 } /patch:value/ { v = $2; gsub(/"|\^\^xsd:float/, "", v); if (p != "") print p, v; p = "" }' \
                         "$work/jalv-view-$run.log" | sed "s|<$uri:||; s|>||" | sort -u -k1,1)
            count=$(grep -c . <<<"$values")
            frequency=$(awk '$1 == "ringFrequency" { print $2 }' <<<"$values")
            depth=$(awk '$1 == "amDepth" { print $2 }' <<<"$values")
            echo "VIEW jalv $run: $count values reported; ringFrequency $frequency, amDepth $depth"
            expected=440
            [ $run = state ] && expected=200
            check "LV2 in jalv ($run): the host hears all 195 values, ringFrequency $expected, amDepth 100" \
                bash -c '[ "$1" = 195 ] && awk -v f="$2" -v e="$3" -v d="$4" "BEGIN { exit !((f - e) ^ 2 < 0.01 && d == 100) }"' \
                _ "$count" "$frequency" "$expected" "$depth"
        done
    fi
    stop_jack
done
fi

if [ $failed -eq 0 ]; then echo "REAL HOSTS OK ($(versions))"; else echo "REAL HOSTS: SOME CHECKS FAILED"; fi
exit $failed
