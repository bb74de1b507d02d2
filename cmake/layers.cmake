# The layers of the tree and the edges between them, written once. Each row is one library:
# its folder's .cpp files, linked PRIVATE to the layers it may use. From the same rows come
#   - each library's include path, which holds its own folder and those of the layers it may
#     use (and, so that their headers compile, of the layers those use in turn), and nothing
#     else of the tree;
#   - the include check, run as part of every build (cmake/check_layers.cmake), which fails
#     the build on any include a row does not allow, naming the rule;
#   - docs/layers.md, the table for people (cmake --build build --target layers_doc).
#
# kavro_layer(NAME FOLDER
#             [USES layer...]      layers whose headers it may include, and link
#             [HEADERS file...]    single headers of other layers it may include besides
#             [LINKS layer...]     the layers those headers belong to, linked only
#             [KEEPS path...]      its folders (ending in /) and headers that the layers using
#                                  it may not include: they reach those through
#             [SEAM header]        this one header of it
#             [SYSTEM]             may include system headers (only the Linux back ends)
#             [NAMES_SETTINGS]     may spell the host's settings, KAVRO_* (only the Linux back ends)
#             [WHY text])          one line for the table

set(KAVRO_LAYERS "" CACHE INTERNAL "")

function(kavro_layer name folder)
  cmake_parse_arguments(PARSE_ARGV 2 L "SYSTEM;NAMES_SETTINGS" "WHY;SEAM" "USES;HEADERS;LINKS;KEEPS")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PRIVATE ${L_USES} ${L_LINKS})
    set(scope PRIVATE)
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${L_USES} ${L_LINKS})
    set(scope INTERFACE)
  endif()
  set_property(GLOBAL PROPERTY kavro_folder_${name} ${folder})
  set_property(GLOBAL PROPERTY kavro_uses_${name} ${L_USES})
  set_property(GLOBAL PROPERTY kavro_headers_${name} ${L_HEADERS})
  set_property(GLOBAL PROPERTY kavro_system_${name} ${L_SYSTEM})
  set_property(GLOBAL PROPERTY kavro_names_settings_${name} ${L_NAMES_SETTINGS})
  set_property(GLOBAL PROPERTY kavro_keeps_${name} ${L_KEEPS})
  set_property(GLOBAL PROPERTY kavro_seam_${name} ${L_SEAM})
  set_property(GLOBAL PROPERTY kavro_why_${name} "${L_WHY}")
  set_property(GLOBAL PROPERTY kavro_scope_${name} ${scope})
  set(KAVRO_LAYERS ${KAVRO_LAYERS} ${name} CACHE INTERNAL "")
endfunction()

# The layers a layer's headers may lead to: its own uses and theirs, all the way down.
function(kavro_reach name out)
  get_property(uses GLOBAL PROPERTY kavro_uses_${name})
  set(reach ${uses})
  foreach(used ${uses})
    kavro_reach(${used} below)
    list(APPEND reach ${below})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set(${out} ${reach} PARENT_SCOPE)
endfunction()

# Links `path` (a folder or file of the tree) into the include tree `root`.
function(kavro_link_into root path)
  get_filename_component(parent ${root}/${path} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${path})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
  endif()
endfunction()

# Gives every layer its include tree, writes the rows for the check and the table, and adds
# the check to every build.
function(kavro_layers_done)
  set(rows "")
  foreach(name ${KAVRO_LAYERS})
    get_property(folder GLOBAL PROPERTY kavro_folder_${name})
    get_property(uses GLOBAL PROPERTY kavro_uses_${name})
    get_property(headers GLOBAL PROPERTY kavro_headers_${name})
    get_property(system GLOBAL PROPERTY kavro_system_${name})
    get_property(names_settings GLOBAL PROPERTY kavro_names_settings_${name})
    get_property(keeps GLOBAL PROPERTY kavro_keeps_${name})
    get_property(own_seam GLOBAL PROPERTY kavro_seam_${name})
    get_property(why GLOBAL PROPERTY kavro_why_${name})
    get_property(scope GLOBAL PROPERTY kavro_scope_${name})

    set(root ${CMAKE_BINARY_DIR}/layer_include/${name})
    file(REMOVE_RECURSE ${root})
    kavro_link_into(${root} ${folder})
    kavro_reach(${name} reach)
    # Folders before single headers: a header of a folder that is linked whole is there
    # already, and a header linked first would leave its folder a real directory.
    foreach(used ${reach})
      get_property(used_folder GLOBAL PROPERTY kavro_folder_${used})
      kavro_link_into(${root} ${used_folder})
    endforeach()
    foreach(used ${reach})
      get_property(used_headers GLOBAL PROPERTY kavro_headers_${used})
      foreach(header ${used_headers})
        kavro_link_into(${root} ${header})
      endforeach()
    endforeach()
    foreach(header ${headers})
      kavro_link_into(${root} ${header})
    endforeach()
    target_include_directories(${name} ${scope} ${root})

    # What the layers it uses keep to themselves is refused it, but for their seam.
    set(allowed ${folder}/)
    set(kept "")
    set(seam "")
    foreach(used ${uses})
      get_property(used_folder GLOBAL PROPERTY kavro_folder_${used})
      get_property(used_keeps GLOBAL PROPERTY kavro_keeps_${used})
      get_property(used_seam GLOBAL PROPERTY kavro_seam_${used})
      list(APPEND allowed ${used_folder}/)
      list(APPEND kept ${used_keeps})
      if(used_keeps)
        set(seam ${used_seam})
      endif()
    endforeach()
    list(APPEND allowed ${headers})
    string(REPLACE ";" "," allowed "${allowed}")
    string(REPLACE ";" "," uses_text "${uses}")
    string(REPLACE ";" "," keeps "${keeps}")
    string(REPLACE ";" "," kept "${kept}")
    if(system)
      set(system yes)
    else()
      set(system no)
    endif()
    if(names_settings)
      set(names_settings yes)
    else()
      set(names_settings no)
    endif()
    string(APPEND rows "${name}|${folder}|${allowed}|${system}|${uses_text}|${why}|${keeps}|${kept}|${seam}|${names_settings}|${own_seam}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/layers.rows "${rows}")

  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/layers.checked
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DROWS=${CMAKE_BINARY_DIR}/layers.rows
            -DSTAMP=${CMAKE_BINARY_DIR}/layers.checked -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    DEPENDS ${CMAKE_BINARY_DIR}/layers.rows ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake ${ARGN}
    COMMENT "Checking every include against the layer table")
  add_custom_target(layer_check ALL DEPENDS ${CMAKE_BINARY_DIR}/layers.checked)
  foreach(name ${KAVRO_LAYERS})
    add_dependencies(${name} layer_check)
  endforeach()
  add_custom_target(layers_doc
    COMMAND ${CMAKE_COMMAND} -DROWS=${CMAKE_BINARY_DIR}/layers.rows -DOUT=${CMAKE_SOURCE_DIR}/docs/layers.md
            -P ${CMAKE_SOURCE_DIR}/cmake/layers_doc.cmake
    COMMENT "Writing docs/layers.md from the layer table")
endfunction()
