# Install and removal on Linux and macOS. Every install from the build begins with
# numstats_record_install, the one rule in CMakeLists.txt that runs for every component: it makes
# the same install into a scratch folder, and from CMake's manifest of that install records each
# file with its SHA-256 and each folder that the real install will make, before the real install
# puts anything in place. Run as `cmake -P build/uninstall.cmake`, this file then removes each
# recorded file that still holds recorded bytes, and each recorded folder once it is empty.
#
# The record, build/install_record.txt, holds a line each: "folder F"; "file SHA-256 F", one for
# each of a file's bytes that an install put there (a rebuilt build's install adds its new ones);
# and last "sum SHA-256", the checksum of the lines before it, so that a record cut short, emptied
# or edited is refused, never believed. Paths are absolute, resolved as the system resolves them,
# and hold no line end, carriage return or backslash; the record is read a line at a time, never
# as a CMake list, which a ; or [ in a path would break. Refusals are raised by the scripts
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
function(numstats_add_line numstats_text numstats_line)
  string(FIND "${${numstats_text}}" "\n${numstats_line}\n" numstats_seen)
  if(numstats_seen EQUAL -1)
    set(${numstats_text} "${${numstats_text}}${numstats_line}\n" PARENT_SCOPE)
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
function(numstats_resolve path real base numstats_folders)
  set(resolved "")
  set(existing "/")
  set(known "${${numstats_folders}}")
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
  set(${numstats_folders} "${known}" PARENT_SCOPE)
endfunction()

# Records what this install will put in place, before its first file, or sets `refusal` to why
# nothing may be installed. `build` is the build folder, which holds the record.
function(numstats_record_install build refusal)
  # cpack stages its packages by running the install script within itself, not as a script;
  # and the scratch install below is this install's own.
  if(NOT DEFINED CMAKE_SCRIPT_MODE_FILE OR DEFINED ENV{NUMSTATS_SCRATCH_INSTALL})
    return()
  endif()
  set(ENV{LC_ALL} C) # test, mktemp, id and ls give the words matched here
  set(record "${build}/install_record.txt")
  set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  numstats_read_record("${record}" lines refused "nothing was installed")
  numstats_writable("${build}" why)
  if(why MATCHES "Read-only file system")
    set(refused "run it again once that file system is mounted writable (mount -o remount,rw)")
  elseif(NOT why STREQUAL "")
    set(refused "build numstats in a folder of your own (cmake -S SOURCE -B FOLDER, then cmake --build FOLDER) and install from that")
  elseif(prefix MATCHES "[\n\r\\]")
    string(CONCAT refused "numstats: nothing was installed: the record cannot hold a path with a line end, "
      "a carriage return or a backslash, nor CMake install into it: ${prefix}")
  endif()
  if(NOT why STREQUAL "")
    string(CONCAT refused "numstats: nothing was installed: the build folder, ${build}, which keeps the record "
      "of what is installed from it, cannot be written (${why}); ${refused}.")
  endif()
  if(NOT refused STREQUAL "")
    set(${refusal} "${refused}" PARENT_SCOPE)
    return()
  endif()

  # The scratch install writes its manifest where this one will write its own, which is read and
  # removed; so is one that another user's install (root's, say) left, which CMake could not write over.
  set(manifest "${build}/install_manifest.txt")
  set(args --prefix "${CMAKE_INSTALL_PREFIX}")
  if(CMAKE_INSTALL_PREFIX STREQUAL "")
    set(args --prefix /)
  endif()
  if(CMAKE_INSTALL_COMPONENT)
    set(manifest "${build}/install_manifest_${CMAKE_INSTALL_COMPONENT}.txt")
    list(APPEND args --component "${CMAKE_INSTALL_COMPONENT}")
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
  set(staged "")
  if(failed)
    set(refused "numstats: nothing was installed: the same install into a scratch folder failed:\n${said}")
  else()
    file(READ "${manifest}" staged)
    file(REMOVE "${manifest}")
  endif()
  # The manifest names each file as the install names it, without DESTDIR. The new lines join
  # the record's old ones.
  set(lines "\n${lines}")
  while(refused STREQUAL "" AND NOT staged STREQUAL "")
    numstats_next_line(staged path)
    set(path "$ENV{DESTDIR}${path}")
    numstats_resolve("${path}" real base lines)
    file(SHA256 "${scratch}${path}" sum)
    numstats_add_line(lines "file ${sum} ${real}")
    # CMake's own words, where it cannot make a folder, ask for administrative privileges, which
    # root on a read-only file system, or a user in a folder of their own, cannot use.
    numstats_writable("${base}" why)
    if(NOT why STREQUAL "")
      numstats_advice("${why}" "${base}" advice)
      set(refused "numstats: nothing was installed: ${base} cannot be written (${why}); to install there, ${advice}.")
    endif()
  endwhile()
  file(REMOVE_RECURSE "${scratch}")
  if(NOT refused STREQUAL "")
    set(${refusal} "${refused}" PARENT_SCOPE)
    return()
  endif()
  string(SUBSTRING "${lines}" 1 -1 lines)
  numstats_write_record("${record}" "${lines}")
  # A file that was replaced but kept its time would be taken for up to date, and stay.
  set(ENV{CMAKE_INSTALL_ALWAYS} 1)
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  return()
endif()

# The removal, with cmake -P: it needs nothing of the build but the record beside this file.
set(record "${CMAKE_CURRENT_LIST_DIR}/install_record.txt")
set(ENV{LC_ALL} C) # rm, rmdir, test, id and ls give the words matched here
if(NOT EXISTS "${record}" AND NOT IS_SYMLINK "${record}")
  message(FATAL_ERROR "numstats: nothing was removed: no install from this build is recorded in ${record}. "
    "An install from another build is removed with that build's uninstall.cmake, and the .deb with apt remove numstats.")
endif()
numstats_read_record("${record}" lines why "nothing was removed")
if(NOT why STREQUAL "")
  message(FATAL_ERROR "${why}")
endif()

# Runs `command` on `path` and says so once it is gone, or else names it with the reason and adds
# the advice for that reason to `advice`, unless it is there already.
macro(numstats_remove command path)
  execute_process(COMMAND ${command} -- "${path}" ERROR_VARIABLE numstats_why)
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    numstats_reason("${numstats_why}" numstats_why)
    string(REGEX REPLACE "/[^/]*$" "" numstats_folder "${path}")
    numstats_advice("${numstats_why}" "${numstats_folder}" numstats_what)
    string(APPEND failed "\n  ${path}: ${numstats_why}")
    string(FIND "${advice}" "\"${numstats_why}\": ${numstats_what}." numstats_said)
    if(numstats_said EQUAL -1)
      string(APPEND advice "\nFor \"${numstats_why}\": ${numstats_what}.")
    endif()
  else()
    message(STATUS "Removed: ${path}")
    set(removedAny TRUE)
  endif()
endmacro()

# Each file once: removed where it holds bytes recorded for it, named where it holds others.
set(seen "\n")
set(foreign "")
set(failed "")
set(advice "")
set(removedAny FALSE)
set(rest "${lines}")
while(NOT rest STREQUAL "")
  numstats_next_line(rest line)
  string(REGEX REPLACE "^file [0-9a-f]+ " "" path "${line}")
  string(FIND "${seen}" "\n${path}\n" again)
  if(NOT line MATCHES "^file " OR NOT again EQUAL -1)
  elseif(EXISTS "${path}" AND NOT IS_SYMLINK "${path}" AND NOT IS_DIRECTORY "${path}")
    file(SHA256 "${path}" now)
    string(FIND "\n${lines}" "\nfile ${now} ${path}\n" mine)
    if(mine EQUAL -1)
      string(APPEND foreign "\n  ${path}")
    else()
      numstats_remove(rm "${path}")
    endif()
  elseif(EXISTS "${path}" OR IS_SYMLINK "${path}")
    string(APPEND foreign "\n  ${path}")
  else()
    message(STATUS "Already gone: ${path}")
  endif()
  numstats_add_line(seen "${path}")
endwhile()

# Then the folders, each once it is empty: one empties once the folders in it are gone, so rounds
# go on until one takes nothing, and the last round says what stays.
set(failedFiles "${failed}")
set(adviceFiles "${advice}")
set(removed TRUE)
while(removed)
  set(removed FALSE)
  set(failed "${failedFiles}")
  set(advice "${adviceFiles}")
  set(held "")
  set(rest "${lines}")
  while(NOT rest STREQUAL "")
    numstats_next_line(rest line)
    string(REGEX REPLACE "^folder " "" folder "${line}")
    if(NOT line MATCHES "^folder " OR NOT IS_DIRECTORY "${folder}")
      continue()
    endif()
    execute_process(COMMAND ls -A -- "${folder}" OUTPUT_VARIABLE inside ERROR_QUIET)
    if(inside STREQUAL "")
      numstats_remove(rmdir "${folder}")
      if(NOT IS_DIRECTORY "${folder}")
        set(removed TRUE)
        continue()
      endif()
    else()
      string(APPEND held "\n  ${folder}")
    endif()
  endwhile()
endwhile()

# Where nothing is left, the record goes, and so do the folders that hold only what others put
# there; otherwise the record keeps what is left, for a later run.
if(foreign STREQUAL "" AND failed STREQUAL "")
  if(NOT held STREQUAL "")
    message(STATUS "Kept, for what else they hold:${held}")
  endif()
  file(REMOVE "${record}")
  if(EXISTS "${record}")
    message(FATAL_ERROR "numstats: all that was installed is removed, but not its record, ${record}; remove it yourself")
  elseif(NOT removedAny)
    message(STATUS "numstats: nothing was removed: all that the record named was already gone, and the record is removed")
  endif()
  return()
endif()
set(left "")
set(rest "${lines}")
while(NOT rest STREQUAL "")
  numstats_next_line(rest line)
  string(REGEX REPLACE "^(file [0-9a-f]+|folder) " "" path "${line}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    string(APPEND left "${line}\n")
  endif()
endwhile()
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
  string(CONCAT foreign "\nThese no longer hold the bytes this build installed, so they stay:${foreign}\nEach was "
    "changed or replaced, or installed by another build: remove it with that build's own removal, or delete it "
    "yourself if you want it gone, and run this again.")
endif()
if(NOT failed STREQUAL "")
  set(failed "\nThese could not be removed:${failed}${advice}")
endif()
message(FATAL_ERROR "numstats: ${done}, and ${kept}.${foreign}${failed}")
