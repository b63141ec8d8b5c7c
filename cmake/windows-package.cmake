# The portable zip for Windows: the program, the Qt libraries and plug-ins it loads, the
# compiler's run-time libraries, Qt's German texts, qt.conf and LIESMICH.txt, in one folder.
# `cmake --build <dir> --target package` writes <dir>/Papyrant-<version>-win64.zip.

install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
              $<TARGET_FILE:Qt6::PrintSupport>
        DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION plugins/platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION plugins/styles)

# The compiler's run-time libraries, where the compiler itself finds them.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
    message(FATAL_ERROR "The compiler does not know where ${dll} is")
  endif()
  get_filename_component(dll_path "${dll_path}" REALPATH)
  install(FILES ${dll_path} DESTINATION .)
endforeach()

# Qt's German texts are plain data: the build machine's own Qt packages have them.
if(CMAKE_CROSSCOMPILING)
  set(qt_translations_hint "${QT_HOST_PATH}/share/qt6/translations")
endif()
find_file(PAPYRANT_QTBASE_DE qtbase_de.qm
          HINTS ${qt_translations_hint} "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}"
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
install(FILES ${PAPYRANT_QTBASE_DE} DESTINATION translations)

# Without it, Qt would look for translations relative to where it was built.
file(WRITE ${PROJECT_BINARY_DIR}/qt.conf "[Paths]\r\nPrefix = .\r\nPlugins = plugins\r\nTranslations = translations\r\n")
install(FILES ${PROJECT_BINARY_DIR}/qt.conf DESTINATION .)

configure_file(${PROJECT_SOURCE_DIR}/resources/LIESMICH.txt.in ${PROJECT_BINARY_DIR}/LIESMICH.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/LIESMICH.txt DESTINATION .)

# The licences of what the folder carries besides the program.
foreach(licence LGPL-3 GPL-3)
  if(EXISTS /usr/share/common-licenses/${licence})
    install(FILES /usr/share/common-licenses/${licence} DESTINATION lizenzen RENAME ${licence}.txt)
  endif()
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Papyrant)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME Papyrant-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
