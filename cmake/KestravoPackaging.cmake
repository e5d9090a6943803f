# Installing and packaging, included by the top-level CMakeLists.txt once
# every target is made.
#
# --- Installing -------------------------------------------------------------
# `cmake --install` puts the program under bin/, its manual page under
# share/man/man1/ and the README and licence under share/doc/kestravo/.
#
# The Debian package is made of other components: the README, and the
# component "debian", which only CPack installs. Debian wants the manual
# page and the changelog gzipped, and, in place of the licence, a copyright
# file of its own.
include(GNUInstallDirs)

install(TARGETS kestravo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)

configure_file(${PROJECT_SOURCE_DIR}/doc/kestravo.1.in ${PROJECT_BINARY_DIR}/doc/kestravo.1 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/doc/kestravo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT manual)

# kestravo-export and its page, where it is built (export/CMakeLists.txt).
if(TARGET kestravo-export)
  install(TARGETS kestravo-export RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
  configure_file(${PROJECT_SOURCE_DIR}/doc/kestravo-export.1.in ${PROJECT_BINARY_DIR}/doc/kestravo-export.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/doc/kestravo-export.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT manual)
endif()

if(EXISTS ${PROJECT_SOURCE_DIR}/README.md)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT readme)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)

# --- The Debian package -----------------------------------------------------
# `cpack -G DEB` in the build directory. The package's version is the
# project's, with Debian revision 1.
set(CPACK_PACKAGE_NAME kestravo)
set(CPACK_PACKAGE_VENDOR "the kestravo developers")
set(CPACK_PACKAGE_CONTACT "kestravo developers <dev@kestravo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "animated BBS advertisement on an 80x25 colour text screen")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "kestravo plays the advertisement of The Brindlecrest BBS, a dial-up\n"
    "bulletin board system, in a terminal: the board's name as a banner of\n"
    "block characters that cycles through the hues of the rainbow, above a\n"
    "framed panel about the board, and at the end a sign-off line. It draws\n"
    "an 80 by 25 PC colour text screen and gives the terminal back as it\n"
    "found it.")
if(TARGET kestravo-export)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "\n"
      ".\n"
      "kestravo-export writes the same advertisement as pictures: a PNG as a\n"
      "VGA monitor shows it, the colour cycle as an animated WebP at exact\n"
      "15 ms steps, and an ANSI art file with a SAUCE record for BBS use.")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(KESTRAVO_DEBIAN_BINDIR bin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # needs dpkg-shlibdeps, from dpkg-dev
# kestravo-export draws with console-data's default font, read at run time;
# the libraries it links come from dpkg-shlibdeps.
if(TARGET kestravo-export)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS console-data)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# One package of the components that make the Debian layout.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL readme debian)
set(CPACK_DEBIAN_PACKAGE_NAME kestravo)

set(KESTRAVO_DEBIAN_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
# The changelog entry is dated on the release day, at noon UTC: the days
# from 1970-01-01 to it (the civil-calendar count, with March as the year's
# first month so that the leap day falls at its end), made into the RFC 2822
# form by CMake's own TIMESTAMP, which takes its time from SOURCE_DATE_EPOCH.
string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" kestravo_date "${KESTRAVO_RELEASE_DATE}")
if(NOT kestravo_date)
  message(FATAL_ERROR "KESTRAVO_RELEASE_DATE is not YYYY-MM-DD: ${KESTRAVO_RELEASE_DATE}")
endif()
math(EXPR kestravo_year "${CMAKE_MATCH_1}")
math(EXPR kestravo_month "1${CMAKE_MATCH_2} - 100")
math(EXPR kestravo_day "1${CMAKE_MATCH_3} - 100")
if(kestravo_month LESS_EQUAL 2)
  math(EXPR kestravo_year "${kestravo_year} - 1")
  math(EXPR kestravo_month "${kestravo_month} + 9")
else()
  math(EXPR kestravo_month "${kestravo_month} - 3")
endif()
math(EXPR kestravo_days "${kestravo_year} * 365 + ${kestravo_year} / 4 - ${kestravo_year} / 100 + ${kestravo_year} / 400
                         + (153 * ${kestravo_month} + 2) / 5 + ${kestravo_day} - 1 - 719468")
math(EXPR kestravo_noon "${kestravo_days} * 86400 + 43200")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(kestravo_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
endif()
set(ENV{SOURCE_DATE_EPOCH} ${kestravo_noon})
string(TIMESTAMP KESTRAVO_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(DEFINED kestravo_saved_epoch)
  set(ENV{SOURCE_DATE_EPOCH} "${kestravo_saved_epoch}")
else()
  unset(ENV{SOURCE_DATE_EPOCH})
endif()

# The copyright file in Debian's machine-readable form, made from LICENSE so
# that the licence is written in one place.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE kestravo_licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" kestravo_copyright_line "${kestravo_licence}")
set(KESTRAVO_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${kestravo_licence}" "Permission is hereby granted" kestravo_licence_start)
string(SUBSTRING "${kestravo_licence}" ${kestravo_licence_start} -1 kestravo_licence)
string(STRIP "${kestravo_licence}" kestravo_licence)
string(REPLACE "\n" "\n " kestravo_licence " ${kestravo_licence}")
string(REGEX REPLACE "\n \n" "\n .\n" KESTRAVO_LICENSE_TEXT "${kestravo_licence}")

set(kestravo_debian_dir ${PROJECT_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/doc/debian/copyright.in ${kestravo_debian_dir}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/doc/debian/changelog.in ${kestravo_debian_dir}/changelog @ONLY)

# Debian wants the manual page and the changelog compressed with gzip -9n:
# no name and no time stamp in the header, so the bytes depend on the text
# alone. Done at configure time, when the texts are made.
find_program(KESTRAVO_GZIP gzip REQUIRED)
mark_as_advanced(KESTRAVO_GZIP)
# Each entry is the text and its gzipped name, joined by ">".
set(kestravo_gzipped "doc/kestravo.1>kestravo.1.gz" "debian/changelog>changelog.Debian.gz")
if(TARGET kestravo-export)
  list(APPEND kestravo_gzipped "doc/kestravo-export.1>kestravo-export.1.gz")
endif()
foreach(kestravo_pair IN LISTS kestravo_gzipped)
  string(REPLACE ">" ";" kestravo_pair "${kestravo_pair}")
  list(GET kestravo_pair 0 kestravo_from)
  list(GET kestravo_pair 1 kestravo_to)
  execute_process(COMMAND ${KESTRAVO_GZIP} -9n -c ${PROJECT_BINARY_DIR}/${kestravo_from}
                  OUTPUT_FILE ${kestravo_debian_dir}/${kestravo_to} RESULT_VARIABLE kestravo_gzip_result)
  if(NOT kestravo_gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip ${kestravo_from}: ${kestravo_gzip_result}")
  endif()
endforeach()

install(TARGETS kestravo RUNTIME DESTINATION ${KESTRAVO_DEBIAN_BINDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${kestravo_debian_dir}/kestravo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT debian EXCLUDE_FROM_ALL)
if(TARGET kestravo-export)
  install(TARGETS kestravo-export RUNTIME DESTINATION ${KESTRAVO_DEBIAN_BINDIR} COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES ${kestravo_debian_dir}/kestravo-export.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT debian EXCLUDE_FROM_ALL)
endif()
install(FILES ${kestravo_debian_dir}/copyright ${kestravo_debian_dir}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/doc/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME kestravo COMPONENT debian EXCLUDE_FROM_ALL)

# `make package_source`: the source tree without git's files and builds.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git(/|$)" "/build/" "/build-[^/]*/")
include(CPack)
