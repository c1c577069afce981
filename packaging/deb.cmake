# The Debian package (`make deb`, or `cpack -G DEB` in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr -DQV_DEB=ON). Run-time libraries come from dpkg-shlibdeps;
# the programs the archiver and the renderer need are listed.
# The package carries the licence as Debian's copyright file instead of LICENSE.
option(QV_DEB "Install the Debian copyright and changelog files" OFF)
if(QV_DEB)
  install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
                     COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
                     DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
  add_custom_target(deb_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The compiler's version note is of no use in a package (Debian's strip drops it too).
  install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quorvane\")")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "The Quorvane developers")
set(CPACK_PACKAGE_CONTACT "The Quorvane developers <maintainers@quorvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "\
Quorvane keeps vendors, products, categories and ship-to addresses in files of\n\
fixed-size records, takes orders on full-screen forms, turns the pending items\n\
into one purchase order per vendor, and views and prints them: on a printer\n\
port, through the print spooler, or as PDF, or mails them to their vendors.\n\
Commands export, import and check the data without the screens; a back-up is\n\
offered on leaving.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# bash, which runs the archiver, is essential: every Debian system has it.
# GMime builds the messages of `quorvane mail`; workbooks are written with libxlsxwriter and
# read with libzip and expat (dpkg-shlibdeps finds them as well, with their versions).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "zip, unzip, fonts-dejavu-core, libgmime-3.0-0, libxlsxwriter4, libzip4, libexpat1")
# Printing through the spooler (`|lp`, `pdf|lp`) needs its client; a spool file does not.
# Mailing POs (`quorvane mail`) needs a sendmail interface: msmtp-mta or any MTA provides one.
# The back-up and restore on a database run pg_dump and pg_restore.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-client, default-mta | mail-transport-agent, postgresql-client")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
