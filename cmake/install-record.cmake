# Keeps, in the build folder, what each install from this build put in place, so that the
# uninstall target (uninstall.cmake) takes that away and nothing else. The install script calls
# numstats_note_folders before it installs a file and numstats_record_install after the last,
# with numstats_record (the record's path) and numstats_files (the files the install puts in
# place, relative to the prefix or absolute) set.
#
# The record is text, a line each: "prefix P" opens what was installed into P, then comes
# "folder F" for each folder an install into P made and "file SHA-256 F" for each file it put
# there. Paths are absolute and may hold any byte but a line end, so the record is read line
# by line and never split as a CMake list, which a ; or [ in a path would break.

# Moves the first line of the text in `lines` into `line`.
macro(numstats_next_line lines line)
  string(FIND "${${lines}}" "\n" numstats_end)
  string(SUBSTRING "${${lines}}" 0 ${numstats_end} ${line})
  math(EXPR numstats_end "${numstats_end} + 1")
  string(SUBSTRING "${${lines}}" ${numstats_end} -1 ${lines})
endmacro()

# Adds `line` to the text in `lines`, which begins with a line end, unless it holds it already.
function(numstats_add_line lines line)
  string(FIND "${${lines}}" "\n${line}\n" seen)
  if(seen EQUAL -1)
    set(${lines} "${${lines}}${line}\n" PARENT_SCOPE)
  endif()
endfunction()

# Before the first file is installed: the prefix as the install takes it (a relative one from
# the folder it runs in, under DESTDIR), where each file goes, and the folders they need that
# are not there yet.
function(numstats_note_folders)
  cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX OUTPUT_VARIABLE prefix)
  set(prefix "$ENV{DESTDIR}${prefix}")
  cmake_path(ABSOLUTE_PATH prefix NORMALIZE)
  string(REGEX REPLACE "(.)/$" "\\1" prefix "${prefix}")
  if(prefix MATCHES "\n")
    message(FATAL_ERROR "numstats: a prefix that holds a line end cannot be recorded: ${prefix}")
  endif()
  set(installs "")
  set(made "\n")
  foreach(file IN LISTS numstats_files)
    if(IS_ABSOLUTE "${file}")
      set(path "$ENV{DESTDIR}${file}")
    else()
      set(path "${prefix}/${file}")
    endif()
    cmake_path(ABSOLUTE_PATH path NORMALIZE)
    string(APPEND installs "${path}\n")
    cmake_path(GET path PARENT_PATH folder)
    while(NOT EXISTS "${folder}")
      numstats_add_line(made "folder ${folder}")
      cmake_path(GET folder PARENT_PATH folder)
    endwhile()
  endforeach()
  set(numstats_prefix "${prefix}" PARENT_SCOPE)
  set(numstats_installs "${installs}" PARENT_SCOPE)
  set(numstats_made "${made}" PARENT_SCOPE)
endfunction()

# Once the files are in place: the record as it was, but for what it said of this prefix, which
# is said anew, keeping the folders an earlier install into it made.
function(numstats_record_install)
  set(kept "")
  if(EXISTS "${numstats_record}")
    file(READ "${numstats_record}" lines)
    set(section "")
    while(NOT lines STREQUAL "")
      numstats_next_line(lines line)
      if(line MATCHES "^prefix (.*)$")
        set(section "${CMAKE_MATCH_1}")
      endif()
      if(NOT section STREQUAL numstats_prefix)
        string(APPEND kept "${line}\n")
      elseif(line MATCHES "^folder (.*)$")
        numstats_add_line(numstats_made "${line}")
      endif()
    endwhile()
  endif()
  string(SUBSTRING "${numstats_made}" 1 -1 made)
  string(APPEND kept "prefix ${numstats_prefix}\n${made}")
  set(files "${numstats_installs}")
  while(NOT files STREQUAL "")
    numstats_next_line(files path)
    file(SHA256 "${path}" sum)
    string(APPEND kept "file ${sum} ${path}\n")
  endwhile()
  file(WRITE "${numstats_record}" "${kept}")
endfunction()
