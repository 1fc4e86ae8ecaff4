#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the benchmarks (Release, -DRASTEDIT_BENCH=ON) and runs them all.
# Prints the figures as markdown tables and keeps them in
# <build>/bench-results.md. Not part of the test command. Terminal bytes
# are counted on xterm-256color and on xterm-16color.
#   bench/run.sh [build-dir]      default: build-bench at the top of the tree
# BENCH_ROUNDS (default 5) and BENCH_RUNS (default 15) set how many times the
# in-process and the pty measurements are repeated. BENCH_RASTDAT_BEFORE, a
# path to another rastdat, has it timed in the same turns as this one.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-bench}
rounds=${BENCH_ROUNDS:-5}
runs=${BENCH_RUNS:-15}

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRASTEDIT_BENCH=ON >/dev/null
cmake --build "$build" --target bench_keys bench_keys_null bench_terminal bench_rastdat session_probe
# The web page, where em++ is there (the target web exists then).
if ninja -C "$build" -t targets all | grep -q '^web:'; then
    cmake --build "$build" --target web
fi

# The start-up table compares the two links of the editor: the one as built
# must have the C++ runtime linked in, rastedit_shared_runtime must load it.
built=$(ldd "$build/rastedit/rastedit")
shared=$(ldd "$build/bench/rastedit_shared_runtime")
if [[ $built == *libstdc++.so* || $shared != *libstdc++.so* ]]; then
    echo "run.sh: rastedit must not load libstdc++.so and rastedit_shared_runtime must" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# CPU per key. The full program and the one with emptied console calls take
# turns, so that the machine's slow and fast moments fall on both.
gb=(--benchmark_repetitions=3 --benchmark_report_aggregates_only=true
    --benchmark_format=csv --benchmark_min_time=0.2)
for ((i = 0; i < rounds; i++)); do
    "$build/bench/bench_keys" "${gb[@]}" 2>/dev/null | grep '_median"' >>"$work/full.csv"
    "$build/bench/bench_keys_null" "${gb[@]}" --benchmark_filter=Key 2>/dev/null | grep '_median"' >>"$work/null.csv"
done

# The same shares from instruction counts, which do not depend on the
# machine's load: two runs of fixed key counts under callgrind give the
# instructions per key.
instructions() {  # binary benchmark keys
    BENCH_FIXED_KEYS=$3 valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" \
        "$1" --benchmark_filter="^$2/" 2>&1 >/dev/null | awk '/Collected/ { print $NF }'
}
if command -v valgrind >/dev/null; then
    for b in BM_SelectionKey BM_EditKey BM_NumberKey BM_NameKey; do
        line=$b
        for bin in bench_keys bench_keys_null; do
            one=$(instructions "$build/bench/$bin" "$b" 1000)
            two=$(instructions "$build/bench/$bin" "$b" 2000)
            line="$line $(( (two - one) / 1000 ))"
        done
        echo "$line" >>"$work/instructions.txt"
    done
else
    : >"$work/instructions.txt"
fi

{
    echo "### CPU per key (in process, against the console model)"
    echo
    echo "Median over $rounds rounds of the per-round medians (3 repetitions each) of CPU time per key."
    echo "\"Screens' logic\" is the same key cycle with the console calls emptied; the rest is the share"
    echo "spent in the console model calls. The yardstick is one clear of the whole 40x25 model."
    echo "Instructions per key are callgrind counts (the difference of runs of 2000 and 1000 keys);"
    echo "they give the same share without the machine's noise."
    echo
    awk -F, '
        function median(list,    v, n, i, j, t) {
            n = split(list, v, " ")
            for (i = 2; i <= n; i++)
                for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
            return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        }
        FILENAME ~ /instructions/ { split($0, w, " "); ifull[w[1]] = w[2]; inull[w[1]] = w[3]; next }
        {
            name = $1; gsub(/"|_median/, "", name)
            if (FILENAME ~ /null/) null[name] = null[name] " " $4; else full[name] = full[name] " " $4
        }
        END {
            label["BM_SelectionKey"] = "a pass of the selection screen"
            label["BM_EditKey"] = "a pass of the edit screen"
            label["BM_NumberKey"] = "a key in number entry"
            label["BM_NameKey"] = "a key in name entry"
            clear = median(full["BM_ModelClear"])
            print "| key | ns per key | screens'\'' logic, ns | share in console model calls | key / full model clear | instructions per key | screens'\'' logic, instructions | share by instructions |"
            print "|---|---:|---:|---:|---:|---:|---:|---:|"
            n = split("BM_SelectionKey BM_EditKey BM_NumberKey BM_NameKey", order, " ")
            for (i = 1; i <= n; i++) {
                k = order[i]; f = median(full[k]); g = median(null[k])
                printf "| %s | %.0f | %.0f | %.0f%% | %.2f ", label[k], f, g, 100 * (f - g) / f, f / clear
                if (k in ifull)
                    printf "| %d | %d | %.0f%% |\n", ifull[k], inull[k], 100 * (ifull[k] - inull[k]) / ifull[k]
                else
                    printf "| (no valgrind) | | |\n"
            }
            printf "\nOne clear of the whole model: %.0f ns.\n\n", clear
            print "### Load and save in process (wall-clock)"
            print ""
            print "| operation | µs | / plain write of the same bytes |"
            print "|---|---:|---:|"
            plainw = median(full["BM_PlainWrite/real_time"])
            printf "| load: rastin | %.1f | %.2f |\n", median(full["BM_Rastin/real_time"]) / 1000, median(full["BM_Rastin/real_time"]) / plainw
            printf "| save: rastout (temporary file, fsync, rename, fsync of the directory) | %.1f | %.2f |\n", median(full["BM_Rastout/real_time"]) / 1000, median(full["BM_Rastout/real_time"]) / plainw
            printf "| plain write: open with O_TRUNC, write, close | %.1f | 1.00 |\n\n", plainw / 1000
        }' "$work/instructions.txt" "$work/full.csv" "$work/null.csv"

    "$build/bench/bench_terminal" --runs "$runs"
    "$build/bench/bench_rastdat" --runs $((2 * runs + 1)) ${BENCH_RASTDAT_BEFORE:+--before "$BENCH_RASTDAT_BEFORE"}

    # The web page against a plain-JavaScript page drawing the same grid.
    if [ -e "$build/web/rastedit.html" ]; then
        echo
        echo "### The web page"
        echo
        /usr/bin/python3 "$src/bench/page_bench.py" --page "$build/web/rastedit.html" \
            --probe "$build/tests/session_probe" --demo "$src/demo/RAST.DAT" --rounds "$rounds"
    else
        echo "(no web page built: em++ missing)"
    fi
} | tee "$build/bench-results.md"
