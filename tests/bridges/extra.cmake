# SPDX-License-Identifier: GPL-3.0-or-later
# Stand-ins for the bridge libraries whose devices are simulated JIGs, so that
# the d2xx and ftdi backends run end to end without hardware: a whole zjig
# process loads them from LD_LIBRARY_PATH in place of the real ones.
#   d2xx/libftd2xx.so      the vendor library (ZJIG_FAKE_D2XX_JIGS)
# Each carries its own copy of the simulated JIG; its symbols stay inside it.
# They are Linux's: a Windows build makes none of them.
if(WIN32)
    return()
endif()
set_target_properties(zjig_sim PROPERTIES POSITION_INDEPENDENT_CODE ON)
set(ZJIG_FAKE_BRIDGE_DIR ${CMAKE_CURRENT_BINARY_DIR}/bridges)

add_library(fake_d2xx_sim SHARED ${CMAKE_CURRENT_LIST_DIR}/fake_d2xx_sim.cpp)
target_include_directories(fake_d2xx_sim PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(fake_d2xx_sim PRIVATE zjig_sim)
target_link_options(fake_d2xx_sim PRIVATE -Wl,--exclude-libs,ALL)
set_target_properties(fake_d2xx_sim PROPERTIES OUTPUT_NAME ftd2xx
    LIBRARY_OUTPUT_DIRECTORY ${ZJIG_FAKE_BRIDGE_DIR}/d2xx)
set_target_properties(fake_d2xx_sim PROPERTIES AUTOMOC OFF)

#   libftdi/libftdi1.so.2  libftdi1 (ZJIG_FAKE_LIBFTDI_JIGS), when the build has
#                          libftdi1; the tests of this folder run over it
#                          through their RUNPATH, zjig through LD_LIBRARY_PATH.
if(LIBFTDI1_FOUND)
    add_library(fake_libftdi SHARED ${CMAKE_CURRENT_LIST_DIR}/fake_libftdi.cpp)
    target_include_directories(fake_libftdi PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                               ${LIBFTDI1_INCLUDE_DIRS})
    target_link_libraries(fake_libftdi PRIVATE zjig_sim)
    target_link_options(fake_libftdi PRIVATE -Wl,--exclude-libs,ALL)
    set_target_properties(fake_libftdi PROPERTIES OUTPUT_NAME ftdi1 SOVERSION 2 AUTOMOC OFF
        LIBRARY_OUTPUT_DIRECTORY ${ZJIG_FAKE_BRIDGE_DIR}/libftdi)
endif()

if(TARGET zjig_bridges_tests)
    target_compile_definitions(zjig_bridges_tests PRIVATE
        ZJIG_BINARY="$<TARGET_FILE:zjig>"
        ZJIG_FAKE_D2XX_DIR="${ZJIG_FAKE_BRIDGE_DIR}/d2xx"
        ZJIG_FAKE_LIBFTDI_DIR="${ZJIG_FAKE_BRIDGE_DIR}/libftdi")
    add_dependencies(zjig_bridges_tests zjig fake_d2xx_sim)
    if(TARGET fake_libftdi)
        target_compile_definitions(zjig_bridges_tests PRIVATE ZJIG_HAVE_FAKE_LIBFTDI)
        add_dependencies(zjig_bridges_tests fake_libftdi)
        # The test program is linked against libftdi1 (through the core) and
        # finds the stand-in first.
        set_target_properties(zjig_bridges_tests PROPERTIES
            BUILD_RPATH ${ZJIG_FAKE_BRIDGE_DIR}/libftdi)
    endif()
endif()

# serial/zjig_sim_pty: a simulated JIG behind a pseudo-terminal, for the
# serial backend in the bridge benchmark.
add_executable(zjig_sim_pty ${CMAKE_CURRENT_LIST_DIR}/sim_pty.cpp)
target_include_directories(zjig_sim_pty PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zjig_sim_pty PRIVATE zjig_sim)
set_target_properties(zjig_sim_pty PROPERTIES AUTOMOC OFF
    RUNTIME_OUTPUT_DIRECTORY ${ZJIG_FAKE_BRIDGE_DIR}/serial)
