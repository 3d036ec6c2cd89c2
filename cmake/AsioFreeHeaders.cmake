# The application model sees the engine through its interface only: every public engine header and every
# header of the model must compile on its own without Asio. Each header gets a source of its own in an
# object library that has no Asio target. Asio lives in the system include folder, which no include path
# can hide, so each source also stops the build when an Asio header was read on the way (every Asio header
# but a few forward declarations reads asio/detail/config.hpp).
file(GLOB KORVEL_ASIO_FREE_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/korvel-engine/include/korvel/engine/*.hpp)
file(GLOB_RECURSE KORVEL_ASIO_FREE_MODEL_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/app/model/*.hpp)
set(KORVEL_ASIO_FREE_SOURCES)
foreach(header ${KORVEL_ASIO_FREE_HEADERS} ${KORVEL_ASIO_FREE_MODEL_HEADERS})
  string(REGEX REPLACE "^.*/include/" "" name ${header})
  string(REGEX REPLACE "^.*/app/" "" name ${name})
  string(MAKE_C_IDENTIFIER ${name} id)
  set(source ${CMAKE_BINARY_DIR}/asio_free_headers/${id}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT
"#include \"${name}\"
#if defined(ASIO_HPP) || defined(ASIO_DETAIL_CONFIG_HPP)
#error \"${name} reads Asio: public engine headers and model headers must not\"
#endif
")
  list(APPEND KORVEL_ASIO_FREE_SOURCES ${source})
endforeach()
add_library(korvel_asio_free_headers OBJECT ${KORVEL_ASIO_FREE_SOURCES})
target_include_directories(korvel_asio_free_headers PRIVATE ${PROJECT_SOURCE_DIR}/app)
target_link_libraries(korvel_asio_free_headers PRIVATE korvel_engine_api korvel_core fmt::fmt
                                                       nlohmann_json::nlohmann_json)
korvel_warnings(korvel_asio_free_headers)
