# The widget kit stands on the GUI toolkit alone: every kit header must compile on its own with neither
# the application model nor the engine on the include path. The path holds a folder of the build tree
# with a link ui/kit to the kit's folder and a link vocab to the vocabulary below the model and the kit,
# the folder of the generated icon constants and the toolkit's headers; each kit header gets a source
# of its own in an object library. Included from app/, where `icons_hpp` names the generated icon
# constants.
set(KORVEL_KIT_ALONE_DIR ${CMAKE_BINARY_DIR}/kit_alone)
file(MAKE_DIRECTORY ${KORVEL_KIT_ALONE_DIR}/include/ui)
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/app/ui/kit ${KORVEL_KIT_ALONE_DIR}/include/ui/kit SYMBOLIC)
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/app/vocab ${KORVEL_KIT_ALONE_DIR}/include/vocab SYMBOLIC)
file(GLOB KORVEL_KIT_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/app/ui/kit/*.hpp)
set(KORVEL_KIT_ALONE_SOURCES)
foreach(header ${KORVEL_KIT_HEADERS})
  get_filename_component(name ${header} NAME)
  string(MAKE_C_IDENTIFIER ${name} id)
  set(source ${KORVEL_KIT_ALONE_DIR}/${id}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "#include \"ui/kit/${name}\"\n")
  list(APPEND KORVEL_KIT_ALONE_SOURCES ${source})
endforeach()
add_library(korvel_kit_alone_headers OBJECT ${KORVEL_KIT_ALONE_SOURCES} ${icons_hpp})
target_include_directories(korvel_kit_alone_headers PRIVATE ${KORVEL_KIT_ALONE_DIR}/include
                                                            ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_link_libraries(korvel_kit_alone_headers PRIVATE PkgConfig::IMGUI)
# Each header must compile in a translation unit of its own, so the check never joins them.
set_target_properties(korvel_kit_alone_headers PROPERTIES UNITY_BUILD OFF)
korvel_warnings(korvel_kit_alone_headers)
