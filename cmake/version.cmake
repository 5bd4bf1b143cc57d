# The version lurno says in --version, the man page and the packages'
# names, worked out once, at configure time, from project()'s VERSION and
# CHANGELOG.md:
#
#   VERSION              CHANGELOG.md's [Unreleased] section holds no entry
#   VERSION+dev.gCOMMIT  it holds entries, and the source is a git checkout
#   VERSION+dev          it holds entries, and the source is not a checkout
#                        (a source package, or CI's copy without .git)
#
# A development build names the release it follows, so that a bug report
# tells it from that release. The form is a valid Debian version, sorting
# after the release and before the next one (1.4 < 1.4+dev.g3fe65e3 <
# 1.4.1); the "g" marks an abbreviated commit, as git describe does.
#
# Run as a script, it prints the version of the source tree in SOURCE (by
# default, the one it is in), or with -DSAY=date the man page's date:
#   cmake [-DSOURCE=DIR] [-DSAY=date] -P cmake/version.cmake

# lurno_version(SOURCE VERSION) sets in the caller's scope:
#   LURNO_VERSION       the version lurno says
#   LURNO_DEVELOPMENT   ON where [Unreleased] holds entries
#   LURNO_RELEASED      ON where it holds none and VERSION's heading is dated
#   LURNO_RELEASE_DATE  that heading's date, or "unreleased"
#   LURNO_VERSION_DEPENDS  the files that, changed, make it out of date
function(lurno_version source version)
    set(changelog ${source}/CHANGELOG.md)
    set(depends ${changelog})
    file(READ ${changelog} text)
    # The [Unreleased] section runs to the next release's heading, or to
    # the end; a line in it other than a heading or a blank one is an entry.
    set(development OFF)
    string(FIND "\n${text}" "\n## [Unreleased]" start)
    if(start GREATER_EQUAL 0)
        string(SUBSTRING "${text}" ${start} -1 section)
        string(FIND "${section}" "\n" heading_end)
        if(heading_end LESS 0)
            set(heading_end 0)
            set(section "")
        endif()
        string(SUBSTRING "${section}" ${heading_end} -1 section)
        string(FIND "${section}" "\n## [" next)
        string(SUBSTRING "${section}" 0 ${next} section)
        string(REGEX REPLACE "\n#[^\n]*" "" section "${section}")
        string(STRIP "${section}" section)
        if(NOT section STREQUAL "")
            set(development ON)
        endif()
    endif()

    string(REPLACE "." "\\." version_pattern "${version}")
    string(REGEX MATCH "\n## \\[${version_pattern}\\] - ([0-9]+-[0-9]+-[0-9]+)\n" dated
                 "\n${text}\n")
    set(released OFF)
    set(date unreleased)
    if(dated AND NOT development)
        set(released ON)
        set(date ${CMAKE_MATCH_1})
    endif()

    set(said ${version})
    if(development)
        set(said ${version}+dev)
        # The commit only where the source is the top of a checkout: a
        # source package unpacked inside someone's own repository is not.
        find_program(LURNO_GIT git)
        if(LURNO_GIT)
            execute_process(COMMAND ${LURNO_GIT} rev-parse --show-toplevel --git-path logs/HEAD
                                    --short=7 HEAD
                            WORKING_DIRECTORY ${source} RESULT_VARIABLE failed
                            OUTPUT_VARIABLE answer ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
            string(REPLACE "\n" ";" answer "${answer}")
            list(LENGTH answer answers)
            if(NOT failed AND answers EQUAL 3)
                list(GET answer 0 top)
                list(GET answer 1 reflog)
                list(GET answer 2 commit)
                file(REAL_PATH ${top} top)
                file(REAL_PATH ${source} source_path)
                if(top STREQUAL source_path AND commit MATCHES "^[0-9a-f]+$")
                    set(said ${version}+dev.g${commit})
                    # HEAD's reflog grows with each commit, checkout or
                    # reset: a build re-runs configure after any of them.
                    get_filename_component(reflog ${reflog} ABSOLUTE BASE_DIR ${source})
                    if(EXISTS ${reflog})
                        list(APPEND depends ${reflog})
                    endif()
                endif()
            endif()
        endif()
    endif()

    set(LURNO_VERSION ${said} PARENT_SCOPE)
    set(LURNO_DEVELOPMENT ${development} PARENT_SCOPE)
    set(LURNO_RELEASED ${released} PARENT_SCOPE)
    set(LURNO_RELEASE_DATE ${date} PARENT_SCOPE)
    set(LURNO_VERSION_DEPENDS ${depends} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT SOURCE)
        get_filename_component(SOURCE ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
    endif()
    file(STRINGS ${SOURCE}/CMakeLists.txt project_line REGEX "^project\\(lurno VERSION ")
    string(REGEX REPLACE "^project\\(lurno VERSION ([0-9.]+) .*" "\\1" version "${project_line}")
    lurno_version(${SOURCE} ${version})
    if(SAY STREQUAL "date")
        execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${LURNO_RELEASE_DATE})
    else()
        execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${LURNO_VERSION})
    endif()
endif()
