# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows resources of a program: its version (Explorer's Details tab)
# and its manifest, which makes UTF-8 the program's code page, so that the
# narrow file calls of the C runtime and Qt's take every name a technician
# gives a dump, and names Windows 10 and 11 as the systems it was made for.
function(zjig_windows_resources target description)
    set(ZJIG_RC_DESCRIPTION "${description}")
    set(ZJIG_RC_NAME "${target}")
    set(ZJIG_RC_MANIFEST "${PROJECT_SOURCE_DIR}/windows/utf8.manifest")
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc)
    configure_file(${PROJECT_SOURCE_DIR}/windows/resources.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${ZJIG_RC_MANIFEST})
endfunction()
