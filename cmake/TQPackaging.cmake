# Installed layout and package (CPack, tar.gz) of the four programs.
#
#   <prefix>/lib/oltrix-tq/<program>/versions/<version>/<program>
#   <prefix>/lib/oltrix-tq/<program>/versions/<version>/Imagem/...
#   <prefix>/lib/oltrix-tq/<program>/versions/<version>/tq-pacote   marker of a packaged run
#   <prefix>/lib/oltrix-tq/<program>/current -> versions/<version>
#   <prefix>/bin/<program> -> ../lib/oltrix-tq/<program>/current/<program>
#   <prefix>/share/applications/oltrix-<program>.desktop
#   <prefix>/share/icons/hicolor/128x128/apps/oltrix-<program>.png
#
# A relay program updates itself by unpacking its next version folder beside
# the current one and re-pointing `current`, so the installation must be
# writable by its user: unpack the package into ~/.local (README). The version
# of each program is TQ_PROGRAMAS_VERSOES (cmake/TQVersoes.cmake), the one its
# entry and its About box show too.
set(TQ_PASTA_LIB "lib/oltrix-tq")

file(GLOB _tq_imagens ${PROJECT_SOURCE_DIR}/resources/Imagem/*)
foreach(par ${TQ_PROGRAMAS_VERSOES})
  tq_par_versao("${par}" programa versao)
  set(pasta "${TQ_PASTA_LIB}/${programa}/versions/${versao}")
  install(TARGETS ${programa} RUNTIME DESTINATION ${pasta})
  install(TARGETS tq_transportes_mod tq_graficos_mod LIBRARY DESTINATION ${pasta})
  if(NOT programa STREQUAL "Software_TQ")
    install(TARGETS tq_pergunta_wx LIBRARY DESTINATION ${pasta})
  endif()
  if(TARGET tq_aviso_dbus)
    install(TARGETS tq_aviso_dbus LIBRARY DESTINATION ${pasta})
  endif()
  install(FILES ${_tq_imagens} DESTINATION ${pasta}/Imagem)
  string(TOLOWER "oltrix-${programa}" id)
  configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/programa.desktop.in
                 ${CMAKE_BINARY_DIR}/desktop/${id}.desktop @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/desktop/${id}.desktop DESTINATION share/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/Imagem/128.png DESTINATION share/icons/hicolor/128x128/apps
          RENAME ${id}.png)
  # The marker and the links are written by the install step itself.
  install(CODE "
    set(_raiz \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    file(WRITE \"\${_raiz}/${pasta}/tq-pacote\" \"${programa} ${versao}\\n\")
    file(REMOVE \"\${_raiz}/${TQ_PASTA_LIB}/${programa}/current\" \"\${_raiz}/bin/${programa}\")
    file(CREATE_LINK \"versions/${versao}\" \"\${_raiz}/${TQ_PASTA_LIB}/${programa}/current\" SYMBOLIC)
    file(MAKE_DIRECTORY \"\${_raiz}/bin\")
    file(CREATE_LINK \"../${TQ_PASTA_LIB}/${programa}/current/${programa}\" \"\${_raiz}/bin/${programa}\" SYMBOLIC)
  ")
endforeach()

set(CPACK_GENERATOR "TGZ")
set(CPACK_PACKAGE_NAME "TQ_Supervisorio")
set(CPACK_PACKAGE_VENDOR "Oltrix")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Supervisory program of the TQ3, TQ4 and TQ9 thermal-protection relays")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# The file names each program's version: TQ_Supervisorio-TQ4_1.0.5-TQ3_1.0.3-TQ9_1.0.0-Home_1.0.0-Linux.tar.gz
set(_tq_nome_pacote "TQ_Supervisorio")
foreach(par ${TQ_PROGRAMAS_VERSOES})
  tq_par_versao("${par}" programa versao)
  string(REPLACE "Doza_" "" curto "${programa}")
  string(REPLACE "Software_TQ" "Home" curto "${curto}")
  string(APPEND _tq_nome_pacote "-${curto}_${versao}")
endforeach()
set(CPACK_PACKAGE_FILE_NAME "${_tq_nome_pacote}-Linux")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
include(CPack)
