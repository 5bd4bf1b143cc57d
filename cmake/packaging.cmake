# The packages, included by CMakeLists.txt where LURNO_PACKAGING is ON (the
# package and windows presets), before its install rules: cpack's settings,
# the files only a package holds, Debian's hardening flags, and the tests
# of what cpack makes (see CONTRIBUTING.md's Packages).

# Under the reserved .invalid domain, the default is plainly no mailbox.
set(LURNO_MAINTAINER "lurno maintainers <maintainers@lurno.invalid>" CACHE STRING
    "The Maintainer field of the Debian package: a name and <address>")
# The .deb is a Debian package of lurno, versioned VERSION-REVISION: a new
# package of the same lurno takes the next revision.
set(LURNO_DEBIAN_REVISION 1 CACHE STRING
    "The Debian revision of the package, after lurno's version: VERSION-REVISION")
set(CPACK_PACKAGE_VENDOR "the lurno authors")
# Every package is named with the version lurno says, a development build's too.
set(CPACK_PACKAGE_VERSION ${LURNO_VERSION})
set(CPACK_PACKAGE_CONTACT "${LURNO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# The source package holds the sources, not what was built from them.
set(CPACK_SOURCE_GENERATOR TGZ TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "__pycache__" "/examples/lurno\\\\.sol$")
# The checks of what cpack makes (cpack_checks), and the others.
set(cpack_checks "")
set(package_checks release)

if(WIN32)
    # One folder, as Windows users expect: lurno.exe, and as text files that
    # Notepad opens, with Windows line ends as Notepad and cmd write them,
    # the license, a README.txt of its own and a sample lurno.dat to try.
    # The README's title is underlined to its length, whatever the version's.
    file(STRINGS docs/README-windows.txt.in readme_title LIMIT_COUNT 1)
    string(CONFIGURE "${readme_title}" readme_title @ONLY)
    string(LENGTH "${readme_title}" readme_title_length)
    string(REPEAT "=" ${readme_title_length} README_TITLE_UNDERLINE)
    set(zip_texts ${CMAKE_BINARY_DIR}/zip)
    configure_file(docs/README-windows.txt.in ${zip_texts}/README.txt @ONLY NEWLINE_STYLE CRLF)
    configure_file(LICENSE ${zip_texts}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
    configure_file(examples/lurno.dat ${zip_texts}/lurno.dat @ONLY NEWLINE_STYLE CRLF)
    set(package_files ${zip_texts}/README.txt ${zip_texts}/LICENSE.txt ${zip_texts}/lurno.dat)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME "lurno-${LURNO_VERSION}-win64")
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    list(APPEND cpack_checks zip.files zip.texts)
    if(LURNO_WINE)
        list(APPEND cpack_checks zip.run)
    endif()
else()
    # A .deb only from the build Debian would make: linked as the system
    # links (lintian rejects a statically linked binary), native, neither
    # sanitized nor fuzzing, with the hardening flags that dpkg-buildflags
    # gives Debian's own packages (full RELRO with bind-now,
    # _FORTIFY_SOURCE, stack protection), which cost lurno nothing
    # measurable; the optimization stays the build type's.
    set(LURNO_DEBIAN_FLAGS AUTO CACHE STRING
        "Build with the hardening flags of Debian's packages, and make a .deb: ON, OFF or AUTO")
    find_program(DPKG_BUILDFLAGS dpkg-buildflags)
    set(debian_possible OFF)
    if(NOT DPKG_BUILDFLAGS)
        set(debian_why "dpkg-buildflags is not installed (Debian package dpkg-dev); no .deb")
    elseif(LURNO_STATIC OR LURNO_SANITIZE OR LURNO_FUZZ OR CMAKE_CROSSCOMPILING
           OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        string(CONCAT debian_why "a .deb comes from a native, unsanitized GCC or clang build "
                      "linked as the system links (-DLURNO_STATIC=OFF)")
    else()
        set(debian_possible ON)
    endif()
    lurno_resolve(LURNO_DEBIAN_FLAGS ${debian_possible} "${debian_why}")
    set(CPACK_GENERATOR TGZ)
    if(LURNO_DEBIAN_FLAGS)
        foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
            execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                                    ${DPKG_BUILDFLAGS} --get ${kind}
                            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
            separate_arguments(flags UNIX_COMMAND "${flags}")
            list(FILTER flags EXCLUDE REGEX "^-O|^-g$|^-ffile-prefix-map=")
            if(kind STREQUAL "LDFLAGS")
                add_link_options(${flags})
            else()
                add_compile_options(${flags})
            endif()
        endforeach()
        list(APPEND CPACK_GENERATOR DEB)
        list(APPEND cpack_checks deb.contents deb.version deb.lintian deb.run)
    endif()

    # Debian's copyright file, in its machine-readable form, made from
    # LICENSE: the copyright line, and the license text after it.
    file(READ LICENSE license_text)
    if(NOT license_text MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
        message(FATAL_ERROR "LICENSE: no 'Copyright (c) ...' line followed by the license text")
    endif()
    set(copyright_holders "${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_2}" license_paragraph)
    string(REGEX REPLACE "\n\n+" "\n.\n" license_paragraph "${license_paragraph}")
    string(REPLACE "\n" "\n " license_paragraph " ${license_paragraph}")
    configure_file(cmake/debian_copyright.in copyright @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)
    # The changelogs, compressed as Debian's policy asks: CHANGELOG.md as the
    # upstream changelog, and the Debian changelog made from it, which needs
    # this version's dated heading (the release test says when there is none);
    # a development build's [Unreleased] entries head it.
    set(package_files ${CMAKE_BINARY_DIR}/copyright ${CMAKE_BINARY_DIR}/changelog.gz)
    add_custom_command(OUTPUT changelog.gz
                       COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/CHANGELOG.md > changelog.gz
                       DEPENDS CHANGELOG.md VERBATIM)
    if(LURNO_RELEASED OR LURNO_DEVELOPMENT)
        add_custom_command(OUTPUT changelog.Debian.gz
                           COMMAND Python3::Interpreter
                                   ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.py
                                   ${PROJECT_SOURCE_DIR}/CHANGELOG.md changelog.Debian lurno
                                   "${LURNO_MAINTAINER}" ${LURNO_VERSION}
                                   ${LURNO_DEBIAN_REVISION}
                           COMMAND ${GZIP} -9nf changelog.Debian
                           DEPENDS CHANGELOG.md cmake/debian_changelog.py VERBATIM)
        list(APPEND package_files ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
    endif()
    add_custom_target(package_files ALL DEPENDS ${package_files})

    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
    set(CPACK_DEBIAN_PACKAGE_NAME lurno)
    set(CPACK_DEBIAN_PACKAGE_RELEASE ${LURNO_DEBIAN_REVISION})
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON) # needs dpkg-shlibdeps, from Debian's dpkg-dev
    set(CPACK_PACKAGE_DESCRIPTION
        "lurno computes one term of the sequence t(1) = 1, t(2) = 2,
t(i) = t(i-1) + t(i-2) exactly, in decimal, for batch and judging systems.
Started with no arguments in a directory holding lurno.dat, it reads the
count n there, writes t(n) to lurno.sol, and exits; a failed run says why
on standard error, with a non-zero exit status, and leaves lurno.sol empty
(or untouched, when it could not be opened or is lurno.dat itself).
Terms have up to 9,999 digits (counts up to 47845).")
    # The .deb holds the program, the README, and the license and the
    # changelogs under Debian's names, not the plain copies.
    set(CPACK_COMPONENTS_ALL runtime debian)
    list(APPEND package_checks sources)
endif()
include(CPack)

# The tests of what cpack makes: a fixture runs cpack once, and each check
# reads what it made.
enable_testing()
if(LURNO_WINE)
    set(wine --wine ${LURNO_WINE})
endif()
foreach(check cpack ${package_checks} ${cpack_checks})
    add_test(NAME package.${check}
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/packages_test.py ${check}
                     --build ${CMAKE_BINARY_DIR} --source ${PROJECT_SOURCE_DIR}
                     --version ${LURNO_VERSION} --cpack ${CMAKE_CPACK_COMMAND} ${wine})
endforeach()
set_tests_properties(package.cpack PROPERTIES FIXTURES_SETUP cpack)
list(TRANSFORM cpack_checks PREPEND package.)
set_tests_properties(${cpack_checks} PROPERTIES FIXTURES_REQUIRED cpack)
if(TEST package.zip.run)
    set_tests_properties(package.zip.run PROPERTIES FIXTURES_REQUIRED "cpack;wine"
                         ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine;WINEDEBUG=-all")
endif()
