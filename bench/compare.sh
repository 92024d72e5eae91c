#!/usr/bin/env bash
# Times vantrope-export side by side with other ways of copying the same SQLite tables into an
# .xlsx workbook, on generated databases, and prints wall time, CPU time, peak memory, output
# size, the ratios against vantrope-export and whether each workbook reads back. A benchmark,
# not a test: nothing here passes or fails on speed.
#   bench/compare.sh [--quick] [--repeat N] [--cores N] [--timeout SECONDS] [--only LIST]
# Programs (names for --only):
#   vantrope      vantrope-export -q -o
#   c             the plain C program on libxlsxwriter in constant-memory mode (the yardstick)
#   py-xlsxwriter Python's xlsxwriter in constant-memory mode
#   pandas-xlsxwriter, pandas-openpyxl  pandas.read_sql, then to_excel per table
#   sqlite3-csv   sqlite3 -csv dumping every table to /dev/null (the floor: reading alone)
#   wizard        the wizard driven on the offscreen platform: the whole program (start-up,
#                 probe and listing included), and the time its Finish took on its own
# Each program runs --repeat times, the programs taking turns; the best wall and CPU time
# count. A program that takes longer than 30 s, or reaches the time limit, runs once.
# The read-back check compares every cell of the 100k case; in the larger ones, where openpyxl
# would take many minutes, the first BENCH_SAMPLE data rows of each sheet (default 1000) and the
# row count the sheet records.
# Environment: BENCH_BUILD_DIR (default build), BENCH_REPEAT (default 3), BENCH_SAMPLE.
set -euo pipefail
source "$(dirname "$0")/common.sh"

programs=(vantrope c py-xlsxwriter pandas-xlsxwriter pandas-openpyxl sqlite3-csv wizard)
declare -A label=(
    [vantrope]="vantrope-export"
    [c]="C libxlsxwriter"
    [py-xlsxwriter]="Python xlsxwriter"
    [pandas-xlsxwriter]="pandas+xlsxwriter"
    [pandas-openpyxl]="pandas+openpyxl"
    [sqlite3-csv]="sqlite3 -csv"
    [wizard]="wizard (program)"
)
if [ -n "$only" ]; then
    IFS=, read -r -a programs <<< "$only"
    for program in "${programs[@]}"; do
        [ -n "${label[$program]:-}" ] || {
            echo "unknown program: $program" >&2
            exit 2
        }
    done
fi
wanted() { [[ " ${programs[*]} " == *" $1 "* ]]; }
slow_seconds=30
sample=${BENCH_SAMPLE:-1000}
python=/usr/bin/python3

targets=(vantrope-export)
wanted c && targets+=(vantrope_bench_c_libxlsxwriter)
wanted wizard && targets+=(vantrope_bench_wizard)
build_targets compare "${targets[@]}"
yardstick="$build/bench-bin/vantrope_bench_c_libxlsxwriter"
wizard="$build/bench-bin/vantrope_bench_wizard"
if wanted c && [ ! -x "$yardstick" ]; then
    echo "The C yardstick needs libxlsxwriter (scripts/install-deps.sh bench)." >&2
    exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The wizard hands its workbook over like the real program: written into the cache folder,
# then given to "true" in place of a spreadsheet program.
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" VANTROPE_SPREADSHEET_APP=true
export QT_QPA_PLATFORM=offscreen

# Runs one program on the case's database once; sets what measure sets, and output (the
# workbook, or "" for the floor).
run_program() {
    local program=$1 name=$2
    output="$out/$name-$program.xlsx"
    rm -f "$output"
    case "$program" in
        vantrope) measure "$exporter" -q -o "$output" "$db" ;;
        c) measure "$yardstick" "$db" "$output" ;;
        py-xlsxwriter) measure "$python" bench/py_xlsxwriter.py "$db" "$output" ;;
        pandas-xlsxwriter) measure "$python" bench/py_pandas.py xlsxwriter "$db" "$output" ;;
        pandas-openpyxl) measure "$python" bench/py_pandas.py openpyxl "$db" "$output" ;;
        sqlite3-csv)
            output=""
            measure sqlite3 -csv "$db" "$select_all"
            ;;
        wizard)
            rm -rf "$XDG_CACHE_HOME"
            measure "$wizard" "$(realpath "$db")"
            finish=$(sed -n 's/^Finish: \([0-9.]*\) s$/\1/p' "$out/stdout.txt")
            local handed
            handed=$(find "$XDG_CACHE_HOME" -name '*.xlsx' 2> /dev/null | head -n 1)
            [ -n "$handed" ] && mv "$handed" "$output"
            rm -rf "$XDG_CACHE_HOME"
            ;;
    esac
}

fmt_cell() { printf '%8s' "$1"; }

report=()
for case_line in "${cases[@]}"; do
    read -r name tables rows kind <<< "$case_line"
    kind=${kind:-orders}
    ensure_database "$name" "$tables" "$rows" "$kind"
    select_all=$(sqlite3 "$db" <<'SQL' | tr '\n' ' '
SELECT 'SELECT * FROM "' || replace(name, '"', '""') || '";' FROM sqlite_schema
WHERE type = 'table' ORDER BY rowid;
SQL
)
    declare -A best_s=() best_cpu=() best_kb=() state=() size=() check=()
    best_finish=""
    for round in $(seq "$repeat"); do
        echo "Timing $name, round $round of $repeat"
        for program in "${programs[@]}"; do
            if [ "${state[$program]:-}" = timeout ] || [ "${state[$program]:-}" = failed ] ||
                { [ "$round" -gt 1 ] && awk "BEGIN { exit !(${best_s[$program]} > $slow_seconds) }"; }; then
                continue
            fi
            run_program "$program" "$name"
            if [ "$outcome" != ok ]; then
                state[$program]=$outcome
                continue
            fi
            state[$program]=ok
            prefix_s=${best_s[$program]:-} prefix_cpu=${best_cpu[$program]:-} prefix_kb=${best_kb[$program]:-}
            keep_best prefix
            if [ "$program" = wizard ] && [ -n "$finish" ] &&
                { [ -z "${best_finish:-}" ] || awk "BEGIN { exit !($finish < $best_finish) }"; }; then
                best_finish=$finish
            fi
            best_s[$program]=$prefix_s best_cpu[$program]=$prefix_cpu best_kb[$program]=$prefix_kb
            if [ -n "$output" ]; then
                size[$program]=$(stat -c %s "$output" 2> /dev/null || echo 0)
            fi
        done
    done

    echo "Reading back the $name workbooks"
    for program in "${programs[@]}"; do
        output="$out/$name-$program.xlsx"
        if [ "${state[$program]}" != ok ] || [ "$program" = sqlite3-csv ]; then
            check[$program]="-"
        elif [ ! -f "$output" ]; then
            check[$program]="no file"
        else
            sampling=(--sample "$sample")
            [ "$rows" -le 100000 ] && [ "$tables" -eq 1 ] && sampling=()
            check[$program]=$("$python" bench/check_workbook.py "${sampling[@]}" "$db" "$output" \
                2>&1 | tail -n 1) || true
        fi
    done

    report+=("" "$name: $tables table(s) x $rows rows x 10 columns of the $kind kind" \
        "$(printf '%-18s %8s %8s %8s %8s %8s %8s %8s  %s' program "wall s" "cpu s" "peak MB" \
            "size MB" "x wall" "x cpu" "x size" "read back")")
    for program in "${programs[@]}"; do
        line=$(printf '%-18s' "${label[$program]}")
        if [ "${state[$program]}" != ok ]; then
            report+=("$line $(fmt_cell "${state[$program]}")")
            continue
        fi
        wall=${best_s[$program]} used=${best_cpu[$program]}
        line+=" $(fmt_cell "$wall") $(fmt_cell "$used") $(fmt_cell "$(megabytes "${best_kb[$program]}")")"
        bytes=${size[$program]:-}
        line+=" $(fmt_cell "$([ -n "$bytes" ] && awk "BEGIN { printf \"%.2f\", $bytes / 1048576 }" || echo -)")"
        if [ "${state[vantrope]:-}" = ok ]; then
            vantrope_bytes=${size[vantrope]}
            line+=" $(fmt_cell "$(ratio "$wall" "${best_s[vantrope]}")")"
            line+=" $(fmt_cell "$(ratio "$used" "${best_cpu[vantrope]}")")"
            line+=" $(fmt_cell "$([ -n "$bytes" ] && ratio "$bytes" "$vantrope_bytes" || echo -)")"
        else
            line+=" $(fmt_cell -) $(fmt_cell -) $(fmt_cell -)"
        fi
        report+=("$line  ${check[$program]}")
    done
    # The figures that the targets speak of, where both sides ran.
    figures=()
    both() { [ "${state[$1]:-}" = ok ] && [ "${state[$2]:-}" = ok ]; }
    both vantrope c && figures+=("vantrope-export / C time $(ratio "${best_s[vantrope]}" "${best_s[c]}")" \
        "size $(ratio "${size[vantrope]}" "${size[c]}")")
    both vantrope sqlite3-csv &&
        figures+=("vantrope-export / sqlite3 -csv time $(ratio "${best_s[vantrope]}" "${best_s[sqlite3-csv]}")")
    both wizard vantrope &&
        figures+=("wizard program / vantrope-export time $(ratio "${best_s[wizard]}" "${best_s[vantrope]}")")
    both wizard vantrope && [ -n "$best_finish" ] &&
        figures+=("wizard Finish ($best_finish s) / vantrope-export time $(ratio "$best_finish" "${best_s[vantrope]}")")
    [ "${state[vantrope]:-}" = ok ] &&
        figures+=("vantrope-export peak $(megabytes "${best_kb[vantrope]}") MB")
    if [ ${#figures[@]} -gt 0 ]; then
        joined=$(printf '%s; ' "${figures[@]}")
        report+=("  ${joined%; }")
    fi
    unset best_s best_cpu best_kb state size check
done

spreadsheet_commit=$(git log -1 --format='%h %s' -- src/xlsx src/spreadsheet 2> /dev/null | cut -c1-90 || echo unknown)
changes=""
git diff --quiet HEAD -- src 2> /dev/null || changes=" (with uncommitted changes in src/)"
echo
echo "Machine: $(nproc) cores; programs ran on ${cores:-all} of them$([ -n "$cores" ] && echo " (taskset -c 0-$((cores - 1)))")."
echo "Sources: $(git rev-parse --short HEAD 2> /dev/null || echo unknown)$changes; workbook writer: $spreadsheet_commit"
echo "Best of $repeat runs (programs over $slow_seconds s run once), time limit $time_limit s;"
echo "x columns: the program's figure divided by vantrope-export's. Read back: openpyxl, every cell"
echo "of the 100k case; in the larger cases the first $sample rows of each sheet and the row count."
printf '%s\n' "${report[@]}"
echo
echo "Targets, 100,000 rows x 10 columns: vantrope-export at most 0.2 x the C program's time on"
echo "4 cores and 0.35 x on 2 cores, and at most 2 x the time of sqlite3 -csv; the wizard's Finish"
echo "at most 1.1 x vantrope-export's time. 1,000,000 rows x 10 columns: under 150 MB peak, and a"
echo "workbook at most 1.3 x the size of the C program's."
