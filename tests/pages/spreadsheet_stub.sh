#!/bin/sh
# Stands in for the spreadsheet program in tests: keeps a copy of each workbook it is handed.
#   spreadsheet_stub.sh FOLDER WORKBOOK
set -e
folder="$1"
workbook="$2"
name="$(date +%s%N)-$(basename "$workbook")"
cp "$workbook" "$folder/.$name.part"
mv "$folder/.$name.part" "$folder/$name"
