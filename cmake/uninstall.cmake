# Install and removal on Linux and macOS, copied into the build folder. Each install from the
# build (cmake --install) begins with numstats_record_install: the install is first made into a
# scratch folder, whose manifest says which files it puts in place and with which bytes; those
# files and the folders that the real install will make for them are recorded before its first
# file is in place, so that an install stopped at any moment is still all in the record. Run as
# `cmake -P build/uninstall.cmake`, this file then removes each recorded file that still holds
# bytes recorded for it, and each recorded folder once it is empty.
#
# The record, build/install_record.txt, is text, a line each: "folder F" for each folder an
# install made, "file SHA-256 F" for each file it put in place (a file that a rebuilt build
# installs anew also keeps the line of the old bytes until they are gone), and last "sum
# SHA-256", the checksum of all the lines before it, so that a record cut short, emptied or
# edited is refused, never believed. Paths are absolute, as the system resolves them, and hold
# no line end, carriage return or backslash; the record is read line by line, never split as a
# CMake list, which a ; or [ in a path would break. Refusals are raised by the scripts
# themselves, not inside a function, so that CMake adds no call stack to numstats' words.

# Moves the first line of the text in `lines` into `line`; a last line without its line end
# is taken whole.
macro(numstats_next_line lines line)
  string(FIND "${${lines}}" "\n" numstats_end)
  if(numstats_end EQUAL -1)
    set(${line} "${${lines}}")
    set(${lines} "")
  else()
    string(SUBSTRING "${${lines}}" 0 ${numstats_end} ${line})
    math(EXPR numstats_end "${numstats_end} + 1")
    string(SUBSTRING "${${lines}}" ${numstats_end} -1 ${lines})
  endif()
endmacro()

# Adds `line` to the text in `lines`, which begins with a line end, unless it holds it already.
function(numstats_add_line lines line)
  string(FIND "${${lines}}" "\n${line}\n" seen)
  if(seen EQUAL -1)
    set(${lines} "${${lines}}${line}\n" PARENT_SCOPE)
  endif()
endfunction()

# Sets `reason` to the reason at the end of `message`, as rm, rmdir and mktemp end theirs in the
# C locale ("rmdir: failed to remove 'x': Permission denied").
function(numstats_reason message reason)
  string(REGEX REPLACE "^.*: ([^:\n]*)\n?$" "\\1" why "${message}")
  set(${reason} "${why}" PARENT_SCOPE)
endfunction()

# Sets `failure` to "" where a file can be made in `folder`, or else to the reason it cannot. Only
# where test(1) says it cannot is a folder made there, whose failure gives the reason.
function(numstats_writable folder failure)
  set(${failure} "" PARENT_SCOPE)
  execute_process(COMMAND test -w "${folder}" RESULT_VARIABLE status)
  if(status EQUAL 0)
    return()
  endif()
  execute_process(COMMAND mktemp -d -- "${folder}/.numstats-XXXXXX"
    RESULT_VARIABLE status OUTPUT_VARIABLE made ERROR_VARIABLE why OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(status EQUAL 0)
    file(REMOVE_RECURSE "${made}")
  else()
    numstats_reason("${why}" why)
    set(${failure} "${why}" PARENT_SCOPE)
  endif()
endfunction()

# Sets `advice` to what the one running this is to do where something in `folder` could not be
# made or removed for `reason`: never root for a folder of their own, nor root for a file
# system that root cannot write either.
function(numstats_advice reason folder advice)
  execute_process(COMMAND id -un OUTPUT_VARIABLE me OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ls -ld -- "${folder}" OUTPUT_VARIABLE listing ERROR_QUIET)
  string(REGEX REPLACE "^[^ ]+ +[^ ]+ +([^ ]+) .*$" "\\1" owner "${listing}")
  if(reason MATCHES "Read-only file system")
    set(what "run it again once that file system is mounted writable (mount -o remount,rw); root cannot write it either")
  elseif(NOT reason MATCHES "Permission denied|Operation not permitted")
    set(what "see to the reason given and run it again")
  elseif(me STREQUAL "root")
    set(what "root itself was refused, so see to what guards ${folder} (an immutable file, as lsattr shows, or a network file system that maps root to another user) and run it again")
  elseif(owner STREQUAL me)
    set(what "${folder} is yours but not writable: make it so (chmod u+w) and run it again")
  elseif(owner STREQUAL "root")
    set(what "run it again as root (sudo)")
  else()
    set(what "run it again as the owner of ${folder}, ${owner}")
  endif()
  set(${advice} "${what}" PARENT_SCOPE)
endfunction()

# Sets `lines` to the record's lines less its checksum ("" where there is no record), or
# `refusal` to why it cannot be believed, saying `what` was done.
function(numstats_read_record record lines refusal what)
  set(${lines} "" PARENT_SCOPE)
  set(${refusal} "" PARENT_SCOPE)
  if(NOT EXISTS "${record}" AND NOT IS_SYMLINK "${record}")
    return()
  endif()
  file(READ "${record}" text)
  # Earlier releases wrote a "prefix P" line before each prefix's folders; it says nothing more.
  if(text MATCHES "^(((prefix|folder) /[^\n]*\n|file [0-9a-f]+ /[^\n]*\n)*)sum ([0-9a-f]+)\n$")
    set(body "${CMAKE_MATCH_1}")
    string(SHA256 sum "${body}")
    if(sum STREQUAL CMAKE_MATCH_4)
      string(REGEX REPLACE "(^|\n)prefix [^\n]*" "" body "${body}")
      string(REGEX REPLACE "^\n" "" body "${body}")
      set(${lines} "${body}" PARENT_SCOPE)
      return()
    endif()
  endif()
  string(CONCAT refused "numstats: ${what}: ${record} is not a whole record of installs: it is empty, cut short or "
    "edited, and cannot be trusted. Move it aside (mv ${record} ${record}.refused), install again into each "
    "prefix it names, which records that anew, and remove that; the folders its folder lines name are then "
    "left to remove by hand.")
  set(${refusal} "${refused}" PARENT_SCOPE)
endfunction()

# Writes `lines`, with their checksum, in place of the record, or removes the record where there
# are none; the new record is written beside the old and then takes its name, so that it is never
# found half written.
function(numstats_write_record record lines)
  if(lines STREQUAL "")
    file(REMOVE "${record}")
  else()
    string(SHA256 sum "${lines}")
    file(WRITE "${record}.new" "${lines}sum ${sum}\n")
    file(RENAME "${record}.new" "${record}")
  endif()
endfunction()

# Sets `real` to where the absolute `path` is or will be, as the system resolves it, `base` to the
# deepest folder on the way that is already there, and adds to the text in `folders` a line for
# each folder the install will make for it. CMake makes a folder for each step of the path that is
# not there yet, `..` steps too (a/new/../np makes a/new as well as a/np); CMake's own REAL_PATH
# would take `..` away before following a link, so each step is resolved in turn.
function(numstats_resolve path real base folders)
  set(resolved "")
  set(existing "/")
  set(known "${${folders}}")
  set(rest "${path}")
  while(rest MATCHES "^/+([^/]+)(/.*)$")
    set(step "${CMAKE_MATCH_1}")
    set(rest "${CMAKE_MATCH_2}")
    if(step STREQUAL "..")
      string(REGEX REPLACE "/[^/]*$" "" resolved "${resolved}")
    elseif(IS_DIRECTORY "${resolved}/${step}")
      file(REAL_PATH "${resolved}/${step}" resolved)
      string(REGEX REPLACE "/$" "" resolved "${resolved}")
      set(existing "${resolved}")
    elseif(NOT step STREQUAL ".")
      string(APPEND resolved "/${step}")
      numstats_add_line(known "folder ${resolved}")
    endif()
  endwhile()
  string(REGEX REPLACE "^/+" "" rest "${rest}")
  set(${real} "${resolved}/${rest}" PARENT_SCOPE)
  set(${base} "${existing}" PARENT_SCOPE)
  set(${folders} "${known}" PARENT_SCOPE)
endfunction()

# Records what this install will put in place, before its first file, or sets `refusal` to why
# nothing may be installed. `build` is the build folder, which holds the record.
function(numstats_record_install build refusal)
  set(${refusal} "" PARENT_SCOPE)
  # cpack stages its packages by running the install script within itself, not as a script;
  # and the scratch install below is this install's own.
  if(NOT DEFINED CMAKE_SCRIPT_MODE_FILE OR DEFINED ENV{NUMSTATS_SCRATCH_INSTALL})
    return()
  endif()
  set(ENV{LC_ALL} C) # mktemp, id and ls give the words matched here
  set(record "${build}/install_record.txt")
  numstats_writable("${build}" why)
  if(why MATCHES "Read-only file system")
    string(CONCAT refused "numstats: nothing was installed: the build folder, ${build}, which keeps the record of what "
      "the install puts in place, cannot be written (${why}); run it again once that file system is mounted "
      "writable (mount -o remount,rw).")
    set(${refusal} "${refused}" PARENT_SCOPE)
    return()
  elseif(NOT why STREQUAL "")
    string(CONCAT refused "numstats: nothing was installed: the build folder, ${build}, which keeps the record of what "
      "the install puts in place, cannot be written (${why}). Build numstats in a folder of your own "
      "(cmake -S SOURCE -B FOLDER, then cmake --build FOLDER) and install from that.")
    set(${refusal} "${refused}" PARENT_SCOPE)
    return()
  endif()
  numstats_read_record("${record}" lines why "nothing was installed")
  if(NOT why STREQUAL "")
    set(${refusal} "${why}" PARENT_SCOPE)
    return()
  endif()

  if("$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" MATCHES "[\n\r\\]")
    string(CONCAT refused "numstats: nothing was installed: the record cannot hold a path with a line end, a "
      "carriage return or a backslash, nor CMake install into it: $ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    set(${refusal} "${refused}" PARENT_SCOPE)
    return()
  endif()

  # The scratch install writes its manifest where this one will write its own, and is read from
  # there; one left by another user's install (root's, say) is removed, since CMake could not
  # write this one over it.
  set(args --prefix "${CMAKE_INSTALL_PREFIX}")
  set(manifest "${build}/install_manifest.txt")
  if(CMAKE_INSTALL_PREFIX STREQUAL "")
    set(args --prefix /)
  endif()
  if(CMAKE_INSTALL_COMPONENT)
    list(APPEND args --component "${CMAKE_INSTALL_COMPONENT}")
    set(manifest "${build}/install_manifest_${CMAKE_INSTALL_COMPONENT}.txt")
  endif()
  if(CMAKE_INSTALL_CONFIG_NAME)
    list(APPEND args --config "${CMAKE_INSTALL_CONFIG_NAME}")
  endif()
  if(CMAKE_INSTALL_DO_STRIP)
    list(APPEND args --strip)
  endif()
  file(REMOVE "${manifest}")
  execute_process(COMMAND mktemp -d OUTPUT_VARIABLE scratch OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env NUMSTATS_SCRATCH_INSTALL=1 "DESTDIR=${scratch}$ENV{DESTDIR}"
    ${CMAKE_COMMAND} --install "${build}" ${args} RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(failed)
    file(REMOVE_RECURSE "${scratch}")
    string(CONCAT refused "numstats: nothing was installed: the same install into a scratch folder, which tells "
      "what it puts in place, failed:\n${said}")
    set(${refusal} "${refused}" PARENT_SCOPE)
    return()
  endif()
  file(READ "${manifest}" staged)
  file(REMOVE "${manifest}")

  set(paths "\n")
  set(files "")
  set(made "\n")
  set(bases "\n")
  while(NOT staged STREQUAL "")
    # The manifest names each file as the install names it, without DESTDIR.
    numstats_next_line(staged path)
    set(path "$ENV{DESTDIR}${path}")
    set(copy "${scratch}${path}")
    numstats_resolve("${path}" real base made)
    file(SHA256 "${copy}" sum)
    string(APPEND files "file ${sum} ${real}\n")
    string(APPEND paths "${real}\n")
    numstats_add_line(bases "${base}")
  endwhile()
  file(REMOVE_RECURSE "${scratch}")

  # CMake's own message where it cannot make a folder asks for administrative privileges, which
  # root on a read-only file system, or a user in a folder of their own, cannot use.
  string(SUBSTRING "${bases}" 1 -1 bases)
  while(NOT bases STREQUAL "")
    numstats_next_line(bases base)
    numstats_writable("${base}" why)
    if(NOT why STREQUAL "")
      numstats_advice("${why}" "${base}" advice)
      string(CONCAT refused "numstats: nothing was installed: ${base} cannot be written (${why}); to install there, "
        "${advice}.")
      set(${refusal} "${refused}" PARENT_SCOPE)
      return()
    endif()
  endwhile()

  # What the record said before stays, but for the old bytes of a file that this install
  # replaces: they are kept only while they are still in place.
  set(kept "\n")
  while(NOT lines STREQUAL "")
    numstats_next_line(lines line)
    if(line MATCHES "^file ([0-9a-f]+) (.*)$")
      set(sum "${CMAKE_MATCH_1}")
      set(path "${CMAKE_MATCH_2}")
      string(FIND "${paths}" "\n${path}\n" again)
      set(now "")
      if(NOT again EQUAL -1 AND EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
        file(SHA256 "${path}" now)
      endif()
      if(again EQUAL -1 OR now STREQUAL sum)
        numstats_add_line(kept "${line}")
      endif()
    else()
      numstats_add_line(kept "${line}")
    endif()
  endwhile()
  string(SUBSTRING "${made}" 1 -1 made)
  while(NOT made STREQUAL "")
    numstats_next_line(made line)
    numstats_add_line(kept "${line}")
  endwhile()
  while(NOT files STREQUAL "")
    numstats_next_line(files line)
    numstats_add_line(kept "${line}")
  endwhile()
  string(SUBSTRING "${kept}" 1 -1 kept)
  numstats_write_record("${record}" "${kept}")
  # A file that was replaced but kept its time would be taken for up to date, and stay.
  set(ENV{CMAKE_INSTALL_ALWAYS} 1)
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  return()
endif()

# The removal, with cmake -P: it needs nothing of the build but the record beside this file.
set(record "${CMAKE_CURRENT_LIST_DIR}/install_record.txt")
set(ENV{LC_ALL} C) # rm, rmdir, id and ls give the words matched here
if(NOT EXISTS "${record}" AND NOT IS_SYMLINK "${record}")
  message(FATAL_ERROR "numstats: nothing was removed: no install from this build is recorded in ${record}. "
    "An install from another build is removed with that build's uninstall.cmake, and the .deb with apt remove numstats.")
endif()
numstats_read_record("${record}" lines why "nothing was removed")
if(NOT why STREQUAL "")
  message(FATAL_ERROR "${why}")
endif()

# Runs `command` on `path` and sets `failure` to "" once it is gone, or else to the reason.
function(numstats_remove command path failure)
  execute_process(COMMAND ${command} -- "${path}" RESULT_VARIABLE status ERROR_VARIABLE why)
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    numstats_reason("${why}" why)
    if(why STREQUAL "" OR status EQUAL 0)
      set(why "still there")
    endif()
    set(${failure} "${why}" PARENT_SCOPE)
  else()
    set(${failure} "" PARENT_SCOPE)
  endif()
endfunction()

# Names `path`, which could not be removed from `folder` for `why`, and adds the advice for that
# reason unless it was given already.
macro(numstats_failed path why folder)
  numstats_advice("${why}" "${folder}" numstats_what)
  string(APPEND failed "\n  ${path}: ${why}")
  string(FIND "${advice}" "\"${why}\": ${numstats_what}." numstats_said)
  if(numstats_said EQUAL -1)
    string(APPEND advice "\nFor \"${why}\": ${numstats_what}.")
  endif()
endmacro()

# A file is numstats' where it holds bytes that an install recorded for it.
set(ours "\n")
set(rest "${lines}")
while(NOT rest STREQUAL "")
  numstats_next_line(rest line)
  if(NOT line MATCHES "^file ([0-9a-f]+) (.*)$")
    continue()
  endif()
  set(sum "${CMAKE_MATCH_1}")
  set(path "${CMAKE_MATCH_2}")
  if(EXISTS "${path}" AND NOT IS_SYMLINK "${path}" AND NOT IS_DIRECTORY "${path}")
    file(SHA256 "${path}" now)
    if(now STREQUAL sum)
      numstats_add_line(ours "${path}")
    endif()
  endif()
endwhile()

# The files, each once: removed where it is numstats', named where it is not.
set(seen "\n")
set(stay "\n")
set(foreign "")
set(failed "")
set(advice "")
set(removedAny FALSE)
set(rest "${lines}")
while(NOT rest STREQUAL "")
  numstats_next_line(rest line)
  if(NOT line MATCHES "^file [0-9a-f]+ (.*)$")
    continue()
  endif()
  set(path "${CMAKE_MATCH_1}")
  string(FIND "${seen}" "\n${path}\n" again)
  string(FIND "${ours}" "\n${path}\n" mine)
  numstats_add_line(seen "${path}")
  if(NOT again EQUAL -1)
  elseif(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
    message(STATUS "Already gone: ${path}")
  elseif(mine EQUAL -1)
    string(APPEND foreign "\n  ${path}")
    numstats_add_line(stay "${path}")
  else()
    numstats_remove(rm "${path}" why)
    if(why STREQUAL "")
      message(STATUS "Removed: ${path}")
      set(removedAny TRUE)
    else()
      cmake_path(GET path PARENT_PATH folder)
      numstats_failed("${path}" "${why}" "${folder}")
      numstats_add_line(stay "${path}")
    endif()
  endif()
endwhile()

# Then the folders, each once it is empty: one empties once the folders in it are gone, so
# rounds go on until one takes nothing; a last look names those that are still there.
set(removed TRUE)
while(removed)
  set(removed FALSE)
  set(rest "${lines}")
  while(NOT rest STREQUAL "")
    numstats_next_line(rest line)
    if(NOT line MATCHES "^folder (.*)$")
      continue()
    endif()
    set(folder "${CMAKE_MATCH_1}")
    if(IS_DIRECTORY "${folder}")
      execute_process(COMMAND ls -A -- "${folder}" OUTPUT_VARIABLE inside ERROR_QUIET)
      if(inside STREQUAL "")
        numstats_remove(rmdir "${folder}" why)
        if(why STREQUAL "")
          message(STATUS "Removed: ${folder}")
          set(removed TRUE)
          set(removedAny TRUE)
        endif()
      endif()
    endif()
  endwhile()
endwhile()
set(held "")
set(left "")
set(rest "${lines}")
while(NOT rest STREQUAL "")
  numstats_next_line(rest line)
  string(REGEX REPLACE "^(file [0-9a-f]+|folder) " "" path "${line}")
  if(line MATCHES "^file ")
    string(FIND "${stay}" "\n${path}\n" still)
    if(NOT still EQUAL -1)
      string(APPEND left "${line}\n")
    endif()
  elseif(IS_DIRECTORY "${path}")
    set(folder "${path}")
    string(APPEND left "${line}\n")
    execute_process(COMMAND ls -A -- "${folder}" OUTPUT_VARIABLE inside ERROR_QUIET)
    if(inside STREQUAL "")
      numstats_remove(rmdir "${folder}" why)
      cmake_path(GET folder PARENT_PATH parent)
      numstats_failed("${folder}" "${why}" "${parent}")
    else()
      string(APPEND held "\n  ${folder}")
    endif()
  endif()
endwhile()

# What is still there stays in the record, with the folders that hold it, for a later run; where
# that is nothing, the record goes, and so do the folders that hold only what others put there.
if(foreign STREQUAL "" AND failed STREQUAL "")
  if(NOT held STREQUAL "")
    message(STATUS "Kept, for what else they hold:${held}")
  endif()
  numstats_remove(rm "${record}" why)
  if(NOT why STREQUAL "")
    message(FATAL_ERROR "numstats: all that was installed is removed, but not its record, ${record} (${why}); "
      "remove it yourself")
  endif()
  if(NOT removedAny)
    message(STATUS "numstats: nothing was removed: all that the record named was already gone, and the record is removed")
  endif()
  return()
endif()
numstats_writable("${CMAKE_CURRENT_LIST_DIR}" why)
if(why STREQUAL "")
  numstats_write_record("${record}" "${left}")
  set(kept "${record} keeps what is still there")
else()
  set(kept "${record} cannot be rewritten (${why}), and still names all it named before")
endif()
set(done "nothing was removed")
if(removedAny)
  set(done "not all was removed")
endif()
if(NOT foreign STREQUAL "")
  set(foreign "\nThese no longer hold the bytes this build installed, so they stay:${foreign}\nEach was changed "
    "or replaced, or installed by another build: remove it with that build's own removal, or delete it yourself "
    "if you want it gone, and run this again.")
endif()
if(NOT failed STREQUAL "")
  set(failed "\nThese could not be removed:${failed}${advice}")
endif()
message(FATAL_ERROR "numstats: ${done}, and ${kept}.${foreign}${failed}")
