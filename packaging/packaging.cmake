# SPDX-License-Identifier: GPL-2.0-or-later
# What `cmake --install` puts in place for a desktop (and, through
# dh_auto_install, what the Debian package of debian/ takes).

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
set(VELMORA_APPSTREAM_ID "org.velmora.velmora" CACHE STRING "AppStream component id")
set(VELMORA_MEDIATYPES_XML "")
string(REPLACE "," ";" VELMORA_MIME_LIST "${VELMORA_MIME_TYPES}")
foreach(type IN LISTS VELMORA_MIME_LIST)
    string(APPEND VELMORA_MEDIATYPES_XML "    <mediatype>${type}</mediatype>\n")
endforeach()
set(VELMORA_METAINFO ${CMAKE_BINARY_DIR}/${VELMORA_APPSTREAM_ID}.metainfo.xml)
configure_file(resources/velmora.metainfo.xml.in ${VELMORA_METAINFO} @ONLY)
install(FILES ${VELMORA_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual page, compressed the way Debian wants it (best compression, no
# name or time stamp).
set(VELMORA_DOCS ${CMAKE_BINARY_DIR}/docs)
file(MAKE_DIRECTORY ${VELMORA_DOCS})
add_custom_command(OUTPUT ${VELMORA_DOCS}/velmora.1.gz
    COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/resources/velmora.1 > ${VELMORA_DOCS}/velmora.1.gz
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/resources/velmora.1)
add_custom_target(velmora_docs ALL DEPENDS ${VELMORA_DOCS}/velmora.1.gz)
install(FILES ${VELMORA_DOCS}/velmora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package is built from debian/ by dpkg-buildpackage (debhelper),
# with Debian's own build flags; the copyright and change log are there.
