# What `cmake --install` and `cpack -G DEB` put on a BBS machine. The build tree keeps the
# programs' short names, which every test and script uses; installed, they carry the kavro-
# prefix, since other packages ship a `convert` of their own.
include(GNUInstallDirs)

set(kavro_installed_names usered kavro-usered maint kavro-maint convert kavro-convert
    make_demo_data kavro-make-demo-data)
while(kavro_installed_names)
  list(POP_FRONT kavro_installed_names target installed_name)
  install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${installed_name})
  # Installed as programs, for the rename, so `--strip` (and the package) would not strip
  # them on their own. As Debian strips: the compiler's notes go too.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${installed_name}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()
  ")
endwhile()

set(kavro_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/kavro-sysop-tools)
# The date the manual pages and the changelog carry: the day of the configure, or the one
# SOURCE_DATE_EPOCH gives for a build that must come out the same byte for byte.
string(TIMESTAMP kavro_release_date "%Y-%m-%d" UTC)
string(TIMESTAMP kavro_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
find_program(KAVRO_GZIP gzip REQUIRED)

# The manual pages, with the date and the package's version in their footers, gzipped.
file(GLOB kavro_man_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.1)
set(kavro_built_man_pages)
foreach(page ${kavro_man_pages})
  get_filename_component(page_name ${page} NAME)
  set(built ${CMAKE_BINARY_DIR}/man/${page_name}.gz)
  add_custom_command(OUTPUT ${built}
    COMMAND ${CMAKE_COMMAND} -DPAGE=${page} -DOUT=${built} -DDATE=${kavro_release_date}
            "-DSOURCE=kavro-sysop-tools ${PROJECT_VERSION}" -DGZIP=${KAVRO_GZIP}
            -P ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
    DEPENDS ${page} ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
    COMMENT "Manual page ${page_name}")
  list(APPEND kavro_built_man_pages ${built})
endforeach()

# Debian's changelog of a native package, its one entry the project's version.
set(CPACK_PACKAGE_CONTACT "Kavro sysop tools <sysop-tools@kavro.invalid>")
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
  COMMAND ${KAVRO_GZIP} -9 -n -f -k ${CMAKE_BINARY_DIR}/debian/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog)
add_custom_target(kavro_documents ALL DEPENDS ${kavro_built_man_pages} ${CMAKE_BINARY_DIR}/debian/changelog.gz)

install(FILES ${kavro_built_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/docs/sysop-guide.md ${CMAKE_SOURCE_DIR}/packaging/debian/copyright
              ${CMAKE_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${kavro_doc_dir})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME kavro-sysop-tools)
# The guide's recipes, as documents: the sysop copies a wrapper out and makes it executable.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/examples DESTINATION ${kavro_doc_dir}
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The service names kavro-maint by its full path, which is only known once the install's
# prefix is: `cmake --install --prefix` may give another than the one configured.
set(kavro_units_source ${CMAKE_SOURCE_DIR}/packaging/systemd)
install(CODE "
  # One staging folder per destination, so that installs into two prefixes at once do not
  # write one file.
  string(MD5 destination \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(kavro_units_staged \"${CMAKE_BINARY_DIR}/systemd/\${destination}\")
  set(KAVRO_MAINT \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kavro-maint\")
  configure_file(\"${kavro_units_source}/kavro-maint@.service.in\" \"\${kavro_units_staged}/kavro-maint@.service\" @ONLY)
  file(INSTALL \"\${kavro_units_staged}/kavro-maint@.service\" \"${kavro_units_source}/kavro-maint@.timer\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
")

set(CPACK_PACKAGE_NAME kavro-sysop-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "user file editor, purge and conversion for the Kavro door game")
# Debian's lines of at most 80 columns; CPack indents each by one space.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "kavro-usered edits the game's users.dat as a BBS door or at the console;\nkavro-maint purges players who stopped calling; kavro-convert upgrades a\nuser file of the previous layout. Includes a daily systemd timer for\nkavro-maint.")
# Tools for a sysop, not a game: the game is not in the package.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Installed under its final prefix, so that the service names /usr/bin/kavro-maint.
set(CPACK_SET_DESTDIR ON)
include(CPack)
