# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.20)
# Puts the page together: SHELL with its three markers replaced by the style
# sheet CSS, the page script PAGE_JS and the compiled MODULE_JS, written to OUT.
# A script that holds "</script" would end its element early, so none may.
foreach(part SHELL CSS PAGE_JS MODULE_JS)
  file(READ ${${part}} ${part}_text)
endforeach()
foreach(part PAGE_JS MODULE_JS)
  string(FIND "${${part}_text}" "</script" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${${part}} holds \"</script\": it cannot be inlined")
  endif()
endforeach()
set(page "${SHELL_text}")
string(REPLACE "/* PAGE STYLES */" "${CSS_text}" page "${page}")
string(REPLACE "// PAGE SCRIPT" "${PAGE_JS_text}" page "${page}")
string(REPLACE "// MODULE SCRIPT" "${MODULE_JS_text}" page "${page}")
file(WRITE ${OUT} "${page}")
