# Shared precompiled headers. Most of a file's compile is spent in Qt's headers, the same ones in
# every file, so a group of targets that sees the same Qt modules parses them once: one header for
# the code on Qt Core alone, one for the widget code. GCC checks that a target's flags and macros
# fit the header, and parses the headers as usual where they do not (-Winvalid-pch says so).
# A build through ccache goes without: ccache would not cache such a build without extra settings,
# and it skips unchanged files anyway. A cross build (MinGW) goes without too.
set(papyrant_precompiled OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_CROSSCOMPILING
   AND NOT CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(papyrant_precompiled ON)
endif()
option(PAPYRANT_PRECOMPILED_HEADERS "Share precompiled Qt headers between targets" ${papyrant_precompiled})

set(papyrant_precompiled_core
  <QByteArray> <QByteArrayView> <QDateTime> <QDir> <QFile> <QFileInfo> <QList> <QLocale>
  <QObject> <QPointer> <QScopeGuard> <QString> <QStringList> <QStringView> <QTemporaryDir>
  <QTimer> <QUrl> <QtEndian> <QtGlobal> <algorithm> <functional> <memory> <optional> <vector>)
set(papyrant_precompiled_widgets ${papyrant_precompiled_core}
  <QAction> <QApplication> <QClipboard> <QCloseEvent> <QComboBox> <QDialog> <QDialogButtonBox>
  <QEvent> <QFileDialog> <QFont> <QFontMetrics> <QHBoxLayout> <QIcon> <QImage> <QKeyEvent>
  <QKeySequence> <QLabel> <QLineEdit> <QMainWindow> <QMenu> <QMenuBar> <QMessageBox> <QMimeData>
  <QPainter> <QPalette> <QPlainTextEdit> <QPushButton> <QRect> <QScreen> <QScrollBar>
  <QStatusBar> <QStyle> <QTextLayout> <QToolBar> <QToolButton> <QToolTip> <QVBoxLayout>
  <QWidget> <QWindow>)

# The targets that hold the two headers: an empty file each, with the flags of the targets that
# reuse them.
if(PAPYRANT_PRECOMPILED_HEADERS)
  file(WRITE ${PROJECT_BINARY_DIR}/precompiled.cpp "")
  foreach(group core widgets)
    add_library(papyrant_precompiled_${group} OBJECT ${PROJECT_BINARY_DIR}/precompiled.cpp)
    set_target_properties(papyrant_precompiled_${group} PROPERTIES AUTOMOC OFF)
  endforeach()
  target_link_libraries(papyrant_precompiled_core PRIVATE Qt6::Core)
  target_precompile_headers(papyrant_precompiled_core PRIVATE ${papyrant_precompiled_core})
  target_link_libraries(papyrant_precompiled_widgets PRIVATE Qt6::Widgets)
  target_precompile_headers(papyrant_precompiled_widgets PRIVATE ${papyrant_precompiled_widgets})
endif()

# papyrant_precompiled_headers(core|widgets TARGET...)
function(papyrant_precompiled_headers group)
  if(NOT PAPYRANT_PRECOMPILED_HEADERS)
    return()
  endif()
  foreach(target ${ARGN})
    target_precompile_headers(${target} REUSE_FROM papyrant_precompiled_${group})
    # The file that gathers moc's output is empty where no header declares a QObject: loading the
    # header would cost it more than it saves.
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(mocs OFF)
    foreach(source ${sources})
      if(source MATCHES "\\.h$")
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
        file(STRINGS ${source} declares REGEX "Q_OBJECT" LIMIT_COUNT 1)
        if(declares)
          set(mocs ON)
        endif()
      endif()
    endforeach()
    if(NOT mocs)
      get_target_property(binary_dir ${target} BINARY_DIR)
      set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
        TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()
