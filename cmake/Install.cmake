# Installing like a desktop program: the executable, a menu entry, the icon
# in the hicolor theme and what software centres show, and a Debian package
# made with CPack.

include(GNUInstallDirs)

install(TARGETS NimboSwUpdaterApp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/linux/nimbo-sw-updater.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icon is drawn at 512 px; menus ask the theme for smaller sizes, which
# are scaled from it at build time.
set(NIMBO_ICON_SIZES 16 32 48 64 128 256 512)
find_program(NIMBO_CONVERT convert REQUIRED)
set(_nimbo_icons)
foreach(_size IN LISTS NIMBO_ICON_SIZES)
    set(_icon ${CMAKE_BINARY_DIR}/icons/${_size}x${_size}/nimbo-sw-updater.png)
    add_custom_command(OUTPUT ${_icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${_size}x${_size}
        COMMAND ${NIMBO_CONVERT} ${PROJECT_SOURCE_DIR}/app/resources/icon.png -resize ${_size}x${_size} PNG32:${_icon}
        DEPENDS ${PROJECT_SOURCE_DIR}/app/resources/icon.png
        VERBATIM)
    list(APPEND _nimbo_icons ${_icon})
    install(FILES ${_icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
endforeach()
add_custom_target(NimboIcons ALL DEPENDS ${_nimbo_icons})

# What Debian asks of every package's documentation folder: the licences in
# its machine-readable form, and the changelog compressed without a name or
# timestamp, so that the same sources make the same package; so is the
# README, which --help and the manual page send the reader to. The version
# has no Debian revision, so Debian counts the package as native, and a
# native package's changelog is changelog.gz.
set(NIMBO_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/nimbo-sw-updater)
find_program(NIMBO_GZIP gzip REQUIRED)
set(_nimbo_changelog ${CMAKE_BINARY_DIR}/doc/changelog)
add_custom_command(OUTPUT ${_nimbo_changelog}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/linux/changelog ${_nimbo_changelog}
    COMMAND ${NIMBO_GZIP} -9nf ${_nimbo_changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/linux/changelog
    VERBATIM)
set(_nimbo_readme ${CMAKE_BINARY_DIR}/doc/README.md)
add_custom_command(OUTPUT ${_nimbo_readme}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${_nimbo_readme}
    COMMAND ${NIMBO_GZIP} -9nf ${_nimbo_readme}
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md
    VERBATIM)
add_custom_target(NimboDocs ALL DEPENDS ${_nimbo_changelog}.gz ${_nimbo_readme}.gz)
install(FILES packaging/linux/copyright ${_nimbo_changelog}.gz ${_nimbo_readme}.gz DESTINATION ${NIMBO_DOC_DIR})

# The manual page is made from the program's own --help, so that its options
# and exit statuses cannot drift from what the program does; the include adds
# what a terminal's usage has no room for. Dated by the changelog's newest
# entry rather than the build, for the same reason as above.
find_program(NIMBO_HELP2MAN help2man REQUIRED)
find_program(NIMBO_PARSECHANGELOG dpkg-parsechangelog REQUIRED)
execute_process(COMMAND ${NIMBO_PARSECHANGELOG} -l ${PROJECT_SOURCE_DIR}/packaging/linux/changelog -S Timestamp
    OUTPUT_VARIABLE _nimbo_changelog_time OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/linux/changelog)
set(_nimbo_manual ${CMAKE_BINARY_DIR}/doc/NimboSwUpdater.1)
add_custom_command(OUTPUT ${_nimbo_manual}.gz
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${_nimbo_changelog_time}
        ${NIMBO_HELP2MAN} --no-info --section=1 --version-string=${PROJECT_VERSION}
        --include=${PROJECT_SOURCE_DIR}/packaging/linux/NimboSwUpdater.h2m
        --output=${_nimbo_manual} $<TARGET_FILE:NimboSwUpdaterApp>
    COMMAND ${NIMBO_GZIP} -9nf ${_nimbo_manual}
    DEPENDS NimboSwUpdaterApp ${PROJECT_SOURCE_DIR}/packaging/linux/NimboSwUpdater.h2m
    VERBATIM)
add_custom_target(NimboManual ALL DEPENDS ${_nimbo_manual}.gz)
install(FILES ${_nimbo_manual}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# What software centres show (AppStream). Its releases are the changelog's,
# filled in here so that a new version cannot be listed in one and not the
# other.
find_program(NIMBO_PYTHON python3 REQUIRED)
set(_nimbo_metainfo ${CMAKE_BINARY_DIR}/metainfo/com.morvane.nimbo_sw_updater.metainfo.xml)
add_custom_command(OUTPUT ${_nimbo_metainfo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/metainfo
    COMMAND ${NIMBO_PYTHON} ${PROJECT_SOURCE_DIR}/packaging/linux/metainfo-releases.py
        ${PROJECT_SOURCE_DIR}/packaging/linux/com.morvane.nimbo_sw_updater.metainfo.xml.in
        ${PROJECT_SOURCE_DIR}/packaging/linux/changelog ${_nimbo_metainfo}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/linux/metainfo-releases.py
        ${PROJECT_SOURCE_DIR}/packaging/linux/com.morvane.nimbo_sw_updater.metainfo.xml.in
        ${PROJECT_SOURCE_DIR}/packaging/linux/changelog
    VERBATIM)
add_custom_target(NimboMetainfo ALL DEPENDS ${_nimbo_metainfo})
install(FILES ${_nimbo_metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nimbo-sw-updater)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Morvane")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware updater for the Morvane Tremoran Roduza Delay pedal")
set(CPACK_PACKAGE_DESCRIPTION "Sends the pedal's firmware over USB MIDI as paced SysEx messages.\n\
Start the pedal in update mode, choose it in the list of MIDI outputs and\n\
press update; the firmware is built into the program. Runs unattended with\n\
--autoupdate for service batches; --list-outputs tells scripts the numbers.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Morvane Service <service@morvane.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps sees only the libraries the executable is linked with; JUCE
# opens the X11 ones with dlopen (juce_linux_X11_Symbols.h: libX11, libXext,
# libXcursor, libXinerama, libXrandr), and so does the display check
# (libX11). Without them the window cannot open. CPack appends what
# dpkg-shlibdeps finds.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
include(CPack)
