# The Debian packages: `cpack -G DEB` in the build folder (scripts/package.sh
# builds and checks them) makes two from what `cmake --install` installs, one
# per install component:
#   cli  tessaran-cli: the command-line tool, its manual page and its bash
#        completion; it depends on the image libraries the tool links, and
#        on nothing of Qt
#   app  tessaran: the application, its desktop entry, the ".tsi" type, the
#        icons, the AppStream metainfo, the help page and its manual page;
#        it depends on tessaran-cli of the same version
# each with the copyright and changelog Debian's policy asks of every package.
include(GNUInstallDirs)

set(TESSARAN_PACKAGE_MAINTAINER "The Tessaran developers <developers@tessaran.invalid>"
    CACHE STRING "Maintainer field of the Debian package: \"Name <address>\"")

# One date for this release, from SOURCE_DATE_EPOCH where the build sets it
# (scripts/package.sh takes the last commit's), else today. The package's
# changelog, the manual pages and the metainfo show it, so two builds of the
# same commit make the same files.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(TESSARAN_RELEASE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  string(TIMESTAMP TESSARAN_RELEASE_EPOCH "%s" UTC)
  set(ENV{SOURCE_DATE_EPOCH} ${TESSARAN_RELEASE_EPOCH})
endif()
string(TIMESTAMP TESSARAN_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP TESSARAN_RELEASE_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP TESSARAN_RELEASE_MONTH "%B %Y" UTC)

# Manual pages are installed gzipped, as Debian's policy wants them; gzip -n
# keeps the file's name and time out of the archive.
find_program(TESSARAN_GZIP gzip)
if(NOT TESSARAN_GZIP)
  message(FATAL_ERROR "gzip not found: it compresses the manual pages (Debian package gzip)")
endif()

# The command-line tool's page is made from its own --help texts, so it never
# lags behind the options.
find_program(TESSARAN_HELP2MAN help2man)
if(NOT TESSARAN_HELP2MAN)
  message(FATAL_ERROR "help2man not found: it writes the manual page of tessaran-cli from its --help "
                      "(Debian package help2man; scripts/install-deps.sh installs it)")
endif()
# A cross build runs it under the emulator; one without an emulator cannot
# run it at all and installs no page.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(STATUS "No manual page for tessaran-cli: a cross build without CMAKE_CROSSCOMPILING_EMULATOR cannot run it")
else()
  tessaran_program_runner(tessaran-cli cli_program)
  set(cli_man_page ${CMAKE_BINARY_DIR}/man/tessaran-cli.1)
  add_custom_command(OUTPUT ${cli_man_page} ${cli_man_page}.gz
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${TESSARAN_RELEASE_EPOCH}
            ${CMAKE_COMMAND} -DHELP2MAN=${TESSARAN_HELP2MAN} -DGZIP=${TESSARAN_GZIP}
            -DPROGRAM=${cli_program} -DVERSION=${PROJECT_VERSION}
            -DINCLUDE=${PROJECT_SOURCE_DIR}/desktop/man/tessaran-cli.h2m -DOUT=${cli_man_page}
            -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    DEPENDS tessaran-cli ${PROJECT_SOURCE_DIR}/desktop/man/tessaran-cli.h2m ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    COMMENT "Writing the manual page of tessaran-cli from its --help"
    VERBATIM)
  add_custom_target(tessaran_cli_man_page ALL DEPENDS ${cli_man_page}.gz)
  install(FILES ${cli_man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
endif()
# bash-completion loads it from there the first time tessaran-cli is completed.
install(FILES ${PROJECT_SOURCE_DIR}/desktop/completion/tessaran-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT cli)

# Debian's copyright and changelog, in each package's doc folder (the
# Python package's too, python3-tessaran, when it is built), and
# lintian's notes on what a package does on purpose (each says why).
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DGZIP=${TESSARAN_GZIP} -DIN=${CMAKE_BINARY_DIR}/packaging/changelog
          -DOUT=${CMAKE_BINARY_DIR}/packaging/changelog.gz -P ${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog ${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake
  VERBATIM)
add_custom_target(tessaran_package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessaran-cli COMPONENT cli)
if(TESSARAN_BUILD_PYTHON)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/python3-tessaran COMPONENT python)
endif()
if(TESSARAN_BUILD_GUI)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessaran COMPONENT app)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tessaran COMPONENT app)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(TESSARAN_BUILD_GUI)
  list(APPEND CPACK_COMPONENTS_ALL app)
endif()
if(TESSARAN_BUILD_PYTHON)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(CPACK_PACKAGE_NAME tessaran)
set(CPACK_PACKAGE_VENDOR "The Tessaran developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TESSARAN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL ${TESSARAN_HOMEPAGE})
# Each package's description begins with its own summary line (a summary for
# all would be prepended to both).
set(tessaran_about
    "Tessaran compresses 8-bit grey pictures by fractal image compression: for each
small range block of a picture it finds the larger block of the same picture
that, shrunk, turned, scaled and raised, best reproduces it, and stores these
maps as a .tsi file. Applying the maps again and again to any start picture
rebuilds the picture.")
set(CPACK_DEBIAN_CLI_PACKAGE_NAME tessaran-cli)
set(CPACK_DEBIAN_CLI_DESCRIPTION
    "fractal image compression of grey pictures from a terminal
${tessaran_about}

This package holds the command-line tool tessaran-cli: the three encoders,
checkpoints that let long encodings carry on after a restart, the decoder,
and descriptions and comparisons of pictures, for scripts and batch work.
Pictures and compressed files pass through pipes as standard input and
output.")
set(CPACK_DEBIAN_APP_PACKAGE_NAME tessaran)
set(CPACK_DEBIAN_APP_DESCRIPTION
    "workbench for fractal image compression of grey pictures
${tessaran_about}

This package holds the Qt application tessaran, with three encoders,
checkpoints that let long encodings carry on after a restart and a decoding
window that shows the picture iteration by iteration. The command-line tool
comes with it, from the package tessaran-cli.")
if(TESSARAN_BUILD_PYTHON)
  # python3-tessaran: the Python package (python/), beside the other two.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tessaran)
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION
      "fractal image compression of grey pictures for Python and numpy
${tessaran_about}

This package holds the Python 3 module tessaran: the encoders, the decoder,
the .tsi files, encodings in parts and the rate-distortion comparison for
numpy arrays, and tessaran.distributed, which runs comparisons and
encodings in parts on a Dask cluster (python3-distributed).")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # The extension is built for the one python3 of the build's release.
  math(EXPR tessaran_python_next "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), python3 (<< ${Python3_VERSION_MAJOR}.${tessaran_python_next}), python3-numpy")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-distributed")
endif()
# The application depends on the tool of the same version.
set(CPACK_COMPONENT_APP_DEPENDS cli)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_TESSARAN_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageStrip.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TESSARAN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE tessaran)
# Depends comes from the libraries each package's programs link
# (dpkg-shlibdeps): the tool's are the image libraries it reads and writes
# pictures with, the application's those and Qt's.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The desktop's browser for Help Topics, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS "xdg-utils")
# PLplot loads its cairo driver, which draws the chart of 'tessaran-cli rd
# --plot'.
set(CPACK_DEBIAN_CLI_PACKAGE_RECOMMENDS "plplot-driver-cairo")
include(CPack)
