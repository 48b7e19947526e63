# Enforces the one-way dependency arrows between the project's rooms. A room is a folder's
# library (quillmar_<folder>) or one of the four rooms of the access library in eip/library/:
#   eip_api     its public C headers (ethernetip_api.h, cip_data_types.h): the contract, no code
#   cip_codes   the CIP code tables (services, classes, statuses), shared by codec, simulator, core
#   eip_wire    the pure encoders and decoders, shared with the device simulator only
#   EtherNetIP  the shared library itself (sessions, sockets, discovery); nobody reaches inside
# bytes/ (quillmar_bytes) is header-only, standard C++ only: the byte reader and writer that
# every room may use, so that no room writes its own (and crash/ needs nothing of eip/library).
# endpoint/ (quillmar_endpoint) is header-only too: IPv4 addresses and endpoints as text, read
# and written the same way by the access library, the simulator and the program's folders.
# QUILLMAR_USES_<room> lists the rooms a room may use, and both checks read that one list: a
# target may only link the libraries of those rooms, and a source file may only include
# headers of its own room or of those rooms ("folder/..." and, inside eip/library/, by room folder).
# Anything else stops the configure step, so no arrow can run up or sideways unnoticed.

set(QUILLMAR_USES_bytes "")
set(QUILLMAR_USES_endpoint "")
set(QUILLMAR_USES_text "bytes")
set(QUILLMAR_USES_storage "text;bytes")
set(QUILLMAR_USES_http "storage;text;bytes")
set(QUILLMAR_USES_update "http;storage;text;bytes")
set(QUILLMAR_USES_crash "bytes;text")
set(QUILLMAR_USES_net "endpoint;text;bytes")
set(QUILLMAR_USES_dhcp "bytes;endpoint")
set(QUILLMAR_USES_eip "http;storage;text;eip_api;bytes")
set(QUILLMAR_USES_resources "storage;text;bytes")
set(QUILLMAR_USES_ui "resources;storage;text;bytes")
set(QUILLMAR_USES_report "ui;resources;crash;http;storage;text;bytes")
set(QUILLMAR_USES_core "dhcp;eip;net;resources;update;http;storage;text;bytes;endpoint;eip_api;cip_codes")
set(QUILLMAR_USES_viewer "dhcp;core;ui;eip;net;resources;update;http;storage;text;bytes;endpoint;eip_api;cip_codes")
set(QUILLMAR_USES_cli "dhcp;core;eip;net;resources;update;http;storage;text;bytes;endpoint;eip_api;cip_codes")
set(QUILLMAR_USES_app
    "dhcp;viewer;report;simulator;core;ui;eip;net;resources;update;crash;http;storage;text;bytes;endpoint;eip_api;cip_codes")
set(QUILLMAR_USES_simulator "eip_wire;cip_codes;eip_api;bytes;endpoint")
set(QUILLMAR_USES_EtherNetIP "eip_wire;cip_codes;eip_api;bytes;endpoint")
set(QUILLMAR_USES_eip_wire "cip_codes;eip_api;bytes;endpoint")
set(QUILLMAR_USES_cip_codes "eip_api")
set(QUILLMAR_USES_eip_api "")

# Rooms whose code never touches widgets, and the one room that may not use Qt at all (it runs
# inside a process that has just faulted).
set(QUILLMAR_NO_WIDGETS bytes endpoint text storage http update crash net dhcp eip resources core cli)
set(QUILLMAR_NO_QT crash bytes endpoint dhcp)

# Rooms that are not a folder's quillmar_<folder> library: their target, their folder.
set(QUILLMAR_TARGET_simulator quillmar_simulator)
set(QUILLMAR_FOLDER_simulator tools)
foreach(room EtherNetIP eip_wire cip_codes eip_api)
  set(QUILLMAR_TARGET_${room} ${room})
  set(QUILLMAR_FOLDER_${room} eip/library)
endforeach()
set(QUILLMAR_TARGET_eip_api "")
# The folder of each room inside eip/library/.
set(QUILLMAR_EIP_LIBRARY_ROOM_api eip_api)
set(QUILLMAR_EIP_LIBRARY_ROOM_codes cip_codes)
set(QUILLMAR_EIP_LIBRARY_ROOM_wire eip_wire)
set(QUILLMAR_EIP_LIBRARY_ROOM_access EtherNetIP)

set(QUILLMAR_ROOMS
    bytes endpoint text storage http update crash net dhcp eip resources ui report core viewer cli app simulator
    EtherNetIP eip_wire cip_codes)

function(quillmar_room_target room out)
  if(DEFINED QUILLMAR_TARGET_${room})
    set(${out} "${QUILLMAR_TARGET_${room}}" PARENT_SCOPE)
  else()
    set(${out} "quillmar_${room}" PARENT_SCOPE)
  endif()
endfunction()

# The room a project include ("folder/name.h" or "eip/library/<room folder>/name.h") belongs to,
# or "" for an include that is not the project's own.
function(quillmar_include_room path out)
  set(room "")
  if(path MATCHES "^eip/library/([a-z]+)/")
    set(room "${QUILLMAR_EIP_LIBRARY_ROOM_${CMAKE_MATCH_1}}")
  elseif(path MATCHES "^([a-z_]+)/")
    set(folder "${CMAKE_MATCH_1}")
    foreach(candidate IN LISTS QUILLMAR_ROOMS)
      if(DEFINED QUILLMAR_FOLDER_${candidate})
        set(candidate_folder "${QUILLMAR_FOLDER_${candidate}}")
      else()
        set(candidate_folder "${candidate}")
      endif()
      if(candidate_folder STREQUAL folder)
        set(room ${candidate})
      endif()
    endforeach()
  endif()
  set(${out} "${room}" PARENT_SCOPE)
endfunction()

function(quillmar_check_links target room)
  get_target_property(links ${target} LINK_LIBRARIES)
  if(NOT links)
    return()
  endif()
  set(project_targets "")
  foreach(other IN LISTS QUILLMAR_ROOMS)
    quillmar_room_target(${other} other_target)
    list(APPEND project_targets ${other_target})
  endforeach()
  set(allowed "")
  foreach(used IN LISTS QUILLMAR_USES_${room})
    quillmar_room_target(${used} used_target)
    list(APPEND allowed ${used_target})
  endforeach()
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    if(link IN_LIST project_targets AND NOT link IN_LIST allowed)
      message(FATAL_ERROR "Layering: ${target} may not link ${link}")
    endif()
    if(room IN_LIST QUILLMAR_NO_WIDGETS AND link MATCHES "^Qt6::(Widgets|Svg|Gui)$")
      message(FATAL_ERROR "Layering: ${target} may not link ${link}")
    endif()
  endforeach()
endfunction()

function(quillmar_check_includes target room)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(widget_header "<(Q[A-Za-z]*Widget[A-Za-z]*|QDialog|QTreeView|QPainter|QComboBox|QLabel|QApplication|QFileDialog|QtWidgets/[A-Za-z]*)>")
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${source_dir}/${source}")
    endif()
    if(NOT EXISTS "${source}" OR NOT source MATCHES "\\.(h|cpp|c)$")
      continue()
    endif()
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        quillmar_include_room("${CMAKE_MATCH_1}" included)
        if(included AND NOT included STREQUAL room AND NOT included IN_LIST QUILLMAR_USES_${room})
          message(FATAL_ERROR "Layering: ${source} (${room}) may not include ${included} (${line})")
        endif()
      elseif(room IN_LIST QUILLMAR_NO_QT AND line MATCHES "#[ \t]*include[ \t]*<Q")
        message(FATAL_ERROR "Layering: ${source} may not include a Qt header (${line})")
      elseif(room IN_LIST QUILLMAR_NO_WIDGETS AND line MATCHES "#[ \t]*include[ \t]*${widget_header}")
        message(FATAL_ERROR "Layering: ${source} may not include a widget header (${line})")
      endif()
    endforeach()
  endforeach()
endfunction()

function(quillmar_check_layering)
  foreach(room IN LISTS QUILLMAR_ROOMS)
    quillmar_room_target(${room} target)
    if(NOT TARGET ${target})
      continue()
    endif()
    quillmar_check_links(${target} ${room})
    quillmar_check_includes(${target} ${room})
  endforeach()
endfunction()
