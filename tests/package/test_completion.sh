#!/usr/bin/env bash
# Drives the bash completion of vantrope-export as bash-completion would call it:
#   test_completion.sh COMPLETION_FILE PROGRAM_FOLDER
# Each case is a command line typed up to the cursor and the words the completion offers.
set -uo pipefail
completion=$(realpath "$1")
export PATH="$(realpath "$2"):$PATH"
framework=/usr/share/bash-completion/bash_completion
if [ ! -f "$framework" ]; then
    echo "SKIPPED: bash-completion is not installed (scripts/install-deps.sh test)"
    exit 77
fi
# shellcheck source=/dev/null
source "$framework"
# shellcheck source=/dev/null
source "$completion"

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
mkdir archive notes
touch book.xlsx OLD.XLSX report.txt notes/readme.txt
/usr/bin/python3 - << 'PY'
import sqlite3
with sqlite3.connect("shop.db3") as db:
    db.executescript('CREATE TABLE Customers (id); CREATE TABLE Orders (id);'
                     'CREATE TABLE "Order Lines" (id); CREATE VIEW Totals AS SELECT 1;'
                     'CREATE TABLE "C:\\Data" (id); CREATE TABLE "Tab\there" (id);'
                     'CREATE VIEW "Summary of Sales by Quarter" AS SELECT 1;'
                     'CREATE VIEW "Summary of Sales by Year" AS SELECT 1;')
PY
cp shop.db3 archive/2019.sqlite

# The words of a line as bash gives them to a completion: split at blanks that are not quoted or
# escaped, each kept as typed, and a colon or equals sign a word of its own.
split_words() {
    local line=$1 word="" quote="" char i
    SPLIT=()
    for ((i = 0; i < ${#line}; i++)); do
        char=${line:i:1}
        if [[ -n $quote ]]; then
            [[ $char == "$quote" ]] && quote=""
        elif [[ $char == '\' ]]; then
            char+=${line:i+1:1}
            ((i++))
        elif [[ $char == [\'\"] ]]; then
            quote=$char
        elif [[ $char == ' ' ]]; then
            [[ -n $word ]] && SPLIT+=("$word")
            word=""
            continue
        elif [[ $char == [:=] ]]; then
            [[ -n $word ]] && SPLIT+=("$word")
            SPLIT+=("$char")
            word=""
            continue
        fi
        word+=$char
    done
    SPLIT+=("$word")
}

# The words offered for a line, sorted and one a line.
offered() {
    local line=$1 SPLIT
    split_words "$line"
    local -a COMP_WORDS=("${SPLIT[@]}")
    local COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    local COMP_LINE=$line COMP_POINT=${#line}
    COMPREPLY=()
    _vantrope_export vantrope-export "${COMP_WORDS[COMP_CWORD]}" \
        "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort
}

failures=0
check() {
    local line=$1 expected
    expected=$(printf '%s\n' "${@:2}" | sed '/^$/d' | sort)
    local got
    got=$(offered "$line")
    if [ "$got" != "$expected" ]; then
        echo "FAIL: '$line'"
        echo "  expected: $(echo $expected)"
        echo "  offered:  $(echo $got)"
        failures=$((failures + 1))
    fi
}

check "vantrope-export -" --help --version --list --table --sql --sql-file --no-filter \
    --text --date --date-format --query-sheet --output --add-to --append --replace-sheet --open --quiet
check "vantrope-export --o" --output --open
check "vantrope-export --ta" --table
check "vantrope-export --sq" --sql --sql-file
# A query is the user's own text; a file of queries is any file.
check "vantrope-export shop.db3 --sql "
check "vantrope-export --sql-file re" report.txt
# A column's name is the user's own text too, a date format also but for its one word; the
# value of either is no database (the -t after it still finds shop.db3's tables).
check "vantrope-export shop.db3 --text "
check "vantrope-export --date-format l" locale
check "vantrope-export --date-format 'dd.mm"
check "vantrope-export --date-format dd.mm shop.db3 --text Zip -t Cu" Customers
# Workbook names after -o: .xlsx files, in either case, and folders to go into.
check "vantrope-export -o " book.xlsx OLD.XLSX archive notes
check "vantrope-export --output b" book.xlsx
check "vantrope-export --add-to " book.xlsx OLD.XLSX archive notes
# A sheet's name is the user's own text, and its value is no database.
check "vantrope-export --add-to book.xlsx --replace-sheet "
check "vantrope-export --add-to book.xlsx --replace-sheet Orders " shop.db3 archive notes
# The database: database files and folders, not workbooks or texts; any file where none is.
check "vantrope-export " shop.db3 archive notes
check "vantrope-export -q -o out.xlsx " shop.db3 archive notes
check "vantrope-export archive/" archive/2019.sqlite
check "vantrope-export notes/" notes/readme.txt
# Table names come from the database on the line, wherever it stands, quoted for the shell.
check "vantrope-export shop.db3 -t " Customers Orders 'Order\ Lines' Totals 'C:\\Data' \
    "\$'Tab\\there'" 'Summary\ of\ Sales\ by\ Quarter' 'Summary\ of\ Sales\ by\ Year'
# What is typed of a name is compared as the program would get it, however it is quoted.
check 'vantrope-export shop.db3 -t Summary\ of\ Sales\ by\ Q' 'Summary\ of\ Sales\ by\ Quarter'
# Bash breaks words at a colon: the reply is what goes after it.
check 'vantrope-export shop.db3 -t C:\\' '\\Data'
# After an opening quote readline puts the reply inside it (and closes it): the bare name there.
check "vantrope-export shop.db3 -t 'Summary of Sales by Y" 'Summary of Sales by Year'
check 'vantrope-export shop.db3 -t "Order L' 'Order Lines'
check 'vantrope-export shop.db3 -t "C:' 'C:\\Data'
check "vantrope-export shop.db3 -t \$'Tab\\t" "Tab	here"
check 'vantrope-export shop.db3 -t Summary\ of\ Sales\ by\ M'
check "vantrope-export -q shop.db3 -t Or" Orders 'Order\ Lines'
check "vantrope-export shop.db3 --table Or" Orders 'Order\ Lines'
check "vantrope-export -o out.xlsx archive/2019.sqlite -t Cu" Customers
check "vantrope-export -t Customers shop.db3 -t To" Totals
check "vantrope-export --sql A=1 --sql-file report.txt shop.db3 -t Cu" Customers
# Without a database, or with one that does not exist, there is nothing to offer.
check "vantrope-export -t "
check "vantrope-export missing.db3 -t "
check "vantrope-export --version "
# The database's own name is unquoted too (made last, so that the listings above stay as they are).
cp shop.db3 "my shop.db3"
check 'vantrope-export my\ shop.db3 -t Cu' Customers
check "vantrope-export -o out.xlsx 'my shop.db3' -t Cu" Customers

[ "$failures" -eq 0 ] || exit 1
echo "All completion cases offered what they should"
