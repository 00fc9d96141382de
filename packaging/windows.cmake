# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows program as users get it: a portable folder (and its zip) with
# the program, its icon beside it (the window reads icon.ico from the folder
# it is started in), the Qt and MinGW DLLs, the plug-ins it needs and the
# licence texts.
set(DUSQUILL_WINDOWS_QT_ROOT "" CACHE PATH "The Qt for Windows the build uses")
set(qt ${DUSQUILL_WINDOWS_QT_ROOT})
set(portable ${CMAKE_BINARY_DIR}/dusquill-windows)
# The GCC runtime is libgcc_s_dw2-1.dll for 32 bits, libgcc_s_seh-1.dll for 64.
file(GLOB gcc_runtime RELATIVE ${qt}/bin ${qt}/bin/libgcc_s_*.dll)
set(dlls Qt5Core.dll Qt5Gui.dll Qt5Widgets.dll ${gcc_runtime} libstdc++-6.dll libwinpthread-1.dll)
set(plugins platforms/qwindows.dll imageformats/qico.dll styles/qwindowsvistastyle.dll)

set(copies)
foreach(dll ${dlls})
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy ${qt}/bin/${dll} ${portable}/${dll})
endforeach()
foreach(plugin ${plugins})
    get_filename_component(dir ${plugin} DIRECTORY)
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E make_directory ${portable}/${dir}
                       COMMAND ${CMAKE_COMMAND} -E copy ${qt}/plugins/${plugin} ${portable}/${plugin})
endforeach()
add_custom_target(portable
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${portable}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${portable}/licences
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:dusquill> ${portable}/
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/resources/icon.ico ${DUSQUILL_BESIDE_PROGRAM} ${portable}/
    COMMAND ${CMAKE_COMMAND} -E make_directory ${portable}/translations
    COMMAND ${CMAKE_COMMAND} -E copy ${DUSQUILL_QT_ZH_CN_QM} ${portable}/translations/
    ${copies}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/LICENSE ${portable}/licences/Dusquill-GPL-3.0.txt
    COMMAND ${CMAKE_COMMAND} -E copy /usr/share/common-licenses/LGPL-3 ${portable}/licences/Qt-LGPL-3.0.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/windows-third-party.txt ${portable}/licences/
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR} ${CMAKE_COMMAND} -E tar cf dusquill-windows.zip --format=zip dusquill-windows
    DEPENDS dusquill
    VERBATIM)

# The installer: the same files in the user's own programs folder, Start-menu
# shortcuts (one that starts the program in its own folder, where it finds
# icon.ico, and the usage page), a desktop shortcut to choose, and an
# uninstaller.
install(TARGETS dusquill RUNTIME DESTINATION .)
install(FILES resources/icon.ico ${DUSQUILL_BESIDE_PROGRAM} DESTINATION .)
install(FILES ${DUSQUILL_QT_ZH_CN_QM} DESTINATION translations)
foreach(dll ${dlls})
    install(FILES ${qt}/bin/${dll} DESTINATION .)
endforeach()
foreach(plugin ${plugins})
    get_filename_component(dir ${plugin} DIRECTORY)
    install(FILES ${qt}/plugins/${plugin} DESTINATION ${dir})
endforeach()
install(FILES LICENSE DESTINATION licences RENAME Dusquill-GPL-3.0.txt)
install(FILES /usr/share/common-licenses/LGPL-3 DESTINATION licences RENAME Qt-LGPL-3.0.txt)
install(FILES packaging/windows-third-party.txt DESTINATION licences)
set(CPACK_GENERATOR NSIS)
# Our own template (packaging/nsis/NSIS.template.in): installed for the
# current user without administrator rights, the licence as information, a
# desktop shortcut to choose, and Dusquill started at the end.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_SOURCE_DIR}/packaging/nsis)
set(CPACK_NSIS_EXECUTABLE_PRE_ARGUMENTS -INPUTCHARSET UTF8)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Dusquill)
set(CPACK_NSIS_DISPLAY_NAME Dusquill)
set(CPACK_NSIS_PACKAGE_NAME Dusquill)
set(CPACK_NSIS_MUI_ICON ${CMAKE_SOURCE_DIR}/resources/icon.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_SOURCE_DIR}/resources/icon.ico)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME dusquill-${PROJECT_VERSION}-win32-setup)
