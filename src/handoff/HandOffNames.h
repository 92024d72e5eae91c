#pragma once

#include <string>
#include <string_view>

namespace vantrope {

// The name of the n-th workbook of the hand-off folder: "Vantrope Book<n> (unsaved).xlsx". A
// spreadsheet program that opens the file under its own name (Gnumeric, whatever the desktop
// picks) shows the name as its title, and the file is read-only there, so the name says what the
// workbook is: a copy not yet saved anywhere the user keeps files.
std::string handOffBookName(int number);

// Whether the name is one the hand-off gives, now or as earlier versions did ("Vantrope
// Book<n>.xlsx"): only those are ever pruned.
bool isHandOffBookName(std::string_view name);

}  // namespace vantrope
