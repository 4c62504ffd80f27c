# The one place where each program's version is written. The entry programs
# (--version, the update check), the About box and the package all take it
# from here, through the generated header Versoes_Programas.h (target
# tq_versoes) or, for the package, this list itself.
set(TQ_PROGRAMAS_VERSOES "Doza_TQ4=1.0.5;Doza_TQ3=1.0.3;Doza_TQ9=1.0.0;Software_TQ=1.0.0"
    CACHE INTERNAL "The programs and their versions")

set(_tq_versoes_h "#pragma once\n// Generated from cmake/TQVersoes.cmake: each program's version.\n")
foreach(par ${TQ_PROGRAMAS_VERSOES})
  string(REPLACE "=" ";" par "${par}")
  list(GET par 0 programa)
  list(GET par 1 versao)
  string(APPEND _tq_versoes_h "inline constexpr char VERSAO_${programa}[] = \"${versao}\";\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/versoes/Versoes_Programas.h CONTENT "${_tq_versoes_h}" @ONLY)
add_library(tq_versoes INTERFACE)
target_include_directories(tq_versoes INTERFACE ${CMAKE_BINARY_DIR}/generated/versoes)
