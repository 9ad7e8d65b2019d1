# Installing like a desktop program: `cmake --install <build> --prefix <P>` puts the program in
# P/bin, its data files in P/share/bildkranz, a menu entry, the icon and the AppStream metadata in
# the places the desktop looks for them; CPack turns the same install into a Debian package.
#
# The program reads its data files from its current folder, so the menu entry starts it in the
# data folder (Path=). Both paths in the entry depend on the prefix, which `cmake --install
# --prefix` may change after configuring, so the entry is written while installing.

include(GNUInstallDirs)

set(BILDKRANZ_APP_ID org.example.Bildkranz CACHE STRING "Reverse-DNS id of the desktop entry, icon and metadata")
set(BILDKRANZ_HOMEPAGE https://example.org/bildkranz CACHE STRING "Home page named in the metadata and the package")
set(BILDKRANZ_VERSION 0.3)
set(BILDKRANZ_DATA_FOLDER ${CMAKE_INSTALL_DATADIR}/bildkranz)

install(TARGETS bildkranz RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS bildkranz_remote LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/bildkranz)
# The web preview module in lib/bildkranz/ beside bin/, where the program looks for it
# (toolkit/web_preview.h).
install(TARGETS bildkranz_web_preview LIBRARY DESTINATION lib/bildkranz)
install(FILES data/skin.ini data/deutsch.dat data/english.dat DESTINATION ${BILDKRANZ_DATA_FOLDER})

install(CODE "
    set(BILDKRANZ_APP_ID \"${BILDKRANZ_APP_ID}\")
    set(BILDKRANZ_TEMPLATE \"${CMAKE_CURRENT_SOURCE_DIR}/packaging/bildkranz.desktop.in\")
    set(BILDKRANZ_STAGING \"${CMAKE_CURRENT_BINARY_DIR}/desktop-entry\")
    set(BILDKRANZ_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(BILDKRANZ_DATA_FOLDER \"${BILDKRANZ_DATA_FOLDER}\")
    set(BILDKRANZ_APPLICATIONS \"${CMAKE_INSTALL_DATADIR}/applications\")
    include(\"${CMAKE_CURRENT_LIST_DIR}/install_desktop_entry.cmake\")
")

foreach(size 32 128)
    install(FILES src/window/pictures/icon_${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${BILDKRANZ_APP_ID}.png)
endforeach()

configure_file(packaging/bildkranz.metainfo.xml.in ${CMAKE_CURRENT_BINARY_DIR}/${BILDKRANZ_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${BILDKRANZ_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The Debian package. dpkg-shlibdeps computes the libraries the program links against (Qt's X11
# platform plugin comes with libqt6gui6); named by hand is what no library links: the fonts that
# fontconfig puts in place of the face the labels are drawn in, with that face's metrics, and the
# Tahoma-metric interface font that the window's layout was made for.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bildkranz)
set(CPACK_PACKAGE_VERSION ${BILDKRANZ_VERSION})
set(CPACK_PACKAGE_VENDOR "Bildkranz-Team")
set(CPACK_PACKAGE_CONTACT "Bildkranz-Team <team@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "gathers pictures for a web gallery and sets up its look")
set(CPACK_PACKAGE_DESCRIPTION "A desktop tool in one tabbed window: fill a picture list from a
file dialog or from a folder's JPEG, BMP and PNG files, preview the selected
picture, choose picture and thumbnail sizes, colours and a target folder, and
make a static web gallery there on request; the program writes no file
anywhere else. The interface speaks German and English.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${BILDKRANZ_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libxcb1's symbols carry no lowest version (any libxcb1 has what the program calls); name the
# lowest version its shared-library file gives, as for every other library.
# OpenSSL's crypto library is loaded on the first digest, LittleCMS on the first profile and TurboJPEG
# on the first turned copy, none of them linked: libssl3, liblcms2-2 and libturbojpeg0 hold them, at
# the lowest versions that have the functions the program calls.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-liberation2, fonts-wine, libxcb1 (>= 1.12), libssl3 (>= 3.0.0), liblcms2-2 (>= 2.8), libturbojpeg0 (>= 1:1.4.0)")
# The toolkit's own translations (without them its standard dialogs speak English in the German
# interface), and the print colours a CMYK picture without a profile of its own is shown in.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, libgs-common")
set(CPACK_STRIP_FILES ON)
include(CPack)

if(BILDKRANZ_TESTS AND NOT BILDKRANZ_SANITIZE_THREAD)
    add_subdirectory(tests/install)
endif()
