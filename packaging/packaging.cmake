# SPDX-License-Identifier: GPL-2.0-or-later
# What `cmake --install` puts in place for a desktop, and the Debian package
# that `cpack -G DEB` builds from it.

# Directories get the usual permissions whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The program, its window program and its player launcher live together in a
# folder of their own (the program looks for both beside itself); the command in the
# PATH is a link to the program there.
set(VELMORA_PRIVATE_DIR "${CMAKE_INSTALL_LIBEXECDIR}/velmora"
    CACHE STRING "Folder, under the prefix, of the program and VideoPlayer.DLL")
install(TARGETS velmora velmora_window videoplayer_launcher RUNTIME DESTINATION ${VELMORA_PRIVATE_DIR})
file(RELATIVE_PATH VELMORA_LINK_TARGET "/${CMAKE_INSTALL_BINDIR}" "/${VELMORA_PRIVATE_DIR}/velmora")
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/link)
file(CREATE_LINK ${VELMORA_LINK_TARGET} ${CMAKE_BINARY_DIR}/link/velmora SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/link/velmora DESTINATION ${CMAKE_INSTALL_BINDIR})

# Desktop entry and icons.
install(FILES resources/velmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 128)
    install(FILES resources/icons/velmora-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME velmora.png)
endforeach()
install(FILES resources/icons/velmora.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# AppStream metadata, with the MIME types of the desktop entry.
set(VELMORA_APPSTREAM_ID "org.example.velmora" CACHE STRING "AppStream component id")
set(VELMORA_MEDIATYPES_XML "")
string(REPLACE "," ";" VELMORA_MIME_LIST "${VELMORA_MIME_TYPES}")
foreach(type IN LISTS VELMORA_MIME_LIST)
    string(APPEND VELMORA_MEDIATYPES_XML "    <mediatype>${type}</mediatype>\n")
endforeach()
set(VELMORA_METAINFO ${CMAKE_BINARY_DIR}/${VELMORA_APPSTREAM_ID}.metainfo.xml)
configure_file(resources/velmora.metainfo.xml.in ${VELMORA_METAINFO} @ONLY)
install(FILES ${VELMORA_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual page and the package's change log, compressed the way Debian
# wants them (best compression, no name or time stamp).
set(VELMORA_DOCS ${CMAKE_BINARY_DIR}/docs)
file(MAKE_DIRECTORY ${VELMORA_DOCS})
foreach(pair "resources/velmora.1|velmora.1.gz" "packaging/debian/changelog|changelog.gz")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 in)
    list(GET pair 1 out)
    add_custom_command(OUTPUT ${VELMORA_DOCS}/${out}
        COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/${in} > ${VELMORA_DOCS}/${out}
        DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${in})
    list(APPEND VELMORA_DOC_FILES ${VELMORA_DOCS}/${out})
endforeach()
add_custom_target(velmora_docs ALL DEPENDS ${VELMORA_DOC_FILES})
install(FILES ${VELMORA_DOCS}/velmora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/debian/copyright ${VELMORA_DOCS}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_CONTACT "The Velmora developers <velmora@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VELMORA_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS mplayer)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small media player for video and audio files")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Velmora plays video and audio files with MPlayer, which draws the video"
    "inside Velmora's window. A menu bar, a small tool bar and one track bar"
    "control it: pause, frame step, seeking, speed, volume, audio delay and the"
    "colours of the picture, full screen, and a window that fits the video."
    "Media keys and the desktop's media panel control it too, and the screen"
    "saver stays away while a video plays.")
include(CPack)
