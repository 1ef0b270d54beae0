# Installing the programs and the Debian package (CPack): the three programs, paramdeck-demo
# (scripts/demo.sh with the sample table it builds from), a desktop menu entry for the program
# and one for the demo, the icon (the SVG the program carries and a 48 px PNG drawn from it at build
# time), the copyright file, the changelog and a manual page per program. scripts/package.sh
# builds the package from a release tree; tests/packaging checks one.
include(GNUInstallDirs)

set(PARAMDECK_MAINTAINER "ParamDeck developers <paramdeck@example.org>"
    CACHE STRING "The package's Maintainer field and the changelog's signature")

set(pkg_src ${PROJECT_SOURCE_DIR}/packaging)
set(pkg_out ${PROJECT_BINARY_DIR}/packaging)

# The 48 px icon, drawn by Qt's SVG renderer so that no image tool is needed. The renderer
# is built like every other program of the tree; a sanitizer build's leak check has no say
# over a build step.
add_executable(paramdeck-render-icon ${pkg_src}/RenderIcon.cpp)
target_compile_options(paramdeck-render-icon PRIVATE ${PARAMDECK_WARNINGS})
target_link_libraries(paramdeck-render-icon PRIVATE Qt6::Gui Qt6::Svg)
add_custom_command(
  OUTPUT ${pkg_out}/paramdeck.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg_out}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:paramdeck-render-icon> ${PARAMDECK_ICON_SVG} 48 ${pkg_out}/paramdeck.png
  DEPENDS paramdeck-render-icon ${PARAMDECK_ICON_SVG}
  COMMENT "Drawing the 48 px icon"
  VERBATIM)

# Documentation compressed as Debian wants it: gzip -9 without a name or time stamp, so that
# the same text gives the same bytes.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(pkg_gz "")
function(pd_gzipped_doc template name)
  configure_file(${template} ${pkg_out}/${name} @ONLY)
  add_custom_command(
    OUTPUT ${pkg_out}/${name}.gz
    COMMAND ${GZIP_EXECUTABLE} -9nkf ${pkg_out}/${name}
    DEPENDS ${pkg_out}/${name}
    VERBATIM)
  set(pkg_gz ${pkg_gz} ${pkg_out}/${name}.gz PARENT_SCOPE)
endfunction()
pd_gzipped_doc(${pkg_src}/changelog.in changelog)
set(pkg_programs paramdeck paramdeck-cli paramdeck-devsim)
# The demo is a script rather than a target, but has its manual page like every program.
set(pkg_manuals ${pkg_programs} paramdeck-demo)
foreach(program ${pkg_manuals})
  pd_gzipped_doc(${pkg_src}/man/${program}.1 ${program}.1)
endforeach()

# Everything the package takes, so that one target readies a tree for cpack.
add_custom_target(paramdeck-package-files ALL DEPENDS ${pkg_out}/paramdeck.png ${pkg_gz})
add_dependencies(paramdeck-package-files ${pkg_programs} paramdeck-jetread)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS ${pkg_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The programs' Jet reading helper is not a command of its own: it lives where the programs
# look for it, ../libexec/paramdeck beside their folder.
install(TARGETS paramdeck-jetread RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/paramdeck)
# The demo finds the programs beside itself and the sample table in ../share/paramdeck/sample.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/demo.sh DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME paramdeck-demo)
install(FILES ${PROJECT_SOURCE_DIR}/data/sample/parameters.csv
        DESTINATION ${CMAKE_INSTALL_DATADIR}/paramdeck/sample)
install(FILES ${pkg_src}/paramdeck.desktop ${pkg_src}/paramdeck-demo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PARAMDECK_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME paramdeck.svg)
install(FILES ${pkg_out}/paramdeck.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
install(FILES ${pkg_src}/copyright ${pkg_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/paramdeck)
foreach(program ${pkg_manuals})
  install(FILES ${pkg_out}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME paramdeck)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${PARAMDECK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "parameter tables of field devices: read, write, edit")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # paramdeck_<version>_amd64.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PARAMDECK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The synopsis is the summary above; this is the extended description under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "ParamDeck shows a device's parameter database as a table, reads and writes
the parameters over a serial port or a TCP link, one by one or as a whole
EEPROM image, and edits the table's definition. Its windows are in Hungarian.
Parameter tables kept in Microsoft Access (Jet 4.0) files are converted into
its own SQLite databases when opened.
.
The package also holds paramdeck-cli, the same operations from a terminal,
paramdeck-devsim, a simulated device for trying them without hardware, and
paramdeck-demo, which starts the program on a sample parameter table with the
simulated device already in its connection list.")
# Dependencies from the libraries the programs actually link; the Hungarian texts of Qt's
# own dialogs are only recommended, as the program runs without them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
