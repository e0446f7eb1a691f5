# What `cmake --install` puts in place and the Debian package made from it
# with CPack (`cpack -G DEB` in the build tree; scripts/package-test.sh builds,
# installs and tries it). Paths are under the installation prefix (/usr/local
# by default, /usr in the package):
#
#   bin/quarfill, bin/derozev           the programs
#   bin/derozev-report                  the report tool, a launcher of
#                                       share/firebird-tpcc/report/derozev_report/
#   libexec/firebird-tpcc/parallel-ddl  finish.sh's helper that builds keys on
#                                       several attachments at once
#   share/firebird-tpcc/database/       create.sh, finish.sh, check.sh with the
#                                       SQL they read beside them
#   share/firebird-tpcc/scripts/        server.sh, server-env.sh, engine-env.sh,
#                                       engine-root.sh, engine-settings.sh,
#                                       packages.sh and launch.sh
#                                       (each finds its companions beside itself)
#   share/firebird-tpcc/schema/         JSON Schemas of the result documents
#                                       (the report tool reads its limits there)
#   share/firebird-tpcc/report/         the report tool's package, derozev_report
#   share/man/man1/                     quarfill.1, derozev.1, derozev-report.1
#   share/doc/firebird-tpcc/            README.md and docs/
#
# benchmark.sh builds and runs from a checkout; it is not installed.

install(TARGETS quarfill derozev RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS report/derozev-report DESTINATION ${CMAKE_INSTALL_BINDIR})
# A helper of finish.sh, not a command of its own: kept off the PATH.
install(TARGETS parallel-ddl RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/${KIT_NAME})

set(KIT_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/${KIT_NAME})
install(DIRECTORY database/ DESTINATION ${KIT_DATA_DESTINATION}/database
        USE_SOURCE_PERMISSIONS)
install(DIRECTORY scripts/ DESTINATION ${KIT_DATA_DESTINATION}/scripts
        USE_SOURCE_PERMISSIONS PATTERN package-test.sh EXCLUDE)
install(DIRECTORY schema/ DESTINATION ${KIT_DATA_DESTINATION}/schema
        FILES_MATCHING PATTERN "*.json")
install(DIRECTORY report/derozev_report DESTINATION ${KIT_DATA_DESTINATION}/report
        FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)

# The manual pages, compressed as Debian keeps them (gzip -9n: no name or
# time stamp inside, so the same page makes the same file).
set(KIT_MANUAL_PAGES quarfill.1 derozev.1 derozev-report.1)
set(KIT_COMPRESSED_PAGES)
foreach(page ${KIT_MANUAL_PAGES})
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/man/${page} > ${compressed}
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page}
    COMMENT "Compressing the manual page ${page}" VERBATIM)
  list(APPEND KIT_COMPRESSED_PAGES ${compressed})
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${KIT_COMPRESSED_PAGES})
install(FILES ${KIT_COMPRESSED_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The README with the documents it links to, in the same places relative to it.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${KIT_NAME})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${KIT_NAME}/docs
        FILES_MATCHING PATTERN "*.md")

# The Debian package. Its library dependencies (libc6, libstdc++6,
# libfbclient2 with its version) come from dpkg-shlibdeps (package dpkg-dev,
# and `file`, at packaging time); the tools the scripts and the embedded
# engine need are named here.
set(KIT_VERSION 1.0.0 CACHE STRING "Version of the kit's package")
set(KIT_PACKAGE_MAINTAINER "Firebird TPC-C kit <firebird-tpcc@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KIT_NAME})
set(CPACK_PACKAGE_VERSION ${KIT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KIT_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "TPC-C benchmark kit for Firebird")
set(CPACK_PACKAGE_DESCRIPTION
  "quarfill loads the TPC-C initial database into Firebird, derozev drives it
with emulated terminals and reports the New-Order rate (tpmC), its response
times and the consistency audit; derozev-report turns result files into
pages, merges, comparisons and CSV. The database scripts create, finish and
check a benchmark database, embedded or on a server.")
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The programs without their debugging symbols, as Debian ships them.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Besides the libraries (libfbclient2 and libmicrohttpd12 among them): isql-fb, gfix and fbsvcmgr
# (firebird3.0-utils) for the scripts; the embedded engine and its
# firebird.conf (firebird3.0-server-core) for runs on a file path; python3 for
# derozev-report.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "firebird3.0-server-core, firebird3.0-utils, python3")
# server.sh installs and starts a server; the schemas validate with jsonschema.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "firebird3.0-server")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-jsonschema")
include(CPack)
