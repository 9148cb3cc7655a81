# Install rules and the Debian package.
#
# `cmake --install build --prefix DIR` puts StockPilot, stockpilot-cli and Update into the
# program folder DIR/lib/stockpilot (SP_INSTALL_PROGRAMDIR), links to the two programs into
# DIR/bin, and the menu entry, icons, metainfo, manual pages, bash completion and systemd
# units where GNUInstallDirs says. topsim and the demo world are the `sandbox` component.
# scripts/package.sh configures a build with /opt/stockpilot as the program folder and the
# package's marker, and makes the .deb files with CPack.
include(GNUInstallDirs)

set(SP_INSTALL_PROGRAMDIR "${CMAKE_INSTALL_LIBDIR}/stockpilot" CACHE STRING
    "The program folder: StockPilot, stockpilot-cli and Update (absolute or under the prefix)")
option(SP_PACKAGE_MARKER
       "Install StockPilot.packaged: the package manager, not Update, updates the program folder"
       OFF)
set(SP_APP_ID "com.example.StockPilot")
set(SP_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(SP_GENERATED_DIR ${PROJECT_BINARY_DIR}/packaging)

install(TARGETS StockPilot stockpilot-cli Update
        RUNTIME DESTINATION ${SP_INSTALL_PROGRAMDIR} COMPONENT stockpilot)
if(SP_PACKAGE_MARKER)
  install(FILES ${SP_PACKAGING_DIR}/debian/StockPilot.packaged
          DESTINATION ${SP_INSTALL_PROGRAMDIR} COMPONENT stockpilot)
endif()

# stockpilot and stockpilot-cli on the PATH: an absolute program folder gets absolute links,
# one under the prefix relative links, so a prefix can be moved as a whole.
if(IS_ABSOLUTE "${SP_INSTALL_PROGRAMDIR}")
  set(sp_link_target "${SP_INSTALL_PROGRAMDIR}")
else()
  file(RELATIVE_PATH sp_link_target /p/${CMAKE_INSTALL_BINDIR} /p/${SP_INSTALL_PROGRAMDIR})
endif()
file(MAKE_DIRECTORY ${SP_GENERATED_DIR}/bin)
file(CREATE_LINK ${sp_link_target}/StockPilot ${SP_GENERATED_DIR}/bin/stockpilot SYMBOLIC)
file(CREATE_LINK ${sp_link_target}/stockpilot-cli ${SP_GENERATED_DIR}/bin/stockpilot-cli SYMBOLIC)
install(FILES ${SP_GENERATED_DIR}/bin/stockpilot ${SP_GENERATED_DIR}/bin/stockpilot-cli
        DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT stockpilot)

# Menu entry, icon, metainfo.
install(FILES ${SP_PACKAGING_DIR}/desktop/${SP_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT stockpilot)
install(FILES ${SP_PACKAGING_DIR}/icons/${SP_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT stockpilot)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${SP_PACKAGING_DIR}/icons/hicolor/${size}x${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${SP_APP_ID}.png COMPONENT stockpilot)
endforeach()
configure_file(${SP_PACKAGING_DIR}/desktop/${SP_APP_ID}.metainfo.xml.in
               ${SP_GENERATED_DIR}/${SP_APP_ID}.metainfo.xml @ONLY)
install(FILES ${SP_GENERATED_DIR}/${SP_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT stockpilot)

# Manual pages, written by the built stockpilot-cli from the text of its --help.
find_program(SP_GZIP gzip REQUIRED)
set(sp_man_pages)
foreach(page stockpilot stockpilot-cli)
  add_custom_command(
    OUTPUT ${SP_GENERATED_DIR}/man/${page}.1 ${SP_GENERATED_DIR}/man/${page}.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SP_GENERATED_DIR}/man
    COMMAND $<TARGET_FILE:stockpilot-cli> --man-page ${page} > ${SP_GENERATED_DIR}/man/${page}.1
    COMMAND ${SP_GZIP} -9n -c ${SP_GENERATED_DIR}/man/${page}.1 > ${SP_GENERATED_DIR}/man/${page}.1.gz
    DEPENDS stockpilot-cli
    COMMENT "Manual page ${page}(1)")
  list(APPEND sp_man_pages ${SP_GENERATED_DIR}/man/${page}.1.gz)
endforeach()
add_custom_target(sp_man_pages ALL DEPENDS ${sp_man_pages})
install(FILES ${sp_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT stockpilot)

install(FILES ${SP_PACKAGING_DIR}/completion/stockpilot-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT stockpilot)

# The sync units of the README, one instance per account: stockpilot-sync@ACCOUNT.timer.
# Systemd looks in /usr/lib/systemd/system whatever the library folder of the platform.
install(FILES ${SP_PACKAGING_DIR}/systemd/stockpilot-sync@.timer
        DESTINATION lib/systemd/system COMPONENT stockpilot)
install(CODE "set(SP_UNIT_IN \"${SP_PACKAGING_DIR}/systemd/stockpilot-sync@.service.in\")
              set(SP_BINDIR \"${CMAKE_INSTALL_BINDIR}\")" COMPONENT stockpilot)
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallUnit.cmake COMPONENT stockpilot)

# Debian's documentation files, one set per package.
execute_process(COMMAND date -u -R -d "${SP_RELEASE_DATE}"
                OUTPUT_VARIABLE SP_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file(${SP_PACKAGING_DIR}/debian/changelog.in ${SP_GENERATED_DIR}/doc/changelog @ONLY)
add_custom_command(
  OUTPUT ${SP_GENERATED_DIR}/doc/changelog.gz
  COMMAND ${SP_GZIP} -9n -c ${SP_GENERATED_DIR}/doc/changelog > ${SP_GENERATED_DIR}/doc/changelog.gz
  DEPENDS ${SP_GENERATED_DIR}/doc/changelog)
add_custom_target(sp_changelog ALL DEPENDS ${SP_GENERATED_DIR}/doc/changelog.gz)
foreach(component stockpilot sandbox)
  if(component STREQUAL "stockpilot")
    set(package stockpilot)
  else()
    set(package stockpilot-sandbox)
  endif()
  install(FILES ${SP_PACKAGING_DIR}/debian/copyright ${SP_GENERATED_DIR}/doc/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  if(EXISTS ${SP_PACKAGING_DIR}/debian/${package}.lintian-overrides)
    install(FILES ${SP_PACKAGING_DIR}/debian/${package}.lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package}
            COMPONENT ${component})
  endif()
endforeach()

# The sandbox: topsim beside the programs, with the demo world it starts with.
install(TARGETS topsim RUNTIME DESTINATION ${SP_INSTALL_PROGRAMDIR} COMPONENT sandbox)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sim/worlds/demo
        DESTINATION ${SP_INSTALL_PROGRAMDIR}/worlds COMPONENT sandbox)

# cpack -G DEB: one package per component.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME stockpilot)
set(CPACK_PACKAGE_VENDOR StockPilot)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "StockPilot <support@stockpilot.example.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL stockpilot sandbox)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://stockpilot.example.com/")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_STOCKPILOT_PACKAGE_NAME stockpilot)
set(CPACK_DEBIAN_STOCKPILOT_PACKAGE_DEPENDS passwd)
set(CPACK_DEBIAN_STOCKPILOT_PACKAGE_CONTROL_EXTRA
    ${SP_PACKAGING_DIR}/debian/postinst ${SP_PACKAGING_DIR}/debian/postrm)
set(CPACK_DEBIAN_SANDBOX_PACKAGE_NAME stockpilot-sandbox)
set(CPACK_DEBIAN_SANDBOX_PACKAGE_SECTION misc)
set(CPACK_COMPONENT_STOCKPILOT_DESCRIPTION
   "keeps a shop's stock and prices in line with a supplier's shop
StockPilot downloads the supplier's shop and the seller's own shop through the
marketplace's open platform, pairs their items, shows the differences and
writes quantities, prices and the listed state back to the seller's shop, by
hand or on a timer. stockpilot-cli runs the same jobs without a window, with
systemd units for a sync per account.")
set(CPACK_COMPONENT_SANDBOX_DESCRIPTION
   "sandbox of the open platform for StockPilot
topsim stands in for the open platform, the shop sites and the update server
on 127.0.0.1, with a demo world, so that StockPilot can be tried and tested
without an internet connection.")
include(CPack)
