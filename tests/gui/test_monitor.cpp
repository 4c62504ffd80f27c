// The frame monitor offscreen: reached from the menu "Comunicação" of the three
// relay screens and the home screen, attached while shown and detached when
// closed, exchanges of a real scan arriving in few batches, the relay filter,
// pause, clear, copy, save as text, the cloud mode's note and the ring bound.

#include "GuiTestSupport.h"

#include "ModbusPeers.h"
#include "VisualizerApp.h"
#include "dialogs/Delegado_Trocas.h"
#include "dialogs/Monitor_Modbus.h"
#include "modbus/ModbusClient.h"
#include "ui_Monitor_Modbus.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using guitest::Widget;

namespace {

// An RTU read of one register by `unidade`, answered.
Troca_Modbus Leitura(int unidade, int registro, int valor) {
    Troca_Modbus t;
    t.envio_ms = 1700000000123;  // 2023-11-14 22:13:20.123 UTC
    t.duracao_us = 4000;
    t.pedido = {static_cast<uint8_t>(unidade), 3, 0, static_cast<uint8_t>(registro), 0, 1};
    uint16_t crc = modbus_crc16(t.pedido.data(), t.pedido.size());
    t.pedido.push_back(static_cast<uint8_t>(crc));
    t.pedido.push_back(static_cast<uint8_t>(crc >> 8));
    t.resposta = {static_cast<uint8_t>(unidade), 3, 2, static_cast<uint8_t>(valor >> 8), static_cast<uint8_t>(valor)};
    crc = modbus_crc16(t.resposta.data(), t.resposta.size());
    t.resposta.push_back(static_cast<uint8_t>(crc));
    t.resposta.push_back(static_cast<uint8_t>(crc >> 8));
    Escuta_Modbus::Le_Pedido(t);
    return t;
}

// The box of what `delegado` paints of `indice` in a cell of `largura` x 24 px on white.
QRect Tinta(const QStyledItemDelegate& delegado, const QModelIndex& indice, int largura) {
    QImage imagem(largura, 24, QImage::Format_ARGB32_Premultiplied);
    imagem.fill(Qt::white);
    {
        QPainter pintor(&imagem);
        QStyleOptionViewItem opcao;
        opcao.rect = imagem.rect();
        opcao.state = QStyle::State_Enabled | QStyle::State_Active;
        opcao.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;  // as a view gives it
        opcao.palette = QApplication::palette();
        opcao.font = QApplication::font();
        opcao.fontMetrics = QFontMetrics(opcao.font);
        delegado.paint(&pintor, opcao, indice);
    }
    QRect caixa;
    for (int y = 0; y < imagem.height(); ++y)
        for (int x = 0; x < imagem.width(); ++x)
            if (imagem.pixel(x, y) != qRgb(255, 255, 255))
                caixa |= QRect(x, y, 1, 1);
    return caixa;
}

}  // namespace

class TestMonitor : public QObject {
    Q_OBJECT

    std::unique_ptr<guitest::AmbienteTemporario> ambiente;
    std::unique_ptr<VisualizerApp> app;

    Supervisorio_Modbus& link() { return supervisorio_Modbus(); }
    Monitor_Modbus& monitor() { return app->Monitor(); }
    Ui_Monitor_Modbus& ui() { return *monitor().Ui(); }
    Escuta_Modbus& escuta() { return Escuta_Modbus::Global(); }
    void Registra(std::initializer_list<Troca_Modbus> trocas) {
        for (Troca_Modbus t : trocas)
            escuta().Registra(std::move(t));
    }

private slots:
    void initTestCase() {
        ambiente = std::make_unique<guitest::AmbienteTemporario>();
        Set_Escala_Pausas(0.01);
    }
    void cleanupTestCase() { ambiente.reset(); }

    void init() {
        guitest::Estado_Inicial();
        link().Set_SerialEnable(COM_RS485);
        link().Set_Address_TQ3(3);
        link().Set_Address_TQ4(1);
        link().Set_Address_TQ9(7);
        escuta().Retira();
        app = std::make_unique<VisualizerApp>();
        app->timer->stop();
    }
    void cleanup() {
        if (app) {
            app->Set_Scan_Stop();
            QTRY_VERIFY_WITH_TIMEOUT(!app->Worker_Ativo(), 60000);
        }
        app.reset();
        QCOMPARE(Escuta_Modbus::Anexada(), nullptr);
    }

    void opens_from_the_communication_menu_of_every_screen() {
        struct Tela {
            const char* nome;
            QMainWindow* janela;
        };
        const Tela telas[] = {{"TQ3", app->Tela_App_TQ3()},
                              {"TQ4", app->Tela_App_TQ4()},
                              {"TQ9", app->Tela_App_TQ9()},
                              {"Software_TQ", app->tela_escolha()}};
        for (const Tela& t : telas) {
            QMenu* menu = Widget<QMenu>(t.janela, "menuComunicacao");
            QCOMPARE(menu->title(), QString::fromUtf8("Comunicação"));
            QAction* acao = Widget<QAction>(t.janela, "action_Monitor");
            QVERIFY2(menu->actions().contains(acao), t.nome);
            QCOMPARE(acao->text(), QString("Monitor"));
            acao->trigger();
            QWidget* janela = monitor().Janela();
            QVERIFY2(janela->isVisible(), t.nome);
            QCOMPARE(janela->windowTitle(), QString("Monitor"));
            QCOMPARE(Escuta_Modbus::Anexada(), &escuta());
            janela->close();
            QCOMPARE(Escuta_Modbus::Anexada(), nullptr);
        }
    }

    // A scan of a real Modbus TCP server with the monitor open: the worker's
    // exchanges reach the table, and only in batches.
    void a_scan_reaches_the_table_in_batches() {
        ModbusTcpPeer servidor(MappingSizes{10, 10, 200, 10});
        servidor.setHoldingRegister(0, 4321);
        link().Set_SerialEnable(COM_TCP);
        link().Set_TCP_IP("127.0.0.1");
        link().Set_PORT_TCP_IP(servidor.port());
        link().Set_Pulling_TCP(0);
        app->Show_Monitor();
        QVERIFY(ui().label_Modo->isVisible());
        QVERIFY(ui().label_Modo->text().startsWith("Modbus TCP"));
        QSignalSpy lotes(&monitor().Modelo(), &QAbstractItemModel::rowsInserted);
        QElapsedTimer relogio;
        relogio.start();
        app->Start_Stop_Device(EQ_TQ4);
        QVERIFY(servidor.waitForRequests(20, 60.0));
        app->Set_Scan_Stop();
        QTRY_VERIFY_WITH_TIMEOUT(!app->Worker_Ativo(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(monitor().Modelo().Trocas(), servidor.requestCount(), 5000);
        const qint64 ms = relogio.elapsed();

        // One delivery per timer tick at most, however many exchanges.
        QVERIFY(lotes.count() >= 1);
        QVERIFY2(lotes.count() <= ms / Monitor_Modbus::INTERVALO_MS + 2,
                 qPrintable(QString("%1 deliveries of %2 exchanges in %3 ms")
                                .arg(lotes.count())
                                .arg(monitor().Modelo().Trocas())
                                .arg(ms)));
        QVERIFY(static_cast<int>(monitor().Modelo().Trocas()) > lotes.count());

        Modelo_Trocas& m = monitor().Modelo();
        const int rx = 2 * static_cast<int>(m.Trocas()) - 1;
        QCOMPARE(m.Texto(rx - 1, Modelo_Trocas::Sentido), QString("TX"));
        QCOMPARE(m.Texto(rx, Modelo_Trocas::Sentido), QString("RX"));
        QCOMPARE(m.Texto(rx - 1, Modelo_Trocas::Funcao), QString("03 Ler registros"));
        QCOMPARE(m.Texto(rx - 1, Modelo_Trocas::Qtd_Valor), QString("100"));
        QVERIFY(m.Texto(rx, Modelo_Trocas::Resultado).startsWith("Resposta ("));
        QVERIFY(m.Texto(rx, Modelo_Trocas::Qtd_Valor).startsWith(QString::fromUtf8("= 4321, 0, 0, 0 …")));
        QVERIFY(m.Texto(rx, Modelo_Trocas::Quadro).contains("10 E1"));  // 4321
        QVERIFY(QRegExp("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d").exactMatch(m.Texto(rx, Modelo_Trocas::Hora)));
    }

    void filter_pause_clear_copy_and_save() {
        app->Show_Monitor();
        Registra({Leitura(1, 10, 250), Leitura(3, 11, 300), Leitura(7, 12, 900), Leitura(3, 13, 301)});
        monitor().Recolhe();
        QTableView* tabela = ui().tableView_Trocas;
        QCOMPARE(tabela->model()->rowCount(), 8);

        // Filter: the TQ3's unit.
        QComboBox* rele = ui().comboBox_Rele;
        QCOMPARE(rele->count(), 4);
        const int tq3 = rele->findText(QString::fromUtf8("TQ3 — unidade 3"));
        QVERIFY(tq3 > 0);
        rele->setCurrentIndex(tq3);
        QCOMPARE(tabela->model()->rowCount(), 4);
        for (int r = 0; r < 4; ++r)
            QCOMPARE(tabela->model()->index(r, Modelo_Trocas::Unidade).data().toString(), QString("3"));
        QCOMPARE(tabela->model()->index(2, Modelo_Trocas::Registro).data().toString(), QString("13"));

        // Copy the selected rows: a header and the two rows, tab-separated.
        tabela->selectRow(0);
        tabela->selectionModel()->select(tabela->model()->index(1, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QApplication::clipboard()->clear();
        QTest::mouseClick(ui().pushButton_Copiar, Qt::LeftButton);
        const QStringList copiado = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(copiado.size(), 3);
        QCOMPARE(copiado[0],
                 QString::fromUtf8(
                     "Data e hora\tSentido\tUnidade\tFunção\tRegistro\tQtd. / Valor\tQuadro (hex)\tResultado"));
        QVERIFY(copiado[1].contains("\tTX\t3\t03 Ler registros\t11\t1\t03 03 00 0B 00 01 "));
        QVERIFY(copiado[2].contains("\tRX\t3\t03 Ler registros\t\t= 300\t03 03 02 01 2C "));
        QVERIFY(copiado[2].endsWith("\tResposta (4.0 ms)"));

        // Pause: the list stands still; what came meanwhile arrives on "Continuar".
        QTest::mouseClick(ui().pushButton_Pausa, Qt::LeftButton);
        QCOMPARE(ui().pushButton_Pausa->text(), QString("Continuar"));
        Registra({Leitura(3, 14, 302)});
        monitor().Recolhe();
        QTest::qWait(Monitor_Modbus::INTERVALO_MS * 2);
        QCOMPARE(tabela->model()->rowCount(), 4);
        QVERIFY(ui().label_Contagem->text().endsWith("pausado"));
        QTest::mouseClick(ui().pushButton_Pausa, Qt::LeftButton);
        QCOMPARE(ui().pushButton_Pausa->text(), QString("Pausar"));
        QCOMPARE(tabela->model()->rowCount(), 6);

        // Save as text: the rows shown, whole.
        QTemporaryDir pasta;
        const QString arquivo = pasta.filePath("monitor.txt");
        QString erro;
        QVERIFY(monitor().Salva_Texto(arquivo, &erro));
        QFile f(arquivo);
        QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList linhas = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(linhas.size(), 1 + 6);
        QVERIFY(linhas[1].contains("\tTX\t3\t03 Ler registros\t11\t"));
        QVERIFY(linhas[6].contains("\tRX\t3\t"));
        QVERIFY(linhas[6].contains("= 302"));
        // A folder that does not exist: an error, and no file.
        const QString invalido = pasta.filePath("nao_existe/monitor.txt");
        QVERIFY(!monitor().Salva_Texto(invalido, &erro));
        QVERIFY(!erro.isEmpty());
        QVERIFY(!QFile::exists(invalido));

        // Every relay again, then clear.
        rele->setCurrentIndex(0);
        QCOMPARE(tabela->model()->rowCount(), 10);
        QTest::mouseClick(ui().pushButton_Limpar, Qt::LeftButton);
        QCOMPARE(tabela->model()->rowCount(), 0);
        QCOMPARE(monitor().Modelo().Trocas(), 0u);
    }

    void the_cloud_mode_says_it_has_no_frames() {
        link().Set_SerialEnable(COM_FIREBASE);
        app->Show_Monitor();
        QVERIFY(ui().label_Modo->isVisible());
        QVERIFY(ui().label_Modo->text().startsWith("Modo nuvem"));
        QVERIFY(ui().label_Modo->text().contains(QString::fromUtf8("não há trocas para mostrar")));
        monitor().Janela()->close();
        link().Set_SerialEnable(COM_RS485);
        app->Show_Monitor();
        QVERIFY(!ui().label_Modo->isVisible());
    }

    // A monitor left open for a day on a busy line (20 exchanges a second,
    // taken every half second) keeps the newest 10 000 exchanges.
    void a_day_stays_within_the_ring() {
        Modelo_Trocas modelo;
        const int por_lote = 20 * Monitor_Modbus::INTERVALO_MS / 1000;
        const int lotes = 86400 * 1000 / Monitor_Modbus::INTERVALO_MS;
        uint64_t sequencia = 0;
        for (int l = 0; l < lotes; ++l) {
            std::deque<Troca_Modbus> lote(static_cast<std::size_t>(por_lote));
            for (Troca_Modbus& t : lote)
                t.sequencia = ++sequencia;
            modelo.Acrescenta(std::move(lote));
            if (modelo.Trocas() > Modelo_Trocas::CAPACIDADE)
                QFAIL(qPrintable(QString("%1 exchanges after batch %2").arg(modelo.Trocas()).arg(l)));
        }
        QCOMPARE(modelo.Trocas(), Modelo_Trocas::CAPACIDADE);
        QCOMPARE(modelo.rowCount(), 2 * static_cast<int>(Modelo_Trocas::CAPACIDADE));
        QCOMPARE(modelo.Troca(0).sequencia, sequencia - Modelo_Trocas::CAPACIDADE + 1);
        QCOMPARE(modelo.Troca(modelo.rowCount() - 1).sequencia, sequencia);

        // The window's table (through its filter) holds to the same bound.
        app->Show_Monitor();
        for (int l = 0; l < 3; ++l) {
            for (int k = 0; k < 5000; ++k)
                escuta().Registra(Leitura(1 + k % 3, k % 200, k));
            monitor().Recolhe();
        }
        QCOMPARE(monitor().Modelo().Trocas(), Modelo_Trocas::CAPACIDADE);
        QCOMPARE(ui().tableView_Trocas->model()->rowCount(), 2 * static_cast<int>(Modelo_Trocas::CAPACIDADE));
    }

    // The table keeps the newest row in sight while batches arrive, also when
    // the window is narrow enough for a horizontal scroll bar; once the
    // operator scrolls up it stays where it was put, and scrolling back to the
    // end follows again.
    void the_table_follows_the_newest_rows() {
        app->Show_Monitor();
        QWidget* janela = monitor().Janela();
        QTableView* tabela = ui().tableView_Trocas;
        QScrollBar* vertical = tabela->verticalScrollBar();
        int k = 0;
        auto lote = [&](int n) {
            for (int i = 0; i < n; ++i, ++k)
                escuta().Registra(Leitura(1, k % 200, k));
            monitor().Recolhe();
            for (int i = 0; i < 10; ++i) {
                QApplication::sendPostedEvents();
                QApplication::processEvents();
            }
        };
        auto ultima_a_vista = [&] {
            const int ultima = tabela->model()->rowCount() - 1;
            const QRect r = tabela->visualRect(tabela->model()->index(ultima, 0));
            return r.isValid() && r.bottom() <= tabela->viewport()->height() + 1 && r.top() >= 0;
        };
        for (const QSize tamanho : {QSize(1040, 560), QSize(500, 300)}) {
            janela->resize(tamanho);
            QVERIFY(QTest::qWaitForWindowExposed(janela));
            for (int b = 0; b < 12; ++b) {
                lote(7 + b);
                QVERIFY2(ultima_a_vista(), qPrintable(QString("%1x%2, batch %3: bar %4 of %5, h bar %6")
                                                          .arg(tamanho.width())
                                                          .arg(tamanho.height())
                                                          .arg(b)
                                                          .arg(vertical->value())
                                                          .arg(vertical->maximum())
                                                          .arg(tabela->horizontalScrollBar()->isVisible())));
            }
        }
        QVERIFY(tabela->horizontalScrollBar()->isVisible());
        // Scrolled up by the operator: stays there.
        vertical->triggerAction(QAbstractSlider::SliderToMinimum);
        lote(20);
        QCOMPARE(vertical->value(), 0);
        // Back at the end: follows again.
        vertical->triggerAction(QAbstractSlider::SliderToMaximum);
        lote(20);
        QVERIFY(ultima_a_vista());
    }

    // The ring with and without the relay filter: rows of the chosen unit
    // only, the oldest leaving and the newest coming in at most one removal,
    // one move and one insertion per batch, the model's signals consistent
    // throughout and persistent indexes (a selection) on their exchanges.
    // At the size it opens with, "Resultado" shows its usual texts whole, and
    // the table reaches it: it fits, or the horizontal bar scrolls to it.
    void the_result_column_is_in_reach_at_the_default_size() {
        Troca_Modbus resposta = Leitura(1, 29, 253);
        resposta.duracao_us = 1234567;
        Troca_Modbus esgotado = Leitura(3, 30, 0);
        esgotado.resultado = Troca_Modbus::Resultado::Tempo_Esgotado;
        esgotado.resposta.clear();
        esgotado.duracao_us = 1000000;
        Troca_Modbus excecao = Leitura(7, 31, 0);
        excecao.resultado = Troca_Modbus::Resultado::Excecao;
        excecao.codigo_excecao = 2;
        excecao.resposta = {7, 0x83, 2};
        excecao.duracao_us = 999999;
        monitor().Mostra();
        QWidget* janela = monitor().Janela();
        QVERIFY(QTest::qWaitForWindowExposed(janela));
        Registra({resposta, esgotado, excecao});
        monitor().Recolhe();
        QApplication::processEvents();

        QTableView* tabela = ui().tableView_Trocas;
        QHeaderView* cabecalho = tabela->horizontalHeader();
        const int coluna = Modelo_Trocas::Resultado;
        const QFontMetrics medida(tabela->font());
        QCOMPARE(tabela->model()->rowCount(), 6);
        for (int linha = 1; linha < 6; linha += 2) {
            const QString texto = tabela->model()->index(linha, coluna).data().toString();
            QVERIFY2(medida.horizontalAdvance(texto) + 6 <= cabecalho->sectionSize(coluna),
                     qPrintable(QStringLiteral("\"%1\" in %2 px").arg(texto).arg(cabecalho->sectionSize(coluna))));
        }
        QScrollBar* barra = tabela->horizontalScrollBar();
        barra->setValue(barra->maximum());
        QApplication::processEvents();
        QVERIFY2(cabecalho->sectionViewportPosition(coluna) + cabecalho->sectionSize(coluna) <=
                     tabela->viewport()->width(),
                 qPrintable(QStringLiteral("window %1 px, column at %2 of %3, bar %4 of %5")
                                .arg(janela->width())
                                .arg(cabecalho->sectionViewportPosition(coluna))
                                .arg(tabela->viewport()->width())
                                .arg(barra->value())
                                .arg(barra->maximum())));
        QVERIFY(cabecalho->sectionViewportPosition(coluna) >= 0);
    }

    void the_ring_moves_the_rows_of_the_filter() {
        struct Caso {
            std::vector<int> unidades;      // of the batch; the register is the exchange's number
            std::vector<int> registros;     // expected in the rows, oldest first
            int entradas, movidas, saidas;  // signals of this batch
        };
        struct Filtro {
            int unidade;
            std::vector<Caso> casos;
        };
        const Filtro filtros[] = {
            {3,
             {
                 {{3, 1, 3}, {0, 2}, 1, 0, 0},
                 {{7}, {0, 2}, 0, 0, 0},                       // nothing of unit 3 comes nor leaves
                 {{1, 3}, {2, 5}, 0, 1, 0},                    // a 3 leaves, a 3 comes: a move
                 {{1, 1}, {5}, 0, 0, 1},                       // the ring moves past the 3 of register 2
                 {{3, 3, 3, 3, 3}, {9, 10, 11, 12}, 1, 1, 0},  // more than the ring: the newest four
             }},
            {Modelo_Trocas::TODAS,
             {
                 {{1, 3, 7}, {0, 1, 2}, 1, 0, 0},
                 {{1, 1}, {1, 2, 3, 4}, 1, 1, 0},  // fills the ring, then moves
                 {{7, 3}, {3, 4, 5, 6}, 0, 1, 0},
             }},
        };
        for (const Filtro& f : filtros) {
            Modelo_Trocas modelo(nullptr, 4);
            QAbstractItemModelTester verificador(&modelo, QAbstractItemModelTester::FailureReportingMode::QtTest);
            QSignalSpy entradas(&modelo, &QAbstractItemModel::rowsInserted);
            QSignalSpy movidas(&modelo, &QAbstractItemModel::layoutChanged);
            QSignalSpy saidas(&modelo, &QAbstractItemModel::rowsRemoved);
            modelo.Filtra_Unidade(f.unidade);
            int numero = 0;
            for (const Caso& c : f.casos) {
                // Every row held before the batch, as a persistent index on its register cell.
                std::vector<std::pair<QPersistentModelIndex, QString>> antes;
                for (int r = 0; r < modelo.rowCount(); ++r)
                    antes.emplace_back(modelo.index(r, Modelo_Trocas::Registro),
                                       modelo.Texto(r - r % 2, Modelo_Trocas::Registro));
                std::deque<Troca_Modbus> lote;
                for (int u : c.unidades)
                    lote.push_back(Leitura(u, numero++, 0));
                entradas.clear();
                movidas.clear();
                saidas.clear();
                modelo.Acrescenta(std::move(lote));
                const QString caso = QString("unit %1, batch of register %2").arg(f.unidade).arg(numero - 1);
                QVERIFY2(entradas.count() == c.entradas, qPrintable(caso));
                QVERIFY2(movidas.count() == c.movidas, qPrintable(caso));
                QVERIFY2(saidas.count() == c.saidas, qPrintable(caso));
                QCOMPARE(modelo.rowCount(), 2 * static_cast<int>(c.registros.size()));
                for (std::size_t i = 0; i < c.registros.size(); ++i) {
                    const int tx = 2 * static_cast<int>(i);
                    QCOMPARE(modelo.Texto(tx, Modelo_Trocas::Registro), QString::number(c.registros[i]));
                    QCOMPARE(modelo.Texto(tx + 1, Modelo_Trocas::Sentido), QString("RX"));
                    if (f.unidade != Modelo_Trocas::TODAS)
                        QCOMPARE(modelo.Texto(tx + 1, Modelo_Trocas::Unidade), QString::number(f.unidade));
                }
                // A persistent index is on its exchange still, or invalid once it left.
                for (const auto& [indice, registro] : antes) {
                    const bool fica =
                        std::find(c.registros.begin(), c.registros.end(), registro.toInt()) != c.registros.end();
                    QVERIFY2(indice.isValid() == fica, qPrintable(caso + ", register " + registro));
                    if (fica)
                        QCOMPARE(modelo.Texto(indice.row() - indice.row() % 2, Modelo_Trocas::Registro), registro);
                }
            }
        }
    }

    // The monitor's cells against the stock delegate: the same text in the
    // same place, ASCII or not, in the table's font or the fixed one, and a
    // text wider than its cell ends in "…" inside it.
    void cells_are_drawn_as_the_stock_delegate_draws_them() {
        struct Caso {
            const char* texto;
            int largura;
            bool fixa;
        };
        const Caso casos[] = {
            {"20:55:39.532", 95, false},
            {"07 03 00 69 00 01 54 70", 330, true},
            {"07 03 00 69 00 01 54 70 07 03 00 69 00 01 54 70", 120, true},
            {"Resposta (1.2 ms)", 160, false},
            {"Resposta (1.2 ms)", 70, false},
            {"Exceção 02 (3.0 ms)", 200, false},
            {"Exceção 02 (3.0 ms)", 70, false},
            {"= 4321, 0, 0, 0 …", 110, false},
        };
        QStandardItemModel modelo;
        for (const Caso& c : casos) {
            auto* item = new QStandardItem(QString::fromUtf8(c.texto));
            if (c.fixa)
                item->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            modelo.appendRow(item);
        }
        Delegado_Trocas nosso;
        QStyledItemDelegate padrao;
        for (int i = 0; i < modelo.rowCount(); ++i) {
            const Caso& c = casos[i];
            const QModelIndex indice = modelo.index(i, 0);
            const QRect a = Tinta(nosso, indice, c.largura), b = Tinta(padrao, indice, c.largura);
            const QString caso = QString::fromUtf8("\"%1\" in %2 px: ours %3,%4 %5x%6, stock %7,%8 %9x%10")
                                     .arg(QString::fromUtf8(c.texto))
                                     .arg(c.largura)
                                     .arg(a.x())
                                     .arg(a.y())
                                     .arg(a.width())
                                     .arg(a.height())
                                     .arg(b.x())
                                     .arg(b.y())
                                     .arg(b.width())
                                     .arg(b.height());
            QVERIFY2(!b.isEmpty(), qPrintable(caso));
            QVERIFY2(std::abs(a.left() - b.left()) <= 1 && std::abs(a.top() - b.top()) <= 1 &&
                         std::abs(a.bottom() - b.bottom()) <= 1,
                     qPrintable(caso));
            // The same end; elided, at least as much of the text as the stock
            // delegate shows (it leaves its margin twice), inside the cell.
            const QFontMetrics medidas(modelo.data(indice, Qt::FontRole).value<QFont>());
            if (medidas.horizontalAdvance(QString::fromUtf8(c.texto)) > c.largura - 4)
                QVERIFY2(a.right() >= b.right() - 1, qPrintable(caso));
            else
                QVERIFY2(std::abs(a.right() - b.right()) <= 1, qPrintable(caso));
            QVERIFY2(a.right() < c.largura - 2, qPrintable(caso));
        }
    }
};

QTEST_MAIN(TestMonitor)
#include "test_monitor.moc"
