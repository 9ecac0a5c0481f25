# The layers and their arrows, in one table: the build links each library
# from its row, and the test `layer_rule` (cmake/CheckLayers.cmake) reads
# every include of each row's folder against it.
#
# bonzette_layer(<target> <folder> [USES <targets>] [QT <modules>] [LINKS <targets>])
#   USES   our libraries whose headers the folder includes; only rows above,
#          so that no arrow points upwards and none closes a circle
#   QT     every Qt module whose headers the folder includes
#   LINKS  other libraries, by their imported targets
#
# A folder may include its own headers and those its row names, nothing
# else of ours. To use another library, add it to the row (it must stand
# above); a library that would have to stand below is the wrong home for
# the include. A new platform service is a new row above its first user.
macro(bonzette_layer target folder)
  cmake_parse_arguments(_layer "" "" "USES;QT;LINKS" ${ARGN})
  foreach(_dep IN LISTS _layer_USES)
    if(NOT _dep IN_LIST BONZETTE_LAYERS)
      message(FATAL_ERROR "cmake/Layers.cmake: ${target} uses ${_dep}, which does not stand above it")
    endif()
  endforeach()
  list(APPEND BONZETTE_LAYERS ${target})
  set(BONZETTE_LAYER_${target}_FOLDER ${folder})
  set(BONZETTE_LAYER_${target}_USES ${_layer_USES})
  set(BONZETTE_LAYER_${target}_QT ${_layer_QT})
  set(BONZETTE_LAYER_${target}_LINKS ${_layer_LINKS})
endmacro()

set(BONZETTE_LAYERS)

# Non-visual: Qt Core only, never Qt Widgets.
bonzette_layer(platform_runtime platform/runtime
  QT Core)
bonzette_layer(platform_fs platform/fs
  USES platform_runtime
  QT Core)
bonzette_layer(platform_db platform/db
  USES platform_fs platform_runtime
  QT Core
  LINKS SQLite::SQLite3)
bonzette_layer(platform_tableutil platform/tableutil
  USES platform_db platform_fs platform_runtime
  QT Core
  LINKS SQLite::SQLite3)

# Visual.
bonzette_layer(platform_help platform/help
  QT Core Gui Widgets)
bonzette_layer(platform_shell platform/shell
  QT Core Gui)
bonzette_layer(platform_ui platform/ui
  USES platform_help platform_runtime
  QT Core Gui Widgets)
bonzette_layer(platform_instance platform/instance
  USES platform_ui
  QT Core Gui Widgets)
bonzette_layer(platform_controls platform/controls
  USES platform_db platform_fs platform_runtime platform_shell platform_ui
  QT Core Gui Widgets)
bonzette_layer(platform_print platform/print
  USES platform_controls platform_ui
  QT Core Gui PrintSupport Widgets)

# The setup tool and the programs.
bonzette_layer(bonzette_setup_lib tools
  USES platform_db platform_fs platform_runtime
  QT Core)
bonzette_layer(receipt_book_lib receipt_book
  USES platform_controls platform_db platform_instance platform_print platform_runtime platform_shell platform_ui
  QT Core Gui Widgets)
bonzette_layer(data_care_lib data_care
  USES platform_controls platform_db platform_fs platform_instance platform_runtime platform_tableutil platform_ui
  QT Core Gui Widgets)
bonzette_layer(demo_placeholder_lib demo_placeholder
  USES platform_controls platform_ui
  QT Widgets)

# What every test links.
bonzette_layer(test_support tests/support
  USES bonzette_setup_lib platform_db platform_fs platform_help platform_instance platform_runtime platform_ui
  QT Core Gui Test Widgets
  LINKS GTest::gtest)
