#pragma once
// A serial line that can vanish and come back, as an unplugged USB adapter
// does: two linked pseudo-terminals made by socat at fixed paths in a folder of
// its own. vanish() ends socat (both ends are gone, the paths with them);
// restore() makes a new pair at the same paths.

#include <string>

class VanishingLine {
public:
    explicit VanishingLine(double waitSec = 5.0);
    ~VanishingLine();
    VanishingLine(const VanishingLine&) = delete;
    VanishingLine& operator=(const VanishingLine&) = delete;

    bool available() const { return pid_ > 0; }
    const std::string& error() const { return error_; }
    const std::string& pathA() const { return a_; }  // the client side
    const std::string& pathB() const { return b_; }  // the peer side

    void vanish();
    bool restore(double waitSec = 5.0);

private:
    bool spawn(double waitSec);

    std::string dir_, a_, b_, error_;
    int pid_ = -1;
};
