# Sanitizer settings for runs of a VANTROPE_SANITIZE build (source this file): stop at the first
# report with a stack, check for leaks at exit, and leave out the leaks listed in lsan.supp.
sanitize_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:check_initialization_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$sanitize_dir/lsan.supp:print_suppressions=0}"
unset sanitize_dir
