# The Debian package: cpack -G DEB in the build directory gives tabulon_<version>-1_<arch>.deb.
# Library dependencies come from the binaries (dpkg-shlibdeps); the Qt plug-ins
# and the outside programs the system calls are named here.

set(CPACK_PACKAGE_NAME "tabulon")
set(CPACK_PACKAGE_VENDOR "Tabulon")
set(CPACK_PACKAGE_CONTACT "Tabulon maintainers <support@tabulon.example.com>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop database client for self-defined record tables")
set(CPACK_PACKAGE_DESCRIPTION
"Tabulon lets an office build its own record-keeping system without
programming: administrators define tables field by field, and operators
add, query, summarise, export, import and print records. Users log in with
per-command rights and every change goes to an operation log. It includes a
fuel-loading console for serial lane meters and a restore program.
.
It runs on an embedded SQLite database by default, on PostgreSQL, and on
SQL Server through ODBC.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION "database")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The SQLite driver is a plug-in (no link-time dependency); CJK text needs a font;
# documents and the help open through xdg-open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-sqlite, qt6-translations-l10n, fonts-wqy-microhei | fonts-noto-cjk, xdg-utils")
# PostgreSQL and SQL Server (FreeTDS over ODBC); pg_dump/pg_restore for backup and restore.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libqt6sql6-psql, postgresql-client, libqt6sql6-odbc, tdsodbc")
# Pseudo-terminals for trying the lane console with the meter simulator.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "socat")

include(CPack)
