# SPDX-License-Identifier: MIT
# rast_man_page(PAGE): installs the man page PAGE of the calling folder, for
# example rastdat.1. The source is PAGE.in, where @PROJECT_VERSION@ stands
# for the version project() gives; the page with it filled in is made in the
# build tree, compressed there with gzip -9n (no name or time stamp, so the
# same page gives the same bytes) and installed as PAGE.gz in man/manN, N
# being the page's section. Each page joins the global property
# RAST_MAN_PAGES, the list the man page and package tests read.
function(rast_man_page page)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${page})
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/${page}.in ${out} @ONLY)
  add_custom_command(OUTPUT ${out}.gz
    COMMAND gzip -9nkf ${out}
    DEPENDS ${out}
    COMMENT "Compressing the man page ${page}"
    VERBATIM)
  add_custom_target(man-${page} ALL DEPENDS ${out}.gz)
  string(REGEX MATCH "[^.]+$" section ${page})
  install(FILES ${out}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  set_property(GLOBAL APPEND PROPERTY RAST_MAN_PAGES ${out})
endfunction()
