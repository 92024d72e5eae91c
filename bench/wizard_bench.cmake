# The wizard's export, driven on the offscreen platform (bench/wizard_run.sh times it against
# vantrope-export on the same databases).
if(TARGET vantrope_wizard)
    add_executable(vantrope_bench_wizard EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/wizard_bench.cpp)
    target_link_libraries(vantrope_bench_wizard PRIVATE vantrope_wizard)
    set_target_properties(vantrope_bench_wizard PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-bin)
endif()
