#include "Pasta_Exportacao.h"

#include "records/LogArquivos.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {

QString& Ultima_Pasta() {
    static QString pasta;
    return pasta;
}

}  // namespace

QString Pasta_Exportacao() {
    if (!Ultima_Pasta().isEmpty() && QFileInfo(Ultima_Pasta()).isDir())
        return Ultima_Pasta();
    // The scans make the Log folder at their first log line; a dialog opened
    // before that makes it too, so it opens where the logs will be.
    const std::filesystem::path log = tq::records::Pasta_Log();
    std::error_code ec;
    std::filesystem::create_directories(log, ec);
    const QString pasta = QString::fromStdString(log.lexically_normal().u8string());
    if (QFileInfo(pasta).isDir())
        return QDir::cleanPath(QFileInfo(pasta).absoluteFilePath());
    return QDir::homePath();
}

QString Sugestao_Exportacao(const QString& nome) { return QDir(Pasta_Exportacao()).filePath(nome); }

void Exportacao_Usada(const QString& arquivo) {
    if (!arquivo.isEmpty())
        Ultima_Pasta() = QFileInfo(arquivo).absolutePath();
}
