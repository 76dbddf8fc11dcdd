# Stand-ins for the bridge libraries whose devices are simulated JIGs, so that
# the d2xx and ftdi backends run end to end without hardware: a whole zjig
# process loads them from LD_LIBRARY_PATH in place of the real ones.
#   d2xx/libftd2xx.so      the vendor library (ZJIG_FAKE_D2XX_JIGS)
# Each carries its own copy of the simulated JIG; its symbols stay inside it.
set_target_properties(zjig_sim PROPERTIES POSITION_INDEPENDENT_CODE ON)
set(ZJIG_FAKE_BRIDGE_DIR ${CMAKE_CURRENT_BINARY_DIR}/bridges)

add_library(fake_d2xx_sim SHARED ${CMAKE_CURRENT_LIST_DIR}/fake_d2xx_sim.cpp)
target_include_directories(fake_d2xx_sim PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(fake_d2xx_sim PRIVATE zjig_sim)
target_link_options(fake_d2xx_sim PRIVATE -Wl,--exclude-libs,ALL)
set_target_properties(fake_d2xx_sim PROPERTIES OUTPUT_NAME ftd2xx
    LIBRARY_OUTPUT_DIRECTORY ${ZJIG_FAKE_BRIDGE_DIR}/d2xx)
set_target_properties(fake_d2xx_sim PROPERTIES AUTOMOC OFF)
