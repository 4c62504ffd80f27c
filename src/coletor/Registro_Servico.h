#pragma once
// The collector's own messages: one line per event on stderr, with its level
// first ("info: ...", "warning: ...", "error: ..."); control characters in the
// text are shown escaped ("\n"), so an event is always one line. Under systemd (JOURNAL_STREAM
// set) each line also starts with the journal's priority prefix ("<6>"), so the
// journal files it at that level. Thread-safe: a line is written whole.

#include <functional>
#include <string>

namespace tq::coletor {

enum class Nivel { Info, Aviso, Erro };

void Registra(Nivel nivel, const std::string& texto);
inline void Info(const std::string& texto) { Registra(Nivel::Info, texto); }
inline void Aviso(const std::string& texto) { Registra(Nivel::Aviso, texto); }
inline void Erro(const std::string& texto) { Registra(Nivel::Erro, texto); }

// Tests and the benchmark take the lines instead of stderr; nullptr returns to
// stderr. The previous receiver is returned.
using Receptor_Registro = std::function<void(Nivel, const std::string&)>;
Receptor_Registro Troca_Receptor_Registro(Receptor_Registro r);

}  // namespace tq::coletor
