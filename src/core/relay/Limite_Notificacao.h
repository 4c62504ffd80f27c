// At most one desktop notice per relay and kind in each interval (a minute).
// The clock is given, so tests can move time by hand.
#pragma once

#include "relay/Transicoes_Alarme.h"

#include <chrono>
#include <functional>
#include <map>
#include <tuple>

namespace tq::alarmes {

class Limite_Notificacao {
public:
    using Relogio = std::function<std::chrono::steady_clock::time_point()>;

    explicit Limite_Notificacao(Relogio relogio = &std::chrono::steady_clock::now,
                                std::chrono::steady_clock::duration intervalo = std::chrono::minutes(1))
        : relogio_(std::move(relogio)), intervalo_(intervalo) {}

    // True when no notice of this relay and kind went out in the last interval;
    // the notice is then counted as sent now.
    bool Permite(int device, int endereco, Tipo_Evento tipo);

private:
    Relogio relogio_;
    std::chrono::steady_clock::duration intervalo_;
    std::map<std::tuple<int, int, Tipo_Evento>, std::chrono::steady_clock::time_point> ultimo_;
};

}  // namespace tq::alarmes
