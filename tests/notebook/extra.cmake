# SPDX-License-Identifier: GPL-3.0-or-later
# The notebook's tests make old and damaged databases with SQLite itself, and
# run zjig as two child processes recording at once.
if(TARGET zjig_notebook_tests)
    target_link_libraries(zjig_notebook_tests PRIVATE SQLite::SQLite3)
    target_compile_definitions(zjig_notebook_tests PRIVATE ZJIG_BINARY="$<TARGET_FILE:zjig>")
    add_dependencies(zjig_notebook_tests zjig)
endif()
