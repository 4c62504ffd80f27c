#pragma once
// Where the export dialogs (the graph windows' "Arquivo" exports, the Modbus
// monitor's save) open: the program's Log folder, where its temperature logs
// are, until the operator saves a file somewhere; then the folder of the
// last file saved, for the rest of the run.

#include <QString>

// The folder the next export dialog opens in.
QString Pasta_Exportacao();
// The file name `nome` in that folder, for a dialog's suggestion.
QString Sugestao_Exportacao(const QString& nome);
// A file chosen in an export dialog: its folder is the next dialogs' folder.
void Exportacao_Usada(const QString& arquivo);
