# The host's layers and the libraries under them, with what each may use directly. The build
# enforces it: every layer's folder is visible to the compiler only through an include root of its
# own (${CMAKE_BINARY_DIR}/layers/<layer>/host/<layer>, a link to the folder), and a target sees
# only its own root and those of the targets it links. The source root itself is never on a host
# layer's include path, so `#include "host/ui/X.h"` from host/core fails with "No such file".
set(ERP_LAYERS packet db keys core data query net ui widgets report screens shell)
set(ERP_LAYER_USES_packet "")
set(ERP_LAYER_USES_db "")
set(ERP_LAYER_USES_keys "")
set(ERP_LAYER_USES_core "")
set(ERP_LAYER_USES_data core packet)
set(ERP_LAYER_USES_query data db)
set(ERP_LAYER_USES_net core)
set(ERP_LAYER_USES_ui data query net keys)
set(ERP_LAYER_USES_widgets ui)
set(ERP_LAYER_USES_report ui)
set(ERP_LAYER_USES_screens widgets report)
set(ERP_LAYER_USES_shell screens)
# The target holding each layer.
set(ERP_LAYER_TARGET_packet erppacket)
set(ERP_LAYER_TARGET_db erpdb)
set(ERP_LAYER_TARGET_keys erpkeys)
set(ERP_LAYER_TARGET_shell erpshell)
foreach(layer core data query net ui widgets report screens)
  set(ERP_LAYER_TARGET_${layer} erphost_${layer})
endforeach()

# Every layer below `layer`, directly or not.
function(erp_layer_below out layer)
  set(result "")
  foreach(used ${ERP_LAYER_USES_${layer}})
    erp_layer_below(deeper ${used})
    list(APPEND result ${used} ${deeper})
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Gives target the include root of host/<layer> and links it to the layers that layer uses
# (NO_LINK: the caller links a library holding them instead, as the shell links liberphost).
function(erp_layer_root target layer)
  cmake_parse_arguments(R "NO_LINK" "" "" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/layers/${layer})
  file(MAKE_DIRECTORY ${root}/host)
  if(NOT EXISTS ${root}/host/${layer})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/host/${layer} ${root}/host/${layer} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
  if(R_NO_LINK)
    return()
  endif()
  foreach(used ${ERP_LAYER_USES_${layer}})
    target_link_libraries(${target} PUBLIC ${ERP_LAYER_TARGET_${used}})
  endforeach()
endfunction()

# erp_host_layer(layer sources...): the object library erphost_<layer>, built into liberphost.
function(erp_host_layer layer)
  set(target erphost_${layer})
  add_library(${target} OBJECT ${ARGN})
  erp_layer_root(${target} ${layer})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(${target} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql Qt6::PrintSupport
                        Qt6::Concurrent Threads::Threads)
endfunction()

# One probe per layer, compiled with the layer's own include path: it fails to build when a header
# of a layer it may not use is visible to it, or one it may use is not. A header of each layer's
# folder stands for the folder.
function(erp_layer_probes)
  foreach(layer ${ERP_LAYERS})
    erp_layer_below(below ${layer})
    set(text "// Generated from cmake/ErpLayers.cmake: what host/${layer} sees.\n")
    foreach(other ${ERP_LAYERS})
      if(other STREQUAL layer)
        continue()
      endif()
      file(GLOB headers RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/host/${other}/*.h)
      list(SORT headers)
      list(GET headers 0 header)
      if(other IN_LIST below)
        string(APPEND text "#if !__has_include(\"${header}\")\n#error \"host/${layer} must see host/${other}\"\n#endif\n")
      else()
        string(APPEND text "#if __has_include(\"${header}\")\n#error \"host/${layer} sees host/${other}, a layer it may not use\"\n#endif\n")
      endif()
    endforeach()
    set(probe ${CMAKE_BINARY_DIR}/layers/probe_${layer}.cpp)
    file(CONFIGURE OUTPUT ${probe} CONTENT "${text}")
    add_library(erp_layer_probe_${layer} OBJECT ${probe})
    set_target_properties(erp_layer_probe_${layer} PROPERTIES AUTOMOC OFF)
    target_link_libraries(erp_layer_probe_${layer} PRIVATE ${ERP_LAYER_TARGET_${layer}})
  endforeach()
endfunction()
