# The Velcast bundle, laid out as a macOS plug-in bundle:
#   Velcast.fmplugin/Contents/MacOS/Velcast      the shared object
#   Velcast.fmplugin/Contents/Resources/...      the strings table
# The system's folders are globbed so that each subsystem adds its files
# without touching this file.
file(GLOB VELCAST_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/core/*.cpp
  ${CMAKE_SOURCE_DIR}/engine/*.cpp
  ${CMAKE_SOURCE_DIR}/functions/*.cpp
  ${CMAKE_SOURCE_DIR}/listener/*.cpp)

if(NOT VELCAST_SOURCES OR NOT TARGET FMWrapper OR NOT TARGET macos)
  return()
endif()

set(VELCAST_BUNDLE_DIR ${CMAKE_BINARY_DIR}/Velcast.fmplugin)

add_library(Velcast MODULE ${VELCAST_SOURCES})
target_include_directories(Velcast PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(Velcast PRIVATE FMWrapper macos SQLite::SQLite3)
set_target_properties(Velcast PROPERTIES
  PREFIX "" SUFFIX ""
  OUTPUT_NAME Velcast
  LIBRARY_OUTPUT_DIRECTORY ${VELCAST_BUNDLE_DIR}/Contents/MacOS
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_link_options(Velcast PRIVATE
  -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/bundle-exports.map -Wl,--no-undefined)
set_property(TARGET Velcast APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/bundle-exports.map)

# Resources: the bundle description resources/Info.plist goes to Contents/Info.plist,
# everything else under resources/ into Contents/Resources.
file(GLOB_RECURSE VELCAST_RESOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*)
foreach(res ${VELCAST_RESOURCES})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/resources ${res})
  if(rel STREQUAL "Info.plist")
    set(out ${VELCAST_BUNDLE_DIR}/Contents/Info.plist)
  else()
    set(out ${VELCAST_BUNDLE_DIR}/Contents/Resources/${rel})
  endif()
  add_custom_command(OUTPUT ${out} DEPENDS ${res}
    COMMAND ${CMAKE_COMMAND} -E copy ${res} ${out})
  list(APPEND VELCAST_RESOURCE_OUTPUTS ${out})
endforeach()
add_custom_target(VelcastResources ALL DEPENDS ${VELCAST_RESOURCE_OUTPUTS})
add_dependencies(Velcast VelcastResources)
