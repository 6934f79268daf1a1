#!/usr/bin/env bash
# The engines' thread count beside other busy work: the neural voice's synthesis
# (qwen3tts-synthesis-bench) and a summary's tokens per second on the tiny model
# (bench-llama-server), each on every core ("before") and on all but two ("after"), with 0, 2 and
# 4 busy processes (`yes`), everything pinned with taskset to the same cores. The two thread counts
# alternate within each run, so a changing load on a shared machine meets both alike; `uptime`
# before each row tells the load the machine had besides.
#
# usage: bench/busy-cores-bench.sh BUILD_DIR [CORES]   (CORES: a taskset list, default 0-7)
#   FRAMES (default 25: a 2 s utterance) and REPS (default 2) shorten or lengthen the runs;
#   DECODER_ONLY=1 measures the decoder alone (no 0.6 B checkpoint to generate); a summary that has
#   no answer within LLAMA_TIMEOUT seconds (default 120) is reported as such.
set -euo pipefail
build="$(cd "$1" && pwd)"
cores="${2:-0-7}"
count="$(taskset -c "$cores" nproc)"
after=$(( count > 2 ? count - 2 : 1 ))
frames="${FRAMES:-25}"
reps="${REPS:-2}"
busy=()
stop_busy() { for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done; busy=(); }
trap stop_busy EXIT

for load in 0 2 4; do
    stop_busy
    for _ in $(seq "$load"); do taskset -c "$cores" yes >/dev/null & busy+=("$!"); done
    echo "## $load busy processes on cores $cores; threads $count (before) and $after (after); $(uptime)"
    only=()
    [ "${DECODER_ONLY:-0}" = 1 ] && only=(--decoder-only)
    taskset -c "$cores" "$build/bench/qwen3tts-synthesis-bench" "${only[@]}" --compare "$count,$after" --reps "$reps" --frames "$frames" \
        | grep -E '^\| (decoder,|whole synthesis)' || true
    for threads in "$after" "$count"; do
        printf 'llama-server %d threads: ' "$threads"
        out="$(timeout "${LLAMA_TIMEOUT:-120}" taskset -c "$cores" "$build/bench/bench-llama-server" --threads "$threads" --reps 1 || true)"
        line="$(printf '%s\n' "$out" | grep -E '^llama-server.s own timings' || true)"
        if [ -n "$line" ]; then
            printf '%s\n' "$line" | awk '{ printf "%.3f ms a token, %.0f tokens/s\n", $(NF-1), 1000 / $(NF-1) }'
        else
            echo "no answer within ${LLAMA_TIMEOUT:-120} s"
        fi
    done
done
