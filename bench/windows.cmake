# Windows driven on full-size databases: member grid, ledger grid, import, consumption save.
add_executable(bench_windows bench_windows.cpp)
target_link_libraries(bench_windows PRIVATE bench_database benchmark::benchmark)
# Forms come built from the application library.
set_target_properties(bench_windows PROPERTIES AUTOUIC OFF)
