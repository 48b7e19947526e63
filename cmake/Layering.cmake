# Enforces the one-way dependency arrows between the folders' libraries:
#   core -> ui, eip, net, support;  eip -> support;  ui -> support;
#   net -> support;  eip/library stands alone (reached only through its C functions); its
#   wire codec (eip_wire) is shared with the device simulator and nobody else.
# A target that links "up" or sideways stops the configure step.

set(QUILLMAR_ALLOWED_support "")
set(QUILLMAR_ALLOWED_net "quillmar_support")
set(QUILLMAR_ALLOWED_eip "quillmar_support")
set(QUILLMAR_ALLOWED_resources "quillmar_support")
set(QUILLMAR_ALLOWED_ui "quillmar_support;quillmar_resources")
set(QUILLMAR_ALLOWED_core "quillmar_support;quillmar_net;quillmar_eip;quillmar_ui;quillmar_resources")
set(QUILLMAR_ALLOWED_EtherNetIP "eip_wire")
set(QUILLMAR_ALLOWED_simulator "eip_wire")
set(QUILLMAR_ALLOWED_eip_wire "")

set(QUILLMAR_LAYERED_TARGETS
    quillmar_support quillmar_net quillmar_eip quillmar_resources quillmar_ui quillmar_core
    EtherNetIP eip_wire quillmar_simulator)

function(quillmar_check_layering)
  foreach(target IN LISTS QUILLMAR_LAYERED_TARGETS)
    if(NOT TARGET ${target})
      continue()
    endif()
    string(REGEX REPLACE "^quillmar_" "" layer "${target}")
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT links)
      continue()
    endif()
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(link MATCHES "^quillmar_" OR link STREQUAL "EtherNetIP" OR link STREQUAL "eip_wire")
        if(NOT link IN_LIST QUILLMAR_ALLOWED_${layer})
          message(FATAL_ERROR "Layering: ${target} may not link ${link}")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()
