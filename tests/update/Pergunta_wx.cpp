// Asks the update question with the real wxWidgets dialog, taken from its
// module as the programs take it, and prints the answer, for the test that
// answers it from the keyboard:
//   tq_update_pergunta_wx <frame title> <dialog title> <text>

#include "Dialogo_Modulo.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    try {
        Dialogo_Modulo dialogo(MODULO_PERGUNTA_WX);
        dialogo.Cria_Janela(argv[1]);
        std::cout << "asking" << std::endl;
        const bool sim = dialogo.Pergunta(argv[2], argv[3]);
        std::cout << (sim ? "answer: yes" : "answer: no") << std::endl;
    } catch (const std::exception& e) {
        std::cout << "failed: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
