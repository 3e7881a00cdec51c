/*
 * Runs wWinMain and hands its result back as the exit code.
 */
#include "app/entry.h"

int main() {
    return orv::wWinMain();
}
