// Entry point. Until the window exists it starts the log, reads the settings and ends.
#include <exception>
#include <iostream>

#include "core/log.h"

int main() {
    try {
        orv::gf_startLog();
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    orv::gf_closeLog();
    return 0;
}
