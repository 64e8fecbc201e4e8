#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for SECONDS (default 60): the reader, seeded
# with the engine-made fixtures ($VORLIX_FIXTURES, else ../shared/fixtures/access; without them, with the files of a
# generated sample installation), the statement parser and the CSV import (seeded from fuzz/seeds/). Fails when a
# fuzzer finds a crash, a leak, a hang or undefined behaviour. CI runs it with a short setting.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
fixtures=${VORLIX_FIXTURES:-$(cd .. && pwd)/shared/fixtures/access}
if ! command -v clang++ >/dev/null; then
    echo "fuzz.sh: clang++ not found (apt-get install clang)" >&2
    exit 1
fi
if [ ! -f build-fuzz/build.ninja ]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLIX_FUZZ=ON \
        -DVORLIX_BUILD_QT=OFF -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build build-fuzz -j2 --target fuzz_reader fuzz_statement fuzz_csv_import >/dev/null
corpus=build-fuzz/corpus
mkdir -p "$corpus" build-fuzz/findings
# Seeds: the fixtures small enough to mutate quickly, plus the first pages of the larger ones.
seeds=("$fixtures"/*.mdb)
if [ ! -d "$fixtures" ]; then
    echo "fuzz.sh: engine-made fixtures not found in $fixtures (set VORLIX_FIXTURES); seeding with a generated installation" >&2
    sample=build-fuzz/sample
    if [ ! -d "$sample" ]; then
        if [ ! -x build/tools/vorlix-sample ]; then
            cmake -S . -B build -G Ninja >/dev/null && cmake --build build -j2 --target vorlix-sample >/dev/null
        fi
        ./build/tools/vorlix-sample --out "$sample" --seed 1 --articles 200 >/dev/null
    fi
    mapfile -t seeds < <(find "$sample" -iname '*.mdb' | sort)
fi
for f in "${seeds[@]}"; do
    size=$(stat -c %s "$f")
    if [ "$size" -le 320000 ]; then
        cp -f "$f" "$corpus/"
    else
        head -c 262144 "$f" >"$corpus/$(basename "$f" .mdb)-head.mdb"
    fi
done
./build-fuzz/fuzz/fuzz_reader "$corpus" -max_total_time="$seconds" -max_len=400000 -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix=build-fuzz/findings/ -print_final_stats=1 2>build-fuzz/fuzz.log || {
    echo "fuzz.sh: the fuzzer found a problem; see build-fuzz/fuzz.log and build-fuzz/findings/" >&2
    tail -40 build-fuzz/fuzz.log >&2
    exit 1
}
grep -E "stat::number_of_executed_units|stat::peak_rss_mb" build-fuzz/fuzz.log || true
echo "fuzz.sh: no findings in ${seconds}s"

# The statement parser and the CSV import, each with its own corpus and log.
for target in statement csv_import; do
    seeds=fuzz/seeds/${target%_import}
    corpus=build-fuzz/corpus-$target
    mkdir -p "$corpus"
    cp -f "$seeds"/* "$corpus/"
    log=build-fuzz/fuzz-$target.log
    ./build-fuzz/fuzz/fuzz_$target "$corpus" -max_total_time="$seconds" -max_len=65536 -timeout=20 \
        -rss_limit_mb=2048 -artifact_prefix=build-fuzz/findings/$target- -print_final_stats=1 2>"$log" || {
        echo "fuzz.sh: fuzz_$target found a problem; see $log and build-fuzz/findings/" >&2
        tail -40 "$log" >&2
        exit 1
    }
    grep -E "stat::number_of_executed_units" "$log" | sed "s/^/$target /" || true
    echo "fuzz.sh: fuzz_$target: no findings in ${seconds}s"
done
