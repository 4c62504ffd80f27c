# Makes the key pair of the installed-update test at build time, in the build
# tree only: <OUT>.sec (the secret key) and <OUT>.h (the public key).
file(REMOVE "${OUT}.sec")
execute_process(COMMAND "${PUBLISH}" keygen "${OUT}.sec" OUTPUT_VARIABLE publica RESULT_VARIABLE rc
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "update_publish keygen failed")
endif()
file(WRITE "${OUT}.h" "#define TQ_CHAVE_TESTE \"${publica}\"\n#define TQ_CHAVE_TESTE_SECRETA \"${OUT}.sec\"\n")
