#!/usr/bin/env bash
# Measures numstats beside bench/plain.c, the five prompts and the report written with scanf and
# printf and no checks, and prints one Markdown table. RUNS (default 5) sets how many timed runs
# each figure is the median of.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-5}
size=$((200 * 1024 * 1024))

for tool in cmake "${CC:-cc}" valgrind /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is needed (Debian: valgrind time)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench >/dev/null
cmake -S . -B build-bench-soft -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DNUMSTATS_HARDEN=OFF >/dev/null
cmake --build build-bench-soft >/dev/null
# plain.c as cc builds it, and with the hardening numstats ships with (cmake/hardening.cmake).
"${CC:-cc}" -O2 -o "$work/plain" bench/plain.c 2>/dev/null
"${CC:-cc}" -O2 -fstack-protector-strong -fstack-clash-protection -fcf-protection -D_FORTIFY_SOURCE=3 -fno-plt -fPIE -pie \
    -Wl,-z,relro -Wl,-z,now -o "$work/plain-hardened" bench/plain.c 2>/dev/null
plain=$work/plain
numstats=build-bench/numstats

printf '3\n9\n12\n5\n20\n' >"$work/typical"
{ head -c "$size" /dev/zero | tr '\0' ' '; printf '3 9 12 5 20\n'; } >"$work/spaces"
{ head -c "$size" /dev/zero | tr '\0' '0'; printf '3 9 12 5 20\n'; } >"$work/zeros"
{ head -c "$size" /dev/zero | tr '\0' '9'; printf '\n'; } >"$work/nines"

instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" <"$work/typical" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# Runs both programs on one input, taking turns, so that a busy spell of the machine falls on
# both alike; prints "cpu seconds" and "peak KiB" medians for each.
timed() {
    local input=$1 prog r
    : >"$work/plain.times"
    : >"$work/numstats.times"
    for ((r = 0; r < runs; r++)); do
        for prog in plain numstats; do
            /usr/bin/time -f '%U %S %M' -o "$work/one" "${!prog}" <"$work/$input" >/dev/null 2>&1 || true
            tail -n 1 "$work/one" >>"$work/$prog.times"
        done
    done
    for prog in plain numstats; do
        printf '%s %s ' \
            "$(awk '{ printf "%.2f\n", $1 + $2 }' "$work/$prog.times" | median)" \
            "$(awk '{ print $3 }' "$work/$prog.times" | median)"
    done
    echo
}

mib() {
    awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'
}

read -r ip < <(instructions "$plain")
read -r iph < <(instructions "$work/plain-hardened")
read -r in < <(instructions "$numstats")
read -r ins < <(instructions build-bench-soft/numstats)
read -r sp_cpu sp_mem sn_cpu sn_mem < <(timed spaces)
read -r zp_cpu zp_mem zn_cpu zn_mem < <(timed zeros)
read -r np_cpu np_mem nn_cpu nn_mem < <(timed nines)

echo "| measure | plain C stdio | numstats |"
echo "| --- | ---: | ---: |"
printf '| instructions, typical dialogue (callgrind) | %s | %s |\n' "$ip" "$in"
printf '| the same, both hardened as numstats ships | %s | %s |\n' "$iph" "$in"
printf '| the same, neither hardened | %s | %s |\n' "$ip" "$ins"
printf '| cpu time, 200 MiB of white space first | %s s | %s s |\n' "$sp_cpu" "$sn_cpu"
printf '| peak memory, 200 MiB of white space first | %s | %s |\n' "$(mib "$sp_mem")" "$(mib "$sn_mem")"
printf '| cpu time, 200 MiB of leading zeros | %s s | %s s |\n' "$zp_cpu" "$zn_cpu"
printf '| peak memory, 200 MiB of leading zeros | %s | %s |\n' "$(mib "$zp_mem")" "$(mib "$zn_mem")"
printf '| cpu time, 200 MiB of the digit 9 | %s s | %s s |\n' "$np_cpu" "$nn_cpu"
printf '| peak memory, 200 MiB of the digit 9 | %s | %s |\n' "$(mib "$np_mem")" "$(mib "$nn_mem")"
echo
echo
awk -v n="$in" -v p="$ip" -v ph="$iph" 'BEGIN { printf "Instructions, numstats against plain.c: %+.2f%%; against plain.c hardened as numstats ships: %+.2f%%.\n", (n - p) * 100 / p, (n - ph) * 100 / ph }'
awk -v h="$in" -v s="$ins" 'BEGIN { printf "Hardening costs numstats %.1f%% of its instructions.\n", (h - s) * 100 / s }'
echo "Instructions count the whole process, start-up and dynamic linking included, for the five"
echo "numbers of the typical dialogue; numstats is built as it ships (hardened) unless the row says"
echo "otherwise, plain.c with \`cc -O2\` or with the same hardening flags. Times and memory are"
echo "medians of $runs runs each, the two programs taking turns. The white space and zero rows put"
echo "200 MiB before the five numbers, which both programs read through; in the digit 9 row the first"
echo "entry is 200 MiB of nines, which scanf reads to its end while numstats refuses it after 17 bytes,"
echo "so that row measures how soon each gives up, not reading speed."
