# The ordinal table of QNDAAPI32 (qndaapi32.def beside this file) turned into
# the .def files the build needs on the current architecture.

# qndaapi32_def(<out> [NONAME] [EXTRA <file>])
# NONAME: exports by ordinal only (the import library the plug-in links).
# EXTRA: lines appended to the EXPORTS list (named exports of a stand-in).
function(qndaapi32_def out)
  cmake_parse_arguments(Q "NONAME" "EXTRA" "" ${ARGN})
  set(source ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/qndaapi32.def)
  file(READ ${source} text)
  if(NOT KV_ARCH STREQUAL "i686")
    # Only i686 decorates __stdcall names.
    string(REGEX REPLACE "(Daq[A-Za-z]+)@[0-9]+" "\\1" text "${text}")
  endif()
  if(Q_NONAME)
    string(REGEX REPLACE "(@[0-9]+)\n" "\\1 NONAME\n" text "${text}")
  endif()
  if(Q_EXTRA)
    file(READ ${Q_EXTRA} extra)
    string(APPEND text "${extra}")
  endif()
  file(GENERATE OUTPUT ${out} CONTENT "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source} ${Q_EXTRA})
endfunction()
