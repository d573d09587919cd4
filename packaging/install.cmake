# What `cmake --install` puts under the prefix, and the Debian package that
# CPack makes of it (`cpack -G DEB`, see scripts/package.sh).
include(GNUInstallDirs)

install(TARGETS kelvor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Whatever companion programs this tree builds (src/companions/NAME/).
foreach(lib ${KELVOR_COMPANIONS})
  string(REPLACE "kelvor_companion_" "kelvor-" program ${lib})
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# Manual pages and the changelog go compressed, without a time stamp, so two
# builds of one tree give the same bytes.
set(kelvor_compressed "")
foreach(page kelvor.1 kelvor-admin.8 kelvor-calc.1 kelvor-mail.1)
  string(REGEX REPLACE "^.*\\.([0-9])$" "\\1" section ${page})
  set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/man/${page} > ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page} VERBATIM)
  list(APPEND kelvor_compressed ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
list(APPEND kelvor_compressed ${changelog})
add_custom_target(kelvor_compressed ALL DEPENDS ${kelvor_compressed})

file(GLOB kelvor_docs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${kelvor_docs} ${CMAKE_SOURCE_DIR}/packaging/copyright ${changelog}
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/docs/screens)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/screens DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
# What journalctl -x says of each MESSAGE_ID Kelvor sends; systemd's trigger
# brings it into the journal's catalog database.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/kelvor.catalog DESTINATION lib/systemd/catalog)
# The system's drives; the package's names /var/lib/kelvor/drive_c as drive C.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/drives DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/kelvor)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kelvor")
set(CPACK_PACKAGE_CONTACT "Kelvor maintainers <maintainers@kelvor.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "menu and access-control shell for text terminals")
# One line of the control file's description each.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Kelvor is a login shell for the terminals that staff or visitors use: a"
  "password login with security levels, a main screen with a running clock and"
  "hot keys, cascading menus of programs, and logs of sessions, of program use"
  "and of refused passwords. It runs on the Linux console, over SSH or in tmux."
  "Many terminals may share one drive of its files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION shells)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# groupadd in the maintainer scripts; debconf asks for the master password
# (its error template needs 1.2.0).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "passwd, debconf (>= 1.2.0) | debconf-2.0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/config
  ${CMAKE_SOURCE_DIR}/packaging/templates
  ${CMAKE_SOURCE_DIR}/packaging/postinst
  ${CMAKE_SOURCE_DIR}/packaging/postrm
  ${CMAKE_SOURCE_DIR}/packaging/conffiles)
include(CPack)
