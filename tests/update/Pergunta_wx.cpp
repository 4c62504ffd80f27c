// Asks the update question with the real wxWidgets dialog, taken from its
// module as the programs take it, and prints the answer, for the test that
// answers it from the keyboard:
//   tq_update_pergunta_wx <frame title> <dialog title> <text>
//   tq_update_pergunta_wx --progress <frame title> <dialog title> <text>
// The second shows the download's progress window instead, advancing for at
// most a minute, and prints whether it was cancelled.

#include "Dialogo_Modulo.h"

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    const bool progresso = argc == 5 && std::string(argv[1]) == "--progress";
    if (progresso) {
        --argc;
        ++argv;
    }
    if (argc != 4)
        return 2;
    try {
        Dialogo_Modulo dialogo(MODULO_PERGUNTA_WX);
        dialogo.Cria_Janela(argv[1]);
        if (progresso) {
            dialogo.Inicia_Progresso(argv[2], argv[3]);
            std::cout << "downloading" << std::endl;
            bool segue = true;
            for (int i = 0; i < 600 && segue; ++i) {
                segue = dialogo.Progresso(static_cast<std::uint64_t>(i), 1200);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            dialogo.Fim_Progresso();
            std::cout << (segue ? "answer: not cancelled" : "answer: cancelled") << std::endl;
            return 0;
        }
        std::cout << "asking" << std::endl;
        const bool sim = dialogo.Pergunta(argv[2], argv[3]);
        std::cout << (sim ? "answer: yes" : "answer: no") << std::endl;
    } catch (const std::exception& e) {
        std::cout << "failed: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
