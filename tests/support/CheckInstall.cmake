# Installs the build into a scratch prefix and checks that a desktop finds what
# it needs there: the program, the entry naming it and its URL schemes, and the
# icon the entry names in the hicolor theme.
#   cmake -DBUILD=<build dir> -DPREFIX=<scratch dir> -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install failed: ${result}")
endif()
foreach(path bin/kestro share/applications/kestro.desktop share/icons/hicolor/scalable/apps/kestro.svg)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(READ "${PREFIX}/share/applications/kestro.desktop" entry)
foreach(pattern "\nExec=kestro %u\n" "\nIcon=kestro\n" "\nMimeType=[^\n]*x-scheme-handler/kestro[^a-z]"
    "\nMimeType=[^\n]*x-scheme-handler/fb100000000000002[^0-9]")
  if(NOT entry MATCHES "${pattern}")
    message(FATAL_ERROR "the desktop entry lacks: ${pattern}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
