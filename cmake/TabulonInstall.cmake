# The installed layout. The programs and delivered files (pictures, templates,
# the help document) install themselves under lib/tabulon (tabulon_program,
# data/); this adds the launchers in bin,
# the desktop entry and the icon, and the Debian package (TabulonPackage.cmake).
#
#   <prefix>/lib/tabulon/              tabulon, tabulon-cli, Restore/, SetDataBaseConnection/, files/,
#                                      Picture/, 帮助文件.pdf, tools/
#   <prefix>/bin/tabulon               first start on the embedded database, then the program
#   <prefix>/bin/tabulon-cli           tabulon-cli (export, import, backup, restore, query, check)
#   <prefix>/bin/tabulon-restore       Restore/Restore
#   <prefix>/bin/tabulon-setdb         SetDataBaseConnection/SetDataBaseConnection
#   <prefix>/bin/tabulon-metersim      tools/tabulon-metersim
#   <prefix>/share/applications/tabulon.desktop
#   <prefix>/share/icons/hicolor/scalable/apps/tabulon.svg

# Installing and packaging take what the build made and build nothing
# themselves (the package test runs cpack beside the other tests).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(TABULON_PACKAGING_DIR "${CMAKE_SOURCE_DIR}/packaging")
set(launcher_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(PROGRAMS "${TABULON_PACKAGING_DIR}/bin/tabulon" DESTINATION bin)

foreach(pair
    "tabulon-cli=tabulon-cli"
    "tabulon-restore=Restore/Restore"
    "tabulon-setdb=SetDataBaseConnection/SetDataBaseConnection"
    "tabulon-metersim=tools/tabulon-metersim")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 launcher_name)
  list(GET pair 1 LAUNCHER_PROGRAM)
  configure_file("${TABULON_PACKAGING_DIR}/bin/launcher.in"
                 "${CMAKE_BINARY_DIR}/packaging/bin/${launcher_name}" @ONLY)
  install(FILES "${CMAKE_BINARY_DIR}/packaging/bin/${launcher_name}"
          DESTINATION bin PERMISSIONS ${launcher_permissions})
endforeach()

install(FILES "${TABULON_PACKAGING_DIR}/tabulon.desktop" DESTINATION share/applications)
install(FILES "${TABULON_PACKAGING_DIR}/tabulon.svg" DESTINATION share/icons/hicolor/scalable/apps)

include("${CMAKE_CURRENT_LIST_DIR}/TabulonPackage.cmake")
