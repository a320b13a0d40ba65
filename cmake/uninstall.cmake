# numstats_install(DESTINATION COMPONENT FILE_OR_TARGET...) makes the install() rules of a plain
# install and lists each path they install, below the prefix or absolute, with the build's own
# file that goes there: the removal, build/uninstall, reads that list, one a configuration.
function(numstats_install destination component)
  foreach(item IN LISTS ARGN)
    if(TARGET ${item})
      install(TARGETS ${item} DESTINATION ${destination} COMPONENT ${component})
      set(file $<TARGET_FILE:${item}>)
      set(name $<TARGET_FILE_NAME:${item}>)
      add_custom_command(TARGET ${item} POST_BUILD COMMAND ${CMAKE_STRIP} "$<$<BOOL:${APPLE}>:-u;-r>"
        -o ${file}.stripped ${file} COMMAND_EXPAND_LISTS VERBATIM)
    else()
      install(FILES ${item} DESTINATION ${destination} COMPONENT ${component})
      get_filename_component(file ${item} ABSOLUTE)
      get_filename_component(name ${item} NAME)
    endif()
    set_property(GLOBAL APPEND_STRING PROPERTY numstats_installed "${destination}/${name}\n${file}\n")
  endforeach()
endfunction()
function(numstats_removal) # once every rule is declared
  get_property(installed GLOBAL PROPERTY numstats_installed)
  get_property(multi GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  file(GENERATE OUTPUT uninstall$<$<BOOL:${multi}>:-$<LOWER_CASE:$<CONFIG>>>.list CONTENT "${installed}")
  string(REPLACE "'" "'\\''" sh_build "${PROJECT_BINARY_DIR}")
  string(REPLACE "'" "'\\''" sh_docdir "${CMAKE_INSTALL_DOCDIR}")
  string(REPLACE "'" "'\\''" sh_prefix "${CMAKE_INSTALL_PREFIX}")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/uninstall.in uninstall @ONLY) # executable, as it is
  add_custom_target(uninstall COMMAND ${PROJECT_BINARY_DIR}/uninstall --config $<CONFIG> VERBATIM)
endfunction()
cmake_language(DEFER CALL numstats_removal)
