/*
 * Builds the product descriptions that an entry program's main passes to Entrada_Programa. Each
 * function returns a fresh Produto_TQ by value, holding plain texts and three lambdas that capture
 * nothing and take the VisualizerApp as an argument. A product can therefore be made before the
 * application exists, and no window is touched until one of the lambdas is called.
 */
#include "Produtos.h"

#include "Versoes_Programas.h"

#include "VisualizerApp.h"
#include "registers/Mapa_RS485.h"
#include "screens/Tela_TQ4.h"

#include <QMainWindow>

Produto_TQ Produto_Doza_TQ4() {
    Produto_TQ p;
    p.nome = "Doza_TQ4";
    p.versao = VERSAO_Doza_TQ4;
    p.canal = "stable";
    p.mostra_tela = [](VisualizerApp& app) { app.show_Tela_Scan_TQ4(); };
    p.janela_principal = [](VisualizerApp& app) -> QWidget* { return app.Tela_App_TQ4(); };
    p.inicia_scan = [](VisualizerApp& app) { app.Start_Stop_Device(EQ_TQ4); };
    // Asked of the class, so no screen object is needed. Of the four products only this one fills
    // the list.
    for (const QString& nome : Tela_TQ4::Imagens_Iniciais())
        p.imagens_iniciais.push_back(nome.toStdString());
    return p;
}

Produto_TQ Produto_Doza_TQ3() {
    Produto_TQ p;
    p.nome = "Doza_TQ3";
    p.versao = VERSAO_Doza_TQ3;
    p.canal = "stable";
    p.mostra_tela = [](VisualizerApp& app) { app.show_Tela_Scan_TQ3(); };
    p.janela_principal = [](VisualizerApp& app) -> QWidget* { return app.Tela_App_TQ3(); };
    p.inicia_scan = [](VisualizerApp& app) { app.Start_Stop_Device(EQ_TQ3); };
    return p;
}

Produto_TQ Produto_Doza_TQ9() {
    Produto_TQ p;
    p.nome = "Doza_TQ9";
    p.versao = VERSAO_Doza_TQ9;
    p.canal = "stable";
    p.mostra_tela = [](VisualizerApp& app) { app.show_Tela_Scan_TQ9(); };
    p.janela_principal = [](VisualizerApp& app) -> QWidget* { return app.Tela_App_TQ9(); };
    p.inicia_scan = [](VisualizerApp& app) { app.Start_Stop_Device(EQ_TQ9); };
    return p;
}

Produto_TQ Produto_Software_TQ() {
    Produto_TQ p;
    p.nome = "Software_TQ";
    p.versao = VERSAO_Software_TQ;
    p.canal = "stable";
    p.verifica_atualizacao = false;  // the home-screen flavour never updates itself
    p.mostra_tela = [](VisualizerApp& app) { app.show_tela_escolha(); };
    p.janela_principal = [](VisualizerApp& app) -> QWidget* { return app.tela_escolha(); };
    // This product covers several relays, so its scan goes through Set_Scan_Play and not through
    // Start_Stop_Device with one relay's code.
    p.inicia_scan = [](VisualizerApp& app) { app.Set_Scan_Play(); };
    return p;
}
