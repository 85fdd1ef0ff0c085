# kv_add_plugin(<name> IDL <idl> RC <rc> SOURCES <src...> [LIBS <libs...>])
# Builds one plug-in DLL: the deliverable's type library (importing the host's
# Plexane library), its resources, the shared module exports at ordinals 1-4.
set(KV_PLUGIN_COMMON_DIR ${CMAKE_CURRENT_LIST_DIR}/../plugin_common)
set(KV_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR}/../resources)

function(kv_add_plugin name)
  cmake_parse_arguments(P "" "IDL;RC" "SOURCES;LIBS" ${ARGN})
  kv_widl(${name}_TL ${P_IDL}
    INCLUDES ${PLEXANE_IDL_DIR}
    LIBDIRS ${PLEXANE_BINARY_DIR}
    DEPENDS ${PLEXANE_TLB})
  get_filename_component(rc_abs ${P_RC} ABSOLUTE)
  set_source_files_properties(${rc_abs} PROPERTIES OBJECT_DEPENDS "${${name}_TL_TLB}")
  add_library(${name} SHARED
    ${P_SOURCES}
    ${rc_abs}
    ${${name}_TL_IID_SOURCE}
    ${KV_PLUGIN_COMMON_DIR}/DllExports.cpp
    ${KV_PLUGIN_COMMON_DIR}/PluginExports.def)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE kv_plugin_common ${P_LIBS})
  target_link_options(${name} PRIVATE -Wl,--enable-stdcall-fixup)
  set_property(GLOBAL APPEND PROPERTY KV_PLUGIN_TARGETS ${name})
endfunction()

# kv_plugin_class_rgs(<out.rgs> PROGID p CLSID {..} DESCRIPTION d LIBID {..} [VI_DESCRIPTION d2])
# Writes the registry script of a plug-in class from the shared template.
function(kv_plugin_class_rgs out)
  cmake_parse_arguments(R "" "PROGID;CLSID;DESCRIPTION;LIBID;VI_DESCRIPTION" "" ${ARGN})
  set(PROGID ${R_PROGID})
  set(CLSID ${R_CLSID})
  set(DESCRIPTION ${R_DESCRIPTION})
  set(LIBID ${R_LIBID})
  if(R_VI_DESCRIPTION)
    set(VI_DESCRIPTION ${R_VI_DESCRIPTION})
  else()
    set(VI_DESCRIPTION ${R_DESCRIPTION})
  endif()
  configure_file(${KV_RESOURCES_DIR}/PluginClass.rgs.in ${out} @ONLY)
endfunction()

# kv_property_page_rgs(<out.rgs> PROGID p CLSID {..} DESCRIPTION d
#                      [THREADING_MODEL m] [VI_KEY name] [VI_CLSID])
# Writes the registry script of a property-page class: no ProgID,
# VersionIndependentProgID or TypeLib subkeys under the CLSID; the
# version-independent key (named PROGID unless VI_KEY names it) holds CurVer,
# and with VI_CLSID also the CLSID. The threading model is "Apartment" unless told.
function(kv_property_page_rgs out)
  cmake_parse_arguments(R "VI_CLSID" "PROGID;CLSID;DESCRIPTION;THREADING_MODEL;VI_KEY" "" ${ARGN})
  set(PROGID ${R_PROGID})
  set(CLSID ${R_CLSID})
  set(DESCRIPTION ${R_DESCRIPTION})
  set(THREADING_MODEL Apartment)
  if(R_THREADING_MODEL)
    set(THREADING_MODEL ${R_THREADING_MODEL})
  endif()
  set(VI_KEY ${R_PROGID})
  if(R_VI_KEY)
    set(VI_KEY ${R_VI_KEY})
  endif()
  set(VI_CLSID_ENTRY "")
  if(R_VI_CLSID)
    set(VI_CLSID_ENTRY "\n\t\tCLSID = s '${R_CLSID}'")
  endif()
  configure_file(${KV_RESOURCES_DIR}/PropertyPage.rgs.in ${out} @ONLY)
endfunction()
