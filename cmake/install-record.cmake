# Keeps, in the build folder, what each install from this build put in place, so that
# uninstall.cmake takes that away and nothing else. Copied into the build folder, where the
# install script loads it: before each component's first file it calls numstats_begin_install
# with the files that component puts in place, and numstats_record_next after each file's rule,
# with numstats_record (the record's path) and numstats_whole_install (the files of an install
# of every component) set; files are relative to the prefix or absolute, in the order of their
# rules. Each file is recorded as soon as it is in place, so an install that stops part-way
# leaves a record of what it did.
#
# The record is text, a line each: "prefix P" opens what was installed into P, then comes
# "folder F" for each folder an install into P made and "file SHA-256 F" for each file it put
# there. The last line, "sum SHA-256", is the checksum of all the lines before it, so that a
# record cut short, emptied or edited is refused, never believed. Paths are absolute, as the
# system resolves them (through any symlink), and hold no line end, carriage return or
# backslash; the record is read line by line and never split as a CMake list, which a ; or [
# in a path would break.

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

# Stops the script unless `path` can stand in the record as it is.
function(numstats_check_recordable path what)
  if(path MATCHES "[\n\r\\]")
    message(FATAL_ERROR "numstats: ${what}: the record cannot hold a path with a line end, a carriage "
      "return or a backslash, nor CMake install into it: ${path}")
  endif()
endfunction()

# Sets `lines` to the record's lines less its checksum ("" where there is no record). A record
# that is not whole, or holds a line that is not of a record, stops the script, saying `what`.
function(numstats_read_record lines what)
  set(${lines} "" PARENT_SCOPE)
  if(NOT EXISTS "${numstats_record}" AND NOT IS_SYMLINK "${numstats_record}")
    return()
  endif()
  file(READ "${numstats_record}" text)
  set(whole FALSE)
  if(text MATCHES "^(prefix [^\n]*\n.*)sum ([0-9a-f]+)\n$")
    set(body "${CMAKE_MATCH_1}")
    set(sum "${CMAKE_MATCH_2}")
    string(SHA256 now "${body}")
    if(now STREQUAL sum)
      set(whole TRUE)
    endif()
  endif()
  if(NOT whole)
    message(FATAL_ERROR "numstats: ${what}: ${numstats_record} is not a whole record of installs: it is "
      "empty, cut short or edited. See \"Removing it\" in README.md for what to do.")
  endif()
  set(rest "${body}")
  while(NOT rest STREQUAL "")
    numstats_next_line(rest line)
    if(NOT line MATCHES "^(prefix /|folder /|file [0-9a-f]+ /)")
      message(FATAL_ERROR "numstats: ${what}: ${numstats_record} holds a line that no install wrote: ${line}")
    endif()
  endwhile()
  set(${lines} "${body}" PARENT_SCOPE)
endfunction()

# Sets `advice` to what to do about `reason`, an error a file in `folders` could not be written
# or removed for, as rm, rmdir and touch give it in the C locale.
function(numstats_advice reason folders advice)
  if(reason MATCHES "Permission denied|Operation not permitted")
    set(${advice} "run it again as someone with the right to change ${folders}: the owner, or root (sudo) for a system folder" PARENT_SCOPE)
  elseif(reason MATCHES "Read-only file system")
    set(${advice} "run it again once that file system is mounted writable (mount -o remount,rw); root cannot write it either" PARENT_SCOPE)
  else()
    set(${advice} "see to the reason given and run it again" PARENT_SCOPE)
  endif()
endfunction()

# Sets `reason` to the reason at the end of `message`, as rm, rmdir and touch end theirs
# ("touch: cannot touch 'x': Permission denied").
function(numstats_reason message reason)
  string(REGEX REPLACE "^.*: ([^:\n]*)\n?$" "\\1" why "${message}")
  set(${reason} "${why}" PARENT_SCOPE)
endfunction()

# Sets `failure` to "" where the record can be written, or else to the reason it cannot; a
# file(WRITE) that fails would stop the script with CMake's own words instead.
function(numstats_record_writable failure)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C touch -- "${numstats_record}.new"
    RESULT_VARIABLE status ERROR_VARIABLE why)
  if(status EQUAL 0)
    file(REMOVE "${numstats_record}.new")
    set(${failure} "" PARENT_SCOPE)
  else()
    numstats_reason("${why}" why)
    set(${failure} "${why}" PARENT_SCOPE)
  endif()
endfunction()

# Writes the record's lines, with their checksum, in place of the record; a record with no
# lines is removed. The new record is written beside the old and then takes its name, so that
# the record is never found half written. Callers have checked that it can be.
function(numstats_write_record lines)
  if(lines STREQUAL "")
    file(REMOVE "${numstats_record}")
  else()
    string(SHA256 sum "${lines}")
    file(WRITE "${numstats_record}.new" "${lines}sum ${sum}\n")
    file(RENAME "${numstats_record}.new" "${numstats_record}")
  endif()
endfunction()

# Sets `real` to where `path` is or would be made, as the system resolves it: the nearest folder
# above it that exists, as `pwd -P` names it, and then the rest of the path, whose folders the
# install makes and so are no symlinks. CMake's own REAL_PATH takes `..` away before it follows
# a symlink, and so would name another folder.
function(numstats_real_path path real)
  set(rest "")
  while(NOT IS_DIRECTORY "${path}")
    cmake_path(GET path FILENAME name)
    cmake_path(APPEND name "${rest}" OUTPUT_VARIABLE rest)
    cmake_path(GET path PARENT_PATH path)
  endwhile()
  execute_process(COMMAND pwd -P WORKING_DIRECTORY "${path}" OUTPUT_VARIABLE path RESULT_VARIABLE failed)
  string(REGEX REPLACE "\n$" "" path "${path}")
  if(failed OR NOT IS_ABSOLUTE "${path}")
    message(FATAL_ERROR "numstats: nothing was installed: the folder ${path} cannot be entered")
  endif()
  cmake_path(APPEND path "${rest}")
  cmake_path(NORMAL_PATH path)
  string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
  numstats_check_recordable("${path}" "nothing was installed")
  set(${real} "${path}" PARENT_SCOPE)
endfunction()

# Before the first file of the install is put in place, the first time it is called: the
# prefix as the install takes it (an empty one is /, a relative one is taken from the folder it
# runs in, all under DESTDIR), where each file goes (`files` for one component, all of them for
# a whole install), and the folders they need that are not there yet, all as the system will
# resolve them. The record is written at once with those folders, so that an install cut
# short, even before its first file is in place, leaves them recorded. cpack, which stages the
# packages' files and never runs the install script as a script of its own, records nothing.
function(numstats_begin_install files)
  if(DEFINED numstats_recording)
    return()
  endif()
  if(NOT DEFINED CMAKE_SCRIPT_MODE_FILE)
    set(numstats_recording FALSE PARENT_SCOPE)
    return()
  endif()
  set(numstats_recording TRUE PARENT_SCOPE)
  if(NOT CMAKE_INSTALL_COMPONENT)
    set(files "${numstats_whole_install}")
  endif()
  numstats_read_record(rest "nothing was installed")
  numstats_record_writable(why)
  if(NOT why STREQUAL "")
    cmake_path(GET numstats_record PARENT_PATH build)
    numstats_advice("${why}" "the build folder, ${build}" advice)
    message(FATAL_ERROR "numstats: nothing was installed: the record of what is installed from this build, "
      "${numstats_record}, cannot be written (${why}), and without it the install could not be removed. "
      "To install, ${advice}.")
  endif()
  set(prefix "${CMAKE_INSTALL_PREFIX}")
  if(prefix STREQUAL "")
    set(prefix /)
  endif()
  cmake_path(ABSOLUTE_PATH prefix)
  set(prefix "$ENV{DESTDIR}${prefix}")
  cmake_path(ABSOLUTE_PATH prefix)
  numstats_check_recordable("${prefix}" "nothing was installed")
  numstats_real_path("${prefix}" real)
  set(section "prefix ${real}")
  set(paths "")
  set(folders "\n")
  foreach(file IN LISTS files)
    if(IS_ABSOLUTE "${file}")
      set(path "$ENV{DESTDIR}${file}")
    else()
      cmake_path(APPEND prefix "${file}" OUTPUT_VARIABLE path)
    endif()
    cmake_path(ABSOLUTE_PATH path)
    numstats_check_recordable("${path}" "nothing was installed")
    numstats_real_path("${path}" real)
    string(APPEND paths "${real}\n")
    cmake_path(GET path PARENT_PATH folder)
    while(NOT EXISTS "${folder}" AND NOT IS_SYMLINK "${folder}")
      numstats_real_path("${folder}" real)
      numstats_add_line(folders "folder ${real}")
      cmake_path(GET folder PARENT_PATH folder)
    endwhile()
  endforeach()

  # The record as it was, but for what it said of this prefix: its folders join this install's,
  # and its files stay until this install puts them in place again.
  set(kept "")
  set(earlier "")
  set(here FALSE)
  while(NOT rest STREQUAL "")
    numstats_next_line(rest line)
    if(line MATCHES "^prefix ")
      string(COMPARE EQUAL "${line}" "${section}" here)
    endif()
    if(NOT here)
      string(APPEND kept "${line}\n")
    elseif(line MATCHES "^folder ")
      numstats_add_line(folders "${line}")
    elseif(line MATCHES "^file ")
      string(APPEND earlier "${line}\n")
    endif()
  endwhile()
  string(SUBSTRING "${folders}" 1 -1 folders)
  set(numstats_section "${kept}${section}\n${folders}" PARENT_SCOPE)
  set(numstats_paths "${paths}" PARENT_SCOPE)
  set(numstats_earlier "${earlier}" PARENT_SCOPE)
  set(numstats_installed "" PARENT_SCOPE)
  numstats_write_record("${kept}${section}\n${folders}${earlier}")
endfunction()

# Once the next file is in place, the record says so: the earlier install's files that this one
# has not reached, and this one's so far.
function(numstats_record_next)
  if(NOT numstats_recording)
    return()
  endif()
  numstats_next_line(numstats_paths path)
  file(SHA256 "${path}" sum)
  string(APPEND numstats_installed "file ${sum} ${path}\n")
  set(files "")
  set(rest "${numstats_earlier}")
  while(NOT rest STREQUAL "")
    numstats_next_line(rest line)
    string(REGEX REPLACE "^file [0-9a-f]+ " "" earlier "${line}")
    if(NOT earlier STREQUAL path)
      string(APPEND files "${line}\n")
    endif()
  endwhile()
  set(numstats_earlier "${files}" PARENT_SCOPE)
  set(numstats_paths "${numstats_paths}" PARENT_SCOPE)
  set(numstats_installed "${numstats_installed}" PARENT_SCOPE)
  numstats_write_record("${numstats_section}${files}${numstats_installed}")
endfunction()
