# The Debian package (`make deb`, through CPack): the app and the renderer in /usr/bin, the plug-in
# bundles in the system-wide folders hosts scan (/usr/lib/vst3, /usr/lib/lv2), the desktop entry,
# the icon, the manual pages and the copyright file.
set(TESSARAN_ARTEFACTS "${CMAKE_BINARY_DIR}/Tessaran_artefacts/${CMAKE_BUILD_TYPE}")
set(TESSARAN_PACKAGING_OUT "${CMAKE_BINARY_DIR}/packaging")

install(PROGRAMS "$<TARGET_FILE:Tessaran_Standalone>" DESTINATION bin RENAME tessaran)
install(TARGETS tessaran_render RUNTIME DESTINATION bin)
install(DIRECTORY "${TESSARAN_ARTEFACTS}/VST3/Tessaran.vst3" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${TESSARAN_ARTEFACTS}/LV2/Tessaran.lv2" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)

set(TESSARAN_EXEC tessaran)
file(READ "${CMAKE_CURRENT_LIST_DIR}/tessaran.desktop.in" TESSARAN_DESKTOP)
string(REPLACE "@TESSARAN_EXEC@" "tessaran" TESSARAN_DESKTOP "${TESSARAN_DESKTOP}")
file(WRITE "${TESSARAN_PACKAGING_OUT}/tessaran.desktop" "${TESSARAN_DESKTOP}")
install(FILES "${TESSARAN_PACKAGING_OUT}/tessaran.desktop" DESTINATION share/applications)
install(FILES "${CMAKE_SOURCE_DIR}/assets/icon.png" DESTINATION share/icons/hicolor/256x256/apps RENAME tessaran.png)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/copyright" DESTINATION share/doc/tessaran)

# Manual pages and the changelog go in compressed the way Debian's tools expect (gzip -9n).
set(TESSARAN_COMPRESSED)
foreach(page tessaran.1 tessaran-render.1 changelog)
    add_custom_command(OUTPUT "${TESSARAN_PACKAGING_OUT}/${page}.gz"
        COMMAND gzip -9n -c "${CMAKE_CURRENT_LIST_DIR}/${page}" > "${TESSARAN_PACKAGING_OUT}/${page}.gz"
        DEPENDS "${CMAKE_CURRENT_LIST_DIR}/${page}"
        VERBATIM)
    list(APPEND TESSARAN_COMPRESSED "${TESSARAN_PACKAGING_OUT}/${page}.gz")
endforeach()
add_custom_target(tessaran_packaging_files ALL DEPENDS ${TESSARAN_COMPRESSED})
install(FILES "${TESSARAN_PACKAGING_OUT}/tessaran.1.gz" "${TESSARAN_PACKAGING_OUT}/tessaran-render.1.gz" DESTINATION share/man/man1)
install(FILES "${TESSARAN_PACKAGING_OUT}/changelog.gz" DESTINATION share/doc/tessaran)

# CPack strips installed targets only; the app and the plug-in bundles' libraries are files.
install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
        set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
        foreach(binary bin/tessaran lib/vst3/Tessaran.vst3/Contents/x86_64-linux/Tessaran.so lib/lv2/Tessaran.lv2/libTessaran.so)
            execute_process(COMMAND strip --strip-unneeded --remove-section=.comment --remove-section=.note "${root}/${binary}"
                            RESULT_VARIABLE failed)
            if(failed)
                message(FATAL_ERROR "cannot strip ${root}/${binary}")
            endif()
        endforeach()
    endif()
]])

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaran)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Glimmerfold Audio")
set(CPACK_PACKAGE_CONTACT "Glimmerfold Audio <packages@glimmerfold.audio>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo ring and amplitude modulation effect (app, VST3 and LV2)")
set(CPACK_PACKAGE_DESCRIPTION "Tessaran is a stereo audio effect: a ring modulator and an amplitude
modulator in series, in either order, each with an eleven-shape waveform
bank. Four LFOs, four random-walk Wander generators, MIDI sources and an
input envelope drive 22 parameters through a 24-slot modulation matrix; a
look-ahead limiter guards the output.
This package holds the standalone app (tessaran), the offline renderer
(tessaran-render), and the VST3 and LV2 plug-ins in the folders hosts scan.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://glimmerfold.audio")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Libraries the binaries link are found by dpkg-shlibdeps; the framework opens X11's at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxrender1, libxcursor1, libxinerama1, libxrandr2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, libjack-jackd2-0 | libjack0, libxss1")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ardour, jalv")
include(CPack)
