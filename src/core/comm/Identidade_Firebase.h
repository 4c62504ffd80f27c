#pragma once
// The cloud identity (API key, gateway identifier, project identifier) of the
// communication object. The poll worker reads it for every cloud operation
// while the settings dialog may store a new one on the GUI thread, so the three
// texts live under one lock of their owner: each text is a property read and
// written whole, and the owner hands all three over at once.

#include <mutex>
#include <ostream>
#include <string>

// Cloud identity values until the operator saves real ones (the texts the
// settings dialog shows for an empty field).
inline constexpr const char* DEFAULT_FIREBASE_API_KEY = "xxxxxxxxxxxxxxxxx-xxxxxxxxxxxxxxxxxxxxx";
inline constexpr const char* DEFAULT_FIREBASE_MAC_ID = "XX:XX:XX:XX:XX:XX";
inline constexpr const char* DEFAULT_FIREBASE_PROJECT_ID = "Nome do Projeto";

// The three texts taken together: which project and which gateway node a cloud
// operation addresses.
struct Identidade_Firebase {
    std::string ApiKey = DEFAULT_FIREBASE_API_KEY;
    std::string Mac_ID = DEFAULT_FIREBASE_MAC_ID;
    std::string ProjectId = DEFAULT_FIREBASE_PROJECT_ID;

    friend bool operator==(const Identidade_Firebase& a, const Identidade_Firebase& b) {
        return a.ApiKey == b.ApiKey && a.Mac_ID == b.Mac_ID && a.ProjectId == b.ProjectId;
    }
};

// One text property whose value is guarded by a lock its owner holds; the
// owner reads or replaces several of them under that lock in one go.
class Texto_Guardado {
public:
    Texto_Guardado(std::mutex& guarda, std::string valor) : guarda_(guarda), valor_(std::move(valor)) {}
    Texto_Guardado(const Texto_Guardado&) = delete;

    Texto_Guardado& operator=(std::string valor) {
        const std::lock_guard<std::mutex> trava(guarda_);
        valor_ = std::move(valor);
        return *this;
    }
    Texto_Guardado& operator=(const Texto_Guardado& outro) { return *this = outro.get(); }

    std::string get() const {
        const std::lock_guard<std::mutex> trava(guarda_);
        return valor_;
    }
    operator std::string() const { return get(); }
    bool empty() const { return get().empty(); }

    friend bool operator==(const Texto_Guardado& a, const std::string& b) { return a.get() == b; }
    friend bool operator!=(const Texto_Guardado& a, const std::string& b) { return !(a == b); }
    friend std::ostream& operator<<(std::ostream& os, const Texto_Guardado& t) { return os << t.get(); }

private:
    friend class Supervisorio_Modbus;
    std::mutex& guarda_;
    std::string valor_;
};
