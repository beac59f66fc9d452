# What `cmake --install` puts in place, and the Debian package built from it
# (scripts/package.sh runs `cpack -G DEB`).
include(GNUInstallDirs)

install(TARGETS dedizo dedizo-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Shipped data (report templates, ...): <prefix>/share/dedizo, copied into the
# user's data folder at first use.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/share/ DESTINATION ${CMAKE_INSTALL_DATADIR}/dedizo)

install(FILES ${PROJECT_SOURCE_DIR}/data/dedizo.desktop ${PROJECT_SOURCE_DIR}/data/dedizo-desk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/io.github.dedizo.DedIzo.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/dedizo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/data/icons/dedizo-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME dedizo.png)
endforeach()

set(CPACK_PACKAGE_NAME dedizo)
set(CPACK_PACKAGE_VENDOR "DedIzo")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION}.513)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "library management for small libraries")
set(CPACK_PACKAGE_DESCRIPTION
    "DedIzo (澄岭图书馆管理系统) catalogues books and their barcoded copies, registers readers, lends and returns copies at a circulation desk, prints labels and cards, imports data and backs up the database, on a local database file or a PostgreSQL server.")
set(CPACK_PACKAGE_CONTACT "DedIzo maintainers <dedizo@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://dedizo.github.io/")
# Library dependencies come from dpkg-shlibdeps; the rest are what the
# program runs or loads by name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-sqlite, qt6-qpa-plugins, fonts-noto-cjk, libzint2.11, libfreexl1, mdbtools")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "postgresql-client, libqt6sql6-psql, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libqt6sql6-odbc, tdsodbc")
include(CPack)
