// Doza_TQ4 as the installed-update test runs it: the program's own start,
// with the test's compiled-in key and version, and a question answered Yes
// (printed, so the test sees it was asked).

#include "Entrada.h"
#include "Produtos.h"
#include "Verificacao_Inicio.h"
#include "chave_teste.h"

#include <iostream>

namespace {

struct Responde_Sim : Dialogo_Atualizacao {
    void Cria_Janela(const std::string& t) override { std::cout << "frame: " << t << std::endl; }
    bool Pergunta(const std::string& titulo, const std::string& texto) override {
        std::cout << "question: " << titulo << " | " << texto << std::endl;
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    Produto_TQ p = Produto_Doza_TQ4();
    p.versao = TQ_VERSAO_TESTE;
    p.chave_publica_atualizacao = TQ_CHAVE_TESTE;
    p.dialogo_atualizacao = [] { return std::make_unique<Responde_Sim>(); };
    return Entrada_Programa(p, argc, argv);
}
