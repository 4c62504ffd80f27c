/*
 * Fills the About window and shows it. The icon, the picture and the OK button are set up by the
 * callback registered in the constructor, when the window is built; the texts are written at each
 * Mostra, so the version follows the device passed in.
 */
#include "dialogs/Sobre.h"

#include "Imagem.h"
#include "VisualizerApp.h"
#include "ui_Sobre_Software.h"

#include <QLabel>
#include <QPushButton>

Sobre::Sobre() {
    tela_.Ao_Construir([](QDialog& janela, Ui_Tela_Sobre& ui) {
        janela.setWindowIcon(Icone_Imagem("logo_oltrix7.png"));
        ui.label_Imagem->setPixmap(Pixmap_Imagem("oltrix_01.png"));
        QObject::connect(ui.pushButton_ok, &QPushButton::clicked, &janela, &QDialog::close);
    });
}

Sobre::~Sobre() = default;

void Sobre::Mostra(int Device) {
    QDialog* janela = Janela();
    Ui_Tela_Sobre* ui = Ui();
    janela->close();
    const QString site = QString::fromLatin1(SITE_FABRICANTE);
    ui->label_Web->setTextFormat(Qt::RichText);
    // Without this a click on the link would only raise the label's linkActivated signal.
    ui->label_Web->setOpenExternalLinks(true);
    ui->label_Web->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(site));
    ui->label_email->setText(QString::fromLatin1(EMAIL_FABRICANTE));
    // The label beside it reads "Versão: " already.
    ui->label_Versao_edit->setText(Versao_Programa(Device));
    janela->show();
}

QDialog* Sobre::Janela() { return tela_.janela(); }

Ui_Tela_Sobre* Sobre::Ui() { return tela_.form(); }
