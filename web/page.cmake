# SPDX-License-Identifier: MIT
# The web page (web/), from the top-level build: web/CMakeLists.txt is a
# project of its own, configured with emcmake into build/web/, and the target
# `web` builds build/web/rastedit.html. Without em++ the target is absent; the
# browser tests (tests/) then fail and say why, as tools/setup installs it.
option(RASTEDIT_WEB "Build the web page and run its browser tests (needs emscripten, chromium)" ON)

set(RASTEDIT_PAGE ${CMAKE_BINARY_DIR}/web/rastedit.html)
set(RASTEDIT_PAGE_BUILT OFF)
if(RASTEDIT_WEB)
  find_program(EMCMAKE emcmake)
  find_program(EMXX em++)
  find_path(NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp)
  if(EMCMAKE AND EMXX AND NLOHMANN_JSON_INCLUDE_DIR)
    include(ExternalProject)
    # emcc's JavaScript optimizer needs the acorn module of Debian's
    # node-acorn, which a nodejs that is not Debian's own does not look for.
    set(emscripten_env ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
    ExternalProject_Add(web_page
      SOURCE_DIR ${PROJECT_SOURCE_DIR}/web
      BINARY_DIR ${CMAKE_BINARY_DIR}/web
      CONFIGURE_COMMAND ${emscripten_env} ${EMCMAKE} ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR> -G Ninja
        -DCMAKE_BUILD_TYPE=Release -DRASTEDIT_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DRASTEDIT_VERSION=${PROJECT_VERSION}
        -DNLOHMANN_JSON_INCLUDE_DIR=${NLOHMANN_JSON_INCLUDE_DIR}
      BUILD_COMMAND ${emscripten_env} ${CMAKE_COMMAND} --build <BINARY_DIR>
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON
      USES_TERMINAL_BUILD ON)
    add_custom_target(web ALL DEPENDS web_page)
    install(FILES ${RASTEDIT_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/rastedit)
    set(RASTEDIT_PAGE_BUILT ON)
  else()
    message(STATUS "em++ not found (tools/setup installs emscripten): no target web; the browser tests will fail")
  endif()
endif()
