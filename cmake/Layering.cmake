# Enforces the one-way dependency arrows between the folders' libraries:
#   app -> viewer, report, tools (the demo device);  cli -> core (never the widgets);  viewer -> core, ui;
#   report -> ui, support;  core -> eip, net, resources, support;
#   ui -> resources, support;  eip -> support;  net -> support;  resources -> support;
#   eip/library stands alone (reached only through its C functions); its wire codec (eip_wire) is
#   shared with the device simulator and nobody else; its CIP code tables (cip_codes) are shared
#   by the wire codec, the simulator and the viewer's logic (core).
# Both the links and the project includes ("folder/...") of every source are checked: a target
# that links "up" or sideways, or a file that includes a header of a folder its library may not
# use, stops the configure step. The viewer's logic (core) can therefore never reach the widgets.

set(QUILLMAR_ALLOWED_support "")
set(QUILLMAR_ALLOWED_net "quillmar_support")
set(QUILLMAR_ALLOWED_eip "quillmar_support")
set(QUILLMAR_ALLOWED_resources "quillmar_support")
set(QUILLMAR_ALLOWED_ui "quillmar_support;quillmar_resources")
set(QUILLMAR_ALLOWED_core "quillmar_support;quillmar_net;quillmar_eip;quillmar_resources;cip_codes")
set(QUILLMAR_ALLOWED_viewer "quillmar_core;quillmar_support;quillmar_net;quillmar_eip;quillmar_ui;quillmar_resources")
set(QUILLMAR_ALLOWED_report "quillmar_support;quillmar_resources;quillmar_ui")
set(QUILLMAR_ALLOWED_app "quillmar_viewer;quillmar_report;quillmar_core;quillmar_support;quillmar_net;quillmar_eip;quillmar_ui;quillmar_resources;quillmar_simulator")
set(QUILLMAR_ALLOWED_cli "quillmar_core;quillmar_support;quillmar_net;quillmar_eip;quillmar_resources")
set(QUILLMAR_ALLOWED_EtherNetIP "eip_wire;cip_codes")
set(QUILLMAR_ALLOWED_simulator "eip_wire;cip_codes")
set(QUILLMAR_ALLOWED_eip_wire "cip_codes")
set(QUILLMAR_ALLOWED_cip_codes "")

# The access library's targets, which do not carry the quillmar_ prefix.
set(QUILLMAR_LIBRARY_TARGETS EtherNetIP eip_wire cip_codes)

# Project folders a library's sources may include from (its own folder is always allowed).
set(QUILLMAR_INCLUDES_support "")
set(QUILLMAR_INCLUDES_net "support")
set(QUILLMAR_INCLUDES_eip "support")
set(QUILLMAR_INCLUDES_resources "support")
set(QUILLMAR_INCLUDES_ui "support;resources")
set(QUILLMAR_INCLUDES_core "support;net;eip;resources")
set(QUILLMAR_INCLUDES_viewer "core;support;net;eip;ui;resources")
set(QUILLMAR_INCLUDES_report "support;ui;resources")
set(QUILLMAR_INCLUDES_app "viewer;report;core;support;net;eip;ui;resources;tools")
set(QUILLMAR_INCLUDES_cli "core;support;net;eip;resources")
set(QUILLMAR_PROJECT_FOLDERS app cli viewer report core ui eip net resources support tools)
# Widget headers that only the window layers may include.
set(QUILLMAR_NO_WIDGETS support net eip resources core cli)

set(QUILLMAR_LAYERED_TARGETS
    quillmar_support quillmar_net quillmar_eip quillmar_resources quillmar_ui quillmar_core quillmar_viewer
    quillmar_report quillmar_app quillmar_cli EtherNetIP eip_wire cip_codes quillmar_simulator)

function(quillmar_check_links target layer)
  get_target_property(links ${target} LINK_LIBRARIES)
  if(NOT links)
    return()
  endif()
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    if(link MATCHES "^quillmar_" OR link IN_LIST QUILLMAR_LIBRARY_TARGETS)
      if(NOT link IN_LIST QUILLMAR_ALLOWED_${layer})
        message(FATAL_ERROR "Layering: ${target} may not link ${link}")
      endif()
    endif()
    if(layer IN_LIST QUILLMAR_NO_WIDGETS AND link MATCHES "^Qt6::(Widgets|Svg|Gui)$")
      message(FATAL_ERROR "Layering: ${target} may not link ${link}")
    endif()
  endforeach()
endfunction()

function(quillmar_check_includes target layer)
  if(NOT DEFINED QUILLMAR_INCLUDES_${layer})
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH own_folder ${PROJECT_SOURCE_DIR} ${source_dir})
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${source_dir}/${source}")
    endif()
    if(NOT EXISTS "${source}" OR NOT source MATCHES "\\.(h|cpp)$")
      continue()
    endif()
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]*\"([a-z_]+)/")
        set(folder "${CMAKE_MATCH_1}")
        if(folder IN_LIST QUILLMAR_PROJECT_FOLDERS AND NOT folder STREQUAL own_folder
           AND NOT own_folder MATCHES "^${folder}/" AND NOT folder IN_LIST QUILLMAR_INCLUDES_${layer})
          message(FATAL_ERROR "Layering: ${source} may not include ${folder}/ (${line})")
        endif()
      elseif(layer IN_LIST QUILLMAR_NO_WIDGETS AND line MATCHES "#[ \t]*include[ \t]*<(Q[A-Za-z]*Widget[A-Za-z]*|QDialog|QTreeView|QPainter|QComboBox|QLabel|QApplication|QFileDialog|QtWidgets/[A-Za-z]*)>")
        message(FATAL_ERROR "Layering: ${source} may not include a widget header (${line})")
      endif()
    endforeach()
  endforeach()
endfunction()

function(quillmar_check_layering)
  foreach(target IN LISTS QUILLMAR_LAYERED_TARGETS)
    if(NOT TARGET ${target})
      continue()
    endif()
    string(REGEX REPLACE "^quillmar_" "" layer "${target}")
    quillmar_check_links(${target} ${layer})
    quillmar_check_includes(${target} ${layer})
  endforeach()
endfunction()
