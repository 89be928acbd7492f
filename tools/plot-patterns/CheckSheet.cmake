# Renders the contact sheet afresh and compares it with the committed one.
execute_process(COMMAND ${PLOT} ${FRESH} RESULT_VARIABLE Rc)
if(NOT Rc EQUAL 0)
  message(FATAL_ERROR "kx_plot_patterns failed (${Rc})")
endif()
file(SHA256 ${FRESH} Fresh)
file(SHA256 ${SHEET} Committed)
if(NOT Fresh STREQUAL Committed)
  message(FATAL_ERROR "docs/patterns.png is stale; regenerate it with "
                      "cmake --build --preset default --target kx_patterns_sheet")
endif()
