# widl: type libraries, headers and interface identifiers from IDL files.
find_program(WIDL_EXECUTABLE NAMES ${KV_ARCH}-w64-mingw32-widl i686-w64-mingw32-widl widl REQUIRED)
set(WIDL_IDL_DIR /usr/include/wine/wine/windows CACHE PATH "Folder of the platform's .idl files")
if(KV_ARCH STREQUAL "x86_64")
  set(WIDL_TLB_DIR /usr/lib/x86_64-linux-gnu/wine/x86_64-windows CACHE PATH "Folder holding stdole2.tlb")
  set(WIDL_ARCH_FLAG -m64)
else()
  set(WIDL_TLB_DIR /usr/lib/i386-linux-gnu/wine/i386-windows CACHE PATH "Folder holding stdole2.tlb")
  set(WIDL_ARCH_FLAG -m32)
endif()

# kv_widl(<target-prefix> <idl> [INCLUDES dirs...] [LIBDIRS dirs...] [DEPENDS files...])
# Produces <name>.h, <name>_i.c and <name>.tlb in the current binary folder and
# sets <target-prefix>_HEADER, _IID_SOURCE and _TLB in the caller's scope.
function(kv_widl prefix idl)
  cmake_parse_arguments(W "" "" "INCLUDES;LIBDIRS;DEPENDS" ${ARGN})
  get_filename_component(name ${idl} NAME_WE)
  get_filename_component(idl_abs ${idl} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR})
  set(inc -I ${WIDL_IDL_DIR})
  foreach(d ${W_INCLUDES})
    list(APPEND inc -I ${d})
  endforeach()
  set(lib -L ${WIDL_TLB_DIR})
  foreach(d ${W_LIBDIRS})
    list(APPEND lib -L ${d})
  endforeach()
  # widl writes a type library only for a file with a library block; naming
  # one that never appears would rebuild everything that uses the file.
  set(outputs ${out}/${name}.h ${out}/${name}_i.c)
  set(tlb_command)
  file(READ ${idl_abs} idl_text)
  if(idl_text MATCHES "(^|\n)[ \t]*library[ \t]")
    list(APPEND outputs ${out}/${name}.tlb)
    set(tlb_command COMMAND ${WIDL_EXECUTABLE} ${WIDL_ARCH_FLAG} ${inc} ${lib} -t -o ${out}/${name}.tlb ${idl_abs})
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${idl_abs})
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${WIDL_EXECUTABLE} ${inc} -h -o ${out}/${name}.h ${idl_abs}
    COMMAND ${WIDL_EXECUTABLE} ${inc} -u -o ${out}/${name}_i.c ${idl_abs}
    ${tlb_command}
    DEPENDS ${idl_abs} ${W_DEPENDS}
    COMMENT "widl ${name}.idl"
    VERBATIM)
  set(${prefix}_HEADER ${out}/${name}.h PARENT_SCOPE)
  set(${prefix}_IID_SOURCE ${out}/${name}_i.c PARENT_SCOPE)
  set(${prefix}_TLB ${out}/${name}.tlb PARENT_SCOPE)
endfunction()
