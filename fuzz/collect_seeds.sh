#!/usr/bin/env bash
# Rebuilds the seed corpora under fuzz/seeds/ from the test fixtures
# (tests/e2e/cases/*/input), the sample run (examples/) and the hand-made
# inputs of fuzz/handmade/. Equal files are kept once; files above 8 KiB are
# left out so that the fuzzer mutates small inputs.
#
#   fuzz/collect_seeds.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seeds=$root/fuzz/seeds
limit=8192

sources() {
    find "$root/examples" "$root/fuzz/handmade" -maxdepth 1 -type f
    find "$root/tests/e2e/cases" -path '*/input/*' -type f 2>/dev/null
}

# Name of a seed: where it comes from, made safe for a file name.
seed_name() {
    local path=${1#"$root"/}
    path=${path#tests/e2e/cases/}
    path=${path/\/input\//_}
    printf '%s' "$path" | tr -c 'A-Za-z0-9._-' '_'
}

rm -rf "$seeds"
mkdir -p "$seeds"/{sym,dat,contents,add,options,config}
declare -A seen
while IFS= read -r file; do
    size=$(stat -c %s "$file")
    [ "$size" -le "$limit" ] || continue
    case "$file" in
        *.sym) kinds=(sym) ;;
        *.dat) kinds=(dat contents add) ;;
        *.ini) kinds=(config) ;;
        *.txt|*.md|*.py|*/keep) continue ;;
        *) kinds=(options) ;;
    esac
    hash=$(sha1sum "$file" | cut -c1-40)
    for kind in "${kinds[@]}"; do
        [ -z "${seen[$kind.$hash]:-}" ] || continue
        seen[$kind.$hash]=1
        cp "$file" "$seeds/$kind/$(seed_name "$file")"
    done
done < <(sources | sort)

# The options reader also gets the configuration files and the symbol
# files as word lists, the configuration reader the options files.
for file in "$seeds"/config/*; do cp "$file" "$seeds/options/ini_$(basename "$file")"; done
for file in "$root"/fuzz/handmade/*.opt; do cp "$file" "$seeds/config/opt_$(basename "$file")"; done

for kind in sym dat contents add options config; do
    echo "$kind: $(ls "$seeds/$kind" | wc -l) seeds"
done
