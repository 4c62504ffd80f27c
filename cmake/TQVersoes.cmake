# The one place where each program's version is written. The entry programs
# (--version, the update check), the About box and the package all take it
# from here, through the generated header Versoes_Programas.h (target
# tq_versoes) or, for the package, this list itself.
#
# A release with a higher version of a program is built with
# -DTQ_VERSAO_<program>=<version>, e.g. -DTQ_VERSAO_Doza_TQ4=1.0.6.
#
# The site collector tq-coletor has its version here too; it is not one of the
# desktop programs of TQ_PROGRAMAS_VERSOES but TQ_VERSAO_COLETOR, the version of
# its Debian package (scripts/package-deb.sh; -DTQ_VERSAO_tq-coletor=1.0.1).
# "Doza_TQ4=1.0.5" -> its program and its version.
function(tq_par_versao par var_programa var_versao)
  string(REPLACE "=" ";" par "${par}")
  list(GET par 0 programa)
  list(GET par 1 versao)
  set(${var_programa} "${programa}" PARENT_SCOPE)
  set(${var_versao} "${versao}" PARENT_SCOPE)
endfunction()

set(_tq_versoes_padrao "Doza_TQ4=1.0.5;Doza_TQ3=1.0.3;Doza_TQ9=1.0.0;Software_TQ=1.0.0;tq-coletor=1.0.0")
set(_tq_versoes "")
foreach(par ${_tq_versoes_padrao})
  tq_par_versao("${par}" programa versao)
  if(DEFINED TQ_VERSAO_${programa} AND NOT TQ_VERSAO_${programa} STREQUAL "")
    if(NOT TQ_VERSAO_${programa} MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
      message(FATAL_ERROR "TQ_VERSAO_${programa}=${TQ_VERSAO_${programa}}: a version is three numbers, as 1.0.6")
    endif()
    set(versao "${TQ_VERSAO_${programa}}")
  endif()
  if(programa STREQUAL "tq-coletor")
    set(TQ_VERSAO_COLETOR "${versao}" CACHE INTERNAL "The site collector's version")
  else()
    list(APPEND _tq_versoes "${programa}=${versao}")
  endif()
endforeach()
set(TQ_PROGRAMAS_VERSOES "${_tq_versoes}" CACHE INTERNAL "The desktop programs and their versions")

set(_tq_versoes_h "#pragma once\n// Generated from cmake/TQVersoes.cmake: each program's version.\n")
foreach(par ${TQ_PROGRAMAS_VERSOES})
  tq_par_versao("${par}" programa versao)
  string(APPEND _tq_versoes_h "inline constexpr char VERSAO_${programa}[] = \"${versao}\";\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/versoes/Versoes_Programas.h CONTENT "${_tq_versoes_h}" @ONLY)
add_library(tq_versoes INTERFACE)
target_include_directories(tq_versoes INTERFACE ${CMAKE_BINARY_DIR}/generated/versoes)
