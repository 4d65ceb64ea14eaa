# The Velcast bundle, laid out as a macOS plug-in bundle:
#   Velcast.fmplugin/Contents/MacOS/Velcast      the shared object
#   Velcast.fmplugin/Contents/Resources/...      the strings table
# Its code is the system's object library (cmake/system.cmake), compiled with hidden
# visibility; the version script exports FMExternCallProc alone.

set(VELCAST_BUNDLE_DIR ${CMAKE_BINARY_DIR}/Velcast.fmplugin)

add_library(Velcast MODULE)
target_link_libraries(Velcast PRIVATE velcast_system)
set_target_properties(Velcast PROPERTIES
  PREFIX "" SUFFIX ""
  OUTPUT_NAME Velcast
  LIBRARY_OUTPUT_DIRECTORY ${VELCAST_BUNDLE_DIR}/Contents/MacOS)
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
