// Error windows, the About dialog and the maker's web site.

#include "VisualizerApp.h"

#include "comm/Console.h"
#include "comm/Defaut_Setup.h"
#include "registers/Mapa_RS485.h"

#include "ui_Menssagem_error.h"
#include "ui_Msg_Error_ok.h"
#include "ui_Sobre_Software.h"

#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

// Shows the error windows and the About dialog, supplies the version text per device, and opens
// the maker's site in the browser. A window is closed before it is shown again, and its buttons
// are connected on the first showing only, guarded by a flag per window. The communication error
// window ends in Exit_Tela_Error on No, or in the configuracaoSolicitada signal on Yes.
QString Versao_Programa(int Device) {
    switch (Device) {
    case EQ_TQ3:
        return QStringLiteral("1.0.3");
    case EQ_TQ4:
        return QStringLiteral("1.0.5");
    default:
        return QStringLiteral("1.0.0");
    }
}

void VisualizerApp::Show_Msg_Erro_ok() {
    // Only the value 1 opens the window; it is set to 0 below, so later calls return here until
    // the link reports 1 again.
    if (link_.viewError() != 1)
        return;
    Tela_Msg_Erro_ok->close();
    Set_Scan_Stop();
    Tela_Msg_Erro_ok->show();
    if (!errorOkBound_) {
        errorOkBound_ = true;
        connect(App_Error_ok->pushButton_ok, &QPushButton::clicked, Tela_Msg_Erro_ok, &QWidget::close);
    }
    link_.viewError(0);
    Console_Line("Pause Error!");
}

void VisualizerApp::Show_Tela_Error_Comunicacao(int Device) {
    // Kept in a member because the Yes handler is connected once and must see the latest device:
    // after an error for TQ3 and then one for TQ4, Yes emits TQ4. Unknown codes become 0.
    errorDevice_ = (Device == EQ_TQ3 || Device == EQ_TQ4 || Device == EQ_TQ9) ? Device : 0;
    Tela_Error->close();
    Tela_Error->show();
    // Without this guard each showing would add a connection, and one click on Yes would emit the
    // signal several times.
    if (!errorBound_) {
        errorBound_ = true;
        connect(App_Error->pushButton_Error_No, &QPushButton::clicked, this, &VisualizerApp::Exit_Tela_Error);
        connect(App_Error->pushButton_Error_Yes, &QPushButton::clicked, this, [this] {
            Tela_Error->close();
            emit configuracaoSolicitada(errorDevice_);
        });
    }
}

void VisualizerApp::Exit_Tela_Error() { Tela_Error->close(); }

void VisualizerApp::Sobre_Equipamento(int Device) {
    Tela_Sobre->close();
    const QString site = QString::fromLatin1(SITE_FABRICANTE);
    App_Sobre->label_Web->setTextFormat(Qt::RichText);
    App_Sobre->label_Web->setOpenExternalLinks(true);
    // Both %1 marks take the same address, as link target and as visible text.
    App_Sobre->label_Web->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(site));
    App_Sobre->label_email->setText(QString::fromLatin1(EMAIL_FABRICANTE));
    App_Sobre->label_Versao_edit->setText(QStringLiteral(": ") + Versao_Programa(Device));
    if (!sobreBound_) {
        sobreBound_ = true;
        connect(App_Sobre->pushButton_ok, &QPushButton::clicked, Tela_Sobre, &QDialog::close);
    }
    Tela_Sobre->show();
}

void VisualizerApp::Abre_Web_site() {
    if (!QDesktopServices::openUrl(QUrl(QString::fromLatin1(SITE_FABRICANTE))))
        QMessageBox::warning(nullptr, QStringLiteral("Open Url"), QStringLiteral("Could not open url"));
}
