# The system itself (core/, engine/, functions/, listener/), compiled once as an object
# library: position-independent, hidden visibility, so that the same objects make the
# bundle (which exports FMExternCallProc alone) and link into the test and benchmark
# programs that call the system's pieces directly.
#
# This list is the one place where a new file of the system is added.
add_library(velcast_system OBJECT
  core/AlertPanels.cpp
  core/BundleStrings.cpp
  core/EntryPoint.cpp
  core/GlobalVars.cpp
  core/HostValues.cpp
  core/ModuleGlobals.cpp
  core/Registration.cpp
  core/StringTools.cpp
  core/TextConversions.cpp
  engine/IdleHandlers.cpp
  engine/PollingPass.cpp
  engine/SQLiteLayer.cpp
  engine/SqlHelpers.cpp
  engine/Startup.cpp
  engine/TriggerDatabase.cpp
  engine/WindowWatchers.cpp
  functions/Alarms.cpp
  functions/EventTriggers.cpp
  functions/IdleTimers.cpp
  functions/ListeningPort.cpp
  functions/ScriptStart.cpp
  functions/Switches.cpp
  functions/VersionFunction.cpp
  functions/WindowTriggers.cpp
  listener/Listener.cpp)
target_include_directories(velcast_system PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(velcast_system PUBLIC FMWrapper macos SQLite::SQLite3)
set_target_properties(velcast_system PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
