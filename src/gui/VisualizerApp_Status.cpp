// Relay selection (the check boxes of column 0 of the general status table)
// and the communication statistics: the general window, the per-model windows,
// the status-bar fields and the resets.

#include "VisualizerApp.h"

#include "comm/Console.h"
#include "comm/Defaut_Setup.h"
#include "dialogs/Estatisticas.h"
#include "poll/PollEngine.h"
#include "registers/Equipamentos.h"
#include "screens/Tela_Escolha.h"
#include "screens/Tela_Rele.h"

#include <QTreeWidgetItem>

// ---- relay selection ------------------------------------------------------------

void VisualizerApp::Marca_Linha_Tabela(int linha, bool marcada) { status_->Marca_Linha(linha, marcada); }

// Set_Scan_Play takes its selection from here, so a box ticked while idle takes effect at the next
// Play.
bool VisualizerApp::Linha_Marcada(int linha) const { return status_->Linha_Marcada(linha); }

// Applies a check box change in one pass over the models, which also finds out whether any relay
// is still selected.
void VisualizerApp::Habilita_Desabilita_Eqipamento(QTreeWidgetItem* item, int column) {
    if (!item || column != 0)
        return;
    bool numero = false;
    const int Indice = item->text(0).trimmed().toInt(&numero);
    if (!numero)
        return;

    bool habilitado = false;
    const Qt::CheckState estado = item->checkState(0);
    if (estado == Qt::Checked) {
        habilitado = true;
        Console_Line("Item " + std::to_string(Indice) + " Checked");
    } else if (estado == Qt::Unchecked) {
        Console_Line("Item " + std::to_string(Indice) + " Unchecked");
    } else {
        // A partially checked box changes nothing.
        return;
    }

    const bool varrendo = Scan_Equipamento();
    bool algum = false;
    for (const Modelo_GUI& m : Modelos_GUI()) {
        if (m.numero_tabela == Indice) {
            // Comes before the relay enters the scan: it clears the answered flag and takes the
            // present request count as the baseline. With Msg_TX at 40, tx_resposta becomes 40, so
            // earlier requests are not counted against the new scan.
            Inicio_Respostas(m);
            m.Desabilita_leitura(habilitado);
            Em_Scan(m, habilitado);
            // Ticking a box while idle leaves the screen alone; clearing one resets it whether or
            // not a scan runs.
            if (!habilitado || varrendo) {
                Tela(m).Controle_Start(habilitado);
                Tela(m).Mostra_Online(habilitado);
            }
        }
        // Outside the test for the changed row, and after its flag is written, so it sees the new
        // state of every model.
        algum = algum || Em_Scan(m);
    }
    if (!algum)
        Set_Scan_Stop();
}

// ---- statistics ---------------------------------------------------------------------

QString VisualizerApp::Formata_Contador(long long valor) { return QStringLiteral("%1").arg(valor, 10); }

// The leading :: picks the free function; without it this method would call itself without end.
double VisualizerApp::Percentual(long long parte, long long total) { return ::Percentual(parte, total); }

// Loads each counter once and hands the same figures to the general table, the model's window, the
// relay screen and the home screen, so the four agree. An unknown Device is ignored.
void VisualizerApp::Atualiza_Estatistica(int Device) {
    const Modelo_GUI* m = Modelo_GUI_Do(Device);
    if (!m)
        return;
    const long long tx = m->Msg_TX->load();
    const long long rx = m->Msg_RX->load();
    const long long erro = m->Msg_Error->load();
    const int endereco = (link_.*m->Get_Address)();

    status_->Atualiza_Linha(*m, endereco, tx, rx, erro);
    // Both percentages have the requests sent as their total: 190 answers and 10 errors are each
    // set against 200 requests.
    status_modelo_[m->indice]->Atualiza({QString::number(endereco), QString::number(tx), QString::number(rx),
                                         QString::number(erro), Formata_Percentual(Percentual(rx, tx), 2),
                                         Formata_Percentual(Percentual(erro, tx), 2)});
    Tela(*m).Campo_Estatistica(tx, rx, erro);
    home_->Campo_Estatistica(Device, tx, rx, erro);
}

void VisualizerApp::Atualiza_Tele_Status() { status_->Atualiza_Contadores(); }

void VisualizerApp::Show_Tela_Status() { status_->Mostra(); }
// The fixed positions 0, 1 and 2 must match Modelo_GUI::indice, by which the updates and resets
// reach these same windows.
void VisualizerApp::Show_Tela_TQ3_Status() { status_modelo_[0]->Mostra(); }
void VisualizerApp::Show_Tela_TQ4_Status() { status_modelo_[1]->Mostra(); }
void VisualizerApp::Show_Tela_TQ9_Status() { status_modelo_[2]->Mostra(); }

// Zeroes the counters together with tx_resposta, which holds a value of Msg_TX: left at 40 it
// would be ahead of a count restarted from 0. Opcao then picks the display to clear, 0 for the
// general table and 1 for the model's window; another value clears the counters alone.
void VisualizerApp::Reset_Statisca(const Modelo_GUI& m, int Opcao) {
    m.Msg_TX->store(0);
    m.Msg_RX->store(0);
    m.Msg_Error->store(0);
    ((*poll_).*m.tx_resposta).store(0);
    if (Opcao == 0) {
        status_->Zera_Percentuais(m);
        Atualiza_Tele_Status();
    } else if (Opcao == 1) {
        status_modelo_[m.indice]->Zera();
    }
}

// The lookup result is dereferenced directly, so these three codes must stay in the model table.
void VisualizerApp::Reset_Statisca_TQ3(int Opcao) { Reset_Statisca(*Modelo_GUI_Do(EQ_TQ3), Opcao); }
void VisualizerApp::Reset_Statisca_TQ4(int Opcao) { Reset_Statisca(*Modelo_GUI_Do(EQ_TQ4), Opcao); }
void VisualizerApp::Reset_Statisca_TQ9(int Opcao) { Reset_Statisca(*Modelo_GUI_Do(EQ_TQ9), Opcao); }

void VisualizerApp::Reset_Statisca_ALL() {
    for (const Modelo_GUI& m : Modelos_GUI()) {
        m.Msg_TX->store(0);
        m.Msg_RX->store(0);
        m.Msg_Error->store(0);
        ((*poll_).*m.tx_resposta).store(0);
        status_->Zera_Percentuais(m);
    }
    // Once after the loop, when every model's counters are already zero.
    Atualiza_Tele_Status();
}
